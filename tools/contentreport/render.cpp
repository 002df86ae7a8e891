/*
 * Renders the plugin offline, feeding it MIDI notes and collecting its stereo output as Takes.
 * Renderer owns a silent host listener and a plugin running at SampleRate. Every take starts with
 * fromSilence, then queues note events and pulls audio in 512-frame blocks through run, which
 * appends the samples to the Take. notes holds a chord and then releases it, while phrase places
 * timed notes at block resolution. Take's mono and peak sum up the collected channels.
 */
#include "render.h"

#include "analysis.h"
#include "engine/engineTestUtil.h"

#include <algorithm>
#include <cmath>

namespace contentreport
{
	class Renderer::Listener : public enginetest::QuietHost
	{
	};

	namespace
	{
		constexpr size_t Block = 512;

		// With offset 0 an event takes effect at the start of the next processed block. Statuses
		// 0x90 and 0x80 are note-on and note-off on MIDI channel 1.
		k1lib::SMidiEvent note(uint8_t status, int key, int velocity)
		{
			k1lib::SMidiEvent e;
			e.status = status;
			e.data1 = static_cast<uint8_t>(key);
			e.data2 = static_cast<uint8_t>(velocity);
			e.offset = 0;
			return e;
		}
	}

	std::vector<double> Take::mono() const
	{
		// The mono mix assumes right holds at least as many samples as left.
		std::vector<double> m(left.size());
		for (size_t i = 0; i < m.size(); ++i)
			m[i] = 0.5 * (left[i] + right[i]);
		return m;
	}

	double Take::peak() const
	{
		return std::max(contentreport::peak(left), contentreport::peak(right));
	}

	Renderer::Renderer()
		: m_listener(new Listener)
		, m_plugin(new k1lib::Plugin(m_listener.get()))
	{
		m_plugin->setSampleRate(static_cast<float>(SampleRate));
	}

	Renderer::~Renderer() = default;

	void Renderer::select(unsigned p)
	{
		m_plugin->setCurrentSingleIndex(p);
	}

	void Renderer::play(const k1lib::SinglePreset& single)
	{
		m_plugin->setSingle(m_plugin->getCurrentSingleIndex(), single);
	}

	void Renderer::run(size_t frames, Take* into)
	{
		float left[Block], right[Block];
		float* outputs[2] = {left, right};
		// The plugin always processes whole blocks. When frames is not a multiple of Block, the
		// rest of the last block is rendered but not kept.
		for (size_t done = 0; done < frames; done += Block)
		{
			m_plugin->process(outputs, Block);
			if (into)
				for (size_t i = 0; i < Block && done + i < frames; ++i)
				{
					into->left.push_back(left[i]);
					into->right.push_back(right[i]);
				}
		}
	}

	void Renderer::fromSilence()
	{
		// Every voice stops at once; the silent blocks after it let the output converter settle and
		// deliver note-offs still queued from the previous take.
		run(Block, nullptr);
		m_plugin->stopAllVoices();
		run(4 * Block, nullptr);
	}

	Take Renderer::notes(const std::vector<int>& keys, int velocity, double hold, double release)
	{
		fromSilence();

		Take take;
		// Rounding up to whole blocks makes the note-offs land exactly at holdFrames. For example,
		// 0.3 s at 44.1 kHz is 25.8 blocks, rounded to 26 blocks or 13312 frames, and a release of
		// 0 gives no release frames at all.
		const size_t holdFrames = static_cast<size_t>(std::ceil(hold * SampleRate / Block)) * Block;
		const size_t releaseFrames = static_cast<size_t>(std::ceil(release * SampleRate / Block)) * Block;
		take.left.reserve(holdFrames + releaseFrames);
		take.right.reserve(holdFrames + releaseFrames);
		take.holdFrames = holdFrames;
		for (int k : keys)
			m_plugin->addMidiEvent(note(0x90, k, velocity));
		run(holdFrames, &take);
		for (int k : keys)
			m_plugin->addMidiEvent(note(0x80, k, 64));
		run(releaseFrames, &take);
		return take;
	}

	Take Renderer::phrase(const std::vector<PhraseNote>& notes, double duration)
	{
		fromSilence();

		struct Event
		{
			size_t block;
			k1lib::SMidiEvent event;
		};
		std::vector<Event> events;
		// Times are rounded to the nearest block, so an event can move by up to half a block (256
		// frames).
		auto blockAt = [](double seconds) { return static_cast<size_t>(std::lround(seconds * SampleRate / Block)); };
		for (const PhraseNote& n : notes)
		{
			events.push_back({blockAt(n.start), note(0x90, n.key, n.velocity)});
			events.push_back({blockAt(n.start + n.length), note(0x80, n.key, 64)});
		}
		// note-offs before note-ons of the same block, so that a repeated key starts again
		std::stable_sort(events.begin(), events.end(),
			[](const Event& a, const Event& b)
			{ return a.block != b.block ? a.block < b.block : (a.event.status & 0xF0) < (b.event.status & 0xF0); });

		Take take;
		const size_t blocks = blockAt(duration);
		take.left.reserve(blocks * Block);
		take.right.reserve(blocks * Block);
		size_t next = 0;
		for (size_t b = 0; b < blocks; ++b)
		{
			for (; next < events.size() && events[next].block == b; ++next)
				m_plugin->addMidiEvent(events[next].event);
			run(Block, &take);
		}
		// A phrase has no separate release, so its whole length counts as the hold.
		take.holdFrames = take.left.size();
		return take;
	}
}
