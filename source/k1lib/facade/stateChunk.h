#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "k1lib/engine/k1engine.h"
#include "k1lib/params/parameter.h"
#include "k1lib/patch/singlePreset.h"

namespace k1lib
{
	// The bank chunk the host keeps in its project: the MIDI receive configuration, the parameter
	// values, the host side's own record (the editor's rectangle), the current single and the whole
	// patch memory as 24 all-block single dumps. Reading and writing it needs no lock: the facade
	// copies what it saves from the engine and installs what it loaded, under its engine lock.
	class StateChunk
	{
	public:
		static constexpr uint32_t Version = 2;

		// What a saved chunk holds.
		struct Contents
		{
			Engine::Config config;
			float values[g_paramCount] = {};
			std::vector<uint8_t> custom;
			uint32_t currentSingle = 0;
			std::vector<SinglePreset> singles;
		};

		// A chunk read, checked and decoded, ready to take the engine's place.
		struct Loaded
		{
			uint8_t config[sizeof(Engine::Config)] = {};
			size_t configSize = 0; // a short configuration replaces only its first fields
			float values[g_paramCount] = {};
			unsigned valueCount = 0;
			std::vector<uint8_t> custom;
			bool hasCustom = false;
			uint32_t currentSingle = 0;
			std::vector<SinglePreset> singles;
			std::vector<bool> decoded; // per position: false keeps what the memory holds there
		};

		// Appends the chunk of `contents` to `out`.
		static void write(std::vector<uint8_t>& out, const Contents& contents);
		// False for a chunk that is refused (unknown version, cut short, sizes running past its end).
		static bool read(Loaded& out, const std::vector<uint8_t>& in);
	};
}
