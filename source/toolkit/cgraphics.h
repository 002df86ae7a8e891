#pragma once

// Drawing on cairo: bitmaps, fonts, paths, gradients and the draw context.

#include <cstddef>
#include <map>
#include <vector>

#include "cgeometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace q7gui
{
	// A picture decoded from PNG bytes; ARGB32, premultiplied.
	class CBitmap : public CBaseObject
	{
	public:
		// An empty (transparent) bitmap of the given size.
		CBitmap(CCoord width, CCoord height);
		~CBitmap() override;

		// Decodes a PNG file held in memory; null when the bytes are not a usable PNG.
		static CBitmap* createFromPng(const void* data, size_t size);

		CCoord getWidth() const { return m_width; }
		CCoord getHeight() const { return m_height; }
		CPoint getSize() const { return CPoint(m_width, m_height); }
		double getScaleFactor() const { return m_scaleFactor; }
		void setScaleFactor(double f) { m_scaleFactor = f > 0.0 ? f : 1.0; }
		bool isValid() const { return m_surface != nullptr; }

		cairo_surface_t* getSurface() const { return m_surface; }
		// A copy scaled by `scale` (cached for the last scale asked); for drawing shrunk.
		cairo_surface_t* getScaledSurface(double scale);

	private:
		explicit CBitmap(cairo_surface_t* surface);

		cairo_surface_t* m_surface = nullptr;
		cairo_surface_t* m_scaled = nullptr;
		double m_scaledFactor = 0.0;
		CCoord m_width = 0.0;
		CCoord m_height = 0.0;
		double m_scaleFactor = 1.0;
	};

	enum CTxtFace
	{
		kNormalFace = 0,
		kBoldFace = 1 << 1,
		kItalicFace = 1 << 2,
		kUnderlineFace = 1 << 3,
		kStrikethroughFace = 1 << 4
	};

	// A font by family name, size in units and style bits. The face is matched through
	// Fontconfig on first use ("Arial" usually resolves to Liberation Sans).
	class CFontDesc : public CBaseObject
	{
	public:
		CFontDesc(const UTF8String& name = "", CCoord size = 12.0, int32_t style = kNormalFace)
			: m_name(name)
			, m_size(size)
			, m_style(style)
		{
		}
		const UTF8String& getName() const { return m_name; }
		CCoord getSize() const { return m_size; }
		int32_t getStyle() const { return m_style; }
		void setName(const UTF8String& n) { m_name = n; }
		void setSize(CCoord s) { m_size = s; }
		void setStyle(int32_t s) { m_style = s; }

		// The matched face, shared per process; GUI thread only.
		cairo_font_face_t* getFontFace() const;
		// The family Fontconfig chose for this font.
		UTF8String getMatchedFamily() const;

	private:
		UTF8String m_name;
		CCoord m_size;
		int32_t m_style;
	};
	using CFontRef = CFontDesc*;

	extern CFontRef const kSystemFont;
	extern CFontRef const kNormalFont;
	extern CFontRef const kNormalFontBig;
	extern CFontRef const kNormalFontSmall;

	class CGradient : public CBaseObject
	{
	public:
		struct Stop
		{
			double offset;
			CColor color;
		};
		static CGradient* create(double color1Start, double color2Start, const CColor& color1, const CColor& color2)
		{
			auto* g = new CGradient;
			g->addColorStop(color1Start, color1);
			g->addColorStop(color2Start, color2);
			return g;
		}
		CGradient() = default;
		void addColorStop(double offset, const CColor& color) { m_stops.push_back({offset, color}); }
		const std::vector<Stop>& getColorStops() const { return m_stops; }

	private:
		std::vector<Stop> m_stops;
	};

	class CGraphicsPath : public CBaseObject
	{
	public:
		void beginSubpath(const CPoint& p) { m_ops.push_back({MoveTo, p, {}, 0, 0, false}); }
		void addLine(const CPoint& p) { m_ops.push_back({LineTo, p, {}, 0, 0, false}); }
		void addRect(const CRect& r) { m_ops.push_back({Rect, {}, r, 0, 0, false}); }
		void addEllipse(const CRect& r) { m_ops.push_back({Ellipse, {}, r, 0, 0, false}); }
		// Angles in degrees, 0 = +x, growing clockwise on screen (y down).
		void addArc(const CRect& r, double startDeg, double endDeg, bool clockwise)
		{
			m_ops.push_back({Arc, {}, r, startDeg, endDeg, clockwise});
		}
		void closeSubpath() { m_ops.push_back({Close, {}, {}, 0, 0, false}); }
		// A two-stop gradient for filling this path (the caller owns the reference).
		CGradient* createGradient(double color1Start, double color2Start, const CColor& color1, const CColor& color2)
		{
			return CGradient::create(color1Start, color2Start, color1, color2);
		}
		void clear() { m_ops.clear(); }
		bool isEmpty() const { return m_ops.empty(); }

		void apply(cairo_t* cr) const;

	private:
		enum Kind
		{
			MoveTo,
			LineTo,
			Rect,
			Ellipse,
			Arc,
			Close
		};
		struct Op
		{
			Kind kind;
			CPoint p;
			CRect r;
			double a0, a1;
			bool clockwise;
		};
		std::vector<Op> m_ops;
	};

	enum CDrawStyle
	{
		kDrawStroked = 0,
		kDrawFilled,
		kDrawFilledAndStroked
	};

	enum CDrawModeFlags
	{
		kAliasing = 0,
		kAntiAliasing = 1,
		kNonIntegralMode = 0xF000000
	};

	enum CHoriTxtAlign
	{
		kLeftText = 0,
		kCenterText,
		kRightText
	};

	enum class BitmapInterpolationQuality
	{
		kDefault = 0,
		kLow,
		kMedium,
		kHigh
	};

	// Drawing into a cairo surface. Coordinates are those of the current transform; the
	// clip is kept within the base clip the owner set (the region being repainted).
	class CDrawContext
	{
	public:
		enum PathDrawMode
		{
			kPathFilled,
			kPathFilledEvenOdd,
			kPathStroked
		};

		// Draws into `surface` (not owned).
		explicit CDrawContext(cairo_surface_t* surface);
		~CDrawContext();
		CDrawContext(const CDrawContext&) = delete;
		CDrawContext& operator=(const CDrawContext&) = delete;

		cairo_t* getCairo() const { return m_cr; }

		// Transforms
		void pushTransform(const CGraphicsTransform& t);
		void popTransform();
		const CGraphicsTransform& getCurrentTransform() const { return m_transform; }

		class Transform
		{
		public:
			Transform(CDrawContext& c, const CGraphicsTransform& t)
				: m_context(c)
				, m_active(!t.isInvariant())
			{
				if (m_active)
					m_context.pushTransform(t);
			}
			~Transform()
			{
				if (m_active)
					m_context.popTransform();
			}

		private:
			CDrawContext& m_context;
			bool m_active;
		};

		// Clip
		void setBaseClip(const CRect& deviceRect);
		void setClipRect(const CRect& r);
		CRect& getClipRect(CRect& r) const;
		void resetClipRect();

		// State
		void saveGlobalState();
		void restoreGlobalState();
		void setGlobalAlpha(float a) { m_state.alpha = a; }
		float getGlobalAlpha() const { return m_state.alpha; }
		void setDrawMode(int32_t mode) { m_state.drawMode = mode; }
		int32_t getDrawMode() const { return m_state.drawMode; }
		void setLineWidth(CCoord w) { m_state.lineWidth = w; }
		CCoord getLineWidth() const { return m_state.lineWidth; }
		void setFillColor(const CColor& c) { m_state.fillColor = c; }
		CColor getFillColor() const { return m_state.fillColor; }
		void setFrameColor(const CColor& c) { m_state.frameColor = c; }
		CColor getFrameColor() const { return m_state.frameColor; }
		void setFontColor(const CColor& c) { m_state.fontColor = c; }
		CColor getFontColor() const { return m_state.fontColor; }
		void setFont(CFontRef font, CCoord size = 0, int32_t style = -1);
		CFontRef getFont() const { return m_state.font; }
		void setBitmapInterpolationQuality(BitmapInterpolationQuality q) { m_quality = q; }

		// Shapes
		void drawLine(const CPoint& a, const CPoint& b);
		void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
		void drawEllipse(const CRect& r, CDrawStyle style = kDrawStroked);
		void drawPolygon(const std::vector<CPoint>& points, CDrawStyle style = kDrawStroked);
		void clearRect(const CRect& r);

		// Paths and gradients
		CGraphicsPath* createGraphicsPath() { return new CGraphicsPath; }
		CGradient* createGradient() { return new CGradient; }
		void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled);
		void fillLinearGradient(
			CGraphicsPath* path, const CGradient& gradient, const CPoint& start, const CPoint& end, bool evenOdd = false);

		// Bitmaps: the part of `bitmap` starting at `offset` drawn into `dest` at natural size.
		void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(), float alpha = 1.0f);

		// Text
		CCoord getStringWidth(const UTF8String& text);
		// Draws from the baseline point.
		void drawString(const UTF8String& text, const CPoint& baseline, bool antialias = true);
		// Aligned within `rect`, baseline by the centring rule of the labels.
		void drawString(const UTF8String& text, const CRect& rect, CHoriTxtAlign align = kCenterText, bool antialias = true);

	private:
		struct State
		{
			float alpha = 1.0f;
			int32_t drawMode = kAliasing;
			CCoord lineWidth = 1.0;
			CColor fillColor = kWhiteCColor;
			CColor frameColor = kBlackCColor;
			CColor fontColor = kWhiteCColor;
			CFontRef font = nullptr;
			CCoord fontSize = 0.0;
			int32_t fontStyle = -1;
			CRect clip;
			bool hasClip = false;
		};

		void setSourceColor(const CColor& c);
		void applyClip();
		void applyAntialias();
		void shapeStroke(CDrawStyle style);

		cairo_t* m_cr = nullptr;
		State m_state;
		std::vector<State> m_stateStack;
		CGraphicsTransform m_transform;
		std::vector<CGraphicsTransform> m_transformStack;
		CRect m_baseClip;
		bool m_hasBaseClip = false;
		BitmapInterpolationQuality m_quality = BitmapInterpolationQuality::kDefault;
	};
}
