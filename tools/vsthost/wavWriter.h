// Streams a 32-bit float stereo WAV file and keeps peak and RMS statistics.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vsthost
{

	class WavWriter
	{
	public:
		~WavWriter();
		// Writes to partPath(path) (outputFiles.h); an existing file of that name stays untouched.
		bool open(const std::string& path, uint32_t sampleRate, std::string& error);
		// Appends frames of the two channels.
		bool write(const float* left, const float* right, uint32_t frames, std::string& error);
		// Completes the header; the temporary file is complete after close returned true, and the
		// caller moves it to its name (PendingOutputs).
		bool close(std::string& error);

		uint64_t frames() const { return m_frames; }
		double peak() const { return m_peak; }
		double rms() const;
		uint64_t nonFiniteSamples() const { return m_nonFinite; }

	private:
		std::FILE* m_file = nullptr;
		std::string m_path;
		uint32_t m_rate = 0;
		uint64_t m_frames = 0;
		double m_peak = 0;
		long double m_sumSquares = 0;
		uint64_t m_nonFinite = 0;
	};

} // namespace vsthost
