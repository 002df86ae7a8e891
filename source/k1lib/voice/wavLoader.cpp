/*
 * Reads RIFF wave data from memory or from a file into mono float samples, and writes mono 32-bit
 * float wave files. Loading walks the top-level chunks with ChunkReader and keeps the last fmt and
 * data bodies. It also gathers cue entries and, when cue points are requested, labl and note texts
 * from list chunks. It then validates the format, converts or directly maps the samples, averages
 * multiple channels into one, and joins cues to labels by cue id. Writing emits the header, data
 * and optional cue and LIST chunks, then fills in the RIFF size last.
 */
#include "wavLoader.h"

#include "base/littleEndian.h"
#include "k1lib/log/logging.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace k1lib
{
	namespace
	{
		constexpr uint16_t FormatPcm = 1;
		constexpr uint16_t FormatFloat = 3;
		// Scales a full 32-bit signed value to about -1..+1.
		constexpr float Scale31 = 1.0f / 2147483648.0f;

		bool isId(const unsigned char* p, const char* id)
		{
			return std::memcmp(p, id, 4) == 0;
		}

		// A chunk or sub-chunk: its id and its body, the body clipped to the enclosing range.
		struct Chunk
		{
			// Points at the four id bytes, followed by the declared size field.
			const unsigned char* id;
			const unsigned char* body;
			size_t size;
		};

		// Steps through the chunks of [begin, end) while a chunk header and at least one body
		// byte fit. A body that claims more than is left is clipped to what is there.
		class ChunkReader
		{
		public:
			ChunkReader(const unsigned char* begin, const unsigned char* end)
				: m_begin(begin)
				, m_total(static_cast<uint64_t>(end - begin))
			{
			}

			// Requires eight header bytes plus at least one body byte. The position is kept in 64
			// bits, so a huge declared size moves it past the end without wrapping, and the next
			// call then stops.
			bool next(Chunk& chunk)
			{
				if (m_pos + 8 >= m_total)
					return false;
				const unsigned char* header = m_begin + m_pos;
				const uint64_t declared = base::readLE32(header + 4);
				const uint64_t available = m_total - m_pos - 8;
				chunk = {header, header + 8, static_cast<size_t>(declared < available ? declared : available)};
				// With a declared size of 5, the next header is 8 + 5 + 1 = 14 bytes further on.
				m_pos += 8 + declared + (declared & 1); // bodies are padded to an even size
				return true;
			}

		private:
			const unsigned char* m_begin;
			uint64_t m_total;
			uint64_t m_pos = 0;
		};

		// The first four body bytes are the cue id, so the text starts after them. Trailing NULs
		// are stripped, and text made only of NULs becomes empty.
		std::string labelText(const Chunk& sub)
		{
			if (sub.size <= 4)
				return {};
			const char* text = reinterpret_cast<const char*>(sub.body + 4);
			size_t length = sub.size - 4;
			while (length > 0 && text[length - 1] == '\0')
				--length;
			return std::string(text, length);
		}

		// Converts 'count' interleaved samples of 'bits' width; false for a width we do not read.
		bool convertSamples(std::vector<float>& out, const unsigned char* in, size_t count, uint16_t tag, uint16_t bits)
		{
			// Eight-bit wave data is unsigned, so convert removes the offset of 128.
			if (bits == 8)
			{
				convert(out, reinterpret_cast<const char*>(in), static_cast<unsigned>(count));
				return true;
			}

			out.resize(count);
			switch (bits)
			{
			case 16:
				for (size_t i = 0; i < count; ++i)
					out[i] = static_cast<int16_t>(base::readLE16(in + 2 * i)) * (1.0f / 32767.0f);
				return true;
			case 24:
				for (size_t i = 0; i < count; ++i)
				{
					const unsigned char* p = in + 3 * i;
					// Puts the three bytes in the top of a 32-bit word, so the sign comes from the
					// top byte. For example, bytes 00 00 80 give 0x80000000, which scales to -1.0.
					const uint32_t v =
						(static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 24);
					out[i] = static_cast<float>(static_cast<int32_t>(v)) * Scale31;
				}
				return true;
			case 32:
				for (size_t i = 0; i < count; ++i)
				{
					const uint32_t v = base::readLE32(in + 4 * i);
					if (tag == FormatFloat)
						std::memcpy(&out[i], &v, 4);
					else
						out[i] = static_cast<float>(static_cast<int32_t>(v)) * Scale31;
				}
				return true;
			case 64:
				for (size_t i = 0; i < count; ++i)
				{
					const unsigned char* p = in + 8 * i;
					if (tag == FormatFloat)
					{
						const uint64_t v = base::readLE32(p) | (static_cast<uint64_t>(base::readLE32(p + 4)) << 32);
						double d;
						std::memcpy(&d, &v, 8);
						out[i] = static_cast<float>(d);
					}
					else
					{
						// Integer 64-bit samples keep only their upper 32 bits.
						out[i] = static_cast<float>(static_cast<int32_t>(base::readLE32(p + 4))) * Scale31;
					}
				}
				return true;
			default: return false;
			}
		}
	}

	void convert(std::vector<float>& out, const char* in, unsigned count)
	{
		out.resize(count);
		// For example, byte 0 gives -1.0, 128 gives 0 and 255 gives 0.9921875.
		for (unsigned i = 0; i < count; ++i)
			out[i] = static_cast<float>(static_cast<int>(static_cast<unsigned char>(in[i])) - 128) * 0.0078125f;
	}

	void convert(std::vector<float>& out, const short* in, unsigned count)
	{
		out.resize(count);
		for (unsigned i = 0; i < count; ++i)
			out[i] = static_cast<float>(in[i]) * (1.0f / 32767.0f);
	}

	// On success, samples holds mono frames, or zeros when directData is set to point into bytes.
	// In that case bytes must outlive every use of directData.
	bool WavLoader::load(const float** directData, unsigned& directCount, std::vector<float>& samples, int& sampleRate,
		std::vector<CuePoint>* cuePoints, const unsigned char* bytes, unsigned size)
	{
		if (directData)
			*directData = nullptr;
		directCount = 0;

		if (!bytes || size < 12 || !isId(bytes, "RIFF") || !isId(bytes + 8, "WAVE"))
			return false;

		// Requires the 12-byte RIFF header, a chunk header and at least one body byte, which is 21
		// bytes.
		if (size - 8 < 13)
		{
			K1_ERROR("Failed to find wave data in file");
			return false;
		}

		const unsigned char* fmt = nullptr;
		size_t fmtSize = 0;
		const unsigned char* data = nullptr;
		size_t dataSize = 0;
		std::map<uint32_t, SWaveFormatChunkCuePoint> cues;
		std::map<uint32_t, std::string> labels;

		ChunkReader chunks(bytes + 12, bytes + size);
		Chunk chunk;
		// A repeated fmt or data chunk replaces the earlier one.
		while (chunks.next(chunk))
		{
			if (isId(chunk.id, "fmt "))
			{
				fmt = chunk.body;
				fmtSize = chunk.size;
			}
			else if (isId(chunk.id, "data"))
			{
				data = chunk.body;
				dataSize = chunk.size;
			}
			else if (isId(chunk.id, "cue ") && chunk.size >= 4)
			{
				const size_t declared = base::readLE32(chunk.body);
				// The count is clipped to the entries that fit in the body, so a declared count
				// larger than the chunk is not trusted.
				const size_t fitting = (chunk.size - 4) / sizeof(SWaveFormatChunkCuePoint);
				const size_t count = declared < fitting ? declared : fitting;
				for (size_t i = 0; i < count; ++i)
				{
					const unsigned char* e = chunk.body + 4 + i * sizeof(SWaveFormatChunkCuePoint);
					const SWaveFormatChunkCuePoint cue{base::readLE32(e), base::readLE32(e + 4), base::readLE32(e + 8),
						base::readLE32(e + 12), base::readLE32(e + 16), base::readLE32(e + 20)};
					// For a duplicated cue id, the first entry is kept.
					if (!cues.emplace(cue.cueId, cue).second)
						K1_WARN("Warning: duplicated cue point " << cue.cueId << " found");
				}
			}
			else if (cuePoints && (isId(chunk.id, "list") || isId(chunk.id, "LIST")) && chunk.size >= 4)
			{
				// Skips the four-byte list type without checking it.
				ChunkReader subChunks(chunk.body + 4, chunk.body + chunk.size);
				Chunk sub;
				while (subChunks.next(sub))
				{
					if (!(isId(sub.id, "labl") || isId(sub.id, "note")) || sub.size < 4)
						continue;
					const uint32_t id = base::readLE32(sub.body);
					std::string text = labelText(sub);
					if (text.empty())
						continue;
					// For a duplicated cue id, the first label is kept.
					if (labels.count(id))
						K1_WARN("Warning: duplicated cue label " << text << " found for cue id " << id);
					else
						labels.emplace(id, std::move(text));
				}
			}
		}

		if (!data)
		{
			K1_ERROR("Failed to find wave data in file");
			return false;
		}
		if (!fmt || fmtSize < 16)
		{
			K1_ERROR("Failed to find format information in file");
			return false;
		}

		// The fmt body holds the format tag at offset 0, the channel count at 2, the sample rate
		// at 4 and the bits per sample at 14.
		const uint16_t tag = base::readLE16(fmt);
		const uint16_t channels = base::readLE16(fmt + 2);
		const uint32_t rate = base::readLE32(fmt + 4);
		const uint16_t bits = base::readLE16(fmt + 14);

		if (tag != FormatPcm && tag != FormatFloat)
			return false;
		const bool knownWidth = bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
		if (!knownWidth || (tag == FormatFloat && bits != 32 && bits != 64) || channels == 0)
			return false;

		sampleRate = static_cast<int>(rate);

		// whole frames only; a trailing partial sample or frame is dropped
		const size_t bytesPerSample = bits / 8;
		// For example, 1001 bytes of 16-bit stereo give 1001 / 2 / 2 = 250 frames and 500 samples.
		const size_t frames = dataSize / bytesPerSample / channels;
		const size_t count = frames * channels;

		const bool direct =
			directData && tag == FormatFloat && bits == 32 && channels == 1 && reinterpret_cast<uintptr_t>(data) % alignof(float) == 0;
		if (direct)
		{
			samples.assign(count, 0.0f);
			*directData = reinterpret_cast<const float*>(data);
			directCount = static_cast<unsigned>(count);
		}
		else
		{
			convertSamples(samples, data, count, tag, bits);

			// Averages in place. Frame f writes index f and reads indexes f * channels and up,
			// which no earlier frame has overwritten.
			if (channels > 1)
			{
				const float gain = 1.0f / static_cast<float>(channels);
				for (size_t f = 0; f < frames; ++f)
				{
					float sum = 0.0f;
					for (size_t c = 0; c < channels; ++c)
						sum += samples[f * channels + c];
					samples[f] = sum * gain;
				}
				samples.resize(frames);
			}
		}

		if (cuePoints && !cues.empty())
		{
			cuePoints->clear();
			cuePoints->reserve(cues.size());
			// The map is ordered, so cue points come out sorted by cue id.
			for (const auto& [id, cue] : cues)
			{
				CuePoint point;
				// some writers leave the position empty and give only the sample offset
				point.position = cue.position == 0 && cue.sampleOffset != 0 ? cue.sampleOffset : cue.position;
				auto it = labels.find(id);
				if (it != labels.end())
					point.label = it->second;
				cuePoints->push_back(std::move(point));
			}
		}
		return true;
	}

	bool WavLoader::load(std::vector<float>& samples, int& sampleRate, std::vector<CuePoint>* cuePoints, const std::string& path)
	{
		std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
		if (!file)
		{
			K1_ERROR("Failed to open file " << path);
			return false;
		}

		std::vector<unsigned char> buffer;
		// If seeking or telling fails, or the size is 0, the buffer stays empty and load then
		// returns false. A short read shrinks the buffer to what was read.
		if (std::fseek(file.get(), 0, SEEK_END) == 0)
		{
			const long size = std::ftell(file.get());
			if (size > 0 && static_cast<unsigned long>(size) <= 0xffffffffUL)
			{
				buffer.resize(static_cast<size_t>(size));
				std::rewind(file.get());
				buffer.resize(std::fread(buffer.data(), 1, buffer.size(), file.get()));
			}
		}

		unsigned directCount = 0;
		return load(nullptr, directCount, samples, sampleRate, cuePoints, buffer.data(), static_cast<unsigned>(buffer.size()));
	}

	namespace
	{
		void putU16(std::vector<unsigned char>& out, uint16_t v)
		{
			out.push_back(static_cast<unsigned char>(v));
			out.push_back(static_cast<unsigned char>(v >> 8));
		}

		void putU32(std::vector<unsigned char>& out, uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
				out.push_back(static_cast<unsigned char>(v >> (8 * i)));
		}

		void putId(std::vector<unsigned char>& out, const char* id)
		{
			out.insert(out.end(), id, id + 4);
		}

		void patchU32(std::vector<unsigned char>& out, size_t at, uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
				out[at + i] = static_cast<unsigned char>(v >> (8 * i));
		}
	}

	bool WavLoader::write(const std::string& path, const std::vector<float>& samples, int sampleRate, std::vector<CuePoint>* cuePoints)
	{
		std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
		if (!file)
		{
			K1_ERROR("Failed to open file for writing: " << path);
			return false;
		}

		// The output is always one channel of 32-bit floats.
		const uint32_t dataSize = static_cast<uint32_t>(samples.size() * sizeof(float));
		std::vector<unsigned char> out;
		out.reserve(44 + dataSize);

		putId(out, "RIFF");
		putU32(out, 0); // patched below
		putId(out, "WAVE");

		putId(out, "fmt ");
		putU32(out, 16);
		putU16(out, FormatFloat);
		putU16(out, 1);
		putU32(out, static_cast<uint32_t>(sampleRate));
		// The byte rate is the sample rate times 4, since each frame is one 4-byte float.
		putU32(out, static_cast<uint32_t>(sampleRate) * 4);
		putU16(out, 4);
		putU16(out, 32);

		putId(out, "data");
		putU32(out, dataSize);
		for (float s : samples)
		{
			uint32_t v;
			std::memcpy(&v, &s, 4);
			putU32(out, v);
		}

		// Four bytes for WAVE, 24 for the fmt chunk, 8 for the data header, and then the data.
		uint32_t riffSize = 36 + dataSize;

		if (cuePoints && !cuePoints->empty())
		{
			const uint32_t n = static_cast<uint32_t>(cuePoints->size());
			putId(out, "cue ");
			putU32(out, 4 + 24 * n);
			putU32(out, n);
			// Each cue's id is its index, which the labl entries below refer to. The position goes
			// into both the second and the sixth field, and the loader reads the second one first.
			for (uint32_t i = 0; i < n; ++i)
			{
				const uint32_t position = (*cuePoints)[i].position;
				putU32(out, i);
				putU32(out, position);
				putId(out, "data");
				putU32(out, 0);
				putU32(out, 0);
				putU32(out, position);
			}

			putId(out, "LIST");
			const size_t listSizeAt = out.size();
			putU32(out, 0);
			putId(out, "adtl");
			for (uint32_t i = 0; i < n; ++i)
			{
				const std::string& text = (*cuePoints)[i].label;
				// Four bytes of cue id, the text and its NUL. For example, "kick" gives 9, so a
				// pad byte follows to keep the next sub-chunk at an even offset.
				const uint32_t subSize = static_cast<uint32_t>(text.size()) + 5;
				putId(out, "labl");
				putU32(out, subSize);
				putU32(out, i);
				out.insert(out.end(), text.begin(), text.end());
				out.push_back(0);
				if (subSize & 1)
					out.push_back(0);
			}
			// The list size covers adtl and every sub-chunk, including the pad bytes.
			const uint32_t listSize = static_cast<uint32_t>(out.size() - listSizeAt - 4);
			patchU32(out, listSizeAt, listSize);

			// The cue chunk adds 8 header bytes, 4 count bytes and 24 bytes per cue; the LIST
			// chunk adds its 8 header bytes and its body.
			riffSize += 12 + 24 * n + 8 + listSize;
		}

		patchU32(out, 4, riffSize);
		// Reports success only if every byte was written.
		return std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
	}
}
