#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "lfo.h"
#include "listeners.h"
#include "midiEvent.h"
#include "parameter.h"
#include "parameterManager.h"
#include "singlePreset.h"
#include "sysex.h"
#include "voiceSettings.h"
#include "waveforms.h"

namespace k1lib
{
	class Resampler;
	class Voice;

	// Something that renders audio at the processing rate: what the output resampler drives.
	class AudioRenderer
	{
	public:
		// Renders `frames` samples into outputs[0] and outputs[1], applying each event at the
		// sample given by its offset.
		virtual void processAudio(float** outputs, int frames, const SMidiEventRef* events, size_t count) = 0;

	protected:
		~AudioRenderer() = default;
	};

	// The synthesizer: patch memory, wave ROM, voices, controllers, LFO and the output resampler.
	class Engine : public AudioRenderer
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
		static constexpr unsigned BankCount = 12;
		static constexpr unsigned SinglesPerBank = 64;
		// Voices reserved at construction; a note beyond them takes the quietest fading voice.
		static constexpr unsigned MaxVoices = 256;

		explicit Engine(IEngineListener* listener);
		~Engine();
		Engine(const Engine&) = delete;
		Engine& operator=(const Engine&) = delete;

		static unsigned singleCount() { return BankCount * SinglesPerBank; }

		// --- rates and blocks ---
		void setSamplerate(float hostRate);
		// The largest block the host announced: the output converter's buffers are sized for it.
		void setMaxBlockSize(int frames);
		// Events the output converter had no room for, since the last call.
		unsigned takeDroppedEvents();
		float getProcessingSamplerate() const;
		float getSamplerate() const { return m_sampleRate; }
		void process(float** outputs, int frames, const SMidiEventRef* events, size_t count);
		void processAudio(float** outputs, int frames, const SMidiEventRef* events, size_t count) override;
		void processAudio(float** outputs, int frames, const std::vector<SMidiEvent>& events);

		// --- MIDI and notes ---
		void processMidiEvent(const SMidiEventRef& event);
		void processMidiEvent(const SMidiEvent& event) { processMidiEvent(SMidiEventRef::of(event)); }
		void processMidiNoteOn(uint8_t key, uint8_t velocity);
		void processMidiNoteOff(uint8_t key, uint8_t velocity);
		void onHoldPedalChanged();
		void createVoice(uint8_t key, uint8_t velocity);
		void stopVoicesForNote(uint8_t key, uint8_t velocity, bool immediately);
		void clearAllVoices();

		// --- current single and parameters ---
		bool setSingle(unsigned index);
		void applySingleToParameters(const SinglePreset& single);
		void processParameterChange(EParam param, float value);
		bool swapSources(unsigned a, unsigned b);

		// --- system-exclusive ---
		void processMidiSysex(const uint8_t* bytes, size_t size);
		void processMidiSysex(const std::vector<uint8_t>& bytes) { processMidiSysex(bytes.data(), bytes.size()); }
		bool sendParameterAsSysex(EParam param, float normalised) const;
		void dumpSingle(const SinglePreset& single) const;

		// --- patch memory ---
		bool setSingle(unsigned index, const SinglePreset& single);
		bool setSingles(unsigned first, const std::vector<SinglePreset>& singles);
		void setCurrentSingleName(const std::string& name);
		bool isSingleModified(unsigned index) const;
		SinglePreset getFactorySingle(unsigned index) const;
		bool restoreFactorySingle(unsigned index);
		static std::string getSingleNumberAsName(unsigned index);
		static std::string getStorageName(unsigned index);
		bool searchSingles(std::vector<unsigned>& found, const std::string& text, unsigned max) const;

		// --- state ---
		// A bank chunk read and decoded, ready to take the engine's place.
		struct PreparedState
		{
			uint8_t config[sizeof(Config)] = {};
			size_t configSize = 0;
			float values[g_paramCount] = {};
			unsigned valueCount = 0;
			std::vector<uint8_t> custom;
			bool hasCustom = false;
			uint32_t currentSingle = 0;
			std::vector<SinglePreset> singles;
			std::vector<bool> decoded;	// per position: false keeps what the memory holds there
		};

		bool saveState(std::vector<uint8_t>& out);
		bool loadState(const std::vector<uint8_t>& in);
		// The long part of loading, which needs no lock: reading, checking and decoding the chunk.
		// False for a chunk that is refused; nothing changes then.
		static bool prepareState(PreparedState& out, const std::vector<uint8_t>& in);
		// The short part: the prepared state takes the engine's place (memory by swap). Its result
		// is that of loadState.
		bool installState(PreparedState& prepared);

		// --- what voices, sources, the facade and tests read ---
		const SinglePreset& getCurrentSingle() const { return m_singles[m_currentSingle]; }
		unsigned getCurrentSingleIndex() const { return m_currentSingle; }
		unsigned getSinglesInMemory() const { return static_cast<unsigned>(m_singles.size()); }
		bool getSingle(SinglePreset& out, unsigned index) const;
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
		float getVibratoValue() const { return m_vibratoValue; }
		float getPitchBendSemitones() const { return m_pitchBendSemitones; }
		float getPressureFreqOffset() const { return m_pressureFreqOffset; }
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
		const Resampler* getResampler() const { return m_resampler.get(); }

	private:
		// Renders samples [from, to) of a block with the voices, the LFO and the vibrato, all
		// reading `settings`: the output is the voices' sum times the output gains.
		void renderStretch(float** outputs, int from, int to, const VoiceSettings& settings, float rate);
		void loadFactoryBanks();
		// Makes stored single `index` the current one and reports the program change.
		void selectSingle(unsigned index);
		// The current single's stored content was replaced: the notes stop, the parameters follow.
		void onCurrentSingleReplaced();
		// Sends a reply built in m_reply.
		void sendReply();
		// After an edit of the current single in place: the parameters whose values differ from
		// `before` take the single's values at once, without a ramp.
		void followSingleEdit(const SinglePreset& before);

		IEngineListener* m_listener;
		std::vector<SinglePreset> m_factorySingles;
		std::vector<SinglePreset> m_singles;
		Waveforms m_waveforms;
		unsigned m_currentSingle = 0;
		Lfo m_lfo;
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
		float m_vibratoValue = 0.0f;
		float m_pitchBendSemitones = 0.0f;
		float m_pressureFreqOffset = 0.0f;
		uint8_t m_rpnLsb = 127;
		uint8_t m_rpnMsb = 127;
		uint8_t m_bankSelect = 255;
		std::list<Voice> m_voices;
		std::list<Voice> m_spareVoices;	// MaxVoices voices made at construction, so note on allocates nothing
		float m_sampleRate = 0.0f;
		std::unique_ptr<Resampler> m_resampler;
		ParameterManager m_parameterManager;
		float m_sourceMixGain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		bool m_heldKeys[128] = {};
		std::vector<uint8_t> m_noteStack;	// keys down, in the order struck (capacity 128: never grows)
		Config m_config;
		int m_maxBlockSize = 4096;
		Sysex::SysexResult m_sysexResult;	// reserved once: decoding a received message allocates nothing
		SMidiEvent m_reply;	// an outgoing message, its bytes reserved once
	};
}
