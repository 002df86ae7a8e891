/*
 * Tests WavLoader on RIFF WAVE images built in memory with wavImage.h: converting each sample
 * format to mono float, handing 32-bit float data out without conversion, refused files and the
 * messages they log, cue points with their labels, chunk padding, truncated and damaged images,
 * and writing a file and reading it back. Most tests go through the local load(), which calls the
 * in-memory overload under a LogCapture and returns samples, rate, cues and logged texts together.
 */
#include "k1lib/log/logging.h"
#include "k1lib/voice/wavLoader.h"
#include "logCapture.h"
#include "wavImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace k1lib;
using namespace testwav;

namespace
{
	struct Loaded
	{
		bool ok = false;
		std::vector<float> samples;
		int rate = 0;
		std::vector<CuePoint> cues;
		std::vector<std::string> log;
	};

	// The direct-pointer argument is null, so samples are always converted into r.samples;
	// withCues false passes no cue vector, which makes the loader skip the label list.
	Loaded load(const std::vector<unsigned char>& bytes, bool withCues = true)
	{
		Loaded r;
		// Created before the call so it collects everything the loader logs; texts() is read while
		// it is still in scope.
		LogCapture log;
		unsigned directCount = 0;
		r.ok = WavLoader::load(
			nullptr, directCount, r.samples, r.rate, withCues ? &r.cues : nullptr, bytes.data(), static_cast<unsigned>(bytes.size()));
		r.log = log.texts();
		return r;
	}

	uint32_t bitsOf(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}

	std::string tempPath(const char* name)
	{
		return std::string(Q7R_BUILD_DIR) + "/" + name;
	}
}

TEST(WavConvert, EightAndSixteenBit)
{
	std::vector<float> out;
	const char in8[] = {0, static_cast<char>(128), static_cast<char>(255), 64};
	// 8-bit samples are unsigned around 128 and scaled by 1/128: 0 gives −1, 255 gives 127/128, 64
	// gives −0.5.
	convert(out, in8, 4);
	ASSERT_EQ(out.size(), 4u);
	EXPECT_EQ(out[0], -1.0f);
	EXPECT_EQ(out[1], 0.0f);
	EXPECT_EQ(out[2], 127.0f / 128.0f);
	EXPECT_EQ(out[3], -0.5f);

	const short in16[] = {0, 32767, -32768, 16384};
	// 16-bit samples are scaled by the float 1/32767, so −32768 lands just below −1.
	convert(out, in16, 4);
	ASSERT_EQ(out.size(), 4u);
	EXPECT_EQ(out[0], 0.0f);
	EXPECT_EQ(bitsOf(1.0f / 32767.0f), 0x38000100u);
	EXPECT_EQ(out[1], 32767.0f * (1.0f / 32767.0f));
	EXPECT_LT(out[2], -1.0f);
	EXPECT_EQ(out[3], 16384.0f * (1.0f / 32767.0f));
}

TEST(WavLoader, SampleFormats)
{
	struct Case
	{
		const char* name;
		uint16_t tag, channels, bits;
		std::vector<unsigned char> data;
		std::vector<float> expected;
	};
	auto le = [](std::initializer_list<int> v) { return std::vector<unsigned char>(v.begin(), v.end()); };
	float f1 = 0.25f, f2 = -0.75f;
	std::vector<unsigned char> floats(8);
	std::memcpy(&floats[0], &f1, 4);
	std::memcpy(&floats[4], &f2, 4);
	double d1 = 0.5, d2 = -0.125;
	std::vector<unsigned char> doubles(16);
	std::memcpy(&doubles[0], &d1, 8);
	std::memcpy(&doubles[8], &d2, 8);

	// 24-bit 0x400000 and 32-bit 0x40000000 are half of full scale; the 64-bit 0x40000000ffffffff
	// comes out as exactly 0.5, its low bits lost. Channels are averaged per frame: (−1 + 0) / 2 =
	// −0.5 and (0.5 − 0.5) / 2 = 0. Seven bytes of three 8-bit channels make two frames and one
	// leftover byte.
	const Case cases[] = {
		{"8 bit", 1, 1, 8, le({0, 128, 192}), {-1.0f, 0.0f, 0.5f}},
		{"16 bit", 1, 1, 16, le({0xff, 0x7f, 0x00, 0xc0}), {1.0f, -16384.0f * (1.0f / 32767.0f)}},
		{"24 bit", 1, 1, 24, le({0x00, 0x00, 0x40, 0x00, 0x00, 0xc0}), {0.5f, -0.5f}},
		{"32 bit int", 1, 1, 32, le({0, 0, 0, 0x40, 0, 0, 0, 0x80}), {0.5f, -1.0f}},
		{"32 bit float", 3, 1, 32, floats, {0.25f, -0.75f}},
		{"64 bit int", 1, 1, 64, le({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x40}), {0.5f}},
		{"64 bit float", 3, 1, 64, doubles, {0.5f, -0.125f}},
		{"stereo 8 bit", 1, 2, 8, le({0, 128, 192, 64}), {-0.5f, 0.0f}},
		{"three channels, partial frame dropped", 1, 3, 8, le({0, 0, 0, 128, 128, 128, 7}), {-1.0f, 0.0f}},
	};
	for (const auto& c : cases)
	{
		Bytes d;
		d.raw(c.data);
		const Loaded r = load(image(fmt(c.tag, c.channels, 44100, c.bits), d));
		ASSERT_TRUE(r.ok) << c.name;
		EXPECT_EQ(r.rate, 44100) << c.name;
		EXPECT_EQ(r.samples, c.expected) << c.name;
		EXPECT_TRUE(r.log.empty()) << c.name;
		EXPECT_TRUE(r.cues.empty()) << c.name;
	}
}

TEST(WavLoader, FloatDataHandedOutDirectly)
{
	std::vector<unsigned char> data(16);
	const float values[] = {0.1f, 0.2f, -0.3f, 0.4f};
	std::memcpy(data.data(), values, 16);
	Bytes d;
	d.raw(data);
	const std::vector<unsigned char> file = image(fmt(3, 1, 48000, 32), d);
	// an aligned copy: the data body starts at byte 44
	std::vector<float> storage((file.size() + 3) / 4);
	std::memcpy(storage.data(), file.data(), file.size());
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(storage.data());

	const float* direct = nullptr;
	unsigned count = 0;
	std::vector<float> samples;
	int rate = 0;
	ASSERT_TRUE(WavLoader::load(&direct, count, samples, rate, nullptr, bytes, static_cast<unsigned>(file.size())));
	ASSERT_EQ(count, 4u);
	// For 32-bit float data the loader points direct into the caller's buffer and sets count;
	// samples is only resized to that count and left at zero.
	EXPECT_EQ(direct, reinterpret_cast<const float*>(bytes + 44));
	EXPECT_EQ(std::vector<float>(direct, direct + 4), std::vector<float>(values, values + 4));
	EXPECT_EQ(samples, std::vector<float>(4, 0.0f));

	// integer data is never handed out
	const std::vector<unsigned char> pcm = image(fmt(1, 1, 48000, 8), data8(4, 192));
	ASSERT_TRUE(WavLoader::load(&direct, count, samples, rate, nullptr, pcm.data(), static_cast<unsigned>(pcm.size())));
	EXPECT_EQ(direct, nullptr);
	EXPECT_EQ(count, 0u);
	// PCM data is converted as usual while direct and count are reset: 192 gives 0.5.
	EXPECT_EQ(samples, std::vector<float>(4, 0.5f));
}

TEST(WavLoader, RefusedFiles)
{
	struct Case
	{
		const char* name;
		std::vector<unsigned char> bytes;
		std::vector<std::string> log;
	};
	// The RIFF size counts the 4 bytes of the WAVE id plus the chunks.
	auto riff = [](const Bytes& body)
	{
		Bytes f;
		f.id("RIFF").u32(static_cast<uint32_t>(body.b.size() + 4)).id("WAVE").raw(body.b);
		return f.b;
	};
	Bytes onlyFmt;
	onlyFmt.chunk("fmt ", fmt(1, 1, 8000, 8));
	Bytes onlyData;
	onlyData.chunk("data", data8(32));
	Bytes shortFmt;
	shortFmt.chunk("fmt ", Bytes().u16(1).u16(1)).chunk("data", data8(32));
	std::vector<unsigned char> notWave = image(fmt(1, 1, 8000, 8), data8(8));
	notWave[8] = 'X';

	// Images without the RIFF or WAVE id, and formats the loader does not accept (tag 2, 12 or 0
	// bits, 16-bit float, no channels), fail without a message; a missing or too short fmt or data
	// chunk fails with one.
	const Case cases[] = {
		{"empty", {}, {}},
		{"not riff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
		{"not wave", notWave, {}},
		{"too small", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, {"Failed to find wave data in file"}},
		{"no data", riff(onlyFmt), {"Failed to find wave data in file"}},
		{"no format", riff(onlyData), {"Failed to find format information in file"}},
		{"format too short", riff(shortFmt), {"Failed to find format information in file"}},
		{"format tag 2", image(fmt(2, 1, 8000, 8), data8(8)), {}},
		{"12 bits", image(fmt(1, 1, 8000, 12), data8(8)), {}},
		{"0 bits", image(fmt(1, 1, 8000, 0), data8(8)), {}},
		{"float 16 bits", image(fmt(3, 1, 8000, 16), data8(8)), {}},
		{"no channels", image(fmt(1, 0, 8000, 8), data8(8)), {}},
	};
	for (const auto& c : cases)
	{
		const Loaded r = load(c.bytes);
		EXPECT_FALSE(r.ok) << c.name;
		EXPECT_EQ(r.log, c.log) << c.name;
	}
}

TEST(WavLoader, CuePointsAndLabels)
{
	// ids out of order in the file come back sorted; a note stands in for a missing label
	Bytes cues = cueChunk({{7, 30, ""}, {2, 10, ""}, {5, 20, ""}, {9, 0, "", 40}});
	Bytes list;
	list.id("adtl");
	list.chunk("labl", Bytes().u32(2).text("w1 w2"));
	list.chunk("note", Bytes().u32(2).text(""));
	list.chunk("ltxt", Bytes().u32(5).u32(99).id("rgn ").u32(0).u32(0).text("ignored"));
	// A note with text counts as the label of cue 5, so the labl that follows is reported as a
	// duplicate; the empty note for cue 2 leaves its label alone.
	list.chunk("note", Bytes().u32(5).text("from note"));
	list.chunk("labl", Bytes().u32(5).text("second")); // duplicate for id 5
	list.chunk("labl", Bytes().u32(2).text("again").text("", true)); // duplicate for id 2
	list.chunk("labl", Bytes().u32(7).text("", true)); // empty: ignored
	Bytes body;
	body.id("WAVE").chunk("fmt ", fmt(1, 1, 8000, 8)).chunk("data", data8(64)).chunk("cue ", cues).chunk("LIST", list);
	Bytes file;
	file.id("RIFF").u32(static_cast<uint32_t>(body.b.size())).raw(body.b);

	const Loaded r = load(file.b);
	ASSERT_TRUE(r.ok);
	ASSERT_EQ(r.cues.size(), 4u);
	EXPECT_EQ(r.cues[0].position, 10u);
	EXPECT_EQ(r.cues[0].label, "w1 w2");
	EXPECT_EQ(r.cues[1].position, 20u);
	EXPECT_EQ(r.cues[1].label, "from note");
	EXPECT_EQ(r.cues[2].position, 30u);
	EXPECT_EQ(r.cues[2].label, "");
	EXPECT_EQ(r.cues[3].position, 40u); // from the sample offset
	EXPECT_EQ(r.log,
		(std::vector<std::string>{
			"Warning: duplicated cue label second found for cue id 5", "Warning: duplicated cue label again found for cue id 2"}));

	// without a cue vector the list is not read at all
	const Loaded noCues = load(file.b, false);
	ASSERT_TRUE(noCues.ok);
	EXPECT_TRUE(noCues.log.empty());
}

TEST(WavLoader, DuplicatedCuePointKeepsTheFirst)
{
	// Cue id 3 appears twice: the first, at position 8 with label a, is kept; the second is warned
	// about, and its label b then also counts as a duplicate label.
	const Loaded r = load(image(fmt(1, 1, 8000, 8), data8(64), {{3, 8, "a"}, {3, 16, "b"}, {4, 24, "c"}}));
	ASSERT_TRUE(r.ok);
	ASSERT_EQ(r.cues.size(), 2u);
	EXPECT_EQ(r.cues[0].position, 8u);
	EXPECT_EQ(r.cues[0].label, "a");
	EXPECT_EQ(r.cues[1].label, "c");
	EXPECT_EQ(
		r.log, (std::vector<std::string>{"Warning: duplicated cue point 3 found", "Warning: duplicated cue label b found for cue id 3"}));
}

TEST(WavLoader, OddChunkSizesArePadded)
{
	Bytes junk;
	// The odd-sized junk chunk before fmt and the 3-byte data chunk both need their pad byte
	// skipped for fmt and cue to be found.
	junk.text("abc", false); // 3 bytes, padded to 4
	Bytes body;
	body.id("WAVE")
		.chunk("junk", junk)
		.chunk("fmt ", fmt(1, 1, 8000, 8))
		.chunk("data", data8(3, 255))
		.chunk("cue ", cueChunk({{1, 2, ""}}));
	Bytes file;
	file.id("RIFF").u32(static_cast<uint32_t>(body.b.size())).raw(body.b);
	const Loaded r = load(file.b);
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(r.samples.size(), 3u);
	ASSERT_EQ(r.cues.size(), 1u);
	EXPECT_EQ(r.cues[0].position, 2u);
}

TEST(WavLoader, DamagedFilesStayInsideTheBuffer)
{
	const std::vector<unsigned char> good = image(fmt(1, 1, 8000, 16), data8(40, 7), {{1, 0, "w1"}, {2, 10, "w2 w3"}, {3, 20, ""}});

	// every truncation: refused or read as far as it goes, never past the end
	for (size_t n = 0; n <= good.size(); ++n)
	{
		// Every prefix of the image, from empty to whole, is loaded; the result is not checked.
		std::vector<unsigned char> cut(good.begin(), good.begin() + n);
		// Asks for the capacity to match the size, so no spare allocated bytes follow the last
		// kept byte.
		cut.shrink_to_fit();
		load(cut);
	}

	// sizes and counts that claim more than there is
	struct Patch
	{
		const char* name;
		const char* chunk;
		// Offset 4 is the chunk's size field; offset 8 in the cue chunk is its count of cue
		// points.
		size_t offset; // from the chunk id
		uint32_t value;
	};
	const Patch patches[] = {
		{"huge data", "data", 4, 0xfffffff0u},
		{"huge cue chunk", "cue ", 4, 0xffffffffu},
		{"huge cue count", "cue ", 8, 0x7fffffffu},
		{"huge list", "LIST", 4, 0xfffffffeu},
		{"huge labl", "labl", 4, 0xfffffff0u},
		{"tiny labl", "labl", 4, 2},
		{"huge fmt", "fmt ", 4, 0xffffffffu},
	};
	for (const auto& p : patches)
	{
		std::vector<unsigned char> bad = good;
		// Only the first occurrence of the id is patched, e.g. the first labl chunk.
		const auto at = std::search(bad.begin(), bad.end(), p.chunk, p.chunk + 4);
		ASSERT_NE(at, bad.end()) << p.name;
		const size_t o = static_cast<size_t>(at - bad.begin()) + p.offset;
		for (int i = 0; i < 4; ++i)
			bad[o + i] = static_cast<unsigned char>(p.value >> (8 * i));
		load(bad); // must simply not read out of bounds
	}

	// the data chunk clipped to the file still loads what is there
	std::vector<unsigned char> longData = good;
	const auto data = std::search(longData.begin(), longData.end(), "data", "data" + 4);
	const size_t o = static_cast<size_t>(data - longData.begin()) + 4;
	// Keeps the 4-byte size field and 18 data bytes while the size field still claims 40 bytes, so
	// the loader must clip the chunk to the buffer: 18 bytes make 9 16-bit samples.
	longData.resize(o + 4 + 8 + 10);
	const Loaded r = load(longData);
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(r.samples.size(), 9u); // 18 data bytes after the size field minus the partial sample

	// flipped bytes anywhere
	uint32_t seed = 12345;
	for (int round = 0; round < 500; ++round)
	{
		std::vector<unsigned char> bad = good;
		for (int k = 0; k < 3; ++k)
		{
			// A fixed seed and this linear congruential step make the 500 rounds of three byte
			// overwrites the same on every run.
			seed = seed * 1664525u + 1013904223u;
			bad[(seed >> 8) % bad.size()] = static_cast<unsigned char>(seed >> 24);
		}
		load(bad);
	}
}

TEST(WavLoader, WriteAndReadBack)
{
	const std::string path = tempPath("wavLoader_roundtrip.wav");
	const std::vector<float> samples = {0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 0.125f};
	std::vector<CuePoint> cues = {{0, "w1 w2"}, {2, "odd"}, {4, ""}};
	// Writes at 49920 Hz with three cue points, one with an empty label; reading back must return
	// the same samples, rate, positions and labels.
	ASSERT_TRUE(WavLoader::write(path, samples, 49920, &cues));

	std::vector<float> read;
	int rate = 0;
	std::vector<CuePoint> readCues;
	ASSERT_TRUE(WavLoader::load(read, rate, &readCues, path));
	EXPECT_EQ(read, samples);
	EXPECT_EQ(rate, 49920);
	ASSERT_EQ(readCues.size(), 3u);
	for (size_t i = 0; i < 3; ++i)
	{
		EXPECT_EQ(readCues[i].position, cues[i].position);
		EXPECT_EQ(readCues[i].label, cues[i].label);
	}

	// the RIFF size covers the whole file
	FILE* f = std::fopen(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::fseek(f, 0, SEEK_END);
	const long size = std::ftell(f);
	std::fseek(f, 4, SEEK_SET);
	unsigned char s[4];
	ASSERT_EQ(std::fread(s, 1, 4, f), 4u);
	std::fclose(f);
	// Assembles the little-endian size field at byte 4 and compares it with the file length minus
	// the 8 bytes of RIFF id and size.
	EXPECT_EQ(static_cast<long>(s[0] | (s[1] << 8) | (s[2] << 16) | (s[3] << 24)), size - 8);

	// without cue points: a plain float file of 44 + 4 n bytes
	ASSERT_TRUE(WavLoader::write(path, samples, 48000, nullptr));
	ASSERT_TRUE(WavLoader::load(read, rate, &readCues, path));
	EXPECT_EQ(read, samples);
	std::remove(path.c_str());
}

TEST(WavLoader, FileErrors)
{
	LogCapture log;
	std::vector<float> samples;
	int rate = 0;
	EXPECT_FALSE(WavLoader::load(samples, rate, nullptr, "/nonexistent/dir/file.wav"));
	EXPECT_FALSE(WavLoader::write("/nonexistent/dir/out.wav", samples, 44100, nullptr));
	// Each failure logs one message naming its path, the read failure first.
	EXPECT_EQ(log.texts(),
		(std::vector<std::string>{
			"Failed to open file /nonexistent/dir/file.wav", "Failed to open file for writing: /nonexistent/dir/out.wav"}));
}
