#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "k1lib/voice/lfo.h"
#include "midiEvent.h"
#include "k1lib/params/parameter.h"
#include "k1lib/params/parameterManager.h"
#include "k1lib/patch/singlePreset.h"
#include "k1lib/voice/voiceSettings.h"
#include "k1lib/voice/waveforms.h"

namespace k1lib
{
	class PatchMemory;
	class Resampler;
	class Voice;

	// A message the synth met that concerns the patch memory rather than the sound: the engine
	// applies it, then lets the synth go on from that sample.
	struct PatchRequest
	{
		enum class Kind
		{
			ProgramChange, // select single `single`
			Sysex // a system-exclusive message the receive configuration let through
		};
		Kind kind = Kind::ProgramChange;
		unsigned single = 0;
		// the message's bytes, owned by whoever queued the event; valid until the synth goes on
		const uint8_t* bytes = nullptr;
		size_t size = 0;
	};

	// The part of the engine that sounds: the MIDI receive configuration and dispatch, the
	// controllers, the notes and voices, the LFO and vibrato, the parameter manager, the wave ROM
	// and the output resampler. It plays the patch memory's current single.
	//
	// A block is rendered in steps: the synth renders until it meets a program change or a
	// system-exclusive message, and hands it to the engine as the result of the step; the engine
	// applies it and calls again, and the synth goes on at the same sample:
	//
	//     synth.beginBlock(outputs, frames, events, count);
	//     PatchRequest request;
	//     while (synth.render(request))
	//         apply request;
	class Synth
	{
	public:
		// MIDI receive configuration; each switch enables its message when nonzero.
		struct Config
		{
			uint32_t midiChannel = 0;
			uint32_t omni = 1;
			uint32_t receiveProgramChange = 1;
			uint32_t receiveChannelPressure = 1;
			uint32_t reserved1 = 1;
			uint32_t receiveModWheel = 1;
			uint32_t receiveVolume = 1;
			uint32_t receiveHoldPedal = 1;
			uint32_t reserved2 = 1;
			uint32_t receiveSysex = 1;
			uint32_t receivePan = 1;

			bool operator==(const Config& o) const;
			bool operator!=(const Config& o) const { return !(*this == o); }
		};
		static_assert(sizeof(Config) == 44, "the configuration is saved as eleven 32-bit values");

		static constexpr float ProcessingRate = 49920.0f;
		// Voices reserved at construction; a note beyond them takes the quietest fading voice.
		static constexpr unsigned MaxVoices = 256;

		// `memory` holds the single that plays.
		explicit Synth(PatchMemory& memory);
		~Synth();
		Synth(const Synth&) = delete;
		Synth& operator=(const Synth&) = delete;

		// --- rates and blocks ---
		void setSamplerate(float hostRate);
		// The largest block the host announced: the output converter's buffers are sized for it.
		void setMaxBlockSize(int frames);
		// Events the output converter had no room for, since the last call.
		unsigned takeDroppedEvents();
		float getProcessingSamplerate() const;
		float getSamplerate() const { return m_sampleRate; }
		// Starts a block of `frames` host samples (through the output converter when a host rate
		// is set), each event applied at the sample given by its offset.
		void beginBlock(float** outputs, int frames, const SMidiEventRef* events, size_t count);
		// Starts a block of `frames` samples at the processing rate, without the output converter
		// (tests and benchmarks).
		void beginDirectBlock(float** outputs, int frames, const SMidiEventRef* events, size_t count);
		// Renders on; true when it stopped at a message for the engine (`request`), false when the
		// block is complete.
		bool render(PatchRequest& request);

		// --- MIDI and notes ---
		// Applies a channel message at once; true when the event is one for the engine (`request`).
		bool processMidiEvent(const SMidiEventRef& event, PatchRequest& request);
		void processMidiNoteOn(uint8_t key, uint8_t velocity);
		void processMidiNoteOff(uint8_t key, uint8_t velocity);
		void onHoldPedalChanged();
		void createVoice(uint8_t key, uint8_t velocity);
		void stopVoicesForNote(uint8_t key, uint8_t velocity, bool immediately);
		void clearAllVoices();

		// --- the single that plays ---
		// Another single plays now, or the current one was replaced (a dump, an import, a state, a
		// restore): the notes stop, the bend range and the parameters follow it.
		void onSingleSelected(const SinglePreset& single);
		void applySingleToParameters(const SinglePreset& single);
		// After an edit of the current single in place: the parameters whose values differ from
		// `before` take the single's values at once, without a ramp.
		void followSingleEdit(const SinglePreset& before, const SinglePreset& now);
		void processParameterChange(EParam param, float value);
		// The edits still gliding into the current single land in it at once, whole: called before
		// another single becomes current or the current one is replaced, so that nothing of them
		// reaches another single. The source mix, which belongs to no single, glides on.
		void finishEdits();

		// --- what the engine, the sysex handler and the tests read ---
		const Waveforms& getWaveforms() const { return m_waveforms; }
		// Replaces the wave ROM with another image (tests); sounding voices stop first.
		void loadWaveforms(const unsigned char* image, unsigned size);
		float getModWheel() const { return m_modWheel; }
		float getPitchBend() const { return m_pitchBend; }
		float getPressure() const { return m_pressure; }
		bool getHoldPedal() const { return m_holdPedal; }
		float getPanLeft() const { return m_panLeft; }
		float getPanRight() const { return m_panRight; }
		float getVolume() const { return m_volume; }
		int32_t getPitchBendRange() const { return m_pitchBendRange; }
		float getMasterTune() const { return m_masterTune; }
		float getSourceMixGain(unsigned source) const { return m_sourceMixGain[source]; }
		// What the voices, the LFO and the vibrato read now: the controllers and the current
		// single's values that act on sounding notes.
		VoiceSettings getVoiceSettings() const;
		uint8_t getBankSelect() const { return m_bankSelect; }
		const std::list<Voice>& getVoices() const { return m_voices; }
		size_t getVoiceCount() const { return m_voices.size(); }
		const std::vector<uint8_t>& getNoteStack() const { return m_noteStack; }
		bool isKeyHeld(uint8_t key) const { return m_heldKeys[key & 0x7f]; }
		const Config& getConfig() const { return m_config; }
		void setConfig(const Config& config) { m_config = config; }
		ParameterManager& getParameterManager() { return m_parameterManager; }
		const ParameterManager& getParameterManager() const { return m_parameterManager; }
		Lfo& getLfo() { return m_lfo; }
		// The synth's own random numbers (loop start positions, the LFO's random shape): every
		// synth starts from the same state.
		Random& getRandom() { return m_random; }
		const Resampler* getResampler() const { return m_resampler.get(); }

	private:
		const SinglePreset& getCurrentSingle() const;
		// The sample loop over the current pass, from where it stopped; true when it stopped at a
		// message for the engine.
		bool renderPass(PatchRequest& request);
		// Renders samples [from, to) of a block with the voices, the LFO and the vibrato, all
		// reading `settings`: the output is the voices' sum times the output gains.
		void renderStretch(float** outputs, int from, int to, const VoiceSettings& settings, float rate);

		// The pass being rendered and where its sample loop stands.
		struct Pass
		{
			float* outputs[2] = {nullptr, nullptr};
			int frames = 0;
			const SMidiEventRef* events = nullptr;
			size_t eventCount = 0;
			int sample = 0;
			size_t nextEvent = 0;
			int stretchStart = 0;
			bool open = false;
			bool insideSample = false; // stopped among the events of `sample`
		};

		PatchMemory& m_memory;
		Pass m_pass;
		bool m_direct = false; // the block bypasses the output converter
		bool m_directPassTaken = false;
		VoiceSettings m_settings; // what the voices read in the stretch being rendered
		Waveforms m_waveforms;
		Random m_random;
		Lfo m_lfo{m_random};
		Vibrato m_vibrato;
		float m_modWheel = 0.0f;
		float m_pitchBend = 0.0f;
		float m_pressure = 0.0f;
		bool m_holdPedal = false;
		float m_panLeft = 1.0f;
		float m_panRight = 1.0f;
		float m_volume = 1.0f;
		int32_t m_pitchBendRange = 12;
		float m_masterTune = 0.0f;
		uint8_t m_rpnLsb = 127;
		uint8_t m_rpnMsb = 127;
		uint8_t m_bankSelect = 255;
		std::list<Voice> m_voices;
		std::list<Voice> m_spareVoices; // MaxVoices voices made at construction, so note on allocates nothing
		float m_sampleRate = 0.0f;
		std::unique_ptr<Resampler> m_resampler;
		ParameterManager m_parameterManager;
		float m_sourceMixGain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		bool m_heldKeys[128] = {};
		std::vector<uint8_t> m_noteStack; // keys down, in the order struck (capacity 128: never grows)
		Config m_config;
		int m_maxBlockSize = 4096;
	};
}
