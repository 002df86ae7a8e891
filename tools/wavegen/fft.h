#pragma once

// Radix-2 complex FFT with a twiddle table built once per size. The twiddles come from detmath,
// so a transform gives the same bits on every architecture (the wave ROM generator relies on it;
// the content report shares the code).

#include "detmath.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace spectral
{
	class Fft
	{
	public:
		// 'size' must be a power of two.
		explicit Fft(size_t size)
			: m_size(size)
			, m_cos(size / 2)
			, m_sin(size / 2)
		{
			for (size_t k = 0; k < size / 2; ++k)
			{
				const double angle = detmath::TwoPi * static_cast<double>(k) / static_cast<double>(size);
				m_cos[k] = detmath::cos(angle);
				m_sin[k] = detmath::sin(angle);
			}
		}

		size_t size() const { return m_size; }

		// In place; the forward transform uses e^(-i...), the inverse e^(+i...) without 1/N.
		void transform(std::vector<double>& re, std::vector<double>& im, bool inverse) const
		{
			const size_t n = m_size;
			for (size_t i = 1, j = 0; i < n; ++i)
			{
				size_t bit = n >> 1;
				for (; j & bit; bit >>= 1)
					j ^= bit;
				j ^= bit;
				if (i < j)
				{
					std::swap(re[i], re[j]);
					std::swap(im[i], im[j]);
				}
			}
			const double sign = inverse ? 1.0 : -1.0;
			for (size_t len = 2; len <= n; len <<= 1)
			{
				const size_t stride = n / len;
				for (size_t i = 0; i < n; i += len)
					for (size_t k = 0; k < len / 2; ++k)
					{
						const double wr = m_cos[k * stride], wi = sign * m_sin[k * stride];
						const size_t a = i + k, b = i + k + len / 2;
						const double tr = re[b] * wr - im[b] * wi;
						const double ti = re[b] * wi + im[b] * wr;
						re[b] = re[a] - tr;
						im[b] = im[a] - ti;
						re[a] += tr;
						im[a] += ti;
					}
			}
		}

		// Power spectrum |X[k]|^2, k = 0..size/2, of a real signal.
		std::vector<double> power(const std::vector<double>& x) const
		{
			std::vector<double> re(x), im(m_size, 0.0);
			re.resize(m_size, 0.0);
			transform(re, im, false);
			std::vector<double> p(m_size / 2 + 1);
			for (size_t k = 0; k <= m_size / 2; ++k)
				p[k] = re[k] * re[k] + im[k] * im[k];
			return p;
		}

	private:
		size_t m_size;
		std::vector<double> m_cos, m_sin;
	};
}
