#pragma once

#include <mutex>

#include "k1lib/facade/plugin.h"

namespace k1lib
{
	// The tests' narrow way past the facade: its engine and the engine lock. The engine is to be
	// used under that lock only, as the facade uses it.
	struct PluginTestAccess
	{
		static Engine& engine(Plugin& plugin) { return plugin.m_engine; }
		static EngineMutex& engineLock(const Plugin& plugin) { return plugin.m_lock; }
	};

	// The tests' way into the engine's synth, to watch its controllers, notes and LFO.
	struct EngineTestAccess
	{
		static Synth& synth(Engine& engine) { return engine.m_synth; }
	};
}
