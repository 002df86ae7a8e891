// Reads 32-bit float WAV files and compares two of them sample by sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsthost
{

	struct FloatWav
	{
		uint32_t sampleRate = 0;
		int channels = 0;
		std::vector<float> samples; // interleaved
	};

	// Reads a 32-bit IEEE float WAV file (the format render writes). Never reads outside the file.
	bool readFloatWav(const std::vector<uint8_t>& data, FloatWav& wav, std::string& error);

} // namespace vsthost
