// Streams a 32-bit float stereo WAV file and keeps peak and RMS statistics.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vsthost {

class WavWriter {
public:
    ~WavWriter();
    bool open(const std::string& path, uint32_t sampleRate, std::string& error);
    // The file being written until close() moves it to its name; an existing file of that
    // name stays untouched until then.
    static std::string partPath(const std::string& path);
    // Appends frames of the two channels.
    bool write(const float* left, const float* right, uint32_t frames, std::string& error);
    // Completes the header; the file is only valid after close returned true.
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
