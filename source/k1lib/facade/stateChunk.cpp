#include "stateChunk.h"

#include <algorithm>
#include <cstring>

#include "base/littleEndian.h"
#include "k1lib/log/logging.h"
#include "k1lib/patch/sysex.h"

namespace k1lib
{
	namespace
	{
		constexpr unsigned SinglesPerDump = 32;
		constexpr size_t DumpSize = 9 + SinglesPerDump * Sysex::SingleRecordSize; // 2825

		void appendF32(std::vector<uint8_t>& out, float f)
		{
			uint32_t v;
			std::memcpy(&v, &f, sizeof(v));
			base::appendLE32(out, v);
		}

		// Reads little-endian fields from a byte range; every read checks that the bytes are
		// there and fails instead of reading past the end.
		class ChunkReader
		{
		public:
			ChunkReader(const uint8_t* data, size_t size)
				: m_data(data)
				, m_size(size)
			{
			}

			bool read(uint32_t& v)
			{
				if (left() < 4)
					return false;
				v = base::readLE32(m_data + m_pos);
				m_pos += 4;
				return true;
			}

			bool read(float& f)
			{
				uint32_t v;
				if (!read(v))
					return false;
				std::memcpy(&f, &v, sizeof(f));
				return true;
			}

			// The next `count` bytes, or null when fewer are left.
			const uint8_t* take(size_t count)
			{
				if (left() < count)
					return nullptr;
				const uint8_t* p = m_data + m_pos;
				m_pos += count;
				return p;
			}

			size_t left() const { return m_size - m_pos; }
			const uint8_t* position() const { return m_data + m_pos; }

		private:
			const uint8_t* m_data;
			size_t m_size;
			size_t m_pos = 0;
		};

		// Does a byte range look like an all-block single dump's header?
		bool isSingleDumpHeader(const uint8_t* d)
		{
			return d[0] == 0xf0 && d[1] == 0x40 && d[2] <= 15 && d[3] == 0x21 && d[4] == 0x00 && d[5] == 0x03 && d[6] <= 1 &&
				(d[7] == 0x00 || d[7] == 0x20);
		}
	}

	void StateChunk::write(std::vector<uint8_t>& out, const Contents& contents)
	{
		base::appendLE32(out, Version);
		base::appendLE32(out, sizeof(Engine::Config));
		const auto* config = reinterpret_cast<const uint8_t*>(&contents.config);
		for (size_t i = 0; i < sizeof(Engine::Config); i += 4)
		{
			uint32_t v;
			std::memcpy(&v, config + i, 4);
			base::appendLE32(out, v);
		}

		base::appendLE32(out, g_paramCount);
		for (unsigned p = 0; p < g_paramCount; ++p)
			appendF32(out, contents.values[p]);

		base::appendLE32(out, static_cast<uint32_t>(contents.custom.size()));
		out.insert(out.end(), contents.custom.begin(), contents.custom.end());

		const std::vector<SinglePreset>& singles = contents.singles;
		base::appendLE32(out, contents.currentSingle);
		base::appendLE32(out, static_cast<uint32_t>(singles.size()));

		std::vector<SinglePreset> list;
		std::vector<uint8_t> message;
		for (size_t i = 0; i < singles.size() / SinglesPerDump; ++i)
		{
			list.assign(singles.begin() + static_cast<std::ptrdiff_t>(i * SinglesPerDump),
				singles.begin() + static_cast<std::ptrdiff_t>((i + 1) * SinglesPerDump));
			const StorageLocation location = (i & 1) ? StorageLocation::InternalLower : StorageLocation::InternalUpper;
			if (Sysex::writeSingles(message, list, 0, location, 0))
				out.insert(out.end(), message.begin(), message.end());
		}
	}

	bool StateChunk::read(Loaded& out, const std::vector<uint8_t>& in)
	{
		if (in.empty())
			return false;

		ChunkReader reader(in.data(), in.size());

		// The whole chunk is read and checked before anything changes, so a chunk that ends
		// inside a field, or whose sizes run past its end, leaves the engine as it was.
		uint32_t version = 0;
		if (!reader.read(version))
			return false;
		if (version != 1 && version != Version)
		{
			K1_WARN("Unable to restore state, unknown version number " << version);
			return false;
		}

		uint32_t configSize = 0;
		if (!reader.read(configSize))
			return false;
		const uint8_t* configBytes = reader.take(configSize);
		if (!configBytes)
			return false;
		out.configSize = std::min<size_t>(configSize, sizeof(Engine::Config));
		std::memcpy(out.config, configBytes, out.configSize);

		uint32_t parameterCount = 0;
		if (!reader.read(parameterCount))
			return false;
		if (parameterCount > reader.left() / 4)
			return false;
		out.valueCount = std::min<uint32_t>(parameterCount, g_paramCount);
		for (uint32_t i = 0; i < parameterCount; ++i)
		{
			float v;
			if (!reader.read(v))
				return false;
			if (i < out.valueCount)
				out.values[i] = v;
		}

		if (version == 2)
		{
			uint32_t customSize = 0;
			if (!reader.read(customSize))
				return false;
			const uint8_t* customBytes = reader.take(customSize);
			if (!customBytes)
				return false;
			if (customSize)
			{
				out.custom.assign(customBytes, customBytes + customSize);
				out.hasCustom = true;
			}
		}

		// the saved single count is read and not used: the memory's size decides the dumps
		uint32_t savedCount = 0;
		if (!reader.read(out.currentSingle) || !reader.read(savedCount))
			return false;

		// the single dumps: dump i holds singles 32 i .. 32 i + 31; a chunk without all of
		// them is cut short and refused, bytes after them are not read
		const size_t dumpCount = Engine::singleCount() / SinglesPerDump;
		if (reader.left() / DumpSize < dumpCount)
			return false;

		out.singles.assign(Engine::singleCount(), SinglePreset());
		out.decoded.assign(Engine::singleCount(), false);
		for (size_t i = 0; i < dumpCount; ++i)
		{
			const uint8_t* dump = reader.take(DumpSize);
			if (!isSingleDumpHeader(dump) || dump[DumpSize - 1] != 0xf7)
				continue; // a damaged dump leaves its positions as they were
			for (unsigned k = 0; k < SinglesPerDump; ++k)
			{
				const size_t position = i * SinglesPerDump + k;
				if (Sysex::readSingle(out.singles[position], dump + 8 + k * Sysex::SingleRecordSize))
					out.decoded[position] = true;
			}
		}
		return true;
	}
}
