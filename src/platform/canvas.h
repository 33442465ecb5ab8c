#pragma once
// Drawing on a Bitmap: lines, polylines, polygons, rectangles, ellipses and text.
//
// Coordinates are pixels with y growing downwards. A shape's Point (x, y) is the
// centre of pixel (x, y), so a one-pixel line from (2, 5) to (9, 5) covers exactly
// pixels 2 ... 9 of row 5, and a polygon outline runs through its corner pixels.
// A Rect names whole pixels; a text position is the top-left corner of pixel (x, y).
//
// Antialiasing is off unless switched on: pictures whose pixels encode ink amounts
// or L*a*b* values must not get in-between values at the edges of shapes or glyphs.
//
// Drawing on a 32-bit bitmap writes its memory directly; the fourth byte of every
// pixel drawn on is undefined afterwards. A 24-bit bitmap is drawn on through a
// 32-bit copy that flush() (and the destructor) writes back. Between flush() and the
// next drawing call the bitmap's pixels may be read and written directly; the canvas
// picks up such changes. The bitmap must outlive the canvas and keep its size.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/rgb.h"

namespace quendra::platform {

struct Point {
    double x = 0, y = 0;
};

// Pixels x ... x + width − 1 and y ... y + height − 1.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Pen {
    Rgb colour;
    double width = 1;  // pixels, > 0
};

// A font by family name, resolved through fontconfig ("Courier New" and "Arial"
// resolve to Liberation Mono and Liberation Sans). pixelSize is the em size: the
// character height without internal leading.
struct Font {
    std::string family = "Arial";
    double pixelSize = 12;
    bool bold = false;
    bool italic = false;
};

struct TextExtents {
    double width = 0;    // advance: where the next text would start
    double height = 0;   // ascent + descent: the height of one text line
    double ascent = 0;   // baseline below the top of the line
    double descent = 0;
    // The inked part, relative to the top-left corner of the text line.
    double inkLeft = 0, inkTop = 0, inkWidth = 0, inkHeight = 0;
};

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Baseline, Bottom };

class Canvas {
public:
    // Throws std::invalid_argument for a bitmap that is neither 24 nor 32 bits per pixel.
    explicit Canvas(Bitmap& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void setAntialias(bool on);
    bool antialias() const;

    // Drawing is limited to the clip rectangle (the whole bitmap by default).
    void setClip(const Rect& r);
    void resetClip();

    void fill(Rgb colour);                       // every pixel inside the clip
    void fillRect(const Rect& r, Rgb colour);
    void frameRect(const Rect& r, const Pen& pen);  // the outline along r's outer pixels
    void line(Point from, Point to, const Pen& pen);  // both end pixels included
    void polyline(std::span<const Point> points, const Pen& pen);
    // Filled with the even-odd rule; the outline is drawn over the fill.
    void polygon(std::span<const Point> points, std::optional<Rgb> fill, std::optional<Pen> outline);
    void ellipse(Point centre, double radiusX, double radiusY, std::optional<Rgb> fill,
                 std::optional<Pen> outline);

    // Throws std::runtime_error when fontconfig knows no font at all for the family.
    void setFont(const Font& font);
    const Font& font() const;
    std::string fontFamilyUsed() const;  // the family fontconfig chose for font()

    // Text is UTF-8; a string that is not valid UTF-8 is taken as Latin-1.
    TextExtents textExtents(std::string_view text);
    // (x, y) is the left, centre or right end of the text line (HAlign) at its top,
    // baseline or bottom (VAlign).
    void text(double x, double y, std::string_view text, Rgb colour, HAlign h = HAlign::Left,
              VAlign v = VAlign::Top);

    // Writes pending drawing into the bitmap.
    void flush();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quendra::platform
