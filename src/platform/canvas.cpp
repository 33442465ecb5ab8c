/*
 * Draws shapes and text on a caller's Bitmap through Cairo, with fonts found by fontconfig. A
 * 32-bit bitmap lends its memory to the Cairo surface, a 24-bit one is copied to and from a
 * scratch surface, and an empty one gets a dummy surface that serves only to measure text. Drawing
 * methods check their arguments, call begin() to pick up outside changes, build a path, paint it
 * and call check() for Cairo errors. The flags stale and dirty, set by flush() and begin(), decide
 * when pixels are copied in either direction.
 */
#include "platform/canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quendra::platform {

static_assert(std::endian::native == std::endian::little,
              "CAIRO_FORMAT_RGB24 is blue, green, red, unused in memory only on little-endian machines");

namespace {

// Text that is not valid UTF-8 is taken as Latin-1, so any byte string can be drawn
// (Cairo refuses invalid UTF-8 and would stop drawing altogether).
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string is invalid: a lone C3 as last byte needs
        // index i + 1, which equals the size.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by the number of continuation bytes: the smallest code point that needs that
        // length. C0 80 decodes to 0, below 0x80, so this overlong form is refused, as are
        // surrogates such as ED A0 80 (0xD800).
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Valid UTF-8 passes through unchanged. Otherwise every byte is one character, and those from 0x80
// up become two bytes, so twice the input length is always enough room.
std::string drawableText(std::string_view s) {
    if (isValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // The top two bits go into the lead byte and the low six into the continuation: E9
            // becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void requireFinite(Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::invalid_argument("Canvas: coordinate is not a finite number");
}

void requirePen(const Pen& pen) {
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    if (!(pen.width > 0) || !std::isfinite(pen.width)) throw std::invalid_argument("Canvas: pen width must be positive");
}

struct FontMatch {
    cairo_font_face_t* face = nullptr;  // owned by the caller
    std::string family;
};

// Resolves a family through fontconfig and makes a Cairo face for the chosen file only,
// so that rendering options come from the canvas and not from the font configuration.
FontMatch matchFont(const Font& font) {
    FcPattern* request = FcPatternCreate();
    FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.family.c_str()));
    FcPatternAddInteger(request, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(request, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(request, FC_PIXEL_SIZE, font.pixelSize);
    // fontconfig expects both substitutions before matching; they apply the configured aliases and
    // fill in the properties the request leaves open.
    FcConfigSubstitute(nullptr, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, request, &result);
    FcPatternDestroy(request);

    FcChar8* file = nullptr;
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        if (match) FcPatternDestroy(match);
        throw std::runtime_error("No font found for the family \"" + font.family + "\"");
    }
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcChar8* family = nullptr;
    FontMatch out;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        out.family = reinterpret_cast<const char*>(family);

    FcPattern* chosen = FcPatternCreate();
    FcPatternAddString(chosen, FC_FILE, file);
    FcPatternAddInteger(chosen, FC_INDEX, index);
    // The file and family strings belong to match, so it may go only after both have been copied.
    // The new face likewise keeps its own reference to chosen.
    FcPatternDestroy(match);
    out.face = cairo_ft_font_face_create_for_pattern(chosen);
    FcPatternDestroy(chosen);
    if (cairo_font_face_status(out.face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(out.face);
        throw std::runtime_error("Cannot use the font for the family \"" + font.family + "\"");
    }
    return out;
}

void setSource(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Shapes address pixel centres.
void moveTo(cairo_t* cr, Point p) { cairo_move_to(cr, p.x + 0.5, p.y + 0.5); }
void lineTo(cairo_t* cr, Point p) { cairo_line_to(cr, p.x + 0.5, p.y + 0.5); }

}  // namespace

// Holds the Cairo objects together with the settings needed to rebuild the context.
// createSurface() must run before createContext(), and the bitmap is only referenced, never owned.
struct Canvas::Impl {
    Bitmap& bitmap;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool scratch = false;    // 24-bit bitmap: Cairo draws on a 32-bit copy
    bool detached = false;   // empty bitmap: nothing to draw on, text can still be measured
    bool stale = false;      // after flush(): the bitmap may have been changed directly
    bool dirty = false;      // the scratch copy holds drawing not yet written back
    bool antialias = false;
    std::optional<Rect> clip;
    // The requested font. face stays null until setFont() or the first need for text, so drawing
    // shapes costs no font lookup.
    Font font;
    cairo_font_face_t* face = nullptr;
    std::string familyUsed;

    explicit Impl(Bitmap& b) : bitmap(b) {}

    ~Impl() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        if (face) cairo_font_face_destroy(face);
    }

    void createSurface() {
        if (bitmap.empty()) {
            detached = true;
            // One pixel is enough for a working context; createContext() adds an empty clip so
            // nothing can be drawn on it.
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        } else if (bitmap.bitsPerPixel() == 32) {
            // Cairo must walk the rows exactly as the bitmap lays them out, because it writes into
            // that memory directly.
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, bitmap.width());
            if (stride != static_cast<int>(bitmap.stride()))
                throw std::runtime_error("Canvas: unexpected bitmap row stride");
            surface = cairo_image_surface_create_for_data(bitmap.data(), CAIRO_FORMAT_RGB24, bitmap.width(),
                                                          bitmap.height(), stride);
        } else {
            scratch = true;
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap.width(), bitmap.height());
        }
        // Cairo reports failure through a status, not a null pointer. The message is read before
        // the surface is destroyed, and the pointer is cleared so the destructor does not release
        // it again.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            const std::string why = cairo_status_to_string(cairo_surface_status(surface));
            cairo_surface_destroy(surface);
            surface = nullptr;
            throw std::runtime_error("Canvas: cannot create a drawing surface: " + why);
        }
        if (scratch) loadScratch();
    }

    void loadScratch() {
        // Cairo asks for a flush before its pixels are touched from outside and a mark_dirty
        // afterwards, so that it holds no outdated view of them.
        cairo_surface_flush(surface);
        std::uint8_t* dst = cairo_image_surface_get_data(surface);
        const int dstStride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < bitmap.height(); ++y) {
            const std::uint8_t* s = bitmap.scanLine(y);
            std::uint8_t* d = dst + static_cast<std::size_t>(y) * dstStride;
            for (int x = 0; x < bitmap.width(); ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 0;
            }
        }
        cairo_surface_mark_dirty(surface);
    }

    void storeScratch() {
        // The caller must have flushed the surface, or recent drawing may be missing from these
        // bytes.
        const std::uint8_t* src = cairo_image_surface_get_data(surface);
        const int srcStride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < bitmap.height(); ++y) {
            const std::uint8_t* s = src + static_cast<std::size_t>(y) * srcStride;
            std::uint8_t* d = bitmap.scanLine(y);
            for (int x = 0; x < bitmap.width(); ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }

    // A fresh context with the canvas's state; also the way back from a Cairo error.
    void createContext() {
        // Cairo's clip can only shrink by intersection and its error state is permanent, so
        // changing the clip or recovering from an error means starting over. Everything a drawing
        // call relies on must therefore be set again below.
        if (cr) cairo_destroy(cr);
        cr = cairo_create(surface);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("Canvas: cannot create a drawing context");
        cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(options, antialias ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_FULL);
        // Rounds font metrics to whole pixels, so measured advances match the placing of glyphs.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        if (face) {
            cairo_set_font_face(cr, face);
            cairo_set_font_size(cr, font.pixelSize);
        }
        if (detached) {
            cairo_rectangle(cr, 0, 0, 0, 0);
            cairo_clip(cr);
        } else if (clip) {
            // A negative width or height counts as 0, which gives an empty clip that hides all
            // drawing.
            cairo_rectangle(cr, clip->x, clip->y, std::max(clip->width, 0), std::max(clip->height, 0));
            cairo_clip(cr);
        }
    }

    void check() {
        // The status is read first because createContext() destroys the context that holds it. The
        // failed call still throws, but the canvas can be used for the next one.
        const cairo_status_t status = cairo_status(cr);
        if (status == CAIRO_STATUS_SUCCESS) return;
        createContext();
        throw std::runtime_error(std::string("Canvas: drawing failed: ") + cairo_status_to_string(status));
    }

    // Called before anything touches the surface.
    void begin() {
        // After a flush the bitmap's owner may have changed pixels. A scratch copy is reloaded in
        // full; a shared surface only needs to be told.
        if (stale) {
            if (scratch)
                loadScratch();
            else
                cairo_surface_mark_dirty(surface);
            stale = false;
        }
        dirty = true;
    }

    void ensureFont() {
        // The lookup may throw, and nothing is assigned until it has succeeded, so a failed
        // attempt can be repeated.
        if (face) return;
        FontMatch m = matchFont(font);
        face = m.face;
        familyUsed = std::move(m.family);
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, font.pixelSize);
    }

    void stroke(const Pen& pen, cairo_line_cap_t cap) {
        // Stroking consumes the current path; the caller builds it beforehand.
        setSource(cr, pen.colour);
        cairo_set_line_width(cr, pen.width);
        cairo_set_line_cap(cr, cap);
        cairo_stroke(cr);
    }

    // The fill goes first and keeps the path when an outline follows, since a plain fill would
    // consume it.
    void fillAndStroke(std::optional<Rgb> fill, const std::optional<Pen>& outline) {
        if (fill) {
            setSource(cr, *fill);
            if (outline)
                cairo_fill_preserve(cr);
            else
                cairo_fill(cr);
        }
        if (outline) stroke(*outline, CAIRO_LINE_CAP_BUTT);
        // With neither fill nor outline the path is still there and would join the next shape.
        cairo_new_path(cr);
        check();
    }
};

Canvas::Canvas(Bitmap& target) : impl_(std::make_unique<Impl>(target)) {
    if (!target.empty() && target.bitsPerPixel() != 24 && target.bitsPerPixel() != 32)
        throw std::invalid_argument("Canvas: the bitmap must have 24 or 32 bits per pixel");
    // If either step throws, impl_ is already built, so its destructor releases whatever was
    // created.
    impl_->createSurface();
    impl_->createContext();
}

Canvas::~Canvas() {
    try {
        flush();
    } catch (...) {
        // Nothing to report from a destructor; flush() itself cannot fail on a valid canvas.
    }
}

void Canvas::setAntialias(bool on) {
    if (impl_->antialias == on) return;
    impl_->antialias = on;
    // Antialiasing is stored in the context and in its font options, so both are renewed together;
    // the pixels are not touched.
    impl_->createContext();
}

bool Canvas::antialias() const { return impl_->antialias; }

void Canvas::setClip(const Rect& r) {
    // Replaces the earlier clip instead of narrowing it, because the new context starts without
    // one.
    impl_->clip = r;
    impl_->createContext();
}

void Canvas::resetClip() {
    impl_->clip.reset();
    impl_->createContext();
}

void Canvas::fill(Rgb colour) {
    if (impl_->detached) return;
    impl_->begin();
    setSource(impl_->cr, colour);
    cairo_paint(impl_->cr);
    impl_->check();
}

void Canvas::fillRect(const Rect& r, Rgb colour) {
    if (impl_->detached || r.width <= 0 || r.height <= 0) return;
    impl_->begin();
    // Rect edges are pixel borders, so no half-pixel shift is added: x = 2 with width 4 covers 2
    // to 6, which is pixels 2 to 5.
    cairo_rectangle(impl_->cr, r.x, r.y, r.width, r.height);
    setSource(impl_->cr, colour);
    cairo_fill(impl_->cr);
    impl_->check();
}

void Canvas::frameRect(const Rect& r, const Pen& pen) {
    requirePen(pen);
    if (impl_->detached || r.width <= 0 || r.height <= 0) return;
    impl_->begin();
    // The pen's band lies inside the rectangle, along its outer pixels.
    const double inset = pen.width / 2;
    // The path runs along the middle of the band. For x = 0, width 10 and pen 1 it goes from 0.5
    // to 9.5, and half a pen on either side covers 0 to 10. The lower limit of 0 keeps a thick pen
    // from turning the path inside out.
    const double w = std::max(r.width - pen.width, 0.0), h = std::max(r.height - pen.width, 0.0);
    cairo_rectangle(impl_->cr, r.x + inset, r.y + inset, w, h);
    impl_->stroke(pen, CAIRO_LINE_CAP_SQUARE);
    impl_->check();
}

void Canvas::line(Point from, Point to, const Pen& pen) {
    const Point points[] = {from, to};
    polyline(points, pen);
}

void Canvas::polyline(std::span<const Point> points, const Pen& pen) {
    requirePen(pen);
    // Every point is checked before the path is begun, so a bad one leaves no half-built path
    // behind. The checks also apply on an empty bitmap.
    for (const Point& p : points) requireFinite(p);
    if (impl_->detached || points.empty()) return;
    impl_->begin();
    cairo_t* cr = impl_->cr;
    moveTo(cr, points[0]);
    if (points.size() == 1)
        lineTo(cr, points[0]);  // a dot: the square cap covers the pixel
    for (std::size_t i = 1; i < points.size(); ++i) lineTo(cr, points[i]);
    // Square caps add half the pen at each end: a one-pixel line from 2 to 9 runs from 2.5 to 9.5
    // and covers 2 to 10, so both end pixels are included.
    impl_->stroke(pen, CAIRO_LINE_CAP_SQUARE);
    impl_->check();
}

void Canvas::polygon(std::span<const Point> points, std::optional<Rgb> fill, std::optional<Pen> outline) {
    if (outline) requirePen(*outline);
    for (const Point& p : points) requireFinite(p);
    if (impl_->detached || points.empty()) return;
    impl_->begin();
    cairo_t* cr = impl_->cr;
    // Points are joined in the order given and the last one is linked back to the first, so the
    // start need not be repeated.
    moveTo(cr, points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) lineTo(cr, points[i]);
    cairo_close_path(cr);
    impl_->fillAndStroke(fill, outline);
}

void Canvas::ellipse(Point centre, double radiusX, double radiusY, std::optional<Rgb> fill,
                     std::optional<Pen> outline) {
    if (outline) requirePen(*outline);
    requireFinite(centre);
    requireFinite({radiusX, radiusY});
    if (impl_->detached) return;
    impl_->begin();
    // Four cubic arcs; unlike a scaled circle this stays valid for a zero radius.
    constexpr double kappa = 0.5522847498307936;
    const double cx = centre.x + 0.5, cy = centre.y + 0.5;
    // A negative radius is taken by its size, so it draws the same ellipse.
    const double rx = std::abs(radiusX), ry = std::abs(radiusY);
    const double kx = kappa * rx, ky = kappa * ry;
    cairo_t* cr = impl_->cr;
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cr);
    impl_->fillAndStroke(fill, outline);
}

void Canvas::setFont(const Font& font) {
    if (!(font.pixelSize > 0) || !std::isfinite(font.pixelSize))
        throw std::invalid_argument("Canvas: font size must be positive");
    // Looked up before any state changes, so a family that cannot be resolved leaves the previous
    // font in force.
    FontMatch m = matchFont(font);
    // Gives up only the canvas's reference; the context holds its own to the old face until the
    // new one is set below.
    if (impl_->face) cairo_font_face_destroy(impl_->face);
    impl_->face = m.face;
    impl_->familyUsed = std::move(m.family);
    impl_->font = font;
    cairo_set_font_face(impl_->cr, impl_->face);
    cairo_set_font_size(impl_->cr, font.pixelSize);
    impl_->check();
}

const Font& Canvas::font() const { return impl_->font; }

std::string Canvas::fontFamilyUsed() const {
    // Makes the lookup happen even if no text has been drawn or measured yet.
    impl_->ensureFont();
    return impl_->familyUsed;
}

TextExtents Canvas::textExtents(std::string_view text) {
    // Measuring leaves the pixels alone, so begin() is not called and an empty bitmap works as
    // well.
    impl_->ensureFont();
    cairo_t* cr = impl_->cr;
    const std::string utf8 = drawableText(text);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8.c_str(), &te);
    impl_->check();
    TextExtents out;
    out.width = te.x_advance;
    out.ascent = fe.ascent;
    out.descent = fe.descent;
    out.height = fe.ascent + fe.descent;
    out.inkLeft = te.x_bearing;
    // Cairo measures y_bearing from the baseline, negative upwards, while callers count from the
    // top of the line: ascent 11 and bearing -9 give 2.
    out.inkTop = fe.ascent + te.y_bearing;
    out.inkWidth = te.width;
    out.inkHeight = te.height;
    return out;
}

void Canvas::text(double x, double y, std::string_view text, Rgb colour, HAlign h, VAlign v) {
    requireFinite({x, y});
    if (impl_->detached || text.empty()) return;
    // This also loads the font when none is set yet, which cairo_show_text below depends on.
    const TextExtents e = textExtents(text);
    impl_->begin();
    double left = x;
    // Cairo wants the left end of the baseline, so the anchor is converted. With x = 100 and width
    // 40, Centre starts at 80 and Right at 60; with y = 50, ascent 11 and descent 3, Top gives
    // baseline 61 and Bottom 47.
    if (h == HAlign::Centre) left = x - e.width / 2;
    if (h == HAlign::Right) left = x - e.width;
    double baseline = y + e.ascent;
    if (v == VAlign::Baseline) baseline = y;
    if (v == VAlign::Bottom) baseline = y - e.descent;
    cairo_t* cr = impl_->cr;
    const std::string utf8 = drawableText(text);
    setSource(cr, colour);
    cairo_move_to(cr, left, baseline);
    cairo_show_text(cr, utf8.c_str());
    // Showing text leaves a current point behind the last glyph, which is cleared before the next
    // drawing.
    cairo_new_path(cr);
    impl_->check();
}

void Canvas::flush() {
    if (!impl_->surface || impl_->detached) return;
    cairo_surface_flush(impl_->surface);
    // Copied back only if something was drawn since the last flush. Otherwise a second flush, such
    // as the destructor's, would overwrite pixels the owner has changed directly in the meantime.
    if (impl_->scratch && impl_->dirty) impl_->storeScratch();
    impl_->dirty = false;
    // Makes the next begin() pick up the bitmap's present contents before drawing on them.
    impl_->stale = true;
}

}  // namespace quendra::platform

// Fontconfig 2.14 loses a few bytes while it parses its configuration, once per
// process; LeakSanitizer would fail every program that draws text because of it.
#if defined(__SANITIZE_ADDRESS__)
#define QUENDRA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENDRA_LEAK_CHECKED 1
#endif
#endif
#ifdef QUENDRA_LEAK_CHECKED
// LeakSanitizer finds this function by its exact C name, so linkage and visibility matter. The
// returned rule hides leaks whose call stack passes through the fontconfig library; others are
// still reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
