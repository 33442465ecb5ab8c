// Drawing on a Bitmap with GDI: the canvas draws on a 32-bit DIB section of the
// bitmap's size, loaded from the bitmap before drawing and written back by flush().
// GDI draws lines and shapes without antialiasing; text is drawn without
// antialiasing unless it is switched on. "Courier New" and "Arial" are the system's.
#include "platform/canvas.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quendra::platform {

namespace {

COLORREF colourOf(Rgb c) { return RGB(c.r, c.g, c.b); }
// Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int px(double v) { return static_cast<int>(std::lround(v)); }

// The first call only measures. With MB_ERR_INVALID_CHARS it returns 0 for malformed UTF-8, which
// leads to the Latin-1 path: a lone byte 0xE9 becomes U+00E9. Empty text returns early because the
// system call refuses a length of zero.
std::wstring wideText(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n > 0) {
        std::wstring w(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), w.data(), n);
        return w;
    }
    std::wstring w;   // not UTF-8: Latin-1
    for (unsigned char c : text) w += static_cast<wchar_t>(c);
    return w;
}

// Selects an object into the DC for one scope and owns it. The destructor puts the previous object
// back before deleting, since GDI objects must not be deleted while selected. A null object makes
// both ends do nothing.
class GdiObject {
public:
    GdiObject(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~GdiObject() {
        if (object_) {
            SelectObject(dc_, old_);
            DeleteObject(object_);
        }
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ object_, old_;
};

// Widths that round to 1 or less give a plain one-pixel pen: 0.4 rounds to 0 and is raised to 1.
// Wider pens are geometric, which gives them round ends and joins. The caller owns the result;
// here a GdiObject takes it.
HPEN makePen(const Pen& pen) {
    const int width = std::max(1, px(pen.width));
    if (width == 1) return CreatePen(PS_SOLID, 1, colourOf(pen.colour));
    LOGBRUSH brush{BS_SOLID, colourOf(pen.colour), 0};
    return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, static_cast<DWORD>(width), &brush,
                        0, nullptr);
}

}  // namespace

// State behind the canvas. The target is held by reference and must outlive the canvas, whose
// destructor still writes to it. Pixels go from target to DIB in begin() and back in flush();
// between the two the DIB is the current copy, and direct changes to the bitmap are overwritten by
// the next flush.
struct Canvas::Impl {
    Bitmap& target;
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    std::uint8_t* bits = nullptr;
    bool loaded = false;   // the DIB holds the bitmap's current pixels
    bool dirty = false;    // drawing not yet written back
    bool antialias = false;
    Font font;
    HFONT hfont = nullptr;
    // The font the DC had at first, saved by the first selectFont and put back by the destructor
    // so that hfont can be deleted.
    HGDIOBJ oldFont = nullptr;
    std::optional<Rect> clip;

    explicit Impl(Bitmap& t) : target(t) {}

    // Rows of 32-bit pixels need no padding: a width of 5 gives 20 bytes. The target's rows may
    // have another length, so they are reached through scanLine.
    std::size_t dibStride() const { return static_cast<std::size_t>(target.width()) * 4; }

    // Before drawing: the DIB takes the bitmap's pixels (they may have been changed directly).
    HDC begin() {
        // Loads once for a run of drawing calls; loading again before a flush would wipe out what
        // has been drawn since.
        if (!loaded) {
            const int n = target.bytesPerPixel();
            for (int y = 0; y < target.height(); ++y) {
                const std::uint8_t* s = target.scanLine(y);
                std::uint8_t* d = bits + dibStride() * static_cast<std::size_t>(y);
                if (n == 4) {
                    std::memcpy(d, s, dibStride());
                } else {
                    // From three bytes a pixel to four, with the channel order kept and the unused
                    // fourth byte cleared.
                    for (int x = 0; x < target.width(); ++x, s += 3, d += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
                }
            }
            loaded = true;
        }
        // Every caller of begin() is about to draw, so the flag is set here. Code that only
        // measures uses dc directly and causes no copying back.
        dirty = true;
        return dc;
    }

    void flush() {
        // GDI may hold drawing calls in a batch; they must be finished before the DIB's memory is
        // read.
        GdiFlush();
        // Without drawing there is nothing to copy, so a canvas that was only measured with leaves
        // the bitmap alone.
        if (dirty) {
            const int n = target.bytesPerPixel();
            for (int y = 0; y < target.height(); ++y) {
                const std::uint8_t* s = bits + dibStride() * static_cast<std::size_t>(y);
                std::uint8_t* d = target.scanLine(y);
                if (n == 4) {
                    std::memcpy(d, s, dibStride());
                } else {
                    for (int x = 0; x < target.width(); ++x, s += 4, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
                }
            }
        }
        dirty = false;
        // The caller may now change the bitmap directly, so the next begin() reads it afresh.
        loaded = false;
    }

    void applyClip() {
        if (!clip) {
            SelectClipRgn(dc, nullptr);
            return;
        }
        // Right and bottom edges lie outside the region: x = 10 with width 5 covers columns 10 to
        // 14. SelectClipRgn takes a copy, so the region can be deleted at once.
        HRGN rgn = CreateRectRgn(clip->x, clip->y, clip->x + clip->width, clip->y + clip->height);
        SelectClipRgn(dc, rgn);
        DeleteObject(rgn);
    }

    void selectFont() {
        // The negative height asks for the size of the characters themselves; a positive one would
        // mean the whole cell, internal leading included.
        HFONT f = CreateFontA(-std::max(1, px(font.pixelSize)), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL,
                              font.italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                              CLIP_DEFAULT_PRECIS, antialias ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY,
                              DEFAULT_PITCH, font.family.c_str());
        if (!f) throw std::runtime_error("No font for " + font.family);
        // The new font is selected before the old one is deleted, as a selected font must not be.
        // Only on the first call is the previous font the DC's own, to be kept and not deleted.
        HGDIOBJ previous = SelectObject(dc, f);
        if (hfont) DeleteObject(hfont);
        else oldFont = previous;
        hfont = f;
    }
};

Canvas::Canvas(Bitmap& target) : impl_(std::make_unique<Impl>(target)) {
    if (target.bitsPerPixel() != 24 && target.bitsPerPixel() != 32)
        throw std::invalid_argument("Canvas: the bitmap must have 24 or 32 bits per pixel");
    if (target.empty()) throw std::invalid_argument("Canvas: the bitmap is empty");
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = target.width();
    // A negative height makes the rows run from the top down, so row y starts at bits +
    // dibStride() * y, as begin() and flush() assume.
    bmi.bmiHeader.biHeight = -target.height();
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    impl_->dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    impl_->dc = CreateCompatibleDC(nullptr);
    // The destructor does not run for a constructor that throws, so whichever of the two objects
    // was made is released here.
    if (!impl_->dib || !bits || !impl_->dc) {
        if (impl_->dib) DeleteObject(impl_->dib);
        if (impl_->dc) DeleteDC(impl_->dc);
        throw std::runtime_error("Canvas: the system cannot make a drawing surface");
    }
    impl_->bits = static_cast<std::uint8_t*>(bits);
    impl_->oldBitmap = SelectObject(impl_->dc, impl_->dib);
    // Text leaves the pixels between its strokes as they are instead of painting a background box.
    SetBkMode(impl_->dc, TRANSPARENT);
    // Even-odd filling: where a polygon overlaps itself twice, the overlap stays unfilled.
    SetPolyFillMode(impl_->dc, ALTERNATE);
    impl_->selectFont();
}

// Writes back pending drawing first, while the DIB still exists; an exception must not leave a
// destructor. Then the DC gets its own font and bitmap back, so that ours are no longer selected
// when they are deleted.
Canvas::~Canvas() {
    try {
        impl_->flush();
    } catch (...) {
    }
    if (impl_->hfont) {
        SelectObject(impl_->dc, impl_->oldFont);
        DeleteObject(impl_->hfont);
    }
    SelectObject(impl_->dc, impl_->oldBitmap);
    DeleteObject(impl_->dib);
    DeleteDC(impl_->dc);
}

// Smoothing is a property of the GDI font, so a change means making the font again. Lines and
// shapes are not affected.
void Canvas::setAntialias(bool on) {
    if (impl_->antialias == on) return;
    impl_->antialias = on;
    impl_->selectFont();
}
bool Canvas::antialias() const { return impl_->antialias; }

void Canvas::setClip(const Rect& r) {
    impl_->clip = r;
    impl_->applyClip();
}
void Canvas::resetClip() {
    impl_->clip.reset();
    impl_->applyClip();
}

// Covers the clip rectangle if one is set, otherwise the whole bitmap.
void Canvas::fill(Rgb colour) {
    const Rect all = impl_->clip.value_or(Rect{0, 0, impl_->target.width(), impl_->target.height()});
    fillRect(all, colour);
}

void Canvas::fillRect(const Rect& r, Rgb colour) {
    // Returning before begin() keeps an empty rectangle from marking the canvas as drawn on.
    if (r.width <= 0 || r.height <= 0) return;
    HDC dc = impl_->begin();
    HBRUSH brush = CreateSolidBrush(colourOf(colour));
    const RECT rc{r.x, r.y, r.x + r.width, r.y + r.height};
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

void Canvas::frameRect(const Rect& r, const Pen& pen) {
    if (r.width <= 0 || r.height <= 0) return;
    // The border lies wholly inside the rectangle. Its width is capped at each side's length, so a
    // thick pen fills the rectangle and no more: with height 4 and width 3 the top strip covers
    // rows 0 to 2 and the bottom strip rows 1 to 3.
    const int w = std::max(1, px(pen.width));
    fillRect({r.x, r.y, r.width, std::min(w, r.height)}, pen.colour);
    fillRect({r.x, r.y + r.height - std::min(w, r.height), r.width, std::min(w, r.height)}, pen.colour);
    fillRect({r.x, r.y, std::min(w, r.width), r.height}, pen.colour);
    fillRect({r.x + r.width - std::min(w, r.width), r.y, std::min(w, r.width), r.height}, pen.colour);
}

void Canvas::line(Point from, Point to, const Pen& pen) {
    const Point points[2] = {from, to};
    polyline(points, pen);
}

void Canvas::polyline(std::span<const Point> points, const Pen& pen) {
    if (points.empty()) return;
    HDC dc = impl_->begin();
    GdiObject p(dc, makePen(pen));
    GdiObject b(dc, nullptr);
    MoveToEx(dc, px(points[0].x), px(points[0].y), nullptr);
    for (std::size_t i = 1; i < points.size(); ++i) LineTo(dc, px(points[i].x), px(points[i].y));
    // GDI leaves out a line's last pixel; both ends belong to it here.
    if (px(pen.width) <= 1) SetPixelV(dc, px(points.back().x), px(points.back().y), colourOf(pen.colour));
}

void Canvas::polygon(std::span<const Point> points, std::optional<Rgb> fill, std::optional<Pen> outline) {
    if (points.size() < 2) return;
    HDC dc = impl_->begin();
    std::vector<POINT> pts;
    pts.reserve(points.size());
    for (const Point& q : points) pts.push_back({px(q.x), px(q.y)});
    if (fill) {
        GdiObject brush(dc, CreateSolidBrush(colourOf(*fill)));
        // Polygon draws its edge with the selected pen; one in the fill colour makes the edge
        // pixels part of the filled area.
        GdiObject pen(dc, CreatePen(PS_SOLID, 1, colourOf(*fill)));
        Polygon(dc, pts.data(), static_cast<int>(pts.size()));
    }
    if (outline) {
        std::vector<Point> closed(points.begin(), points.end());
        // Polygon closes the shape by itself but polyline does not, so the first point is repeated
        // at the end.
        closed.push_back(points.front());
        polyline(closed, *outline);
    }
}

void Canvas::ellipse(Point centre, double radiusX, double radiusY, std::optional<Rgb> fill, std::optional<Pen> outline) {
    HDC dc = impl_->begin();
    const int l = px(centre.x - radiusX), t = px(centre.y - radiusY);
    // GDI leaves out the right and bottom edges of the box, hence the + 1: centre 10 and radius 3
    // give 7 to 14, which draws columns 7 to 13, evenly about the centre.
    const int r = px(centre.x + radiusX) + 1, b = px(centre.y + radiusY) + 1;
    GdiObject brush(dc, fill ? static_cast<HGDIOBJ>(CreateSolidBrush(colourOf(*fill))) : nullptr);
    // Without a fill or an outline, a null stock object must be selected, or Ellipse would use the
    // DC's current brush or pen. The lines after the drawing select the DC's initial white brush
    // and black pen again; stock objects need no deleting.
    if (!fill) SelectObject(dc, GetStockObject(NULL_BRUSH));
    GdiObject pen(dc, outline ? static_cast<HGDIOBJ>(makePen(*outline)) : nullptr);
    if (!outline) SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, l, t, r, b);
    if (!fill) SelectObject(dc, GetStockObject(WHITE_BRUSH));
    if (!outline) SelectObject(dc, GetStockObject(BLACK_PEN));
}

void Canvas::setFont(const Font& font) {
    impl_->font = font;
    impl_->selectFont();
}
const Font& Canvas::font() const { return impl_->font; }

// GDI substitutes another face when the family asked for is not installed, so the DC is asked what
// it really selected. If that fails, the requested name is returned.
std::string Canvas::fontFamilyUsed() const {
    char face[LF_FACESIZE + 1]{};
    const int n = GetTextFaceA(impl_->dc, sizeof face, face);
    return n > 0 ? std::string(face) : impl_->font.family;
}

// Measures with the selected font and does not touch the pixels. Empty text has width 0 but still
// the font's height.
TextExtents Canvas::textExtents(std::string_view text) {
    TextExtents e;
    TEXTMETRICA tm{};
    GetTextMetricsA(impl_->dc, &tm);
    const std::wstring w = wideText(text);
    SIZE size{};
    if (!w.empty()) GetTextExtentPoint32W(impl_->dc, w.c_str(), static_cast<int>(w.size()), &size);
    e.width = size.cx;
    e.ascent = tm.tmAscent;
    e.descent = tm.tmDescent;
    e.height = tm.tmAscent + tm.tmDescent;
    e.inkLeft = 0;
    // The ink box is estimated from the font's metrics, not from the glyphs: ascent 15, descent 4
    // and internal leading 3 give a height of 19 and ink from 3 down, 16 high.
    e.inkTop = tm.tmInternalLeading;
    e.inkWidth = size.cx;
    e.inkHeight = e.height - tm.tmInternalLeading;
    return e;
}

void Canvas::text(double x, double y, std::string_view text, Rgb colour, HAlign h, VAlign v) {
    HDC dc = impl_->begin();
    UINT align = h == HAlign::Left ? TA_LEFT : h == HAlign::Centre ? TA_CENTER : TA_RIGHT;
    align |= v == VAlign::Top ? TA_TOP : v == VAlign::Baseline ? TA_BASELINE : TA_BOTTOM;
    // The alignment stays in the DC, so it is set on every call. TA_NOUPDATECP makes TextOutW use
    // the given point and not the current position.
    SetTextAlign(dc, align | TA_NOUPDATECP);
    SetTextColor(dc, colourOf(colour));
    const std::wstring w = wideText(text);
    TextOutW(dc, px(x), px(y), w.c_str(), static_cast<int>(w.size()));
}

// Needed before the bitmap is read while the canvas still lives; until then the drawing exists
// only in the DIB.
void Canvas::flush() { impl_->flush(); }

}  // namespace quendra::platform
