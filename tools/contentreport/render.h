#pragma once

// Plays singles through the plug-in facade at 44,100 Hz, one take at a time.

#include "k1lib/facade/plugin.h"

#include <memory>
#include <vector>

namespace contentreport
{
	struct Take
	{
		std::vector<double> left, right;
		std::vector<double> mono() const; // (left + right) / 2
		double peak() const; // of either channel
		size_t holdFrames = 0; // where the note-offs were sent
	};

	class Renderer
	{
	public:
		Renderer();
		~Renderer();

		k1lib::Plugin& plugin() { return *m_plugin; }

		// Makes factory program 'p' current.
		void select(unsigned p);
		// Plays 'single' in place of the current program.
		void play(const k1lib::SinglePreset& single);

		// Starts 'keys' at 'velocity' from silence, holds them 'hold' seconds, releases them and
		// renders 'release' seconds more.
		Take notes(const std::vector<int>& keys, int velocity, double hold, double release);

		// One note of a phrase: 'key' at 'velocity' from 'start' for 'length' seconds.
		struct PhraseNote
		{
			int key;
			int velocity;
			double start, length;
		};
		// Plays 'notes' from silence and renders 'duration' seconds; each event falls on the
		// block in which its time lies.
		Take phrase(const std::vector<PhraseNote>& notes, double duration);

	private:
		class Listener;
		std::unique_ptr<Listener> m_listener;
		std::unique_ptr<k1lib::Plugin> m_plugin;
		void run(size_t frames, Take* into);
		void fromSilence();
	};
}
