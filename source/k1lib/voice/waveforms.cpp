/*
 * Builds the 256 waveform records from a RIFF WAVE image: the samples are copied into
 * m_romSamples, and each pair of neighbouring cue points bounds one region. A region of 640
 * samples becomes the next single-cycle waveform, expanded into five 256-sample tables chosen by
 * key. Any other region is assigned by its cue label, whose tokens give the record index and its
 * flags. Records point into m_romSamples, m_singleCycleTables or their own alternateData, so those
 * stay untouched while records are read; loadFromMemory clears and rebuilds them together.
 */
#include "waveforms.h"

#include "k1lib/patch/k1data.h"
#include "k1lib/log/logging.h"
#include "wavLoader.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace k1lib
{
	namespace
	{
		// The note frequency at which a sampled waveform plays its data at the ROM's own rate.
		constexpr float SampledRootFrequency = 415.28961f;

		// Lower key bounds of the key ranges of blocks 1 to 4 of a single-cycle waveform.
		constexpr uint8_t BlockThresholds[] = {48, 60, 72, 84};

		// Counts the thresholds at or below the key: key 47 gives block 0, key 60 gives 2 (48 and
		// 60 pass), and any key from 84 up gives 4, the last of the five tables.
		unsigned blockForKey(unsigned key)
		{
			unsigned block = 0;
			for (uint8_t threshold : BlockThresholds)
				block += threshold <= key ? 1 : 0;
			return block;
		}

		// Reads leading digits only; text with no number gives 0, which the caller turns into
		// index -1 and refuses.
		long parseDecimal(const std::string& text)
		{
			return std::strtol(text.c_str(), nullptr, 10);
		}
	}

	Waveforms::Waveforms()
		: m_records()
		, m_singleCycleTables()
	{
		loadFromMemory();
	}

	void Waveforms::loadFromMemory()
	{
		loadFromMemory(k1data::getData_waverom(), k1data::getDataSize_waverom());
	}

	bool Waveforms::canRandomStart(uint8_t index) const
	{
		const SWaveform& w = m_records[index];
		// Qualify only sampled waveforms after the 204 single-cycle slots that loop forward within
		// their own region.
		return index > 203 && w.looped && !w.alternate && !w.spansRegions;
	}

	void Waveforms::loadFromMemory(const unsigned char* bytes, unsigned size)
	{
		// Every record is reset first, so a waveform the new image does not define is left empty.
		for (auto& record : m_records)
			record = SWaveform();
		m_romSamples.clear();

		std::vector<CuePoint> cuePoints;
		int romRate = 0;
		unsigned directCount = 0;
		// A null directData makes the loader copy the samples, so records can point into
		// m_romSamples.
		if (!WavLoader::load(nullptr, directCount, m_romSamples, romRate, &cuePoints, bytes, size))
		{
			K1_ERROR("Failed to load Wave ROM");
			return;
		}

		const float sampleRate = static_cast<float>(romRate);
		const size_t romSize = m_romSamples.size();
		bool defined[Count] = {};
		unsigned singleCycleCount = 0;

		// Region i runs from cue i up to cue i+1; the last cue point only closes the region before
		// it.
		for (size_t i = 0; i + 1 < cuePoints.size(); ++i)
		{
			const uint32_t start = cuePoints[i].position;
			const uint32_t end = cuePoints[i + 1].position;
			if (end < start || end > romSize)
			{
				// a region outside the sample data (or running backwards) would read foreign memory
				K1_ERROR("Error: invalid region at cue point " << i);
				continue;
			}
			const uint32_t length = end - start;

			// 5 * 256 / 2 = 640 samples: five half cycles of 128.
			if (length == SingleCycleBlocks * SingleCycleLength / 2)
			{
				if (singleCycleCount >= SingleCycleCount)
				{
					K1_ERROR("Error: too many single-cycle waveforms");
					continue;
				}

				// Single-cycle regions fill slots 0 to 203 in the order they appear, whatever
				// their labels say.
				const unsigned k = singleCycleCount++;
				const float* half = m_romSamples.data() + start;
				for (unsigned b = 0; b < SingleCycleBlocks; ++b)
				{
					// each block is a half cycle; the second half is the first mirrored in time and sign
					float* cycle = m_singleCycleTables[k][b];
					for (unsigned j = 0; j < SingleCycleLength / 2; ++j)
					{
						const float s = half[b * SingleCycleLength / 2 + j];
						cycle[j] = s;
						cycle[SingleCycleLength - 1 - j] = -s;
					}
				}

				SWaveform& w = m_records[k];
				// Each key gets the table of its block; rootFrequency is the rate at which one
				// 256-sample cycle repeats, e.g. 44100 / 256 = 172.27 Hz.
				for (unsigned key = 0; key < 128; ++key)
					w.keys[key] = {
						m_singleCycleTables[k][blockForKey(key)], SingleCycleLength, sampleRate / static_cast<float>(SingleCycleLength)};
				w.looped = true;
				w.alternate = false;
				w.reverse = false;
				w.sampleRate = sampleRate;
				defined[k] = true;
				continue;
			}

			std::string label = cuePoints[i].label;
			for (char& c : label)
				c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			if (label.empty())
				continue;

			// The label holds blank-separated tokens such as "w205ar": 'w', the waveform number
			// counted from 1, then the flags a (alternate), r (reverse) and l followed by a count
			// of cue points the data runs across.
			size_t tokenStart = 0;
			while (tokenStart < label.size())
			{
				const size_t blank = label.find(' ', tokenStart + 1);
				const std::string token = label.substr(tokenStart, blank == std::string::npos ? std::string::npos : blank - tokenStart);
				tokenStart = blank == std::string::npos ? label.size() : blank + 1;

				if (token[0] != 'w')
				{
					K1_ERROR("Invalid waveform desc " << token);
					return;
				}

				const size_t a = token.find('a');
				const size_t r = token.find('r');
				const size_t l = token.find('l');
				const size_t numberEnd = a != std::string::npos ? a
					: r != std::string::npos                    ? r
					: l != std::string::npos                    ? l
																: token.size();
				const long number = parseDecimal(token.substr(1, numberEnd - 1));
				// Numbers count from 1: "w205" becomes index 204.
				const long index = number == LONG_MIN ? number : number - 1;

				if (index < 0 || index >= static_cast<long>(Count))
				{
					K1_ERROR("Error: Invalid waveform " << index);
					return;
				}

				// A duplicate is only logged; the later definition replaces the earlier one.
				if (defined[index])
					K1_ERROR("Error: Waveform " << index << " is defined twice!");
				defined[index] = true;

				SWaveform& w = m_records[index];
				w = SWaveform();
				w.sampleRate = sampleRate;
				const float* data = m_romSamples.data() + start;
				uint32_t n = length;

				// Without a or l, looping follows the display name: names containing "Loop" or "
				// Alt" loop.
				if (a == std::string::npos && l == std::string::npos)
				{
					const char* name = g_waveformNames[index];
					w.looped = std::strstr(name, "Loop") || std::strstr(name, " Alt");
					w.alternate = false;
					w.spansRegions = false;
					w.reverse = r != std::string::npos;
				}
				else
				{
					w.alternate = a != std::string::npos;
					w.looped = true;
					w.spansRegions = false;
					w.reverse = r != std::string::npos;

					if (l != std::string::npos)
					{
						// With "l3" on cue i, the data runs to cue i+3 and so covers three
						// regions; that cue must exist, lie at or after the start and inside the
						// samples.
						const long count = parseDecimal(token.substr(l + 1));
						const long long c = static_cast<long long>(count) + static_cast<long long>(i);
						if (count < 0 || c >= static_cast<long long>(cuePoints.size()) || cuePoints[c].position < start ||
							cuePoints[c].position > romSize)
						{
							K1_ERROR("Error: cue point index out of bounds");
							return;
						}
						n = cuePoints[c].position - start;
						w.spansRegions = true;
					}
				}

				if (w.alternate)
				{
					// forward then backward, so the loop turns around without a jump
					w.alternateData.resize(2 * static_cast<size_t>(n));
					for (uint32_t j = 0; j < n; ++j)
					{
						w.alternateData[j] = data[j];
						w.alternateData[2 * static_cast<size_t>(n) - 1 - j] = data[j];
					}
					data = w.alternateData.data();
					n *= 2;
				}

				// All 128 keys share the same data and root frequency; unlike single-cycle
				// waveforms, no per-key block is chosen.
				for (auto& key : w.keys)
					key = {data, n, SampledRootFrequency};
			}
		}
	}
}
