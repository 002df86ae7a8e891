#pragma once

// Elementary functions built from IEEE basic operations only, so that the generated image is the
// same byte for byte on every architecture (the C library's sin, exp and pow round differently on
// i386 and x86_64, and the image is 8-bit quantised: one ulp can move a sample by a step).

#include <cmath>
#include <cstdint>

namespace detmath
{
	constexpr double Pi = 3.14159265358979323846;
	constexpr double TwoPi = 6.28318530717958647692;
	constexpr double Ln2 = 0.69314718055994530942;

	// Nearest integer as a double (ties away from zero); exact for |x| < 2^52.
	inline double roundToInt(double x)
	{
		const int64_t i = static_cast<int64_t>(x < 0.0 ? x - 0.5 : x + 0.5);
		return static_cast<double>(i);
	}

	// sin and cos of r for |r| <= pi: Taylor series, summed from the small end.
	inline double sinReduced(double r)
	{
		const double r2 = r * r;
		double term = r;
		double terms[16];
		int n = 0;
		for (int k = 1; k <= 16; ++k)
		{
			terms[n++] = term;
			term = -term * r2 / static_cast<double>((2 * k) * (2 * k + 1));
		}
		double sum = 0.0;
		for (int i = n - 1; i >= 0; --i)
			sum += terms[i];
		return sum;
	}

	inline double sin(double x)
	{
		const double k = roundToInt(x / TwoPi);
		return sinReduced(x - k * TwoPi);
	}

	inline double cos(double x)
	{
		return sin(x + Pi * 0.5);
	}

	inline double exp(double x)
	{
		if (x < -700.0)
			return 0.0;
		const double k = roundToInt(x / Ln2);
		const double r = x - k * Ln2; // |r| <= ln2 / 2
		double term = 1.0;
		double terms[24];
		for (int i = 0; i < 24; ++i)
		{
			terms[i] = term;
			term = term * r / static_cast<double>(i + 1);
		}
		double sum = 0.0;
		for (int i = 23; i >= 0; --i)
			sum += terms[i];
		return std::ldexp(sum, static_cast<int>(k));
	}

	inline double log(double x)
	{
		int e = 0;
		const double m = std::frexp(x, &e); // x = m * 2^e, 0.5 <= m < 1 (exact)
		// log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 1/3
		const double s = (m - 1.0) / (m + 1.0);
		const double s2 = s * s;
		double power = s;
		double terms[40];
		for (int i = 0; i < 40; ++i)
		{
			terms[i] = power / static_cast<double>(2 * i + 1);
			power *= s2;
		}
		double sum = 0.0;
		for (int i = 39; i >= 0; --i)
			sum += terms[i];
		return 2.0 * sum + static_cast<double>(e) * Ln2;
	}

	inline double pow(double a, double b)
	{
		if (a == 0.0)
			return b == 0.0 ? 1.0 : 0.0;
		if (b == 0.0)
			return 1.0;
		if (b == std::floor(b) && std::fabs(b) <= 64.0)
		{
			// integral powers by repeated multiplication (also for negative bases)
			double result = 1.0;
			double base = a;
			int64_t n = static_cast<int64_t>(std::fabs(b));
			while (n > 0)
			{
				if (n & 1)
					result *= base;
				base *= base;
				n >>= 1;
			}
			return b < 0.0 ? 1.0 / result : result;
		}
		return exp(b * log(a));
	}
}
