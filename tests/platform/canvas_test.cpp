/*
 * Draws shapes and text through a Canvas onto small bitmaps and compares the resulting pixels with
 * text pictures, colour sets or bounding boxes. A Canvas works on a Bitmap that the test owns, and
 * its drawing is read only after flush() or after the canvas is destroyed. Tests that depend on
 * the pixel format run for both 24 and 32 bits, and two more look at the bytes that drawing must
 * leave alone.
 */
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace quendra::platform {
namespace {

constexpr Rgb white{255, 255, 255};
constexpr Rgb black{0, 0, 0};
constexpr Rgb red{255, 0, 0};

// Turns the stored blue, green, red order into an Rgb, for either depth. The position must lie
// inside the bitmap, as x is used unchecked.
Rgb pixel(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + x * b.bytesPerPixel();
    return {p[2], p[1], p[0]};
}

std::set<std::tuple<int, int, int>> coloursOf(const Bitmap& b) {
    // Tuples bring the ordering that std::set needs, so Rgb itself needs none.
    std::set<std::tuple<int, int, int>> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const Rgb c = pixel(b, x, y);
            out.emplace(c.r, c.g, c.b);
        }
    return out;
}

// Which pixels have the given colour, as a text picture ("#" yes, "." no) of a region.
std::string mask(const Bitmap& b, Rgb colour, int x0, int y0, int w, int h) {
    std::string s;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) s += pixel(b, x, y) == colour ? '#' : '.';
        s += '\n';
    }
    return s;
}

class CanvasDepth : public ::testing::TestWithParam<int> {};

TEST_P(CanvasDepth, ShapesCoverExactlyTheirPixels) {
    Bitmap bmp(12, 10, GetParam());
    {
        // The end of this scope destroys the canvas, which completes the drawing without a flush()
        // before the masks are read.
        Canvas c(bmp);
        c.fill(white);
        // Whole coordinates name pixels and both ends are painted: x from 2 to 9 gives eight black
        // pixels.
        c.line({2, 1}, {9, 1}, {black});
        c.line({1, 3}, {1, 8}, {black, 3});  // columns 0 ... 2
        c.fillRect({4, 3, 3, 2}, red);
        // The outline runs through the corner pixels and closes itself, covering columns 4 to 9
        // and rows 6 to 9. It is drawn over the fill, so red is left only in columns 5 to 8 of
        // rows 7 and 8.
        c.polygon(std::vector<Point>{{4, 6}, {9, 6}, {9, 9}, {4, 9}}, red, Pen{black});
    }
    EXPECT_EQ(mask(bmp, black, 0, 0, 12, 10),
              "............\n"
              "..########..\n"
              "###.........\n"   // a wide line's square cap reaches half its width past the end
              "###.........\n"
              "###.........\n"
              "###.........\n"
              "###.######..\n"
              "###.#....#..\n"
              "###.#....#..\n"
              "###.######..\n");
    EXPECT_EQ(mask(bmp, red, 0, 0, 12, 10),
              "............\n"
              "............\n"
              "............\n"
              "....###.....\n"
              "....###.....\n"
              "............\n"
              "............\n"
              ".....####...\n"
              ".....####...\n"
              "............\n");
}

TEST_P(CanvasDepth, WithoutAntialiasingOnlyTheDrawnColoursAppear) {
    Bitmap bmp(120, 80, GetParam());
    Canvas c(bmp);
    // The exact pixel comparisons in the other tests rely on this default.
    EXPECT_FALSE(c.antialias());
    // The same scene is drawn in both modes. It starts with a white fill, so the second count
    // holds nothing from the first pass.
    auto draw = [&] {
        c.fill(white);
        c.line({3, 2}, {110, 70}, {red, 2.5});
        c.polyline(std::vector<Point>{{5, 70}, {40, 10}, {70, 60}}, {black, 1.5});
        c.polygon(std::vector<Point>{{60, 5}, {115, 20}, {90, 40}}, red, Pen{black});
        c.ellipse({30, 40}, 17.3, 9.6, red, Pen{black, 2});
        c.setFont({"Arial", 17});
        c.text(10, 50, "Wave 0.5 %", black);
        c.flush();
    };
    draw();
    EXPECT_EQ(coloursOf(bmp), (std::set<std::tuple<int, int, int>>{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}));

    c.setAntialias(true);
    draw();
    EXPECT_GT(coloursOf(bmp).size(), 10u);
}

TEST_P(CanvasDepth, ClipLimitsDrawing) {
    Bitmap bmp(10, 10, GetParam());
    Canvas c(bmp);
    c.fill(white);
    // The clip admits columns 2 to 5 and rows 3 and 4, and fill() has to obey it like the shapes
    // do. It is lifted before flush(), so what counts is the clip in force when a shape is drawn.
    c.setClip({2, 3, 4, 2});
    c.fill(red);
    c.line({0, 0}, {9, 9}, {black});
    c.resetClip();
    c.flush();
    EXPECT_EQ(mask(bmp, white, 0, 0, 10, 10),
              "##########\n"
              "##########\n"
              "##########\n"
              "##....####\n"
              "##....####\n"
              "##########\n"
              "##########\n"
              "##########\n"
              "##########\n"
              "##########\n");
    // Of the diagonal only (3, 3) and (4, 4) lie inside the clip; seen from its corner (2, 3) they
    // are columns 1 and 2.
    EXPECT_EQ(mask(bmp, black, 2, 3, 4, 2), ".#..\n..#.\n");
}

// The parameter is the number of bits per pixel handed to the Bitmap.
INSTANTIATE_TEST_SUITE_P(Bits, CanvasDepth, ::testing::Values(24, 32));

TEST(Canvas, FrameRectAndEllipseAreSymmetric) {
    Bitmap bmp(21, 15, 24);
    Canvas c(bmp);
    c.fill(white);
    // The pen lies wholly inside the rectangle: rows 0 and 1 are black throughout, and row 2 has
    // two black pixels at each end with 17 others between them.
    c.frameRect({0, 0, 21, 15}, {black, 2});
    c.ellipse({10, 7}, 6.3, 4.3, red, std::nullopt);
    c.flush();
    EXPECT_EQ(mask(bmp, black, 0, 0, 21, 3), std::string(21, '#') + "\n" + std::string(21, '#') + "\n##" +
                                                 std::string(17, '.') + "##\n");
    // The ellipse's centre (10, 7) is also the middle of the 21 x 15 bitmap, so one mirror check
    // covers frame and ellipse. The radii 6.3 and 4.3 reach column 16 and row 3, but not column 17
    // or row 2.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 21; ++x) {
            EXPECT_EQ(pixel(bmp, x, y), pixel(bmp, 20 - x, y)) << x << "," << y;
            EXPECT_EQ(pixel(bmp, x, y), pixel(bmp, x, 14 - y)) << x << "," << y;
        }
    EXPECT_EQ(pixel(bmp, 10, 7), red);
    EXPECT_EQ(pixel(bmp, 16, 7), red);   // the ends of the axes
    EXPECT_EQ(pixel(bmp, 17, 7), white);
    EXPECT_EQ(pixel(bmp, 10, 3), red);
    EXPECT_EQ(pixel(bmp, 10, 2), white);
}

TEST(Canvas, FontsResolveToTheStandIns) {
    Bitmap bmp(10, 10, 24);
    Canvas c(bmp);
    c.setFont({"Courier New", 20});
    EXPECT_EQ(c.fontFamilyUsed(), "Liberation Mono");
    c.setFont({"Arial", 20});
    EXPECT_EQ(c.fontFamilyUsed(), "Liberation Sans");
    c.setFont({"Arial", 20, true});
    EXPECT_EQ(c.fontFamilyUsed(), "Liberation Sans");
}

TEST(Canvas, TextExtentsMeasureTheLineAndTheInk) {
    Bitmap bmp(10, 10, 24);
    Canvas c(bmp);
    c.setFont({"Courier New", 20});
    const TextExtents m = c.textExtents("M");
    // A monospaced face: every character advances 0.6 em.
    EXPECT_NEAR(m.width, 12, 0.5);
    // Width adds up advances and not ink, so five narrow letters measure exactly as much as five
    // wide ones.
    EXPECT_DOUBLE_EQ(c.textExtents("MMMMM").width, 5 * m.width);
    EXPECT_DOUBLE_EQ(c.textExtents("iiiii").width, 5 * m.width);
    // One line is ascent + descent, a little more than the em size.
    EXPECT_DOUBLE_EQ(m.height, m.ascent + m.descent);
    EXPECT_GE(m.height, 21);
    EXPECT_LE(m.height, 24);
    // The ink of "M" starts on the baseline and stays inside the line.
    EXPECT_NEAR(m.inkTop + m.inkHeight, m.ascent, 1);
    // inkTop counts down from the top of the line, which is why adding inkHeight to it gives the
    // baseline for a letter without a descender.
    EXPECT_GT(m.inkTop, 0);

    c.setFont({"Arial", 20});
    EXPECT_LT(c.textExtents("iiiii").width, c.textExtents("MMMMM").width);
    EXPECT_EQ(c.textExtents("").width, 0);
}

// The bounding box of the pixels that have the colour.
Rect inkBox(const Bitmap& b, Rgb colour) {
    // The box starts inside out so that the first match sets all four sides. Without a match the
    // size comes out negative: a width of 200 gives -1 - 200 + 1 = -200.
    int x0 = b.width(), y0 = b.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (pixel(b, x, y) == colour) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST(Canvas, TextIsPlacedByItsAlignment) {
    struct Case {
        HAlign h;
        VAlign v;
        double x, y;
    };
    for (const Case& k : {Case{HAlign::Left, VAlign::Top, 10, 10}, Case{HAlign::Right, VAlign::Top, 190, 10},
                          Case{HAlign::Centre, VAlign::Baseline, 100, 40}, Case{HAlign::Left, VAlign::Bottom, 10, 55}}) {
        Bitmap bmp(200, 60, 32);
        Canvas c(bmp);
        c.fill(white);
        c.setFont({"Arial", 24});
        // The extents belong to the font set last, so they are measured after setFont and before
        // the text is drawn.
        const TextExtents e = c.textExtents("HEH");
        c.text(k.x, k.y, "HEH", black, k.h, k.v);
        c.flush();
        // Searching for exact black finds the whole ink only because antialiasing is off; blended
        // edge pixels would be missed.
        const Rect ink = inkBox(bmp, black);
        // Works back from the anchor to the top left corner of the text box, since the ink offsets
        // count from there. With Right, an anchor at 190 puts the left edge at 190 - width; with
        // Baseline, the top lies one ascent above y.
        double left = k.x;
        if (k.h == HAlign::Right) left = k.x - e.width;
        if (k.h == HAlign::Centre) left = k.x - e.width / 2;
        double top = k.y;
        if (k.v == VAlign::Baseline) top = k.y - e.ascent;
        if (k.v == VAlign::Bottom) top = k.y - e.height;
        EXPECT_NEAR(ink.x, left + e.inkLeft, 1.0);
        EXPECT_NEAR(ink.y, top + e.inkTop, 1.0);
        // Cairo's ink box of hinted glyphs may be a pixel wider on each side.
        EXPECT_NEAR(ink.width, e.inkWidth, 2.0);
        EXPECT_NEAR(ink.height, e.inkHeight, 2.0);
        // "H" stands on the baseline.
        EXPECT_NEAR(ink.y + ink.height, top + e.ascent, 1.0);
    }
}

TEST(Canvas, TwentyFourBitPathKeepsUntouchedPixelsAndDirectWrites) {
    Bitmap bmp(16, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = bmp.scanLine(y) + 3 * x;
            // Blue alone tells the column and green alone the row, so a pixel that moved or was
            // written back wrongly differs from its neighbours. No value overflows: the largest
            // are 240, 210 and 112.
            p[0] = static_cast<std::uint8_t>(x * 16);
            p[1] = static_cast<std::uint8_t>(y * 30);
            p[2] = static_cast<std::uint8_t>(x * 7 + y);
        }
    const Bitmap before = bmp;
    Canvas c(bmp);
    c.fillRect({2, 2, 3, 3}, red);
    c.flush();
    // This is the blue byte of pixel (15, 7), 240 until now. A canvas that kept its own copy of
    // the pixels from before would put 240 back with the second flush().
    bmp.scanLine(7)[3 * 15] = 1;  // a direct write between flush() and the next drawing
    c.line({10, 0}, {10, 7}, {black});
    c.flush();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            if (x >= 2 && x < 5 && y >= 2 && y < 5)
                EXPECT_EQ(pixel(bmp, x, y), red);
            else if (x == 10)
                EXPECT_EQ(pixel(bmp, x, y), black);
            else if (x == 15 && y == 7)
                EXPECT_EQ(bmp.scanLine(7)[3 * 15], 1);
            else
                EXPECT_EQ(pixel(bmp, x, y), pixel(before, x, y)) << x << "," << y;
        }
    // Row padding bytes are not touched (16 · 3 = 48 needs none; use an odd width).
    Bitmap odd(5, 2, 24);
    // Five pixels take 15 of the 16 bytes in a row, so byte 15 is its only padding.
    odd.scanLine(0)[15] = 0xAB;
    {
        Canvas c2(odd);
        c2.fill(white);
    }
    EXPECT_EQ(odd.scanLine(0)[15], 0xAB);
    EXPECT_EQ(pixel(odd, 4, 1), white);
}

TEST(Canvas, ThirtyTwoBitPathKeepsTheFourthByteOfUntouchedPixels) {
    Bitmap bmp(6, 1, 32);
    // The mark 50 shows whether drawing rewrites pixels it does not cover. Only pixels 0 and 1 are
    // painted, and their fourth byte is left unchecked.
    for (int x = 0; x < 6; ++x) bmp.scanLine(0)[4 * x + 3] = 50;
    {
        Canvas c(bmp);
        c.fillRect({0, 0, 2, 1}, red);
    }
    EXPECT_EQ(pixel(bmp, 1, 0), red);
    for (int x = 2; x < 6; ++x) EXPECT_EQ(bmp.scanLine(0)[4 * x + 3], 50);
}

TEST(Canvas, BadInputIsRefusedAndLeavesTheCanvasUsable) {
    Bitmap bmp(20, 20, 24);
    Canvas c(bmp);
    c.fill(white);
    // A zero pen width, a coordinate that is not a number, an infinite radius and a zero font size
    // are each refused with an exception, on the same canvas that goes on drawing below.
    EXPECT_THROW(c.line({0, 0}, {5, 5}, {black, 0}), std::invalid_argument);
    EXPECT_THROW(c.line({0, NAN}, {5, 5}, {black}), std::invalid_argument);
    EXPECT_THROW(c.ellipse({5, 5}, INFINITY, 2, red, std::nullopt), std::invalid_argument);
    EXPECT_THROW(c.setFont({"Arial", 0}), std::invalid_argument);
    c.setFont({"Arial", 12});
    c.text(0, 0, "caf\xE9 \xFF\xFE", black);  // Latin-1, not UTF-8
    c.text(0, 0, "", black);
    c.ellipse({5, 5}, 0, 0, red, Pen{black});  // degenerate, but no error
    c.polygon({}, red, std::nullopt);
    // A cairo context keeps its first error and ignores later drawing, so this rectangle appears
    // only if none of the calls above left an error behind.
    c.fillRect({15, 15, 3, 3}, red);
    c.flush();
    EXPECT_EQ(pixel(bmp, 16, 16), red);
    // The Latin-1 byte must add width, so it is measured as a character and not dropped.
    EXPECT_GT(c.textExtents("caf\xE9").width, c.textExtents("caf").width);
}

TEST(Canvas, EmptyBitmapCanStillMeasureText) {
    // There are no pixels to draw on, yet drawing must not throw and fonts must still be measured.
    Bitmap empty;
    Canvas c(empty);
    c.fill(red);
    c.line({0, 0}, {3, 3}, {black});
    c.setFont({"Courier New", 10});
    EXPECT_GT(c.textExtents("abc").width, 0);
}

}  // namespace
}  // namespace quendra::platform
