// The plug-in as a host sees it: build/Q7r.so loaded with dlopen and driven through AEffect.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

#include "k1lib/engine/k1engine.h"
#include "k1lib/params/parameter.h"
#include "k1lib/patch/sysex.h"
#include "vstHarness.h"

using namespace vsttest;

namespace
{
	// Runs nm over the built library through a pipe and joins the last field of each output line,
	// each followed by one space; if popen fails the result is empty, so the export test fails on
	// the comparison instead of crashing.
	std::string definedDynamicSymbols()
	{
		std::string out;
		FILE* p = popen("nm -D --defined-only " Q7R_BUILD_DIR "/Q7r.so", "r");
		if (!p)
			return out;
		char line[512];
		while (fgets(line, sizeof(line), p))
		{
			// "address type name"
			std::string s(line);
			// A line without a space gives npos here, and npos + 1 wraps to 0, so the whole line
			// is kept as the name.
			const size_t lastSpace = s.find_last_of(' ');
			std::string name = s.substr(lastSpace + 1);
			// fgets keeps the line ending, which would otherwise end up inside the joined string.
			while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
				name.pop_back();
			out += name + " ";
		}
		pclose(p);
		return out;
	}

	// An empty vector counts as finite; the first NaN or infinity ends the scan.
	bool finite(const std::vector<float>& audio)
	{
		for (float v : audio)
			if (!std::isfinite(v))
				return false;
		return true;
	}

	// Largest absolute sample, 0 for an empty vector; a NaN sample never raises it, because
	// std::max returns its first argument when the comparison is false, so callers check finite()
	// separately.
	float peak(const std::vector<float>& audio)
	{
		float p = 0.0f;
		for (float v : audio)
			p = std::max(p, std::fabs(v));
		return p;
	}
}

TEST(VstBinary, ExportsOnlyTheThreeEntryPoints)
{
	ASSERT_NE(library(), nullptr) << dlerror();
	// Compared as one exact string, so the trailing space, the order nm prints in and any extra
	// export all matter.
	EXPECT_EQ(definedDynamicSymbols(), "VSTPluginMain main main_plugin ");

	// main and main_plugin are the same entry as VSTPluginMain.
	for (const char* name : {"VSTPluginMain", "main_plugin", "main"})
	{
		// Each name yields a raw instance that no Instance owns, so it is closed by hand through
		// its dispatcher.
		VstPluginEntryProc entry = entryPoint(name);
		ASSERT_NE(entry, nullptr) << name;
		AEffect* e = entry(&hostCallback);
		ASSERT_NE(e, nullptr) << name;
		EXPECT_EQ(e->magic, kEffectMagic);
		e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
	}
}

TEST(VstBinary, EntryPointRefusesMissingOrAncientHost)
{
	VstPluginEntryProc entry = entryPoint();
	ASSERT_NE(entry, nullptr);
	// A null host callback must produce no instance at all.
	EXPECT_EQ(entry(nullptr), nullptr);

	// versionAnswer is global host state that every later instance sees through hostCallback;
	// EXPECT does not abort, so the restore to 2400 below still runs when the check fails.
	host().versionAnswer = 0;
	EXPECT_EQ(entry(&hostCallback), nullptr);
	host().versionAnswer = 2400;
}

TEST(VstBinary, IdentityAndCapabilities)
{
	Instance p;
	ASSERT_TRUE(p);
	AEffect* e = p.effect();
	EXPECT_EQ(e->magic, kEffectMagic);
	EXPECT_EQ(e->numInputs, 0);
	EXPECT_EQ(e->numOutputs, 2);
	EXPECT_EQ(e->numParams, 109);
	EXPECT_EQ(e->numPrograms, 768);
	EXPECT_EQ(e->uniqueID, 0x76513772); // "vQ7r"
	// Compared with equality, so any additional flag fails as well.
	EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
	EXPECT_EQ(e->resvd1, 0);
	EXPECT_EQ(e->resvd2, 0);
	EXPECT_NE(e->object, nullptr);
	EXPECT_NE(e->process, nullptr);
	EXPECT_NE(e->processReplacing, nullptr);

	EXPECT_EQ(p.call(effGetPlugCategory), kPlugCategSynth);
	EXPECT_EQ(p.call(effGetVstVersion), 2400);
	EXPECT_EQ(p.call(effGetVendorVersion), 111);
	EXPECT_EQ(p.call(effGetNumMidiInputChannels), 1);
	EXPECT_EQ(p.call(effGetNumMidiOutputChannels), 1);
	EXPECT_EQ(p.text(effGetEffectName), "Vels' Q7r");
	EXPECT_EQ(p.text(effGetProductString), "Vels' Q7r");
	EXPECT_EQ(p.text(effGetVendorString), "Vels Tamborg");
	// With a null buffer the name request answers 0.
	EXPECT_EQ(p.call(effGetEffectName, 0, 0, nullptr), 0);

	// The editor's size is known before it first opens: 1024 x 576.
	ERect* rect = nullptr;
	// The plug-in writes a pointer to its own rectangle into rect; the test only reads through it.
	EXPECT_EQ(p.call(effEditGetRect, 0, 0, &rect), 1);
	ASSERT_NE(rect, nullptr);
	EXPECT_EQ(rect->top, 0);
	EXPECT_EQ(rect->left, 0);
	EXPECT_EQ(rect->bottom, 576);
	EXPECT_EQ(rect->right, 1024);
}

TEST(VstBinary, CanDoIgnoresCase)
{
	Instance p;
	ASSERT_TRUE(p);
	struct Case
	{
		const char* text;
		intptr_t answer;
	};
	// Matching ignores case, but a trailing space, a shortened name or an empty string is refused.
	const Case cases[] = {
		{"receiveVstMidiEvent", 1},
		{"RECEIVEVSTMIDIEVENT", 1},
		{"receivevstmidievents", 1},
		{"receiveVstEvents", 1},
		{"receiveVstTimeInfo", 1},
		{"2In2Out", 1},
		{"0in2out", 1},
		{"sendVstMidiEvent", 1},
		{"SendVstMidiEvents", 1},
		{"sendvstevents", 1},
		{"receiveVstMidiEvent ", 0},
		{"receiveVst", 0},
		{"bypass", 0},
		{"", 0},
		{"offline", 0},
	};
	for (const Case& c : cases)
	{
		char buffer[64];
		// The dispatcher takes a non-const pointer, so each query is copied into a writable local
		// buffer rather than passing the literal.
		std::snprintf(buffer, sizeof(buffer), "%s", c.text);
		testing::internal::CaptureStderr();
		EXPECT_EQ(p.call(effCanDo, 0, 0, buffer), c.answer) << '"' << c.text << '"';
		const std::string log = testing::internal::GetCapturedStderr();
		// With Q7R_LOG=all set by library(), refused queries are logged as "canDo: " plus the
		// text; accepted ones must log nothing.
		if (c.answer == 0)
			EXPECT_NE(log.find(std::string("canDo: ") + c.text), std::string::npos) << log;
		else
			EXPECT_EQ(log.find("canDo: "), std::string::npos) << log;
	}
}

TEST(VstBinary, EveryOpcodeInAnyStateIsSafe)
{
	// A scanner asks everything before open, then after; unknown opcodes answer 0.
	Instance p;
	ASSERT_TRUE(p);
	// Pass 0 runs before start, pass 1 after start at 48000 Hz and 256 frames, pass 2 repeats with
	// a null pointer.
	for (int pass = 0; pass < 3; ++pass)
	{
		if (pass == 1)
			p.start(48000.0f, 256);
		for (int32_t opcode = 0; opcode < 100; ++opcode)
		{
			// effClose is left to the Instance destructor, and effMainsChanged is not sent with
			// arbitrary arguments.
			if (opcode == effClose || opcode == effMainsChanged)
				continue;
			alignas(16) unsigned char buffer[4096] = {};
			void* ptr = pass == 2 ? nullptr : buffer;
			const intptr_t r = p.call(opcode, 0, 0, ptr, 0.0f);
			// Only opcodes beyond the known range have a checked answer; for known ones the test
			// only requires that the call returns.
			if (opcode >= effNumOpcodes)
			{
				EXPECT_EQ(r, 0) << opcode;
			}
		}
	}
	EXPECT_EQ(p.call(effIdentify), kEffectIdentify);
	// Still in one piece.
	const auto audio = p.render(1024);
	EXPECT_TRUE(finite(audio));
}

TEST(VstBinary, HostSequencesAndThreads)
{
	// Rate and block size before open, a null input array, editor calls from another thread,
	// a suspend/resume cycle with a new block size, and effClose from yet another thread.
	Instance p;
	ASSERT_TRUE(p);
	p.call(effIdentify);
	p.call(effSetProcessPrecision, 0, 0);
	// Block size and rate arrive both through the combined opcode and separately, all before
	// effOpen.
	p.call(effSetBlockSizeAndSampleRate, 0, 64, nullptr, 48000.0f);
	p.call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
	p.call(effSetBlockSize, 0, 64);
	p.call(effOpen);
	p.call(effMainsChanged, 0, 1);
	p.call(effStartProcess);
	p.sendMidi(0x90, 60, 100, 0);
	// The note-off lands 32 frames into the single 64-frame block rendered next.
	p.sendMidi(0x80, 60, 0, 32);
	EXPECT_TRUE(finite(p.render(64, 64, true)));

	// The thread is joined at once, so these calls come from another thread but never overlap the
	// main thread's calls.
	std::thread editorThread(
		[&]
		{
			ERect* rect = nullptr;
			p.call(effEditGetRect, 0, 0, &rect);
			p.call(effEditIdle);
			p.call(effEditClose);
			p.text(effGetProgramName);
		});
	editorThread.join();

	p.call(effStopProcess);
	p.call(effMainsChanged, 0, 0);
	// The block size changes only while suspended, then a single 4096-frame block is rendered
	// after resuming.
	p.call(effSetBlockSize, 0, 4096);
	p.call(effMainsChanged, 0, 1);
	EXPECT_TRUE(finite(p.render(4096, 4096, true)));

	// A sample rate the host got wrong is ignored, not passed on.
	p.call(effSetSampleRate, 0, 0, nullptr, std::nanf(""));
	p.call(effSetSampleRate, 0, 0, nullptr, -1.0f);
	EXPECT_TRUE(finite(p.render(512)));

	// Many instances, each closed on its own thread.
	for (int i = 0; i < 3; ++i)
	{
		// Raw instances again, each closed on a short-lived thread of its own.
		AEffect* e = entryPoint()(&hostCallback);
		ASSERT_NE(e, nullptr);
		std::thread([e] { e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f); }).join();
	}
}

TEST(VstBinary, ParameterNamesLabelsAndDisplaysFitEightCharacters)
{
	Instance p;
	ASSERT_TRUE(p);
	std::set<std::string> names;
	for (int32_t i = 0; i < 109; ++i)
	{
		for (int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
		{
			char buffer[32];
			// The buffer is filled with 'x' so the check can find the terminator within 9 bytes (8
			// characters plus NUL) and catch any write at index 9 or beyond.
			std::memset(buffer, 'x', sizeof(buffer));
			p.call(opcode, i, 0, buffer);
			const void* zero = std::memchr(buffer, 0, 9);
			ASSERT_NE(zero, nullptr) << "opcode " << opcode << " parameter " << i;
			for (size_t k = 9; k < sizeof(buffer); ++k)
				ASSERT_EQ(buffer[k], 'x') << "wrote past 9 bytes: opcode " << opcode << " parameter " << i;
			if (opcode == effGetParamName)
			{
				const std::string full = k1lib::g_params[i].getDisplayName();
				EXPECT_EQ(std::string(buffer), full.substr(0, 8)) << i;
				names.insert(buffer);
			}
		}
	}
	// 109 distinct entries means no two names collide after truncation to eight characters.
	EXPECT_EQ(names.size(), 109u) << "every parameter has an eight-character name of its own";

	// Out of range: the buffer stays untouched.
	char buffer[16];
	std::memset(buffer, 'x', sizeof(buffer));
	// Indices 109 and -1 must leave the buffer untouched, and reading parameter 109 gives 0.
	p.call(effGetParamName, 109, 0, buffer);
	p.call(effGetParamName, -1, 0, buffer);
	EXPECT_EQ(buffer[0], 'x');
	EXPECT_EQ(p.effect()->getParameter(p.effect(), 109), 0.0f);
}

TEST(VstBinary, ParameterSetGetAndDisplay)
{
	Instance p;
	ASSERT_TRUE(p);
	p.start();
	AEffect* e = p.effect();
	// Cleared after start so only host calls caused by this test are recorded.
	host().clear();

	const k1lib::EParam param = k1lib::Param_SourceS1Coarse;
	const std::string before = p.text(effGetParamDisplay, param);
	// The target lies on the other side of 0.5 from the current value, so the display text must
	// change.
	const float target = e->getParameter(e, param) < 0.5f ? 0.9f : 0.1f;
	e->setParameter(e, param, target);
	EXPECT_FLOAT_EQ(e->getParameter(e, param), target);
	EXPECT_NE(p.text(effGetParamDisplay, param), before);
	const k1lib::CParam& c = k1lib::g_params[param];
	// The display is formatValue of the denormalised value: with a range of -24 to 24, for
	// example, 0.9 maps to 0.9 × 48 − 24 = 19.2.
	EXPECT_EQ(p.text(effGetParamDisplay, param), k1lib::formatValue(param, target * (c.m_max - c.m_min) + c.m_min).substr(0, 8));

	// The host set it: no automation comes back for it.
	p.render(8192);
	{
		std::lock_guard<std::mutex> l(host().lock);
		// A host-set value must not be echoed back as automation during the following render.
		for (const auto& a : host().automations)
			EXPECT_NE(a.first, static_cast<int32_t>(param));
	}

	// Values outside 0..1 and NaN do not reach the engine as such.
	e->setParameter(e, param, 7.0f);
	// Out-of-range values clamp: 7 reads back as 1, and NaN reads back as 0.
	EXPECT_FLOAT_EQ(e->getParameter(e, param), 1.0f);
	e->setParameter(e, param, std::nanf(""));
	EXPECT_FLOAT_EQ(e->getParameter(e, param), 0.0f);
	EXPECT_TRUE(finite(p.render(4096)));
	EXPECT_EQ(p.call(effCanBeAutomated, param), 1);
	// Index 200 lies past the 109 parameters, so it cannot be automated.
	EXPECT_EQ(p.call(effCanBeAutomated, 200), 0);
}

TEST(VstBinary, SevenHundredSixtyEightProgramNames)
{
	Instance p;
	ASSERT_TRUE(p);
	for (int32_t i = 0; i < 768; ++i)
	{
		char buffer[64];
		std::memset(buffer, 'x', sizeof(buffer));
		// The value -1 is passed and the call still answers 1 for each of the 768 indices.
		ASSERT_EQ(p.call(effGetProgramNameIndexed, i, -1, buffer), 1) << i;
		const size_t len = strnlen(buffer, sizeof(buffer));
		// strnlen caps at 64, so a missing terminator would also fail this bound.
		ASSERT_LE(len, 24u) << i;
		const std::string name(buffer);
		const std::string position = k1lib::Engine::getSingleNumberAsName(static_cast<unsigned>(i));
		// Each name starts with the single's position label and a space, and has more text after
		// it.
		EXPECT_EQ(name.substr(0, position.size() + 1), position + " ") << i;
		EXPECT_GT(name.size(), position.size() + 1) << i;
	}
	char buffer[8];
	std::memset(buffer, 'x', sizeof(buffer));
	EXPECT_EQ(p.call(effGetProgramNameIndexed, 768, 0, buffer), 0);
	EXPECT_EQ(p.call(effGetProgramNameIndexed, -1, 0, buffer), 0);
	EXPECT_EQ(buffer[0], 'x');

	MidiProgramName info{};
	// Index 130 = 2 × 64 + 2, which gives bank LSB 2 and program 2 with no bank MSB; the call
	// answers the program count, 768, also for a null pointer or an index out of range.
	info.thisProgramIndex = 130;
	EXPECT_EQ(p.call(effGetMidiProgramName, 0, 0, &info), 768);
	EXPECT_EQ(info.midiBankLsb, 2);
	EXPECT_EQ(info.midiBankMsb, -1);
	EXPECT_EQ(info.midiProgram, 2);
	EXPECT_EQ(info.flags & kMidiIsOmni, kMidiIsOmni);
	EXPECT_NE(std::string(p.text(effGetProgramNameIndexed, 130)).find(info.name), std::string::npos);
	EXPECT_EQ(p.call(effGetMidiProgramName, 0, 0, nullptr), 768);
	info = MidiProgramName{};
	info.thisProgramIndex = 768;
	EXPECT_EQ(p.call(effGetMidiProgramName, 0, 0, &info), 768);
	EXPECT_EQ(info.name[0], 0);
}

TEST(VstBinary, ProgramChangesFromHostAndFromMidi)
{
	Instance p;
	ASSERT_TRUE(p);
	p.start();
	AEffect* e = p.effect();

	// Every program reports only normalised values to the host.
	for (int32_t program = 0; program < 768; ++program)
	{
		// Cleared per program so each check sees only the automations that one program change
		// produced.
		host().clear();
		p.call(effSetProgram, 0, program);
		std::lock_guard<std::mutex> l(host().lock);
		for (const auto& a : host().automations)
			ASSERT_TRUE(a.second >= 0.0f && a.second <= 1.0f) << "program " << program << ": " << a.first << " = " << a.second;
	}

	// From the host.
	host().clear();
	p.call(effSetProgram, 0, 100);
	EXPECT_EQ(p.call(effGetProgram), 100);
	EXPECT_EQ(p.text(effGetProgramName), p.text(effGetProgramNameIndexed, 100));
	{
		std::lock_guard<std::mutex> l(host().lock);
		EXPECT_GE(host().updateDisplays, 1);
		EXPECT_FALSE(host().automations.empty());
		// Every automated value is normalised and is what the host now reads.
		for (const auto& a : host().automations)
		{
			EXPECT_TRUE(a.second >= 0.0f && a.second <= 1.0f) << a.first << " = " << a.second;
			// Each automated value must equal what getParameter now reports for that index.
			EXPECT_FLOAT_EQ(e->getParameter(e, a.first), a.second) << a.first;
		}
	}
	// 768 and -3 are both out of range and leave program 100 current.
	p.call(effSetProgram, 0, 768); // out of range: ignored
	p.call(effSetProgram, 0, -3);
	EXPECT_EQ(p.call(effGetProgram), 100);

	// From MIDI: bank select 3, program 5 -> single 197; then program 7 within that bank.
	host().clear();
	// Controller 32 is bank select LSB; program 5 arrives 10 frames later, giving 3 × 64 + 5 =
	// 197, and program 7 later gives 199.
	p.sendMidi(0xB0, 32, 3);
	p.sendMidi(0xC0, 5, 0, 10);
	p.render(512);
	EXPECT_EQ(p.call(effGetProgram), 197);
	EXPECT_EQ(p.text(effGetProgramName), p.text(effGetProgramNameIndexed, 197));
	p.sendMidi(0xC0, 7, 0);
	p.render(512);
	EXPECT_EQ(p.call(effGetProgram), 199);
	{
		std::lock_guard<std::mutex> l(host().lock);
		EXPECT_GE(host().updateDisplays, 2);
		EXPECT_FALSE(host().automations.empty());
		for (const auto& a : host().automations)
			EXPECT_TRUE(a.second >= 0.0f && a.second <= 1.0f) << a.first << " = " << a.second;
	}
	for (int32_t i = 0; i < 109; ++i)
	{
		const float v = e->getParameter(e, i);
		EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i;
	}
}

// A burst of program changes and received dumps in one block asks the host for a display update
// once, after the block; the audio thread's other host calls are the ones hosts expect there.
TEST(VstBinary, OneDisplayUpdatePerBlockFromTheAudioThread)
{
	Instance p;
	ASSERT_TRUE(p);
	p.start();
	host().clear();
	// Twenty program changes at frame offsets 0 to 19, all within one 512-frame block.
	for (uint8_t program = 0; program < 20; ++program)
		p.sendMidi(0xC0, program, 0, program);
	p.render(512);
	{
		std::lock_guard<std::mutex> l(host().lock);
		EXPECT_EQ(host().updateDisplays, 1);
		// From the audio thread only automation, display updates, outgoing events and time queries
		// may reach the host.
		for (int32_t opcode : host().opcodes)
			EXPECT_TRUE(opcode == audioMasterAutomate || opcode == audioMasterUpdateDisplay || opcode == audioMasterProcessEvents ||
				opcode == audioMasterGetTime)
				<< "opcode " << opcode;
	}
	host().clear();
	// A second block without events must request no display update.
	p.render(512);
	std::lock_guard<std::mutex> l(host().lock);
	EXPECT_EQ(host().updateDisplays, 0) << "nothing changed in this block";
}

TEST(VstBinary, SysexInAndRepliesOut)
{
	Instance p;
	ASSERT_TRUE(p);
	p.start();

	// A one-single request for internal single 5 is answered by a 97-byte dump.
	std::vector<uint8_t> request;
	ASSERT_TRUE(k1lib::Sysex::writeOneSingleRequest(request, 0, k1lib::StorageLocation::InternalUpper, 5));
	host().clear();
	p.sendSysex(request);
	p.render(512);
	std::vector<uint8_t> dump;
	{
		std::lock_guard<std::mutex> l(host().lock);
		// Scans every event group for a 97-byte sysex message; a later match overwrites an earlier
		// one.
		ASSERT_FALSE(host().eventGroups.empty());
		for (const auto& g : host().eventGroups)
		{
			ASSERT_FALSE(g.types.empty());
			// One kind per host call: short messages and system-exclusive ones never mix.
			for (int32_t t : g.types)
				EXPECT_EQ(t, g.types.front());
			for (size_t i = 0; i < g.types.size(); ++i)
				if (g.types[i] == kVstSysExType && g.messages[i].size() == 97)
					dump = g.messages[i];
		}
	}
	ASSERT_EQ(dump.size(), 97u);
	EXPECT_EQ(dump.front(), 0xF0);
	EXPECT_EQ(dump[1], 0x40);
	EXPECT_EQ(dump.back(), 0xF7);
	k1lib::Sysex::SysexResult reply;
	ASSERT_TRUE(k1lib::Sysex::readBuffer(reply, dump, k1lib::Sysex::AnyChannel));
	ASSERT_EQ(reply.singles.size(), 1u);
	// The name field is limited to 10 characters with strnlen, so a name filling all 10 bytes
	// without a NUL still compares correctly.
	EXPECT_NE(p.text(effGetProgramNameIndexed, 5).find(std::string(reply.singles[0].name, strnlen(reply.singles[0].name, 10))),
		std::string::npos);

	// That dump sent back into another place renames the single there.
	k1lib::SinglePreset renamed = reply.singles[0];
	std::memcpy(renamed.name, "SYSEXTEST ", 10);
	std::vector<uint8_t> store;
	ASSERT_TRUE(k1lib::Sysex::writeSingle(store, renamed, 0, k1lib::StorageLocation::InternalUpper, 9));
	p.sendSysex(store);
	p.render(512);
	EXPECT_NE(p.text(effGetProgramNameIndexed, 9).find("SYSEXTEST"), std::string::npos) << p.text(effGetProgramNameIndexed, 9);

	// Other event types are skipped; a sysex event without bytes is ignored.
	VstEvent odd{};
	odd.type = kVstTriggerType;
	VstMidiSysexEvent empty{};
	empty.type = kVstSysExType;
	empty.dumpBytes = 10;
	p.sendEvents({&odd, reinterpret_cast<VstEvent*>(&empty), nullptr});
	EXPECT_TRUE(finite(p.render(512)));

	// Offsets a broken host might send: before the block and far past it.
	for (int32_t delta : {-7, INT32_MIN, 1 << 30, INT32_MAX})
	{
		p.sendMidi(0x90, 60, 100, delta);
		p.sendMidi(0x80, 60, 0, delta);
	}
	EXPECT_TRUE(finite(p.render(2048)));
}

TEST(VstBinary, SampleRatesRenderFiniteAudio)
{
	for (float rate : {44100.0f, 48000.0f, 49920.0f, 96000.0f})
	{
		Instance p;
		ASSERT_TRUE(p);
		p.start(rate, 256);
		p.sendMidi(0x90, 57, 110);
		p.sendMidi(0x90, 64, 100, 17);
		// Half a second in 256-frame blocks: at 44100 Hz that is 22050 frames, 86 full blocks and
		// a last block of 34 frames.
		const auto held = p.render(static_cast<int>(rate / 2), 256);
		p.sendMidi(0x80, 57, 0);
		p.sendMidi(0x80, 64, 0);
		const auto released = p.render(static_cast<int>(rate / 2), 256);
		EXPECT_TRUE(finite(held)) << rate;
		EXPECT_TRUE(finite(released)) << rate;
		// A held chord must be audible (peak above 0.001) yet bounded below 8.
		EXPECT_GT(peak(held), 1e-3f) << rate;
		EXPECT_LT(peak(held), 8.0f) << rate;
	}
}

TEST(VstBinary, DeprecatedAccumulatingProcessAdds)
{
	Instance p;
	ASSERT_TRUE(p);
	p.start(44100.0f, 256);
	std::vector<float> left(256, 0.25f), right(256, 0.25f);
	float* outputs[2] = {left.data(), right.data()};
	// Silence added to 0.25 stays 0.25.
	p.effect()->process(p.effect(), nullptr, outputs, 256);
	for (float v : left)
		ASSERT_FLOAT_EQ(v, 0.25f);

	// A host that announces a larger block with the combined opcode only (no separate block
	// size call) still gets the note added to its buffers, over the whole block.
	p.call(effSetBlockSizeAndSampleRate, 0, 1024, nullptr, 44100.0f);
	p.sendMidi(0x90, 60, 120);
	std::vector<float> l2(1024, 0.25f), r2(1024, 0.25f);
	float* outputs2[2] = {l2.data(), r2.data()};
	p.effect()->process(p.effect(), nullptr, outputs2, 1024);
	size_t changed = 0, changedInLastQuarter = 0;
	for (size_t i = 0; i < l2.size(); ++i)
		if (l2[i] != 0.25f || r2[i] != 0.25f)
		{
			++changed;
			// Frames 768 to 1023 form the last quarter; more than half of all frames and more than
			// 128 of those 256 must have changed.
			changedInLastQuarter += i >= 768 ? 1 : 0;
		}
	EXPECT_GT(changed, 512u);
	EXPECT_GT(changedInLastQuarter, 128u);
}
