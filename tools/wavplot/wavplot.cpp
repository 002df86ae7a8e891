// wavplot IN.wav OUT.png [TITLE]: draws a 32-bit float stereo WAV file as a picture: the waveform
// (peak envelope of both channels) above a spectrogram on a logarithmic frequency axis. The README's
// picture is made from the demo render with it (scripts/make-readme-picture.sh).

#include <cairo.h>

#include "vsthost/wavCompare.h"
#include "wavegen/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
	// Holds the file's two channels de-interleaved; rate is in frames per second.
	struct Audio
	{
		uint32_t rate = 0;
		std::vector<float> left, right;
	};

	// A 32-bit float stereo WAV file (read with the command-line host's reader), split into its channels.
	bool readWav(const char* path, Audio& a)
	{
		std::ifstream in(path, std::ios::binary);
		const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		vsthost::FloatWav wav;
		std::string error;
		// Any channel count other than two is rejected, so the interleaved indexing below always
		// pairs left and right.
		if (!vsthost::readFloatWav(d, wav, error) || wav.channels != 2)
			return false;
		// An odd trailing sample, if any, is dropped by the integer division.
		const size_t frames = wav.samples.size() / 2;
		a.rate = wav.sampleRate;
		a.left.resize(frames);
		a.right.resize(frames);
		for (size_t i = 0; i < frames; ++i)
		{
			a.left[i] = wav.samples[2 * i];
			a.right[i] = wav.samples[2 * i + 1];
		}
		// Refusing a zero rate or zero frames keeps the later divisions by a.rate and by frames
		// meaningful.
		return a.rate > 0 && frames > 0;
	}

	// Dark blue through violet and orange to pale yellow, for t in 0..1.
	void colour(double t, double& r, double& g, double& b)
	{
		static const double stops[][3] = {{0.02, 0.02, 0.08}, {0.25, 0.05, 0.45}, {0.75, 0.15, 0.35}, {0.98, 0.55, 0.1}, {1.0, 0.98, 0.7}};
		// Scales t onto the four segments between the five stops; capping i at 3 makes t = 1 land
		// on the last stop with f = 1. Example: t = 0.6 gives 2.4, so i = 2 and f = 0.4 between
		// the third and fourth stops.
		t = std::clamp(t, 0.0, 1.0) * 4;
		const int i = std::min(3, int(t));
		const double f = t - i;
		r = stops[i][0] + (stops[i + 1][0] - stops[i][0]) * f;
		g = stops[i][1] + (stops[i + 1][1] - stops[i][1]) * f;
		b = stops[i][2] + (stops[i + 1][2] - stops[i][2]) * f;
	}
}

int main(int argc, char** argv)
{
	if (argc < 3 || argc > 4)
	{
		std::fprintf(stderr, "usage: wavplot IN.wav OUT.png [TITLE]\n");
		return 2;
	}
	Audio a;
	if (!readWav(argv[1], a))
	{
		std::fprintf(stderr, "wavplot: %s is not a 32-bit float stereo WAV file\n", argv[1]);
		return 1;
	}
	const int width = 1200, margin = 48, top = 44, waveHeight = 170, gap = 26, spectrogramHeight = 300;
	// With these sizes the plot is 1104 pixels wide and the picture 44 + 170 + 26 + 300 + 40 = 580
	// pixels high.
	const int plotWidth = width - 2 * margin, height = top + waveHeight + gap + spectrogramHeight + 40;
	const size_t frames = a.left.size();
	const double seconds = double(frames) / a.rate;

	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgb(cr, 0.07, 0.07, 0.09);
	cairo_paint(cr);
	cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
	cairo_set_font_size(cr, 18);
	cairo_set_source_rgb(cr, 0.92, 0.92, 0.95);
	cairo_move_to(cr, margin, 28);
	cairo_show_text(cr, argc > 3 ? argv[3] : argv[1]);

	// Waveform: the peak envelope per pixel column, left channel up, right channel down.
	const double mid = top + waveHeight / 2.0;
	for (int x = 0; x < plotWidth; ++x)
	{
		// Each column covers its share of the frames; forcing at least one frame keeps columns
		// from being empty when there are fewer frames than pixels, and the inner loop's i <
		// frames check stops the read at the end.
		const size_t from = frames * size_t(x) / plotWidth, to = std::max(from + 1, frames * size_t(x + 1) / plotWidth);
		float l = 0, r = 0;
		for (size_t i = from; i < to && i < frames; ++i)
		{
			l = std::max(l, std::fabs(a.left[i]));
			r = std::max(r, std::fabs(a.right[i]));
		}
		cairo_set_source_rgb(cr, 0.45, 0.75, 0.95);
		// Peaks above 1 are clamped so a clipping sample cannot draw outside the waveform band.
		cairo_rectangle(cr, margin + x, mid - std::min(1.0f, l) * waveHeight / 2.0, 1, std::min(1.0f, l) * waveHeight / 2.0);
		cairo_fill(cr);
		cairo_set_source_rgb(cr, 0.3, 0.55, 0.85);
		cairo_rectangle(cr, margin + x, mid, 1, std::min(1.0f, r) * waveHeight / 2.0);
		cairo_fill(cr);
	}

	// Spectrogram of the mono sum: Hann-windowed 4096-point frames, one per pixel column,
	// 30 Hz to 16 kHz on a logarithmic axis, -96 dB to 0 dB full scale.
	const size_t n = 4096;
	// The top of the axis never exceeds the Nyquist frequency, so at 22,050 Hz it becomes 11,025
	// Hz.
	const double lowHz = 30, highHz = std::min(16000.0, a.rate / 2.0);
	const int spectrogramTop = top + waveHeight + gap;
	std::vector<double> window(n);
	double windowSum = 0;
	for (size_t i = 0; i < n; ++i)
		windowSum += window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
	const spectral::Fft fft(n);
	std::vector<double> re(n), im(n);
	cairo_surface_t* spectrogram = cairo_image_surface_create(CAIRO_FORMAT_RGB24, plotWidth, spectrogramHeight);
	// Cairo requires a flush before touching the pixel data directly and the mark_dirty call after
	// it.
	cairo_surface_flush(spectrogram);
	unsigned char* pixels = cairo_image_surface_get_data(spectrogram);
	const int stride = cairo_image_surface_get_stride(spectrogram);
	for (int x = 0; x < plotWidth; ++x)
	{
		const long centre = long(frames * size_t(x) / plotWidth);
		for (size_t i = 0; i < n; ++i)
		{
			const long at = centre - long(n / 2) + long(i);
			// Frames before the start or past the end are zero, so the first and last columns see
			// half-empty frames.
			const double s = at >= 0 && size_t(at) < frames ? 0.5 * (a.left[at] + a.right[at]) : 0.0;
			re[i] = s * window[i];
			im[i] = 0.0;
		}
		fft.transform(re, im, false);
		for (int y = 0; y < spectrogramHeight; ++y)
		{
			// Row 0 is the top, highHz, and the bottom row lowHz, spaced geometrically: with 30 Hz
			// to 16 kHz the middle row is near sqrt(30 * 16000), about 693 Hz.
			const double hz = lowHz * std::pow(highHz / lowHz, double(spectrogramHeight - 1 - y) / (spectrogramHeight - 1));
			// The nearest bin is taken, capped below n/2; at 48 kHz a bin spans about 11.7 Hz, so
			// low rows repeat the same bin.
			const size_t k = std::min(n / 2 - 1, size_t(std::lround(hz * n / a.rate)));
			const double level = 2 * std::hypot(re[k], im[k]) / windowSum;
			const double db = 20 * std::log10(std::max(level, 1e-9));
			double r, g, b;
			// -96 dB maps to 0 and 0 dB to 1; colour clamps anything outside.
			colour((db + 96) / 96, r, g, b);
			// RGB24 pixels take four bytes each; the fourth byte is left as is.
			unsigned char* p = pixels + y * stride + x * 4;
			p[0] = static_cast<unsigned char>(b * 255);
			p[1] = static_cast<unsigned char>(g * 255);
			p[2] = static_cast<unsigned char>(r * 255);
		}
	}
	cairo_surface_mark_dirty(spectrogram);
	cairo_set_source_surface(cr, spectrogram, margin, spectrogramTop);
	cairo_paint(cr);
	cairo_surface_destroy(spectrogram);

	// Axes: seconds under the picture, frequencies beside the spectrogram.
	cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
	cairo_set_font_size(cr, 12);
	cairo_set_source_rgb(cr, 0.7, 0.7, 0.75);
	// Ticks fall every 5 s for recordings longer than 20 s, otherwise every 2 s.
	for (int s = 0; s <= int(seconds); s += seconds > 20 ? 5 : 2)
	{
		const double x = margin + plotWidth * s / seconds;
		cairo_move_to(cr, x - 4, spectrogramTop + spectrogramHeight + 16);
		cairo_show_text(cr, (std::to_string(s) + " s").c_str());
	}
	for (double hz : {100.0, 1000.0, 10000.0})
	{
		// Labels beyond the axis are skipped, e.g. 10 kHz when the rate is 16 kHz.
		if (hz > highHz)
			continue;
		// Inverts the row mapping used for the spectrogram so labels sit on their frequency.
		const double y = spectrogramTop + (spectrogramHeight - 1) * (1 - std::log(hz / lowHz) / std::log(highHz / lowHz));
		cairo_move_to(cr, 4, y + 4);
		cairo_show_text(cr, hz >= 1000 ? (std::to_string(int(hz / 1000)) + " kHz").c_str() : "100 Hz");
	}
	cairo_move_to(cr, 4, mid + 4);
	cairo_show_text(cr, "L / R");

	// The status is kept so the drawing objects are freed before the failure is reported.
	const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
	cairo_destroy(cr);
	cairo_surface_destroy(surface);
	if (status != CAIRO_STATUS_SUCCESS)
	{
		std::fprintf(stderr, "wavplot: cannot write %s: %s\n", argv[2], cairo_status_to_string(status));
		return 1;
	}
	return 0;
}
