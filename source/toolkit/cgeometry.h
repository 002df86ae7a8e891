/*
 * Value types for the toolkit's geometry. CPoint is a pair of coordinates, and CRect stores its
 * four edges, with its size derived from them. CColor is 8-bit RGBA defaulting to opaque white,
 * and CGraphicsTransform is a 2x3 affine map that the frame uses for zoom. Rectangles are
 * half-open, with the left and top edges inside, and count as empty when the width or height is
 * not positive. Most mutators return *this so that calls can be chained.
 */
#pragma once

// Points, rectangles, colours and affine transforms.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base.h"

namespace q7gui
{
	struct CPoint
	{
		CCoord x = 0.0;
		CCoord y = 0.0;

		CPoint() = default;
		CPoint(CCoord x_, CCoord y_)
			: x(x_)
			, y(y_)
		{
		}

		CPoint& offset(CCoord dx, CCoord dy)
		{
			x += dx;
			y += dy;
			return *this;
		}
		CPoint& offset(const CPoint& p) { return offset(p.x, p.y); }
		CPoint operator+(const CPoint& p) const { return CPoint(x + p.x, y + p.y); }
		CPoint operator-(const CPoint& p) const { return CPoint(x - p.x, y - p.y); }
		CPoint& operator+=(const CPoint& p) { return offset(p); }
		CPoint& operator-=(const CPoint& p) { return offset(-p.x, -p.y); }
		bool operator==(const CPoint& p) const { return x == p.x && y == p.y; }
		bool operator!=(const CPoint& p) const { return !(*this == p); }
	};

	struct CRect
	{
		CCoord left = 0.0;
		CCoord top = 0.0;
		CCoord right = 0.0;
		CCoord bottom = 0.0;

		CRect() = default;
		CRect(CCoord l, CCoord t, CCoord r, CCoord b)
			: left(l)
			, top(t)
			, right(r)
			, bottom(b)
		{
		}
		// The second point is a size, not a corner: ({10,10},{5,5}) gives (10,10,15,15).
		CRect(const CPoint& origin, const CPoint& size)
			: left(origin.x)
			, top(origin.y)
			, right(origin.x + size.x)
			, bottom(origin.y + size.y)
		{
		}

		CCoord getWidth() const { return right - left; }
		CCoord getHeight() const { return bottom - top; }
		CRect& setWidth(CCoord w)
		{
			right = left + w;
			return *this;
		}
		CRect& setHeight(CCoord h)
		{
			bottom = top + h;
			return *this;
		}
		CPoint getTopLeft() const { return CPoint(left, top); }
		CPoint getBottomRight() const { return CPoint(right, bottom); }
		CPoint getSize() const { return CPoint(getWidth(), getHeight()); }
		CPoint getCenter() const { return CPoint(left + getWidth() / 2.0, top + getHeight() / 2.0); }
		CRect& setTopLeft(const CPoint& p)
		{
			left = p.x;
			top = p.y;
			return *this;
		}
		CRect& setSize(const CPoint& s)
		{
			right = left + s.x;
			bottom = top + s.y;
			return *this;
		}

		CRect& offset(CCoord dx, CCoord dy)
		{
			left += dx;
			right += dx;
			top += dy;
			bottom += dy;
			return *this;
		}
		CRect& offset(const CPoint& p) { return offset(p.x, p.y); }
		CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
		CRect& moveTo(const CPoint& p) { return moveTo(p.x, p.y); }
		// Both sides move inward, so the width drops by 2*dx: (0,0,10,10) inset by (2,2) gives
		// (2,2,8,8).
		CRect& inset(CCoord dx, CCoord dy)
		{
			left += dx;
			right -= dx;
			top += dy;
			bottom -= dy;
			return *this;
		}
		CRect& inset(const CPoint& p) { return inset(p.x, p.y); }
		CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }

		// Negated comparisons make NaN edges count as empty, as well as zero or negative sizes.
		bool isEmpty() const { return !(right > left) || !(bottom > top); }
		// Left and top edges inside, right and bottom outside.
		bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
		// Strict comparisons mean that rectangles which only touch do not overlap: (0,0,10,10) and
		// (10,0,20,10) return false.
		bool rectOverlap(const CRect& r) const { return r.right > left && r.left < right && r.bottom > top && r.top < bottom; }
		// Intersection; an empty result keeps left/top and has zero size.
		CRect& bound(const CRect& r)
		{
			// Example: (5,5,15,15) bounded by (0,0,10,10) gives (5,5,10,10). (20,20,30,30) bounded
			// by it gives zero size at (20,20).
			left = std::max(left, r.left);
			top = std::max(top, r.top);
			right = std::max(left, std::min(right, r.right));
			bottom = std::max(top, std::min(bottom, r.bottom));
			return *this;
		}
		CRect& unite(const CRect& r)
		{
			// Empty rectangles are ignored, so a default (0,0,0,0) never pulls a union toward the
			// origin.
			if (r.isEmpty())
				return *this;
			if (isEmpty())
				return *this = r;
			left = std::min(left, r.left);
			top = std::min(top, r.top);
			right = std::max(right, r.right);
			bottom = std::max(bottom, r.bottom);
			return *this;
		}
		// Grows outward to whole numbers.
		CRect& makeIntegral()
		{
			// Example: (1.2,0.5,3.7,2.0) becomes (1,0,4,2), so the result covers every partly
			// touched pixel.
			left = std::floor(left);
			top = std::floor(top);
			right = std::ceil(right);
			bottom = std::ceil(bottom);
			return *this;
		}
		bool operator==(const CRect& r) const { return left == r.left && top == r.top && right == r.right && bottom == r.bottom; }
		bool operator!=(const CRect& r) const { return !(*this == r); }
	};

	struct CColor
	{
		uint8_t red = 255;
		uint8_t green = 255;
		uint8_t blue = 255;
		uint8_t alpha = 255;

		constexpr CColor() = default;
		constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
			: red(r)
			, green(g)
			, blue(b)
			, alpha(a)
		{
		}

		bool operator==(const CColor& c) const { return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha; }
		bool operator!=(const CColor& c) const { return !(*this == c); }

		// "#rrggbb" (opaque) or "#rrggbbaa", either case; false for anything else.
		static bool fromString(const std::string& text, CColor& out);
		// Lower-case "#rrggbbaa".
		std::string toString() const;
	};

	constexpr CColor kTransparentCColor(255, 255, 255, 0);
	constexpr CColor kBlackCColor(0, 0, 0, 255);
	constexpr CColor kWhiteCColor(255, 255, 255, 255);
	constexpr CColor kGreyCColor(127, 127, 127, 255);
	constexpr CColor kRedCColor(255, 0, 0, 255);
	constexpr CColor kGreenCColor(0, 255, 0, 255);
	constexpr CColor kBlueCColor(0, 0, 255, 255);
	constexpr CColor kYellowCColor(255, 255, 0, 255);
	constexpr CColor kCyanCColor(255, 0, 255, 255);
	constexpr CColor kMagentaCColor(0, 255, 255, 255);

	// x' = m11 x + m12 y + dx, y' = m21 x + m22 y + dy.
	struct CGraphicsTransform
	{
		double m11 = 1.0;
		double m12 = 0.0;
		double m21 = 0.0;
		double m22 = 1.0;
		double dx = 0.0;
		double dy = 0.0;

		CGraphicsTransform() = default;
		CGraphicsTransform(double a11, double a12, double a21, double a22, double tx, double ty)
			: m11(a11)
			, m12(a12)
			, m21(a21)
			, m22(a22)
			, dx(tx)
			, dy(ty)
		{
		}

		// An exact comparison with the identity; a near-identity transform with rounding error
		// does not count.
		bool isInvariant() const { return *this == CGraphicsTransform(); }

		// Applies `t` after this transform.
		CGraphicsTransform& concat(const CGraphicsTransform& t)
		{
			*this = t * *this;
			return *this;
		}
		// Because concat applies the new step last, scale(2,2).translate(10,0) maps (1,1) to (2,2)
		// and then to (12,2).
		CGraphicsTransform& translate(double x, double y) { return concat(CGraphicsTransform(1, 0, 0, 1, x, y)); }
		CGraphicsTransform& translate(const CPoint& p) { return translate(p.x, p.y); }
		CGraphicsTransform& scale(double sx, double sy) { return concat(CGraphicsTransform(sx, 0, 0, sy, 0, 0)); }

		CPoint& transform(CPoint& p) const
		{
			// Both results are computed before either is stored, so y still uses the original x.
			const double x = m11 * p.x + m12 * p.y + dx;
			const double y = m21 * p.x + m22 * p.y + dy;
			p.x = x;
			p.y = y;
			return p;
		}
		// The bounding box of the transformed corners.
		CRect& transform(CRect& r) const
		{
			// All four corners are mapped because rotation or shear can put the extremes at any
			// corner. min and max also handle negative scales that swap the edges.
			CPoint a(r.left, r.top), b(r.right, r.top), c(r.left, r.bottom), d(r.right, r.bottom);
			transform(a);
			transform(b);
			transform(c);
			transform(d);
			r.left = std::min({a.x, b.x, c.x, d.x});
			r.right = std::max({a.x, b.x, c.x, d.x});
			r.top = std::min({a.y, b.y, c.y, d.y});
			r.bottom = std::max({a.y, b.y, c.y, d.y});
			return r;
		}
		CGraphicsTransform inverse() const
		{
			const double det = m11 * m22 - m12 * m21;
			// A singular matrix yields the identity instead of failing.
			if (det == 0.0)
				return CGraphicsTransform();
			CGraphicsTransform r(m22 / det, -m12 / det, -m21 / det, m11 / det, 0, 0);
			// The translation is the inverted linear part applied to -(dx,dy). For x' = 2x + 10
			// this gives m11 0.5 and dx -5, so x = 0.5x' - 5.
			r.dx = -(r.m11 * dx + r.m12 * dy);
			r.dy = -(r.m21 * dx + r.m22 * dy);
			return r;
		}
		// (a * b)(p) = a(b(p))
		CGraphicsTransform operator*(const CGraphicsTransform& b) const
		{
			// The linear parts multiply. b's translation passes through this transform's linear
			// part, and then this translation is added.
			return CGraphicsTransform(m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22, m21 * b.m11 + m22 * b.m21,
				m21 * b.m12 + m22 * b.m22, m11 * b.dx + m12 * b.dy + dx, m21 * b.dx + m22 * b.dy + dy);
		}
		bool operator==(const CGraphicsTransform& t) const
		{
			return m11 == t.m11 && m12 == t.m12 && m21 == t.m21 && m22 == t.m22 && dx == t.dx && dy == t.dy;
		}
		bool operator!=(const CGraphicsTransform& t) const { return !(*this == t); }
	};
}
