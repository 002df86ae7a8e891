/*
 * The VST 2.4 binary interface as seen by a Linux plug-in and a Linux host: the plug-in record,
 * the function pointer types, the dispatcher and host callback opcodes, the event records and
 * the small records exchanged through the dispatcher.
 *
 * Our own declaration, written from the interface's documented binary layout. Natural C
 * alignment gives the layout hosts expect on x86_64 (LP64) and on i386 (ILP32); the checks at
 * the end of this file hold the offsets and sizes for both.
 *
 * Plain C compatible; usable from C++ (everything has C linkage where it matters).
 */
#ifndef Q7R_VST_AEFFECT_H
#define Q7R_VST_AEFFECT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

	/* ------------------------------------------------------------------------------------------ */
	/* Basic types                                                                                  */

	typedef int32_t VstInt32; /* 32-bit signed on both ABIs */
	/* Carries the value argument and the result of the dispatcher and the host callback, which
	   some opcodes use for a pointer. Its size follows the ABI and shifts every later field of
	   AEffect and VstEvents. */
	typedef intptr_t VstIntPtr; /* pointer-sized signed: 8 bytes on x86_64, 4 on i386 */
	typedef int16_t VstInt16;

/* cdecl is the default on both Linux ABIs; nothing to annotate. */
#define VSTCALLBACK

/* Four-character codes: first character in the most significant byte. */
#define VST_FOURCC(a, b, c, d) \
	((VstInt32)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

/* VST_FOURCC puts the first character in the top byte, so 'V' occupies bits 31 to 24 and 'P' bits
   7 to 0. That is why the hex value reads in the characters' order. */
#define kEffectMagic VST_FOURCC('V', 's', 't', 'P') /* 0x56737450 */
/* Version 2.4 written as an integer, the form in which a plug-in reports the interface version. */
#define kVstVersion 2400
#define kEffectIdentify VST_FOURCC('N', 'v', 'E', 'f') /* answer to effIdentify */

	struct AEffect;
	typedef struct AEffect AEffect;

	/* ------------------------------------------------------------------------------------------ */
	/* Function pointer types                                                                       */

	typedef VstIntPtr(VSTCALLBACK* audioMasterCallback)(
		AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
	/* Same signature as the host callback. What index, value, ptr and opt mean depends on the
	   opcode from AEffectOpcodes. */
	typedef VstIntPtr(VSTCALLBACK* AEffectDispatcherProc)(
		AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
	/* inputs and outputs hold one buffer pointer per channel, numInputs and numOutputs of them,
	   each with sampleFrames samples. */
	typedef void(VSTCALLBACK* AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
	typedef void(VSTCALLBACK* AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
	/* Parameter values travel normalised to the range 0 to 1, with an index below numParams. */
	typedef void(VSTCALLBACK* AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float parameter);
	typedef float(VSTCALLBACK* AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

	/* The plug-in entry point: VSTPluginMain (and the alias main). */
	typedef AEffect* (*VstPluginEntryProc)(audioMasterCallback host);

	/* ------------------------------------------------------------------------------------------ */
	/* The plug-in record                                                                           */

	struct AEffect
	{
		/* Placed first so a host can check the record before using any other field. On x86_64,
		   four bytes of padding follow it because dispatcher needs 8-byte alignment. */
		VstInt32 magic; /* kEffectMagic */
		AEffectDispatcherProc dispatcher; /* host -> plug-in opcodes */
		AEffectProcessProc process; /* old accumulating process; must still be valid */
		AEffectSetParameterProc setParameter;
		AEffectGetParameterProc getParameter;
		/* The host uses these counts to size program lists, parameter indices and the channel
		   arrays passed to the process functions. */
		VstInt32 numPrograms;
		VstInt32 numParams;
		VstInt32 numInputs;
		VstInt32 numOutputs;
		VstInt32 flags; /* VstAEffectFlags */
		VstIntPtr resvd1; /* host-owned, the plug-in writes 0 and leaves it */
		VstIntPtr resvd2; /* host-owned, the plug-in writes 0 and leaves it */
		VstInt32 initialDelay; /* latency in samples */
		VstInt32 realQualities; /* unused, 0 */
		VstInt32 offQualities; /* unused, 0 */
		float ioRatio; /* unused, 1.0 */
		void* object; /* the plug-in's own instance */
		void* user; /* free pointer; not relied upon */
		/* The plug-in's four-character identity, which hosts use to match saved state to the
		   plug-in. */
		VstInt32 uniqueID;
		VstInt32 version;
		/* Replaces the output contents instead of adding to them; it is offered when
		   effFlagsCanReplacing is set. */
		AEffectProcessProc processReplacing;
		AEffectProcessDoubleProc processDoubleReplacing;
		/* Padding that completes the record: 136 + 56 = 192 bytes on x86_64 and 88 + 56 = 144 on
		   i386. */
		char future[56];
	};

	/* Bits ORed into AEffect.flags. Bits 6 and 7 are not used, so effFlagsIsSynth is 256. */
	enum VstAEffectFlags
	{
		effFlagsHasEditor = 1 << 0,
		effFlagsHasClip = 1 << 1, /* unused */
		effFlagsHasVu = 1 << 2, /* unused */
		effFlagsCanMono = 1 << 3, /* unused */
		effFlagsCanReplacing = 1 << 4,
		/* State is exchanged as one opaque block through effGetChunk and effSetChunk instead of
		   parameter by parameter. */
		effFlagsProgramChunks = 1 << 5,
		effFlagsIsSynth = 1 << 8,
		effFlagsNoSoundInStop = 1 << 9,
		effFlagsExtIsAsync = 1 << 10, /* unused */
		effFlagsExtHasBuffer = 1 << 11, /* unused */
		effFlagsCanDoubleReplacing = 1 << 12
	};

	/* The answer to effGetPlugCategory. Values count from 0, so kPlugCategSynth is 2 and
	   kPlugCategMaxCount is 12, one past kPlugCategGenerator. */
	enum VstPlugCategory
	{
		kPlugCategUnknown = 0,
		kPlugCategEffect,
		kPlugCategSynth,
		kPlugCategAnalysis,
		kPlugCategMastering,
		kPlugCategSpacializer,
		kPlugCategRoomFx,
		kPlugSurroundFx,
		kPlugCategRestoration,
		kPlugCategOfflineProcess,
		kPlugCategShell,
		kPlugCategGenerator,
		kPlugCategMaxCount
	};

	/* ------------------------------------------------------------------------------------------ */
	/* Dispatcher opcodes (host -> plug-in)                                                         */

	enum AEffectOpcodes
	{
		/* Each value is written out so the list can be compared with the binary interface entry by
		   entry. effNumOpcodes, 80, is one past the last opcode. */
		effOpen = 0,
		effClose = 1,
		effSetProgram = 2,
		effGetProgram = 3,
		effSetProgramName = 4,
		effGetProgramName = 5,
		effGetParamLabel = 6,
		effGetParamDisplay = 7,
		effGetParamName = 8,
		effGetVu = 9,
		effSetSampleRate = 10,
		effSetBlockSize = 11,
		effMainsChanged = 12,
		effEditGetRect = 13,
		effEditOpen = 14,
		effEditClose = 15,
		effEditDraw = 16,
		effEditMouse = 17,
		effEditKey = 18,
		effEditIdle = 19,
		effEditTop = 20,
		effEditSleep = 21,
		effIdentify = 22,
		/* ptr receives or supplies the address of the state block, and the result or value gives
		   its byte size. index tells a bank (0) from a single program (1). */
		effGetChunk = 23,
		effSetChunk = 24,
		/* ptr points to a VstEvents block for the coming process call. Each event's deltaFrames
		   places it inside that block. */
		effProcessEvents = 25,
		effCanBeAutomated = 26,
		effString2Parameter = 27,
		effGetNumProgramCategories = 28,
		effGetProgramNameIndexed = 29,
		effCopyProgram = 30,
		effConnectInput = 31,
		effConnectOutput = 32,
		effGetInputProperties = 33,
		effGetOutputProperties = 34,
		effGetPlugCategory = 35,
		effGetCurrentPosition = 36,
		effGetDestinationBuffer = 37,
		effOfflineNotify = 38,
		effOfflinePrepare = 39,
		effOfflineRun = 40,
		effProcessVarIo = 41,
		effSetSpeakerArrangement = 42,
		effSetBlockSizeAndSampleRate = 43,
		effSetBypass = 44,
		effGetEffectName = 45,
		effGetErrorText = 46,
		effGetVendorString = 47,
		effGetProductString = 48,
		effGetVendorVersion = 49,
		effVendorSpecific = 50,
		/* ptr holds a capability string. The answer is 1 for yes, -1 for no and 0 for unknown. */
		effCanDo = 51,
		effGetTailSize = 52,
		effIdle = 53,
		effGetIcon = 54,
		effSetViewPosition = 55,
		effGetParameterProperties = 56,
		effKeysRequired = 57,
		effGetVstVersion = 58,
		effEditKeyDown = 59,
		effEditKeyUp = 60,
		effSetEditKnobMode = 61,
		effGetMidiProgramName = 62,
		effGetCurrentMidiProgram = 63,
		effGetMidiProgramCategory = 64,
		effHasMidiProgramsChanged = 65,
		effGetMidiKeyName = 66,
		effBeginSetProgram = 67,
		effEndSetProgram = 68,
		effGetSpeakerArrangement = 69,
		effShellGetNextPlugin = 70,
		effStartProcess = 71,
		effStopProcess = 72,
		effSetTotalSampleToProcess = 73,
		effSetPanLaw = 74,
		effBeginLoadBank = 75,
		effBeginLoadProgram = 76,
		effSetProcessPrecision = 77,
		effGetNumMidiInputChannels = 78,
		effGetNumMidiOutputChannels = 79,
		effNumOpcodes = 80
	};

	/* ------------------------------------------------------------------------------------------ */
	/* Host callback opcodes (plug-in -> host)                                                      */

	enum AudioMasterOpcodes
	{
		/* Sent by the plug-in through audioMasterCallback. audioMasterAutomate reports a parameter
		   change, with the parameter in index and the normalised value in opt. */
		audioMasterAutomate = 0,
		audioMasterVersion = 1,
		audioMasterCurrentId = 2,
		audioMasterIdle = 3,
		audioMasterPinConnected = 4, /* answer 0 means connected */
		/* 5 is unused */
		audioMasterWantMidi = 6,
		/* Returns a pointer to a VstTimeInfo, or 0. value is a mask of VstTimeInfoFlags naming the
		   fields the plug-in needs. */
		audioMasterGetTime = 7,
		audioMasterProcessEvents = 8,
		audioMasterSetTime = 9,
		audioMasterTempoAt = 10,
		audioMasterGetNumAutomatableParameters = 11,
		audioMasterGetParameterQuantization = 12,
		audioMasterIOChanged = 13,
		audioMasterNeedIdle = 14,
		audioMasterSizeWindow = 15,
		audioMasterGetSampleRate = 16,
		audioMasterGetBlockSize = 17,
		audioMasterGetInputLatency = 18,
		audioMasterGetOutputLatency = 19,
		audioMasterGetPreviousPlug = 20,
		audioMasterGetNextPlug = 21,
		audioMasterWillReplaceOrAccumulate = 22,
		audioMasterGetCurrentProcessLevel = 23,
		audioMasterGetAutomationState = 24,
		audioMasterOfflineStart = 25,
		audioMasterOfflineRead = 26,
		audioMasterOfflineWrite = 27,
		audioMasterOfflineGetCurrentPass = 28,
		audioMasterOfflineGetCurrentMetaPass = 29,
		audioMasterSetOutputSampleRate = 30,
		audioMasterGetOutputSpeakerArrangement = 31,
		audioMasterGetVendorString = 32,
		audioMasterGetProductString = 33,
		audioMasterGetVendorVersion = 34,
		audioMasterVendorSpecific = 35,
		audioMasterSetIcon = 36,
		audioMasterCanDo = 37,
		audioMasterGetLanguage = 38,
		audioMasterOpenWindow = 39,
		audioMasterCloseWindow = 40,
		audioMasterGetDirectory = 41,
		audioMasterUpdateDisplay = 42,
		/* Begin and end edit bracket a user gesture on one parameter, given in index, so a host
		   can group the automate calls between them. */
		audioMasterBeginEdit = 43,
		audioMasterEndEdit = 44,
		audioMasterOpenFileSelector = 45,
		audioMasterCloseFileSelector = 46,
		audioMasterEditFile = 47,
		audioMasterGetChunkFile = 48,
		audioMasterGetInputSpeakerArrangement = 49,
		audioMasterNumOpcodes = 50
	};

	/* Answers to audioMasterGetCurrentProcessLevel. */
	enum VstProcessLevels
	{
		/* Lets a plug-in tell a realtime call from an offline render or a call on a user thread. */
		kVstProcessLevelUnknown = 0,
		kVstProcessLevelUser = 1,
		kVstProcessLevelRealtime = 2,
		kVstProcessLevelPrefetch = 3,
		kVstProcessLevelOffline = 4
	};

	/* Answers to audioMasterGetAutomationState. */
	enum VstAutomationStates
	{
		kVstAutomationUnsupported = 0,
		kVstAutomationOff = 1,
		kVstAutomationRead = 2,
		kVstAutomationWrite = 3,
		kVstAutomationReadWrite = 4
	};

	/* Answers to audioMasterGetLanguage. */
	enum VstHostLanguage
	{
		kVstLangEnglish = 1,
		kVstLangGerman,
		kVstLangFrench,
		kVstLangItalian,
		kVstLangSpanish,
		kVstLangJapanese
	};

	/* ------------------------------------------------------------------------------------------ */
	/* String limits (characters; write at most this many bytes including the terminating zero)    */

	enum VstStringConstants
	{
		/* Each limit counts the terminating zero. kVstMaxParamStrLen 8 leaves at most 7 visible
		   characters, and kVstMaxProgNameLen 24 leaves 23. */
		kVstMaxProgNameLen = 24,
		kVstMaxParamStrLen = 8,
		kVstMaxVendorStrLen = 64,
		kVstMaxProductStrLen = 64,
		kVstMaxEffectNameLen = 32,
		kVstMaxNameLen = 64,
		kVstMaxLabelLen = 64,
		kVstMaxShortLabelLen = 8,
		kVstMaxCategLabelLen = 24,
		kVstMaxFileNameLen = 100
	};

	/* ------------------------------------------------------------------------------------------ */
	/* Events                                                                                       */

	enum VstEventTypes
	{
		/* Only MIDI and system-exclusive events are in use. A receiver reads type first, then
		   casts the VstEvent pointer to the matching record. */
		kVstMidiType = 1,
		kVstAudioType = 2, /* unused */
		kVstVideoType = 3, /* unused */
		kVstParameterType = 4, /* unused */
		kVstTriggerType = 5, /* unused */
		kVstSysExType = 6
	};

	/* Generic event header; the type-specific part follows. */
	typedef struct VstEvent
	{
		VstInt32 type;
		VstInt32 byteSize; /* informational; never used to walk memory */
		VstInt32 deltaFrames; /* sample offset in the coming block */
		VstInt32 flags;
		/* Sixteen bytes of type-specific space bring the header to 32 bytes, the same size as
		   VstMidiEvent, so both records share the same first four fields. */
		char data[16];
	} VstEvent;

	/* A block of events; allocated as header + numEvents pointers. */
	typedef struct VstEvents
	{
		/* The two-element array only fixes the layout. A block with 100 events on x86_64 needs 16
		   + 100 * 8 = 816 bytes, and events[k] is read for each k below numEvents. */
		VstInt32 numEvents;
		/* Pointer-sized, which pushes events to offset 16 on x86_64 and 8 on i386. */
		VstIntPtr reserved;
		VstEvent* events[2];
	} VstEvents;

	enum VstMidiEventFlags
	{
		/* Set by hosts for events played live rather than read from a sequencer track. */
		kVstMidiEventIsRealtime = 1 << 0
	};

	typedef struct VstMidiEvent
	{
		VstInt32 type; /* kVstMidiType */
		VstInt32 byteSize; /* sizeof(VstMidiEvent) */
		VstInt32 deltaFrames;
		VstInt32 flags; /* VstMidiEventFlags */
		VstInt32 noteLength;
		VstInt32 noteOffset;
		char midiData[4]; /* status, data1, data2, 0 */
		/* Detuning in cents, -64 to +63, and the note-off velocity, 0 to 127. */
		char detune;
		char noteOffVelocity;
		char reserved1;
		char reserved2;
	} VstMidiEvent;

	typedef struct VstMidiSysexEvent
	{
		VstInt32 type; /* kVstSysExType */
		VstInt32 byteSize;
		VstInt32 deltaFrames;
		VstInt32 flags; /* 0 */
		/* The event holds the message's address and length, not the bytes, so one record size
		   serves any message length. */
		VstInt32 dumpBytes; /* length of the message at sysexDump */
		VstIntPtr resvd1;
		char* sysexDump; /* the complete message, F0 ... F7 */
		VstIntPtr resvd2;
	} VstMidiSysexEvent;

	/* ------------------------------------------------------------------------------------------ */
	/* Time information (audioMasterGetTime)                                                        */

	typedef struct VstTimeInfo
	{
		/* Positions are in samples and quarter notes. ppqPos, tempo, barStartPos, the cycle points
		   and the time signature, SMPTE and clock fields each mean something only when their flag
		   in flags is set. */
		double samplePos;
		double sampleRate;
		double nanoSeconds;
		double ppqPos;
		double tempo;
		double barStartPos;
		double cycleStartPos;
		double cycleEndPos;
		VstInt32 timeSigNumerator;
		VstInt32 timeSigDenominator;
		VstInt32 smpteOffset;
		VstInt32 smpteFrameRate;
		VstInt32 samplesToNextClock;
		VstInt32 flags; /* VstTimeInfoFlags */
	} VstTimeInfo;

	enum VstTimeInfoFlags
	{
		/* Bits 4 and 5 are left out, so kVstAutomationWriting is 64. The Valid bits from 256 up
		   are also what a plug-in passes in audioMasterGetTime's value to ask for fields. */
		kVstTransportChanged = 1 << 0,
		kVstTransportPlaying = 1 << 1,
		kVstTransportCycleActive = 1 << 2,
		kVstTransportRecording = 1 << 3,
		kVstAutomationWriting = 1 << 6,
		kVstAutomationReading = 1 << 7,
		kVstNanosValid = 1 << 8,
		kVstPpqPosValid = 1 << 9,
		kVstTempoValid = 1 << 10,
		kVstBarsValid = 1 << 11,
		kVstCyclePosValid = 1 << 12,
		kVstTimeSigValid = 1 << 13,
		kVstSmpteValid = 1 << 14,
		kVstClockValid = 1 << 15
	};

	enum VstSmpteFrameRate
	{
		/* Values 8 and 9 are skipped, so kVstSmpte239fps is 10 and the rest follow from it. */
		kVstSmpte24fps = 0,
		kVstSmpte25fps = 1,
		kVstSmpte2997fps = 2,
		kVstSmpte30fps = 3,
		kVstSmpte2997dfps = 4,
		kVstSmpte30dfps = 5,
		kVstSmpteFilm16mm = 6,
		kVstSmpteFilm35mm = 7,
		kVstSmpte239fps = 10,
		kVstSmpte249fps = 11,
		kVstSmpte599fps = 12,
		kVstSmpte60fps = 13
	};

	/* ------------------------------------------------------------------------------------------ */
	/* Editor records                                                                               */

	typedef struct ERect
	{
		/* top comes before left, and bottom before right. The editor size is right - left by
		   bottom - top, so 0, 0, 300, 500 gives 500 wide and 300 high. */
		VstInt16 top;
		VstInt16 left;
		VstInt16 bottom;
		VstInt16 right;
	} ERect;

	/* A key as a record; over the interface it arrives split into index, value and opt. */
	typedef struct VstKeyCode
	{
		VstInt32 character;
		unsigned char virt; /* VstVirtualKey */
		unsigned char modifier; /* VstModifierKey bits */
	} VstKeyCode;

	enum VstVirtualKey
	{
		/* Values follow from VKEY_BACK = 1 by order alone, so inserting a key renumbers all keys
		   after it. VKEY_NUMPAD0 is 24, VKEY_F1 is 40 and VKEY_EQUALS is 57. */
		VKEY_BACK = 1,
		VKEY_TAB,
		VKEY_CLEAR,
		VKEY_RETURN,
		VKEY_PAUSE,
		VKEY_ESCAPE,
		VKEY_SPACE,
		VKEY_NEXT,
		VKEY_END,
		VKEY_HOME,
		VKEY_LEFT,
		VKEY_UP,
		VKEY_RIGHT,
		VKEY_DOWN,
		VKEY_PAGEUP,
		VKEY_PAGEDOWN,
		VKEY_SELECT,
		VKEY_PRINT,
		VKEY_ENTER,
		VKEY_SNAPSHOT,
		VKEY_INSERT,
		VKEY_DELETE,
		VKEY_HELP,
		VKEY_NUMPAD0,
		VKEY_NUMPAD1,
		VKEY_NUMPAD2,
		VKEY_NUMPAD3,
		VKEY_NUMPAD4,
		VKEY_NUMPAD5,
		VKEY_NUMPAD6,
		VKEY_NUMPAD7,
		VKEY_NUMPAD8,
		VKEY_NUMPAD9,
		VKEY_MULTIPLY,
		VKEY_ADD,
		VKEY_SEPARATOR,
		VKEY_SUBTRACT,
		VKEY_DECIMAL,
		VKEY_DIVIDE,
		VKEY_F1,
		VKEY_F2,
		VKEY_F3,
		VKEY_F4,
		VKEY_F5,
		VKEY_F6,
		VKEY_F7,
		VKEY_F8,
		VKEY_F9,
		VKEY_F10,
		VKEY_F11,
		VKEY_F12,
		VKEY_NUMLOCK,
		VKEY_SCROLL,
		VKEY_SHIFT,
		VKEY_CONTROL,
		VKEY_ALT,
		VKEY_EQUALS
	};

	enum VstModifierKey
	{
		MODIFIER_SHIFT = 1 << 0,
		MODIFIER_ALTERNATE = 1 << 1,
		MODIFIER_COMMAND = 1 << 2,
		MODIFIER_CONTROL = 1 << 3
	};

	/* ------------------------------------------------------------------------------------------ */
	/* MIDI program names                                                                           */

	enum VstMidiProgramNameFlags
	{
		kMidiIsOmni = 1
	};

	typedef struct MidiProgramName
	{
		/* The host fills thisProgramIndex and the plug-in fills the rest, for
		   effGetMidiProgramName and effGetCurrentMidiProgram. */
		VstInt32 thisProgramIndex; /* set by the host */
		char name[kVstMaxNameLen];
		/* Plain char is signed on both x86 Linux ABIs, so -1 can be stored in these fields. */
		char midiProgram; /* -1 = none */
		char midiBankMsb; /* -1 = none */
		char midiBankLsb; /* -1 = none */
		char reserved;
		VstInt32 parentCategoryIndex; /* -1 = none */
		VstInt32 flags; /* VstMidiProgramNameFlags */
	} MidiProgramName;

	typedef struct MidiProgramCategory
	{
		VstInt32 thisCategoryIndex; /* set by the host */
		char name[kVstMaxNameLen];
		VstInt32 parentCategoryIndex;
		VstInt32 flags;
	} MidiProgramCategory;

	typedef struct MidiKeyName
	{
		/* The host fills both indices and the plug-in fills keyName, for effGetMidiKeyName. */
		VstInt32 thisProgramIndex; /* set by the host */
		VstInt32 thisKeyNumber; /* set by the host */
		char keyName[kVstMaxNameLen];
		VstInt32 reserved;
		VstInt32 flags;
	} MidiKeyName;

	/* ------------------------------------------------------------------------------------------ */
	/* Pins, parameters, chunk information                                                          */

	enum VstPinPropertiesFlags
	{
		/* kVstPinIsStereo marks a pin as one half of a stereo pair, and kVstPinUseSpeaker says
		   arrangementType is meaningful. */
		kVstPinIsActive = 1 << 0,
		kVstPinIsStereo = 1 << 1,
		kVstPinUseSpeaker = 1 << 2
	};

	typedef struct VstPinProperties
	{
		char label[kVstMaxLabelLen];
		VstInt32 flags; /* VstPinPropertiesFlags */
		VstInt32 arrangementType;
		char shortLabel[kVstMaxShortLabelLen];
		char future[48];
	} VstPinProperties;

	enum VstParameterFlags
	{
		/* Each bit says which fields of VstParameterProperties hold a value, for example
		   kVstParameterUsesIntegerMinMax for minInteger and maxInteger. */
		kVstParameterIsSwitch = 1 << 0,
		kVstParameterUsesIntegerMinMax = 1 << 1,
		kVstParameterUsesFloatStep = 1 << 2,
		kVstParameterUsesIntStep = 1 << 3,
		kVstParameterSupportsDisplayIndex = 1 << 4,
		kVstParameterSupportsDisplayCategory = 1 << 5,
		kVstParameterCanRamp = 1 << 6
	};

	typedef struct VstParameterProperties
	{
		float stepFloat;
		float smallStepFloat;
		float largeStepFloat;
		char label[kVstMaxLabelLen];
		VstInt32 flags; /* VstParameterFlags */
		VstInt32 minInteger;
		VstInt32 maxInteger;
		VstInt32 stepInteger;
		VstInt32 largeStepInteger;
		char shortLabel[kVstMaxShortLabelLen];
		VstInt16 displayIndex;
		VstInt16 category;
		VstInt16 numParametersInCategory;
		VstInt16 reserved;
		char categoryLabel[kVstMaxCategLabelLen];
		char future[16];
	} VstParameterProperties;

	/* Passed in ptr with effBeginLoadBank and effBeginLoadProgram, so a plug-in can look at the
	   identity and element count before the chunk itself arrives. */
	typedef struct VstPatchChunkInfo
	{
		VstInt32 version; /* 1 */
		VstInt32 pluginUniqueID;
		VstInt32 pluginVersion;
		VstInt32 numElements;
		char future[48];
	} VstPatchChunkInfo;

	/* Speaker arrangement types a stereo instrument may meet. */
	enum VstSpeakerArrangementType
	{
		/* Negative values mark arrangements with no fixed speaker layout; mono is 0 and stereo is
		   1. */
		kSpeakerArrUserDefined = -2,
		kSpeakerArrEmpty = -1,
		kSpeakerArrMono = 0,
		kSpeakerArrStereo = 1
	};

	/* ------------------------------------------------------------------------------------------ */
	/* Vendor-specific content scale call: effVendorSpecific(index 'PreS', value 'AeCs', opt scale) */

#define kVstVendorPreSonus VST_FOURCC('P', 'r', 'e', 'S')
/* A scale of 2.0 in opt asks for an editor drawn at twice its logical size. */
#define kVstVendorContentScale VST_FOURCC('A', 'e', 'C', 's')

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ------------------------------------------------------------------------------------------ */
/* Layout checks for both ABIs                                                                  */

#ifdef __cplusplus
#define VST_LAYOUT_CHECK(cond, msg) static_assert(cond, msg)
#else
/* _Static_assert is the C11 keyword. In C, static_assert exists only as a macro from assert.h,
   which this header does not include. */
#define VST_LAYOUT_CHECK(cond, msg) _Static_assert(cond, msg)
#endif

/* Checked against the literal so that a change to VST_FOURCC's byte order fails the build. */
VST_LAYOUT_CHECK(kEffectMagic == 0x56737450, "magic");
VST_LAYOUT_CHECK(sizeof(VstInt32) == 4 && sizeof(VstInt16) == 2, "integer sizes");
/* Every pointer-sized field below depends on this, since the value and resvd fields must be able
   to hold a pointer. */
VST_LAYOUT_CHECK(sizeof(VstIntPtr) == sizeof(void*), "VstIntPtr must be pointer-sized");

/* The same on both ABIs. */
VST_LAYOUT_CHECK(sizeof(VstEvent) == 32, "VstEvent size");
/* type, byteSize, deltaFrames, flags, noteLength and noteOffset take 24 bytes, so midiData starts
   at 24 and detune at 28. The four one-byte fields end the record at 32. */
VST_LAYOUT_CHECK(sizeof(VstMidiEvent) == 32, "VstMidiEvent size");
VST_LAYOUT_CHECK(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent.midiData");
VST_LAYOUT_CHECK(offsetof(VstMidiEvent, detune) == 28, "VstMidiEvent.detune");
VST_LAYOUT_CHECK(offsetof(VstMidiEvent, noteOffVelocity) == 29, "VstMidiEvent.noteOffVelocity");
/* Eight doubles take 64 bytes, with tempo the fifth at 32. Six 4-byte fields from 64 end at 88, so
   flags sits at 84. Since 88 is a multiple of 8, no tail padding appears on either ABI. */
VST_LAYOUT_CHECK(sizeof(VstTimeInfo) == 88, "VstTimeInfo size");
VST_LAYOUT_CHECK(offsetof(VstTimeInfo, tempo) == 32, "VstTimeInfo.tempo");
VST_LAYOUT_CHECK(offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo.timeSigNumerator");
VST_LAYOUT_CHECK(offsetof(VstTimeInfo, smpteOffset) == 72, "VstTimeInfo.smpteOffset");
VST_LAYOUT_CHECK(offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo.flags");
VST_LAYOUT_CHECK(sizeof(ERect) == 8, "ERect size");
VST_LAYOUT_CHECK(offsetof(ERect, right) == 6, "ERect.right");
VST_LAYOUT_CHECK(sizeof(VstKeyCode) == 8, "VstKeyCode size");
VST_LAYOUT_CHECK(offsetof(VstKeyCode, modifier) == 5, "VstKeyCode.modifier");
/* Four bytes of index and 64 of name put midiProgram at 68. The four chars fill 68 to 71, so
   parentCategoryIndex lands aligned at 72 and flags at 76. */
VST_LAYOUT_CHECK(sizeof(MidiProgramName) == 80, "MidiProgramName size");
VST_LAYOUT_CHECK(offsetof(MidiProgramName, midiProgram) == 68, "MidiProgramName.midiProgram");
VST_LAYOUT_CHECK(offsetof(MidiProgramName, parentCategoryIndex) == 72, "MidiProgramName.parentCategoryIndex");
VST_LAYOUT_CHECK(offsetof(MidiProgramName, flags) == 76, "MidiProgramName.flags");
VST_LAYOUT_CHECK(sizeof(MidiProgramCategory) == 76, "MidiProgramCategory size");
VST_LAYOUT_CHECK(sizeof(MidiKeyName) == 80, "MidiKeyName size");
VST_LAYOUT_CHECK(offsetof(MidiKeyName, reserved) == 72, "MidiKeyName.reserved");
/* label takes 64 bytes, flags and arrangementType 8, shortLabel 8 ending at 80, and future 48, for
   128 in all. */
VST_LAYOUT_CHECK(sizeof(VstPinProperties) == 128, "VstPinProperties size");
VST_LAYOUT_CHECK(offsetof(VstPinProperties, shortLabel) == 72, "VstPinProperties.shortLabel");
/* Three floats (12) and label (64) put flags at 76. Four more integers end at 96, where shortLabel
   starts. After four 2-byte fields from 104 to 112 come categoryLabel (24) and future (16), 152 in
   all. */
VST_LAYOUT_CHECK(sizeof(VstParameterProperties) == 152, "VstParameterProperties size");
VST_LAYOUT_CHECK(offsetof(VstParameterProperties, flags) == 76, "VstParameterProperties.flags");
VST_LAYOUT_CHECK(offsetof(VstParameterProperties, shortLabel) == 96, "VstParameterProperties.shortLabel");
VST_LAYOUT_CHECK(offsetof(VstParameterProperties, displayIndex) == 104, "VstParameterProperties.displayIndex");
VST_LAYOUT_CHECK(offsetof(VstParameterProperties, categoryLabel) == 112, "VstParameterProperties.categoryLabel");
VST_LAYOUT_CHECK(offsetof(VstParameterProperties, future) == 136, "VstParameterProperties.future");
VST_LAYOUT_CHECK(sizeof(VstPatchChunkInfo) == 64, "VstPatchChunkInfo size");

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu /* x86_64 (LP64) */
/* magic takes bytes 0 to 3, and 4 bytes of padding align dispatcher to 8. Four pointers end at 40,
   five VstInt32 end at 60, and padding again aligns resvd1 to 64. */
VST_LAYOUT_CHECK(sizeof(AEffect) == 192, "AEffect size (x86_64)");
VST_LAYOUT_CHECK(offsetof(AEffect, dispatcher) == 8, "AEffect.dispatcher");
VST_LAYOUT_CHECK(offsetof(AEffect, process) == 16, "AEffect.process");
VST_LAYOUT_CHECK(offsetof(AEffect, setParameter) == 24, "AEffect.setParameter");
VST_LAYOUT_CHECK(offsetof(AEffect, getParameter) == 32, "AEffect.getParameter");
VST_LAYOUT_CHECK(offsetof(AEffect, numPrograms) == 40, "AEffect.numPrograms");
VST_LAYOUT_CHECK(offsetof(AEffect, numParams) == 44, "AEffect.numParams");
VST_LAYOUT_CHECK(offsetof(AEffect, numInputs) == 48, "AEffect.numInputs");
VST_LAYOUT_CHECK(offsetof(AEffect, numOutputs) == 52, "AEffect.numOutputs");
VST_LAYOUT_CHECK(offsetof(AEffect, flags) == 56, "AEffect.flags");
VST_LAYOUT_CHECK(offsetof(AEffect, resvd1) == 64, "AEffect.resvd1");
VST_LAYOUT_CHECK(offsetof(AEffect, resvd2) == 72, "AEffect.resvd2");
VST_LAYOUT_CHECK(offsetof(AEffect, initialDelay) == 80, "AEffect.initialDelay");
VST_LAYOUT_CHECK(offsetof(AEffect, realQualities) == 84, "AEffect.realQualities");
VST_LAYOUT_CHECK(offsetof(AEffect, offQualities) == 88, "AEffect.offQualities");
VST_LAYOUT_CHECK(offsetof(AEffect, ioRatio) == 92, "AEffect.ioRatio");
VST_LAYOUT_CHECK(offsetof(AEffect, object) == 96, "AEffect.object");
VST_LAYOUT_CHECK(offsetof(AEffect, user) == 104, "AEffect.user");
VST_LAYOUT_CHECK(offsetof(AEffect, uniqueID) == 112, "AEffect.uniqueID");
VST_LAYOUT_CHECK(offsetof(AEffect, version) == 116, "AEffect.version");
/* uniqueID and version fill 112 to 120, keeping processReplacing aligned. The two process pointers
   end at 136. */
VST_LAYOUT_CHECK(offsetof(AEffect, processReplacing) == 120, "AEffect.processReplacing");
VST_LAYOUT_CHECK(offsetof(AEffect, processDoubleReplacing) == 128, "AEffect.processDoubleReplacing");
VST_LAYOUT_CHECK(offsetof(AEffect, future) == 136, "AEffect.future");
/* numEvents, 4 bytes of padding, reserved at 8 and two 8-byte pointers from 16 make 32. */
VST_LAYOUT_CHECK(sizeof(VstEvents) == 32, "VstEvents size (x86_64)");
VST_LAYOUT_CHECK(offsetof(VstEvents, reserved) == 8, "VstEvents.reserved");
VST_LAYOUT_CHECK(offsetof(VstEvents, events) == 16, "VstEvents.events");
/* Five VstInt32 end at 20, padding aligns resvd1 to 24, and three pointer-sized fields end at 48. */
VST_LAYOUT_CHECK(sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent size (x86_64)");
VST_LAYOUT_CHECK(offsetof(VstMidiSysexEvent, dumpBytes) == 16, "VstMidiSysexEvent.dumpBytes");
VST_LAYOUT_CHECK(offsetof(VstMidiSysexEvent, resvd1) == 24, "VstMidiSysexEvent.resvd1");
VST_LAYOUT_CHECK(offsetof(VstMidiSysexEvent, sysexDump) == 32, "VstMidiSysexEvent.sysexDump");
VST_LAYOUT_CHECK(offsetof(VstMidiSysexEvent, resvd2) == 40, "VstMidiSysexEvent.resvd2");
#elif UINTPTR_MAX == 0xFFFFFFFFu /* i386 (ILP32) */
/* Every pointer is 4 bytes, so no padding appears anywhere. magic and four pointers end at 20, and
   future starts at 88, for 144 in all. */
VST_LAYOUT_CHECK(sizeof(AEffect) == 144, "AEffect size (i386)");
VST_LAYOUT_CHECK(offsetof(AEffect, dispatcher) == 4, "AEffect.dispatcher");
VST_LAYOUT_CHECK(offsetof(AEffect, process) == 8, "AEffect.process");
VST_LAYOUT_CHECK(offsetof(AEffect, setParameter) == 12, "AEffect.setParameter");
VST_LAYOUT_CHECK(offsetof(AEffect, getParameter) == 16, "AEffect.getParameter");
VST_LAYOUT_CHECK(offsetof(AEffect, numPrograms) == 20, "AEffect.numPrograms");
VST_LAYOUT_CHECK(offsetof(AEffect, numParams) == 24, "AEffect.numParams");
VST_LAYOUT_CHECK(offsetof(AEffect, numInputs) == 28, "AEffect.numInputs");
VST_LAYOUT_CHECK(offsetof(AEffect, numOutputs) == 32, "AEffect.numOutputs");
VST_LAYOUT_CHECK(offsetof(AEffect, flags) == 36, "AEffect.flags");
VST_LAYOUT_CHECK(offsetof(AEffect, resvd1) == 40, "AEffect.resvd1");
VST_LAYOUT_CHECK(offsetof(AEffect, resvd2) == 44, "AEffect.resvd2");
VST_LAYOUT_CHECK(offsetof(AEffect, initialDelay) == 48, "AEffect.initialDelay");
VST_LAYOUT_CHECK(offsetof(AEffect, realQualities) == 52, "AEffect.realQualities");
VST_LAYOUT_CHECK(offsetof(AEffect, offQualities) == 56, "AEffect.offQualities");
VST_LAYOUT_CHECK(offsetof(AEffect, ioRatio) == 60, "AEffect.ioRatio");
VST_LAYOUT_CHECK(offsetof(AEffect, object) == 64, "AEffect.object");
VST_LAYOUT_CHECK(offsetof(AEffect, user) == 68, "AEffect.user");
VST_LAYOUT_CHECK(offsetof(AEffect, uniqueID) == 72, "AEffect.uniqueID");
VST_LAYOUT_CHECK(offsetof(AEffect, version) == 76, "AEffect.version");
VST_LAYOUT_CHECK(offsetof(AEffect, processReplacing) == 80, "AEffect.processReplacing");
VST_LAYOUT_CHECK(offsetof(AEffect, processDoubleReplacing) == 84, "AEffect.processDoubleReplacing");
VST_LAYOUT_CHECK(offsetof(AEffect, future) == 88, "AEffect.future");
/* 4 + 4 + 2 * 4 = 16. */
VST_LAYOUT_CHECK(sizeof(VstEvents) == 16, "VstEvents size (i386)");
VST_LAYOUT_CHECK(offsetof(VstEvents, reserved) == 4, "VstEvents.reserved");
VST_LAYOUT_CHECK(offsetof(VstEvents, events) == 8, "VstEvents.events");
/* Eight 4-byte fields, so resvd1 at 20 follows dumpBytes at 16 directly. */
VST_LAYOUT_CHECK(sizeof(VstMidiSysexEvent) == 32, "VstMidiSysexEvent size (i386)");
VST_LAYOUT_CHECK(offsetof(VstMidiSysexEvent, dumpBytes) == 16, "VstMidiSysexEvent.dumpBytes");
VST_LAYOUT_CHECK(offsetof(VstMidiSysexEvent, resvd1) == 20, "VstMidiSysexEvent.resvd1");
VST_LAYOUT_CHECK(offsetof(VstMidiSysexEvent, sysexDump) == 24, "VstMidiSysexEvent.sysexDump");
VST_LAYOUT_CHECK(offsetof(VstMidiSysexEvent, resvd2) == 28, "VstMidiSysexEvent.resvd2");
#else
#error "unsupported pointer size"
#endif

#undef VST_LAYOUT_CHECK

#endif /* Q7R_VST_AEFFECT_H */
