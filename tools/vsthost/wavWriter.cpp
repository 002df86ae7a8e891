/*
 * Streams stereo 32-bit float audio into the temporary file beside its target, tracking peak, sum
 * of squares and non-finite samples. open writes a header that claims zero frames, write appends
 * interleaved frames, and close rewrites the header with the final frame count. Renaming the
 * temporary file over the target is left to the caller. A writer destroyed while its file is still
 * open removes the temporary file.
 */
#include "wavWriter.h"

#include "outputFiles.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace vsthost
{

	namespace
	{

		// 12 bytes of RIFF header, 8 + 18 for fmt, 12 for fact and 8 for the data header make 58.
		constexpr uint32_t kHeaderSize = 58; // RIFF + fmt (18-byte body) + fact + data headers
		// RIFF sizes are 32-bit, so header plus data must fit in 0xFFFFFFFF bytes.
		constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderSize;

		void put16(uint8_t*& p, uint32_t v)
		{
			*p++ = uint8_t(v);
			*p++ = uint8_t(v >> 8);
		}
		void put32(uint8_t*& p, uint32_t v)
		{
			put16(p, v & 0xFFFF);
			put16(p, v >> 16);
		}
		void putTag(uint8_t*& p, const char* tag)
		{
			std::memcpy(p, tag, 4);
			p += 4;
		}

		void buildHeader(uint8_t* h, uint32_t rate, uint64_t frames)
		{
			// Each stereo frame takes 8 bytes; write keeps frames * 8 within kMaxDataBytes, so
			// these casts keep every bit.
			const uint32_t dataBytes = uint32_t(frames * 8);
			uint8_t* p = h;
			putTag(p, "RIFF");
			// The RIFF size counts everything after its own 8-byte header.
			put32(p, kHeaderSize - 8 + dataBytes);
			putTag(p, "WAVE");
			putTag(p, "fmt ");
			put32(p, 18);
			put16(p, 3); // IEEE float
			put16(p, 2); // channels
			put32(p, rate);
			put32(p, rate * 8); // bytes per second
			put16(p, 8); // bytes per frame
			put16(p, 32); // bits per sample
			put16(p, 0); // no extension
			putTag(p, "fact");
			put32(p, 4);
			put32(p, uint32_t(frames));
			putTag(p, "data");
			put32(p, dataBytes);
		}

	} // namespace

	WavWriter::~WavWriter()
	{
		if (m_file)
		{
			std::fclose(m_file);
			std::remove(partPath(m_path).c_str()); // never leave a half-written file behind
		}
	}

	bool WavWriter::open(const std::string& path, uint32_t sampleRate, std::string& error)
	{
		m_path = path;
		m_rate = sampleRate;
		m_frames = 0;
		m_peak = 0;
		m_sumSquares = 0;
		m_file = std::fopen(partPath(path).c_str(), "wb");
		if (!m_file)
		{
			error = "cannot write " + partPath(path) + ": " + std::strerror(errno);
			return false;
		}
		uint8_t header[kHeaderSize];
		buildHeader(header, m_rate, 0);
		if (std::fwrite(header, 1, kHeaderSize, m_file) != kHeaderSize)
		{
			error = "cannot write " + path + ": " + std::strerror(errno);
			return false;
		}
		return true;
	}

	bool WavWriter::write(const float* left, const float* right, uint32_t frames, std::string& error)
	{
		// Checked before anything is appended, so a failure leaves m_frames matching the bytes
		// already in the file.
		if ((m_frames + frames) * 8 > kMaxDataBytes)
		{
			error = "the WAV file would exceed 4 GiB";
			return false;
		}
		std::vector<uint8_t> bytes(size_t(frames) * 8);
		uint8_t* p = bytes.data();
		for (uint32_t i = 0; i < frames; ++i)
		{
			for (float s : {left[i], right[i]})
			{
				// A non-finite sample is counted and written unchanged, but left out of the peak
				// and the sum of squares.
				if (!std::isfinite(s))
				{
					++m_nonFinite;
				}
				else
				{
					m_peak = std::max(m_peak, (double)std::fabs(s));
					m_sumSquares += (long double)s * s;
				}
				std::memcpy(p, &s, 4); // x86 is little-endian, as WAV is
				p += 4;
			}
		}
		if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
		{
			error = "cannot write " + m_path + ": " + std::strerror(errno);
			return false;
		}
		m_frames += frames;
		return true;
	}

	bool WavWriter::close(std::string& error)
	{
		uint8_t header[kHeaderSize];
		buildHeader(header, m_rate, m_frames);
		// The header is rewritten at the start of the file with the real frame count.
		const bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, kHeaderSize, m_file) == kHeaderSize;
		const bool closed = std::fclose(m_file) == 0;
		m_file = nullptr;
		// On failure the temporary file is removed, so nothing is left to commit.
		if (!ok || !closed)
		{
			error = "cannot write " + m_path + ": " + std::strerror(errno);
			std::remove(partPath(m_path).c_str());
			return false;
		}
		return true;
	}

	double WavWriter::rms() const
	{
		// Averages over both channels: 100 frames give 200 samples, so the result is the square
		// root of m_sumSquares / 200.
		return m_frames ? (double)std::sqrt(m_sumSquares / (long double)(m_frames * 2)) : 0.0;
	}

} // namespace vsthost
