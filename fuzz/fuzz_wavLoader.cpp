// Feeds arbitrary bytes to the WAV reader, cue points and labels included.
#include "k1lib/voice/wavLoader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<float> samples;
	std::vector<k1lib::CuePoint> cuePoints;
	int sampleRate = 0;
	const float* direct = nullptr;
	unsigned directCount = 0;

	if (k1lib::WavLoader::load(&direct, directCount, samples, sampleRate, &cuePoints, data, static_cast<unsigned>(size)))
	{
		// every sample handed out must be readable
		volatile float sum = 0.0f;
		for (unsigned i = 0; i < directCount; ++i)
			sum = sum + direct[i];
		for (float s : samples)
			sum = sum + s;
		for (const auto& cue : cuePoints)
			sum = sum + static_cast<float>(cue.position + cue.label.size());
	}
	return 0;
}
