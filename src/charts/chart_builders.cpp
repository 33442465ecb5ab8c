// The chart builders: ramps, patch grids and combination rows on 32-bit chart
// bitmaps, laid out in steps of s = 6u pixels, with an optional text block on top.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "charts/charts.h"
#include "platform/canvas.h"
#include "model/ink_tables.h"

namespace quendra::charts {

namespace {

using platform::Bitmap;

constexpr Patch kWhite{0, 0, 0, 1};
constexpr Patch kBlack{255, 0, 0, 1};
constexpr Patch kBlank{0, 0, 0, 0};

// num / den to the nearest integer, halves to even (num >= 0, den > 0).
int roundHalfEven(int num, int den) {
    const int q = num / den, r = num % den;
    if (2 * r > den || (2 * r == den && (q % 2) != 0)) return q + 1;
    return q;
}

// MulDiv: a * b / c rounded to the nearest integer.
int mulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

int unitOf(int unit) {
    if (unit < 0) throw std::invalid_argument("A chart unit cannot be negative");
    return unit == 0 ? 6 : unit;
}

void fillColumns(Bitmap& chart, int y0, int y1, int x0, int x1, Patch p) {
    y0 = std::max(y0, 0);
    x0 = std::max(x0, 0);
    y1 = std::min(y1, chart.height() - 1);
    x1 = std::min(x1, chart.width() - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) setChartPixel(chart, x, y, p);
}

// The patch of step j in a strip of rows y ... y + s: columns s + 7u j ... s + 7u j + s - 1.
void drawPatch(Bitmap& chart, int y, int u, int j, Patch p) {
    const int s = 6 * u, x = s + 7 * u * j;
    fillColumns(chart, y, y + s, x, x + s - 1, p);
}

// The u + 1 columns after the patch of step j (the next patch covers the last of them).
void drawSeparator(Bitmap& chart, int y, int u, int j, Patch p) {
    const int s = 6 * u, x = s + 7 * u * j + s;
    fillColumns(chart, y, y + s, x, s + 7 * u * (j + 1), p);
}

Patch rampPixel(int ramp, std::uint8_t a) {
    switch (ramp) {
        case 0: return {a, 0, 0, 1};    // black
        case 1: return {a, 0, 0, 0};    // cyan
        case 2: return {0, a, 0, 0};    // magenta
        case 3: return {0, 0, a, 0};    // yellow
        case 4: return {0, a, 0, 50};   // orange (tag 50: inks C, O, G)
        case 5: return {0, 0, a, 50};   // green
        default: return kWhite;
    }
}

// One strip of 16 steps, v = Round(255 (j + first) / 32), amount 255 - v; the separator
// after a step is black when v > 200, so it stays visible beside the light patches.
void drawRampStrip(Bitmap& chart, int y, int u, int ramp, int first) {
    for (int j = 0; j < 16; ++j) {
        const int v = roundHalfEven(255 * (j + first), 32);
        drawPatch(chart, y, u, j, rampPixel(ramp, static_cast<std::uint8_t>(255 - v)));
        drawSeparator(chart, y, u, j, v > 200 ? kBlack : kWhite);
    }
}

void drawRampPair(Bitmap& chart, int y, int u, int ramp) {
    const int s = 6 * u;
    drawRampStrip(chart, y, u, ramp, 0);
    drawRampStrip(chart, y + s + 1 + u, u, ramp, 16);
}

}  // namespace

int chartStep(int unit) { return 6 * unitOf(unit); }

Bitmap whiteChart(int width, int height) {
    Bitmap chart(width, height, 32);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = chart.scanLine(y);
        for (int x = 0; x < width; ++x) line[4 * x + 3] = 1;
    }
    return chart;
}

void setChartPixel(Bitmap& chart, int x, int y, Patch p) {
    std::uint8_t* px = chart.scanLine(y) + 4 * static_cast<std::size_t>(x);
    px[0] = p.c0;
    px[1] = p.c1;
    px[2] = p.c2;
    px[3] = p.tag;
}

int drawTextBlock(Bitmap& chart, const TextLines& lines, int s) {
    if (lines.empty() || chart.empty()) return 0;
    platform::Font font;
    font.family = "Courier New";
    font.pixelSize = mulDiv(s, 15, 36);
    // The line height is that of "A"; measured on a scratch bitmap.
    int lineHeight = 0;
    {
        Bitmap probe(1, 1, 24);
        platform::Canvas c(probe);
        c.setFont(font);
        lineHeight = static_cast<int>(std::lround(c.textExtents("A").height));
    }
    const int blockHeight = static_cast<int>(lines.size()) * lineHeight;
    if (blockHeight <= 0) return 0;
    // Rendered at 24 bits: drawing on a 32-bit bitmap would leave its fourth byte undefined.
    Bitmap block(chart.width(), blockHeight, 24);
    block.fill(255, 255, 255);
    {
        platform::Canvas c(block);
        c.setFont(font);
        for (std::size_t i = 0; i < lines.size(); ++i)
            c.text(s, static_cast<double>(i) * lineHeight, lines[i], platform::Rgb{0, 0, 0});
        c.flush();
    }
    const int rows = std::min(blockHeight, chart.height());
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* src = block.scanLine(y);
        for (int x = 0; x < chart.width(); ++x)
            setChartPixel(chart, x, y, {static_cast<std::uint8_t>(255 - src[3 * x]), 0, 0, 1});
    }
    return blockHeight;
}

Bitmap cutChart(const Bitmap& chart, int percent) {
    const int rows = static_cast<int>(static_cast<long long>(chart.height()) * percent / 100);
    Bitmap cut(chart.width(), std::max(rows, 1), chart.bitsPerPixel());
    const std::size_t n = std::min(cut.stride(), chart.stride());
    for (int y = 0; y < cut.height() && y < chart.height(); ++y) std::memcpy(cut.scanLine(y), chart.scanLine(y), n);
    return cut;
}

Bitmap rampChart(const TextLines& lines, int unit, int rampCount) {
    const int u = unitOf(unit), s = 6 * u;
    Bitmap chart = whiteChart(118 * u + 1, 160 * u);
    int y = drawTextBlock(chart, lines, s);
    for (int k = 0; k < rampCount; ++k) {
        y += (k == 0 || rampCount > 4) ? s / 2 : s;
        if (y + 3 * s > chart.height()) break;
        drawRampPair(chart, y, u, k);
        y += s + 1 + u + s + 1;
    }
    return chart;
}

Bitmap singleRamp(int unit) {
    const int u = unitOf(unit);
    Bitmap chart = whiteChart(118 * u + 1, 19 * u);
    drawRampPair(chart, 0, u, 0);
    return chart;
}

Bitmap patchChart(const TextLines& lines, int unit, std::uint8_t tag, int kind) {
    const int u = unitOf(unit), s = 6 * u;
    int perRow = 0, rowCount = 0, widthUnits = 0;
    switch (kind) {
        case 10: perRow = 15, rowCount = 9, widthUnits = 111; break;
        case 20: perRow = 18, rowCount = 12, widthUnits = 132; break;
        case 0: perRow = 16, rowCount = 8, widthUnits = 118; break;
        default: throw std::invalid_argument("A patch chart is of kind 10, 20 or 0");
    }
    Bitmap chart = whiteChart(widthUnits * u + 1, 180 * u);
    int y = drawTextBlock(chart, lines, s);
    const auto level = [](int c, int levels) { return static_cast<std::uint8_t>(c * 255 / (levels - 1)); };
    for (int r = 0; r < rowCount; ++r) {
        y += s;
        if (y + s + 1 > chart.height()) break;
        for (int j = 0; j < perRow; ++j) {
            Patch p{0, 0, 0, tag};
            if (kind == 10) {
                const int n = 15 * r + j;
                if (n < 125) p = {level(n % 5, 5), level(n / 5 % 5, 5), level(n / 25, 5), tag};
            } else if (kind == 20) {
                const int n = 18 * r + j;
                if (n < 216) p = {level(n % 6, 6), level(n / 6 % 6, 6), level(n / 36, 6), tag};
            } else {
                // A coarse 4 x 4 x 4 grid, then a fine one over the lightest quarter.
                const auto v = [r](int c) {
                    return static_cast<std::uint8_t>(r < 4 ? roundHalfEven(255 * c, 3) : roundHalfEven(255 * (c + 9), 12));
                };
                p = {v(j % 4), v(j / 4), v(r % 4), tag};
            }
            drawPatch(chart, y, u, j, p);
            // Kind 0 marks the start of each row with a black separator.
            drawSeparator(chart, y, u, j, (kind == 0 && j == 0) ? kBlack : kWhite);
        }
        y += s + 1;
    }
    return chart;
}

Bitmap combinationChart(const TextLines& lines, int unit, int lastIndex, const std::vector<Patch>& table,
                        int testColour) {
    const int u = unitOf(unit), s = 6 * u;
    Bitmap chart = whiteChart(118 * u + 1, 160 * u);
    int y = drawTextBlock(chart, lines, s);
    const int rows = lastIndex >= 0 ? lastIndex / 16 : -1;
    for (int r = 0; r <= rows; ++r) {
        y += (r == 0 || rows > 4) ? s / 2 : s;
        if (y + 3 * s > chart.height()) break;
        for (int j = 0; j < 16; ++j) {
            const int index = testColour >= 1 ? testColour : 16 * r + j;
            const bool inTable = index <= lastIndex && index < static_cast<int>(table.size());
            drawPatch(chart, y, u, j, inTable ? table[static_cast<std::size_t>(index)] : kBlank);
        }
        y += s + 1 + u;
    }
    return chart;
}

// ---- Display ---------------------------------------------------------------------------

namespace {

// The colour of each ink at full strength, K C M Y O G R B.
constexpr std::uint8_t kInkRgb[8][3] = {{0, 0, 0},     {0, 174, 239}, {236, 0, 140}, {255, 242, 0},
                                        {247, 148, 29}, {0, 166, 81},  {237, 28, 36}, {46, 49, 146}};

// amounts[n] is ink n's amount (255 = full); white paper filtered by every ink.
void displayPixel(const std::array<int, 8>& amounts, std::uint8_t* bgr) {
    double rgb[3] = {1, 1, 1};
    for (int n = 0; n < 8; ++n) {
        const double a = std::clamp(amounts[static_cast<std::size_t>(n)], 0, 255) / 255.0;
        for (int c = 0; c < 3; ++c) rgb[c] *= 1.0 - a * (1.0 - kInkRgb[n][c] / 255.0);
    }
    for (int c = 0; c < 3; ++c) bgr[2 - c] = static_cast<std::uint8_t>(std::lround(rgb[c] * 255));
}

// The ink amounts a chart pixel asks for, as the direct separation assigns them.
std::array<int, 8> chartPixelInks(const std::uint8_t* px) {
    std::array<int, 8> inks{};
    const int c[3] = {px[0], px[1], px[2]};
    const int tag = px[3], mode = tag & 127;
    if (mode == 0) {
        inks[1] = c[0], inks[2] = c[1], inks[3] = c[2];
    } else if (mode == 1) {
        inks[0] = c[0];
    } else {
        const int entry = tag & 63;
        const int mask = (tag & 64) ? (entry == 63 ? 0 : plugin::threeInkCombinations()[static_cast<std::size_t>(entry)])
                                    : entry;
        int seen = 0, last = -1;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(mask & (1 << bit))) continue;
            if (seen < 2) inks[static_cast<std::size_t>(bit)] = c[seen];
            ++seen;
            last = bit;
        }
        if (seen >= 3) inks[static_cast<std::size_t>(last)] = c[2];
    }
    return inks;
}

}  // namespace

Bitmap chartDisplay(const Bitmap& chart) {
    if (chart.bitsPerPixel() != 32) throw std::invalid_argument("A chart has 32 bits per pixel");
    Bitmap out(chart.width(), chart.height(), 24);
    for (int y = 0; y < chart.height(); ++y) {
        const std::uint8_t* src = chart.scanLine(y);
        std::uint8_t* dst = out.scanLine(y);
        for (int x = 0; x < chart.width(); ++x) displayPixel(chartPixelInks(src + 4 * x), dst + 3 * x);
    }
    return out;
}

Bitmap inkPagesDisplay(const Bitmap& a, const Bitmap& b) {
    if (a.bitsPerPixel() != 24 || b.bitsPerPixel() != 24 || a.width() != b.width() || a.height() != b.height())
        throw std::invalid_argument("An ink page pair is two 24-bit bitmaps of one size");
    Bitmap out(a.width(), a.height(), 24);
    for (int y = 0; y < a.height(); ++y) {
        const std::uint8_t* pa = a.scanLine(y);
        const std::uint8_t* pb = b.scanLine(y);
        std::uint8_t* dst = out.scanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            const std::uint8_t* qa = pa + 3 * x;
            const std::uint8_t* qb = pb + 3 * x;
            displayPixel({qa[0], qa[1], qa[2], qb[0], qb[1], qb[2], 0, 0}, dst + 3 * x);
        }
    }
    return out;
}

}  // namespace quendra::charts
