#pragma once

// Builds small RIFF WAVE images in memory for the reader and wave ROM tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testwav
{
	struct Bytes
	{
		std::vector<unsigned char> b;

		Bytes& id(const char* s)
		{
			b.insert(b.end(), s, s + 4);
			return *this;
		}
		Bytes& u16(uint16_t v)
		{
			b.push_back(static_cast<unsigned char>(v));
			b.push_back(static_cast<unsigned char>(v >> 8));
			return *this;
		}
		Bytes& u32(uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
				b.push_back(static_cast<unsigned char>(v >> (8 * i)));
			return *this;
		}
		Bytes& raw(const std::vector<unsigned char>& v)
		{
			b.insert(b.end(), v.begin(), v.end());
			return *this;
		}
		Bytes& text(const std::string& s, bool terminate = true)
		{
			b.insert(b.end(), s.begin(), s.end());
			if (terminate)
				b.push_back(0);
			return *this;
		}
		Bytes& pad()
		{
			if (b.size() & 1)
				b.push_back(0);
			return *this;
		}
		// appends a chunk "id" with the given body (padded)
		Bytes& chunk(const char* name, const Bytes& body)
		{
			id(name).u32(static_cast<uint32_t>(body.b.size())).raw(body.b);
			return pad();
		}
	};

	struct Cue
	{
		uint32_t id;
		uint32_t position;
		std::string label; // "" writes no labl
		uint32_t sampleOffset = UINT32_MAX; // UINT32_MAX: same as position
	};

	inline Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
	{
		Bytes f;
		f.u16(tag).u16(channels).u32(rate).u32(rate * channels * bits / 8).u16(static_cast<uint16_t>(channels * bits / 8)).u16(bits);
		return f;
	}

	inline Bytes cueChunk(const std::vector<Cue>& cues)
	{
		Bytes c;
		c.u32(static_cast<uint32_t>(cues.size()));
		for (const Cue& q : cues)
			c.u32(q.id).u32(q.position).id("data").u32(0).u32(0).u32(q.sampleOffset == UINT32_MAX ? q.position : q.sampleOffset);
		return c;
	}

	inline Bytes labelList(const std::vector<Cue>& cues, bool notes = true)
	{
		Bytes l;
		l.id("adtl");
		for (const Cue& q : cues)
		{
			if (!q.label.empty())
			{
				Bytes s;
				s.u32(q.id).text(q.label);
				l.chunk("labl", s);
			}
			if (notes)
			{
				Bytes s;
				s.u32(q.id).text("");
				l.chunk("note", s);
			}
		}
		return l;
	}

	// A whole file: header, fmt, data, optional cue + LIST.
	inline std::vector<unsigned char> image(const Bytes& format, const Bytes& data, const std::vector<Cue>& cues = {})
	{
		Bytes body;
		body.id("WAVE");
		body.chunk("fmt ", format);
		body.chunk("data", data);
		if (!cues.empty())
		{
			body.chunk("cue ", cueChunk(cues));
			body.chunk("LIST", labelList(cues));
		}
		Bytes file;
		file.id("RIFF").u32(static_cast<uint32_t>(body.b.size())).raw(body.b);
		return file.b;
	}

	// A wave ROM of a test's own: float samples, and a cue point where each waveform starts (an
	// empty label for a single-cycle waveform).
	struct RomBuilder
	{
		std::vector<float> samples;
		std::vector<Cue> cues;

		// The next waveform starts at the current end of the samples.
		void cue(const std::string& label)
		{
			cues.push_back({static_cast<uint32_t>(cues.size() + 1), static_cast<uint32_t>(samples.size()), label});
		}

		// The whole file: 32-bit float mono at the ROM's 50 kHz.
		std::vector<unsigned char> image() const
		{
			Bytes data;
			for (float s : samples)
			{
				uint32_t bits;
				std::memcpy(&bits, &s, 4);
				data.u32(bits);
			}
			return testwav::image(fmt(3, 1, 50000, 32), data, cues);
		}
	};

	// 8-bit unsigned mono data of 'count' samples, each 'value'.
	inline Bytes data8(size_t count, unsigned char value = 128)
	{
		Bytes d;
		d.b.assign(count, value);
		return d;
	}
}
