// The output resampler: block sizes, event re-timing, every event exactly once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engineTestUtil.h"
#include "k1lib/engine/resampler.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	// One host block through the resampler: `renderer` renders every pass it hands out.
	template <typename Renderer> void process(Resampler& rs, Renderer& renderer, float** out, int count, std::vector<SMidiEvent>& events)
	{
		std::vector<SMidiEventRef> refs;
		for (const auto& e : events)
			refs.push_back(SMidiEventRef::of(e));
		rs.beginBlock(out, count, refs.data(), refs.size());
		while (const Resampler::Pass* pass = rs.nextPass())
		{
			float* inputs[2] = {pass->inputs[0], pass->inputs[1]};
			renderer.processAudio(inputs, pass->frames, pass->events, pass->eventCount);
		}
		events.clear();
	}

	// Records what the resampler asks it to render; each event carries its own id in data1.
	class FakeRenderer
	{
	public:
		void processAudio(float** outputs, int frames, const SMidiEventRef* eventData, size_t eventCount)
		{
			const std::vector<SMidiEventRef> events(eventData, eventData + eventCount);
			calls.push_back(frames);
			for (const auto& e : events)
			{
				EXPECT_GE(e.offset, 0);
				EXPECT_LT(e.offset, frames);
				delivered.push_back({e.data1, rendered + e.offset});
			}
			for (int i = 1; i < static_cast<int>(events.size()); ++i)
				EXPECT_LE(events[i - 1].offset, events[i].offset);
			for (int j = 0; j < frames; ++j)
			{
				outputs[0][j] = std::sin(0.01f * static_cast<float>(rendered + j));
				outputs[1][j] = outputs[0][j];
			}
			rendered += frames;
		}

		std::vector<int> calls;
		std::vector<std::pair<int, long>> delivered; // (id, engine sample)
		long rendered = 0;
	};

	// The engine sample at which an event at host time h is applied.
	long expectedEngineTime(const Resampler& rs, float hostRate, long hostTime)
	{
		const double ratio = 1.0 / static_cast<double>(hostRate / 49920.0f);
		return std::lround(static_cast<double>(hostTime) * ratio) + rs.getLookahead() + 1;
	}

	TEST(Resampler, BlockSizesAndFirstEventTiming)
	{
		FakeRenderer r;
		Resampler rs(49920.0f, 44100.0f, 2);
		EXPECT_EQ(rs.neededInput(512), 580);
		EXPECT_EQ(rs.getLookahead(), 33); // the converter reads 31 samples ahead at this ratio

		std::vector<float> l(512), rr(512);
		float* out[2] = {l.data(), rr.data()};
		std::vector<SMidiEvent> events{midi(0x90, 1, 100, 100)};
		process(rs, r, out, 512, events);
		EXPECT_TRUE(events.empty());

		// one pass: the 580 engine samples the block spans, plus the look-ahead
		EXPECT_EQ(r.calls, (std::vector<int>{580 + 33}));
		ASSERT_EQ(r.delivered.size(), 1u);
		EXPECT_EQ(r.delivered[0].second, 113 + 33 + 1);

		// afterwards every block renders just what it spans: 512 x 1.1319728 = 579.57 samples
		for (int b = 1; b < 100; ++b)
		{
			std::vector<SMidiEvent> none;
			process(rs, r, out, 512, none);
		}
		EXPECT_EQ(r.calls.size(), 100u);
		EXPECT_EQ(r.rendered, static_cast<long>(std::ceil(100 * 512 * (1.0 / static_cast<double>(44100.0f / 49920.0f)))) + 33);
		for (size_t b = 1; b < r.calls.size(); ++b)
			EXPECT_TRUE(r.calls[b] == 579 || r.calls[b] == 580) << b << ": " << r.calls[b];
	}

	TEST(Resampler, EveryEventReachesTheEngineExactlyOnceAtItsOwnSample)
	{
		for (const float hostRate : {44100.0f, 48000.0f, 96000.0f, 22050.0f})
		{
			for (const int block : {1, 7, 64, 512, 4096})
			{
				FakeRenderer r;
				Resampler rs(49920.0f, hostRate, 2);
				std::vector<float> l(static_cast<size_t>(block)), rr(static_cast<size_t>(block));
				float* out[2] = {l.data(), rr.data()};

				int id = 0;
				long hostStart = 0;
				std::vector<long> hostTimes;
				for (int b = 0; b < 40; ++b)
				{
					// events at the first, the last and a middle sample of every block
					std::vector<SMidiEvent> events;
					for (const int off : {0, block / 2, block - 1})
					{
						events.push_back(midi(0x90, static_cast<uint8_t>(id++ & 0x7f), 100, off));
						hostTimes.push_back(hostStart + off);
					}
					process(rs, r, out, block, events);
					hostStart += block;
				}
				// the last events of a block may fall into the stretch the next block renders
				for (int b = 0; b < 4; ++b)
				{
					std::vector<SMidiEvent> none;
					process(rs, r, out, block, none);
				}

				ASSERT_EQ(r.delivered.size(), hostTimes.size()) << hostRate << " " << block;
				for (size_t i = 0; i < r.delivered.size(); ++i)
				{
					ASSERT_EQ(r.delivered[i].first, static_cast<int>(i & 0x7f)) << "order, " << hostRate << " " << block;
					ASSERT_EQ(r.delivered[i].second, expectedEngineTime(rs, hostRate, hostTimes[i]))
						<< hostRate << " " << block << " event " << i;
				}
			}
		}
	}

	TEST(Resampler, OutputDoesNotDependOnTheHostBlockSize)
	{
		QuietLog quiet;
		// the same notes, at the same host times, rendered by engines that get different blocks
		auto render = [](int block)
		{
			RecordingListener listener;
			Engine engine(&listener);
			engine.setSamplerate(44100.0f);
			const std::vector<std::pair<long, SMidiEvent>> notes{
				{1000, midi(0x90, 60, 100)}, {5003, midi(0x90, 67, 90)}, {9100, midi(0x80, 60, 0)}, {12345, midi(0x90, 72, 127)}};
			const long total = 20000;
			std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
			for (long pos = 0; pos < total; pos += block)
			{
				const int n = static_cast<int>(std::min<long>(block, total - pos));
				std::vector<SMidiEvent> events;
				for (const auto& [time, e] : notes)
					if (time >= pos && time < pos + n)
					{
						events.push_back(e);
						events.back().offset = static_cast<int32_t>(time - pos);
					}
				float* out[2] = {&left[static_cast<size_t>(pos)], &right[static_cast<size_t>(pos)]};
				std::vector<SMidiEventRef> refs;
				for (const auto& e : events)
					refs.push_back(SMidiEventRef::of(e));
				engine.process(out, n, refs.data(), refs.size());
			}
			return left;
		};
		const auto reference = render(512);
		for (const int block : {1, 64, 100, 1024})
		{
			const auto other = render(block);
			float maxDiff = 0.0f;
			for (size_t i = 0; i < reference.size(); ++i)
				maxDiff = std::max(maxDiff, std::fabs(reference[i] - other[i]));
			// the same audio; only the converter's own rounding differs with the cuts (about -75 dB)
			EXPECT_LT(maxDiff, 1e-3f) << "block " << block;
		}
	}

	TEST(Resampler, EqualRatesPassStraightThrough)
	{
		FakeRenderer r;
		Resampler rs(49920.0f, 49920.0f, 2);
		std::vector<float> l(100), rr(100);
		float* out[2] = {l.data(), rr.data()};
		std::vector<SMidiEvent> events{midi(0x90, 1, 100, 42)};
		process(rs, r, out, 100, events);
		EXPECT_EQ(r.calls, (std::vector<int>{100}));
		ASSERT_EQ(r.delivered.size(), 1u);
		EXPECT_EQ(r.delivered[0].second, 42);
		EXPECT_EQ(l[5], std::sin(0.01f * 5.0f));
	}

	TEST(Resampler, OutputIsContinuousAcrossBlocks)
	{
		FakeRenderer r;
		Resampler rs(49920.0f, 44100.0f, 2);
		std::vector<float> all;
		std::vector<float> l(256), rr(256);
		float* out[2] = {l.data(), rr.data()};
		for (int b = 0; b < 40; ++b)
		{
			std::vector<SMidiEvent> none;
			process(rs, r, out, 256, none);
			all.insert(all.end(), l.begin(), l.end());
		}
		// a slow sine stays a slow sine: no jumps between samples after the start-up
		for (size_t i = 2000; i < all.size(); ++i)
			ASSERT_LT(std::fabs(all[i] - all[i - 1]), 0.02f) << i;
	}

	TEST(Resampler, EngineRatesAndReplacement)
	{
		QuietLog quiet;
		EngineFixture f;
		EXPECT_EQ(f.engine->getResampler(), nullptr);
		f.engine->setSamplerate(44100.0f);
		const Resampler* first = f.engine->getResampler();
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(f.engine->getProcessingSamplerate(), 49920.0f);
		f.engine->setSamplerate(44100.0f);
		EXPECT_EQ(f.engine->getResampler(), first);
		f.engine->setSamplerate(0.0f); // refused: keeps the working converter
		EXPECT_EQ(f.engine->getSamplerate(), 44100.0f);
		f.engine->setSamplerate(48000.0f);
		EXPECT_EQ(f.engine->getResampler()->getHostRate(), 48000.0f);
	}
}

namespace
{
	// Left is a sine; right follows it until `split` engine samples, then is scaled by `scale`.
	class SplitRenderer
	{
	public:
		// The right channel is the left one up to sample `split`, then half of it; with `period`
		// the channels part and rejoin every `split` samples.
		SplitRenderer(long split, bool rightOnly, bool period = false)
			: m_split(split)
			, m_rightOnly(rightOnly)
			, m_period(period)
		{
		}
		void processAudio(float** outputs, int frames, const SMidiEventRef*, size_t)
		{
			for (int j = 0; j < frames; ++j, ++m_n)
			{
				const float x = std::sin(0.003f * static_cast<float>(m_n));
				const bool parted = m_period ? (m_n / m_split) % 2 == 1 : m_n >= m_split;
				const float right = parted ? 0.5f * x : x;
				outputs[0][j] = m_rightOnly ? right : x;
				outputs[1][j] = right;
			}
		}

	private:
		long m_split;
		bool m_rightOnly;
		bool m_period;
		long m_n = 0;
	};

	TEST(Resampler, ChannelsThatPartCompanyConvertLikeSeparateChannels)
	{
		// Once, and again and again: while the channels are equal only one is converted, and the
		// second converter takes the first one's state when they part.
		for (const bool period : {false, true})
		{
			const long split = period ? 12000 : 5000;
			SplitRenderer a(split, false, period), b(split, true, period);
			Resampler ra(49920.0f, 44100.0f, 2), rb(49920.0f, 44100.0f, 2);
			std::vector<float> al(300), ar(300), bl(300), br(300);
			float* outA[2] = {al.data(), ar.data()};
			float* outB[2] = {bl.data(), br.data()};
			for (int block = 0; block < (period ? 240 : 60); ++block)
			{
				std::vector<SMidiEvent> none;
				process(ra, a, outA, 300, none);
				process(rb, b, outB, 300, none);
				for (int i = 0; i < 300; ++i)
					ASSERT_EQ(ar[static_cast<size_t>(i)], bl[static_cast<size_t>(i)]) << block << " " << i << " period " << period;
			}
		}
	}
}
