// The engine's output, sample by sample, against renders kept from before its voice loop was
// restructured (tests/engine/voiceRenders.h says what they cover).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "voiceRenders.h"

namespace
{
	// The path is built from Q7R_SOURCE_DIR, so both tests read and write the kept renders in the
	// source tree.
	constexpr const char* GoldenPath = Q7R_SOURCE_DIR "/tests/engine/golden/voiceRenders.bin";

	std::vector<float> readGolden()
	{
		std::ifstream in(GoldenPath, std::ios::binary);
		const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		// The bytes are taken as 4-byte floats in the machine's own byte order, and any trailing
		// partial float is dropped. A missing file gives an empty vector, which the size assertion
		// then reports.
		std::vector<float> values(bytes.size() / 4);
		std::memcpy(values.data(), bytes.data(), values.size() * 4);
		return values;
	}

	TEST(RenderRegression, EveryRenderStaysWithin1e5OfTheKeptOne)
	{
		enginetest::QuietLog quiet;
		const std::vector<float> golden = readGolden();
		const auto renders = voicerenders::all();
		size_t expectedSize = 0;
		for (const auto& r : renders)
			expectedSize += r.left.size() + r.right.size();
		// Checking the total first keeps every golden[at] below in range.
		ASSERT_EQ(golden.size(), expectedSize) << "tests/engine/golden/voiceRenders.bin does not match the renders";

		// `at` runs across all renders, left channel then right, in the order the disabled test
		// writes them.
		size_t at = 0;
		for (const auto& r : renders)
		{
			double energy = 0.0;
			for (const std::vector<float>* channel : {&r.left, &r.right})
			{
				float worst = 0.0f;
				size_t worstAt = 0;
				for (size_t i = 0; i < channel->size(); ++i, ++at)
				{
					const float d = std::fabs((*channel)[i] - golden[at]);
					// Only a strictly larger difference replaces the worst one, so among equal
					// differences the first index is reported.
					if (!(d <= worst))
					{
						worst = d;
						worstAt = i;
					}
					// The energy is summed from the kept samples of both channels, so the silence
					// check looks at the stored render.
					energy += static_cast<double>(golden[at]) * golden[at];
				}
				// The index is multiplied by voicerenders::Step before it is reported.
				EXPECT_LE(worst, 1e-5f) << r.name << (channel == &r.left ? ", left" : ", right") << ": sample "
										<< worstAt * voicerenders::Step << " differs by " << worst;
			}
			EXPECT_GT(energy, 1.0) << r.name << " is silent";
		}
	}

	// Writes the kept renders anew from this engine, for a change that means to change the sound:
	// test_engine --gtest_also_run_disabled_tests --gtest_filter=RenderRegression.DISABLED_*
	TEST(RenderRegression, DISABLED_WriteTheKeptRenders)
	{
		enginetest::QuietLog quiet;
		std::ofstream out(GoldenPath, std::ios::binary);
		for (const auto& r : voicerenders::all())
			for (const std::vector<float>* channel : {&r.left, &r.right})
				out.write(reinterpret_cast<const char*>(channel->data()), static_cast<std::streamsize>(channel->size() * 4));
		EXPECT_TRUE(out.good());
	}
}
