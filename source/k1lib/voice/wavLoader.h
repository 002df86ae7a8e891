#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k1lib
{
	// One cue point of a WAV file: a sample position and its text label (empty when it has none).
	struct CuePoint
	{
		uint32_t position = 0;
		std::string label;
	};

	// One entry of a "cue " chunk as stored in the file.
	struct SWaveFormatChunkCuePoint
	{
		uint32_t cueId;
		uint32_t position;
		uint32_t chunkId;
		uint32_t chunkStart;
		uint32_t blockStart;
		uint32_t sampleOffset;
	};

	// 8-bit unsigned and 16-bit signed PCM to float; 'out' is resized to 'count'.
	void convert(std::vector<float>& out, const char* in, unsigned count);
	void convert(std::vector<float>& out, const short* in, unsigned count);

	// Reads and writes RIFF WAVE files. Every read is bounds-checked against the buffer: a
	// damaged file is refused or read as far as it is sound, never past its end.
	class WavLoader
	{
	public:
		// Parses a WAV image in memory into mono float samples. With 'directData' given and a
		// mono 32-bit float file whose samples are suitably aligned in 'bytes', the samples are not
		// copied: 'directData' points at them and 'samples' is only resized (zero-filled).
		// Otherwise 'directData' is set to null and 'directCount' to 0. Without 'cuePoints' the
		// "LIST" chunk is not read.
		static bool load(const float** directData, unsigned& directCount, std::vector<float>& samples, int& sampleRate,
			std::vector<CuePoint>* cuePoints, const unsigned char* bytes, unsigned size);

		static bool load(std::vector<float>& samples, int& sampleRate, std::vector<CuePoint>* cuePoints, const std::string& path);

		// Writes a mono 32-bit float WAV file, with "cue " and "LIST"/"adtl" label chunks when
		// cue points are given.
		static bool write(const std::string& path, const std::vector<float>& samples, int sampleRate, std::vector<CuePoint>* cuePoints);
	};
}
