// wavegen OUTPUT.wav: writes the wave ROM image.
//
// Layout: the 30 regions of sampled waveforms from sample 0, then from sample 393,216 the 204
// single-cycle waveforms, 640 samples each (five 128-sample half cycles, one per key range),
// and a last unused 512-sample region. Cue ids 1..30 mark the sampled regions, labelled with
// their waveform descriptions; cue ids 31..235 mark the single-cycle regions.
#include "wavegen.h"

#include "k1lib/voice/waveforms.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace wavegen;

namespace
{
	constexpr unsigned CueCount = 235;
	constexpr uint32_t ListSize = 15322;
	constexpr uint32_t XmpSize = 194326;

	struct Writer
	{
		std::vector<unsigned char> bytes;

		void id(const char* s) { bytes.insert(bytes.end(), s, s + 4); }
		void u16(uint16_t v)
		{
			bytes.push_back(static_cast<unsigned char>(v));
			bytes.push_back(static_cast<unsigned char>(v >> 8));
		}
		void u32(uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
				bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
		}
		void text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
		void pad()
		{
			if (bytes.size() & 1)
				bytes.push_back(0);
		}
	};

	// A sub-chunk "id", cue id, zero-terminated text, padded to an even size.
	void textChunk(Writer& w, const char* id, uint32_t cueId, const std::string& text)
	{
		w.id(id);
		w.u32(static_cast<uint32_t>(4 + text.size() + 1));
		w.u32(cueId);
		w.text(text);
		w.bytes.push_back(0);
		w.pad();
	}

	std::vector<std::string> cueLabels()
	{
		std::vector<std::string> labels;
		for (const Region& r : g_regions)
			labels.push_back(r.label);
		for (int number = 33; labels.size() < CueCount; ++number)
		{
			if (number == 69)
				continue;
			labels.push_back("Marker " + std::to_string(number));
		}
		return labels;
	}

	std::vector<uint32_t> cuePositions()
	{
		std::vector<uint32_t> positions;
		for (const Region& r : g_regions)
			positions.push_back(r.start);
		for (uint32_t k = 0; positions.size() < CueCount; ++k)
			positions.push_back(SingleCycleBase + SingleCycleRegion * k);
		return positions;
	}

	std::vector<unsigned char> sampleData()
	{
		std::vector<unsigned char> data(RomSamples, 128);

		for (unsigned r = 0; r < 30; ++r)
		{
			const Region& region = g_regions[r];
			const std::vector<uint8_t> s = toUnsigned8(sampledRegion(r, region.length));
			std::memcpy(&data[region.start], s.data(), s.size());
		}

		for (unsigned k = 0; k < SingleCycleCount; ++k)
		{
			const std::vector<double> spectrum = singleCycleSpectrum(k, k1lib::g_waveformNames[k]);
			const std::vector<std::vector<uint8_t>> halves = singleCycleBlocks(spectrum);
			for (unsigned b = 0; b < Blocks; ++b)
				std::memcpy(&data[SingleCycleBase + SingleCycleRegion * k + HalfCycle * b], halves[b].data(), HalfCycle);
		}
		return data;
	}

	// The "adtl" list: a label and an empty note per cue point, then "ltxt" region texts that
	// describe the sampled regions and bring the list to its fixed size.
	bool writeList(Writer& w, const std::vector<std::string>& labels, const std::vector<uint32_t>& positions)
	{
		Writer list;
		list.id("adtl");
		for (unsigned i = 0; i < CueCount; ++i)
		{
			textChunk(list, "labl", i + 1, labels[i]);
			textChunk(list, "note", i + 1, "");
		}

		// ltxt: cue id, sample length, purpose "rgn ", country, language, dialect, code page, text
		auto ltxt = [&](uint32_t cueId, uint32_t length, const std::string& text)
		{
			list.id("ltxt");
			list.u32(static_cast<uint32_t>(20 + text.size()));
			list.u32(cueId);
			list.u32(length);
			list.id("rgn ");
			list.u16(0);
			list.u16(0);
			list.u16(0);
			list.u16(0);
			list.text(text);
			list.pad();
		};

		const unsigned count = 30;
		for (unsigned i = 0; i < count; ++i)
		{
			const size_t remaining = ListSize - list.bytes.size();
			const size_t still = count - i; // chunks still to write, this one included
			const size_t share = remaining / still;
			if (share < 28)
				return false;
			// text of this chunk: 28 bytes of header, the rest text (kept even)
			size_t textSize = (i + 1 == count) ? remaining - 28 : ((share - 28) & ~size_t(1));
			std::string text = std::string("Region ") + labels[i] + " ";
			while (text.size() < textSize)
				text += '.';
			text.resize(textSize);
			ltxt(i + 1, positions[i + 1] - positions[i], text);
		}
		if (list.bytes.size() != ListSize)
			return false;

		w.id("LIST");
		w.u32(ListSize);
		w.bytes.insert(w.bytes.end(), list.bytes.begin(), list.bytes.end());
		return true;
	}

	void writeXmp(Writer& w)
	{
		std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
						  "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
						  " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
						  "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
						  "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Q7r wave ROM</rdf:li></rdf:Alt></dc:title>\n"
						  "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">256 synthetic waveforms: 52 sampled, "
						  "204 single-cycle in five key ranges</rdf:li></rdf:Alt></dc:description>\n"
						  "  </rdf:Description>\n"
						  " </rdf:RDF>\n"
						  "</x:xmpmeta>\n";
		const std::string tail = "<?xpacket end=\"w\"?>";
		// the usual XMP padding: lines of blanks that leave room for edits in place
		while (xmp.size() + tail.size() < XmpSize)
		{
			const size_t room = XmpSize - tail.size() - xmp.size();
			const size_t line = room > 100 ? 100 : room;
			xmp.append(line - 1, ' ');
			xmp += '\n';
		}
		xmp += tail;
		w.id("_PMX");
		w.u32(XmpSize);
		w.text(xmp);
	}
}

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: wavegen OUTPUT.wav\n");
		return 2;
	}

	const std::vector<std::string> labels = cueLabels();
	const std::vector<uint32_t> positions = cuePositions();
	const std::vector<unsigned char> data = sampleData();

	Writer w;
	w.id("RIFF");
	w.u32(0);
	w.id("WAVE");

	w.id("fmt ");
	w.u32(16);
	w.u16(1);
	w.u16(1);
	w.u32(static_cast<uint32_t>(RomRate));
	w.u32(static_cast<uint32_t>(RomRate));
	w.u16(1);
	w.u16(8);

	w.id("data");
	w.u32(RomSamples);
	w.bytes.insert(w.bytes.end(), data.begin(), data.end());

	w.id("cue ");
	w.u32(4 + 24 * CueCount);
	w.u32(CueCount);
	for (unsigned i = 0; i < CueCount; ++i)
	{
		w.u32(i + 1);
		w.u32(positions[i]);
		w.id("data");
		w.u32(0);
		w.u32(0);
		w.u32(positions[i]);
	}

	if (!writeList(w, labels, positions))
	{
		std::fprintf(stderr, "wavegen: the label list does not fit its size\n");
		return 1;
	}
	writeXmp(w);

	const uint32_t riffSize = static_cast<uint32_t>(w.bytes.size() - 8);
	for (int i = 0; i < 4; ++i)
		w.bytes[4 + i] = static_cast<unsigned char>(riffSize >> (8 * i));

	FILE* f = std::fopen(argv[1], "wb");
	if (!f)
	{
		std::fprintf(stderr, "wavegen: cannot write %s\n", argv[1]);
		return 1;
	}
	const bool ok = std::fwrite(w.bytes.data(), 1, w.bytes.size(), f) == w.bytes.size();
	if (std::fclose(f) != 0 || !ok)
	{
		std::fprintf(stderr, "wavegen: cannot write %s\n", argv[1]);
		return 1;
	}
	return 0;
}
