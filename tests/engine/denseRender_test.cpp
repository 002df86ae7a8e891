// A long, dense MIDI passage through the facade: many overlapping notes in every poly mode,
// controllers, program changes and system-exclusive traffic. Slow, so it only runs on request
// (scripts/sanitize-render.sh runs it under the address and undefined-behaviour sanitizers).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engineTestUtil.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/patch/sysex.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	// Ignores every callback except sendMidi, where it adds up the system-exclusive bytes the
	// plugin sends back; the last check needs this total to show that some requests in the passage
	// were answered.
	class Sink : public IPluginListener
	{
	public:
		void onActiveProgramChanged(unsigned) override {}
		void onSingleModified(unsigned) override {}
		void onActiveSingleModified(unsigned) override {}
		void sendMidi(const SMidiEvent& e) override { bytesSent += e.sysex.size(); }
		void onSinglesModified(unsigned, unsigned) override {}
		void onParameterChanged(EParam, float) override {}
		void serializeCustomData(std::vector<uint8_t>&) override {}
		void deserializeCustomData(const std::vector<uint8_t>&) override {}
		size_t bytesSent = 0;
	};

	// Small deterministic generator, so that every run plays the same passage.
	struct Rng
	{
		uint32_t s = 12345;
		// Linear congruential step modulo 2^32, since unsigned overflow wraps; the shift drops the
		// 8 low bits, which repeat with short periods in such generators.
		uint32_t next()
		{
			s = s * 1664525u + 1013904223u;
			return s >> 8;
		}
		// n must be positive; the modulo bias is small for the small n used here.
		int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
	};

	TEST(DenseRender, DISABLED_TwentySecondsOfEverything)
	{
		QuietLog quiet;
		Sink sink;
		auto plugin = std::make_unique<Plugin>(&sink);
		const float rate = 44100.0f;
		plugin->setSampleRate(rate);

		Rng rng;
		const unsigned block = 512;
		std::vector<float> l(block), r(block);
		float* out[2] = {l.data(), r.data()};
		// 20 * 44100 / 512 = 1722.66, truncated to 1722 blocks, just under twenty seconds.
		const unsigned blocks = static_cast<unsigned>(20.0f * rate / block);
		// Marks which keys are held, so that each key alternates note-on and note-off; note-on
		// velocity is drawn from 1..127 because velocity 0 would act as a note-off.
		bool down[128] = {};
		double energy = 0.0;

		for (unsigned b = 0; b < blocks; ++b)
		{
			const int count = rng.below(12);
			std::vector<int> offsets;
			for (int i = 0; i < count; ++i)
				offsets.push_back(rng.below(block));
			// Sorted so that each block's events are queued in sample order.
			std::sort(offsets.begin(), offsets.end());

			for (const int off : offsets)
			{
				// Splits events: 0..54 notes, 55..79 controllers, 80..87 pitch bend or channel
				// pressure, 88..91 program changes, 92..99 system-exclusive.
				const int kind = rng.below(100);
				if (kind < 55)
				{
					// Keys 24..103.
					const uint8_t key = static_cast<uint8_t>(24 + rng.below(80));
					if (down[key])
						plugin->addMidiEvent(midi(0x80, key, static_cast<uint8_t>(rng.below(128)), off));
					else
						plugin->addMidiEvent(midi(0x90, key, static_cast<uint8_t>(1 + rng.below(127)), off));
					down[key] = !down[key];
				}
				else if (kind < 80)
				{
					// 64 is listed twice, so sustain comes up twice as often as the others;
					// controller 7 is kept at 64..127.
					static const uint8_t controllers[] = {1, 7, 10, 64, 64, 6, 100, 101, 32, 123};
					const uint8_t cc = controllers[rng.below(10)];
					plugin->addMidiEvent(midi(0xb0, cc, static_cast<uint8_t>(cc == 7 ? 64 + rng.below(64) : rng.below(128)), off));
				}
				else if (kind < 88)
				{
					plugin->addMidiEvent(midi(static_cast<uint8_t>(rng.below(2) ? 0xe0 : 0xd0), static_cast<uint8_t>(rng.below(128)),
						static_cast<uint8_t>(rng.below(128)), off));
				}
				else if (kind < 92)
				{
					plugin->addMidiEvent(midi(0xc0, static_cast<uint8_t>(rng.below(64)), 0, off));
				}
				else
				{
					// system-exclusive: parameter changes (wave, amplitude modulation...), requests,
					// machine id, one-single dumps, and some damaged messages
					std::vector<uint8_t> m;
					switch (rng.below(5))
					{
					case 0:
						m = {0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, static_cast<uint8_t>(rng.below(128)), static_cast<uint8_t>(rng.below(8)),
							static_cast<uint8_t>(rng.below(128)), 0xf7};
						break;
					case 1:
						m = {0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, static_cast<uint8_t>(rng.below(3)), static_cast<uint8_t>(rng.below(128)),
							0xf7};
						break;
					case 2: m = {0xf0, 0x40, 0x00, 0x60, 0xf7}; break;
					case 3:
					{
						SinglePreset s;
						// Starts from a stored single (index 0..767) and randomises its modes, so
						// the dump carries valid data in uncommon combinations.
						plugin->getSingle(s, static_cast<unsigned>(rng.below(768)));
						s.polyMode = rng.below(3);
						s.sourceMode = rng.below(2);
						s.ampModS1S2 = rng.below(3);
						s.ampModS3S4 = rng.below(3);
						Sysex::writeSingle(m, s, 0, StorageLocation::InternalUpper, static_cast<uint8_t>(rng.below(32)));
						break;
					}
					default: m = {0xf0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00, 0x12, 0xf7}; break;
					}
					plugin->addMidiEvent(sysex(m, off));
				}
			}

			// host-side traffic between blocks
			if (rng.below(20) == 0)
				plugin->setParameter(static_cast<EParam>(rng.below(g_paramCount)), static_cast<float>(rng.below(1001)) / 1000.0f);
			if (rng.below(200) == 0)
				plugin->setCurrentSingleIndex(static_cast<unsigned>(rng.below(768)));
			// Halfway through, the state is saved and loaded back while notes are still sounding;
			// the load must succeed.
			if (b == blocks / 2)
			{
				std::vector<uint8_t> state;
				plugin->getState(state);
				ASSERT_TRUE(plugin->setState(state));
			}

			plugin->process(out, block);
			for (unsigned i = 0; i < block; ++i)
			{
				// Stops at the first non-finite sample and reports its block number.
				ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << b;
				energy += static_cast<double>(l[i]) * l[i];
			}
		}
		// Only the left channel's energy is summed; any sound at all passes.
		EXPECT_GT(energy, 0.0);
		EXPECT_GT(sink.bytesSent, 0u);
	}
}
