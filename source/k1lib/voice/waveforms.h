#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace k1lib
{
	// Display names of the 256 waveforms, "001: Sin 1st" .. "256: Piano Noise Alt".
	extern const char* const g_waveformNames[256];

	// One playback entry of a waveform, chosen by MIDI key.
	struct SWaveformKey
	{
		const float* data = nullptr;
		uint32_t length = 0; // power of two, 0 while undefined
		float rootFrequency = 0.0f; // Hz
	};

	struct SWaveform
	{
		SWaveformKey keys[128];
		std::vector<float> alternateData;
		bool looped = false;
		bool alternate = false;
		bool reverse = false;
		bool spansRegions = false;
		float sampleRate = 0.0f;
	};

	// The 256 waveforms of the wave ROM, built once from the embedded RIFF image.
	class Waveforms
	{
	public:
		static constexpr unsigned Count = 256;
		static constexpr unsigned SingleCycleCount = 204;
		static constexpr unsigned SingleCycleBlocks = 5;
		static constexpr unsigned SingleCycleLength = 256;

		Waveforms();
		Waveforms(const Waveforms&) = delete;
		Waveforms& operator=(const Waveforms&) = delete;

		void loadFromMemory();
		// Loads from any image in memory (the embedded one by default); used by tests.
		void loadFromMemory(const unsigned char* bytes, unsigned size);

		static const char* getName(uint8_t index) { return g_waveformNames[index]; }
		bool canRandomStart(uint8_t index) const;

		const SWaveform& operator[](uint8_t index) const { return m_records[index]; }

	private:
		SWaveform m_records[Count];
		std::vector<float> m_romSamples;
		float m_singleCycleTables[SingleCycleCount][SingleCycleBlocks][SingleCycleLength];
	};
}
