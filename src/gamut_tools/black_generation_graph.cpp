/*
 * Draws the black generation curves as 24-bit bitmaps and turns a pointer position into the
 * readout text. Both graph renderers sample the curve across the width, take the ink amounts at
 * each step from blackGenerationPoint and plot them as polylines with high values at the top.
 * Lines and fills go through a Canvas, while the dotted verticals and the legend write straight
 * into the bitmap's rows, so the canvas is flushed before dots are set.
 */
#include "gamut_tools/black_generation_graph.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "colour/black_generation.h"
#include "platform/canvas.h"

namespace quendra::gamut_tools {

using platform::Bitmap;
using platform::Canvas;
using platform::Pen;
using platform::Point;
using platform::Rect;
using platform::Rgb;

namespace {

// By default lrint rounds halves to the even neighbour: 126.5 gives 126, 127.5 gives 128.
int roundEven(double v) { return static_cast<int>(std::lrint(v)); }

// Every other pixel of column x.
void dottedVertical(Bitmap& bmp, int x, Rgb colour) {
    // A setting of 1 puts x at the bitmap's width, one past the last column, and no line is drawn.
    if (x < 0 || x >= bmp.width()) return;
    for (int y = 0; y < bmp.height(); y += 2) {
        std::uint8_t* p = bmp.scanLine(y) + 3 * x;
        p[0] = colour.b;
        p[1] = colour.g;
        p[2] = colour.r;
    }
}

void plot(Canvas& canvas, const std::vector<Point>& points, Rgb colour, double width) {
    canvas.polyline(points, Pen{colour, width});
}

}  // namespace

BlackGenerationPoint blackGenerationPoint(const plugin::UcrSettings& ucr, const colour::InkCurves& curves, int i) {
    BlackGenerationPoint p;
    // 255 - i is the black to be replaced, so i = 255 gives 0 whatever the curve. With a curve
    // value of 0.5 at i = 155, a = 0.5 x 100 = 50. a keeps this amount while foldBlack works on k.
    p.a = roundEven(colour::blackGenerationCurve(ucr, i / 255.0) * (255 - i));
    p.k = p.a;
    colour::foldBlack(curves, p.c, p.m, p.y, p.k);
    return p;
}

Bitmap renderBlackGenerationEditorGraph(const plugin::UcrSettings& ucr, const colour::InkCurves& curves) {
    constexpr int W = kBlackGenerationGraphWidth, H = kBlackGenerationGraphHeight;
    Bitmap bmp(W, H, 24);
    {
        Canvas canvas(bmp);
        canvas.fill({255, 255, 255});
        const int x1 = roundEven(255 * ucr.X1), x2 = roundEven(255 * ucr.X2);
        canvas.fillRect(Rect{0, 0, x1, H}, {230, 255, 255});
        // Y2 = 0.8 gives 255 - 204 = 51, and the height of 205 then reaches down to row 255.
        const int yTop = 255 - roundEven(255 * ucr.Y2);
        canvas.fillRect(Rect{x2, yTop, 255 - x2 + 1, 255 - yTop + 1}, {255, 255, 230});
        for (int i = 1; i <= 9; ++i) {
            const double g = i * 255 / 10;
            canvas.line({g, 0}, {g, H - 1.0}, Pen{{192, 192, 192}});
            canvas.line({0, g}, {W - 1.0, g}, Pen{{192, 192, 192}});
        }
        // The dots bypass the canvas, so the fills and grid must be in the bitmap first. The
        // curves come later and cover the dots.
        canvas.flush();
        dottedVertical(bmp, x1, {0, 0, 0});
        dottedVertical(bmp, x2, {0, 0, 0});

        std::vector<Point> curve, yellow, magenta, cyan, black;
        for (int i = 0; i <= 255; ++i) {
            curve.push_back({double(i), 255.0 - roundEven(colour::blackGenerationCurve(ucr, i / 255.0) * 255)});
            const BlackGenerationPoint p = blackGenerationPoint(ucr, curves, i);
            yellow.push_back({double(i), 255.0 - p.y});
            magenta.push_back({double(i), 255.0 - p.m});
            cyan.push_back({double(i), 255.0 - p.c});
            // The black left is 255 - i - a + k: what was not replaced plus what folding left in
            // k. Measured down from 255 this becomes i + a - k; i = 155, a = 50, k = 0 gives row
            // 205, a value of 50.
            black.push_back({double(i), double(i + p.a - p.k)});
        }
        plot(canvas, curve, {128, 128, 128}, 1);
        plot(canvas, yellow, {150, 150, 0}, 1);
        plot(canvas, magenta, {255, 0, 200}, 1);
        plot(canvas, cyan, {0, 128, 255}, 1);
        plot(canvas, black, {0, 0, 0}, 2);
    }
    return bmp;
}

Bitmap renderBlackGenerationGraph(const plugin::UcrSettings& ucr, const colour::InkCurves& curves, int w, int h) {
    Bitmap bmp(w, h, 24);
    // Also keeps the divisions by w below from meeting zero.
    if (w <= 0 || h <= 0) return bmp;
    {
        Canvas canvas(bmp);
        canvas.fill({192, 192, 192});
        canvas.frameRect(Rect{0, 0, w, h}, Pen{{0, 0, 0}});
        for (int i = 1; i <= 9; ++i) {
            const Rgb grid = i == 5 ? Rgb{164, 164, 164} : Rgb{175, 175, 175};
            const double gy = i * h / 10, gx = i * w / 10;
            canvas.line({1, gy}, {w - 2.0, gy}, Pen{grid});
            canvas.line({gx, 1}, {gx, h - 2.0}, Pen{grid});
        }
        std::vector<Point> curve, yellow, magenta, cyan, black;
        // x runs to w inclusive so that d reaches 255 at the right edge.
        for (int x = 0; x <= w; ++x) {
            curve.push_back({double(x), double(h - roundEven(colour::blackGenerationCurve(ucr, double(x) / w) * h))});
            const int d = x * 255 / w;
            const BlackGenerationPoint p = blackGenerationPoint(ucr, curves, d);
            const auto scaled = [&](int value) { return double(h - h * value / 255); };
            yellow.push_back({double(x), scaled(p.y)});
            magenta.push_back({double(x), scaled(p.m)});
            cyan.push_back({double(x), scaled(p.c)});
            black.push_back({double(x), scaled(255 - d - p.a + p.k)});
        }
        plot(canvas, curve, {128, 128, 128}, 1);
        // Here the grey curve is already plotted, so the dots lie over it but under the ink
        // curves.
        canvas.flush();
        dottedVertical(bmp, roundEven(w * ucr.X1), {0, 0, 0});
        dottedVertical(bmp, roundEven(w * ucr.X2), {0, 0, 0});
        plot(canvas, yellow, {170, 170, 0}, 1);
        plot(canvas, magenta, {255, 0, 200}, 1);
        plot(canvas, cyan, {0, 128, 255}, 1);
        plot(canvas, black, {0, 0, 0}, 2);
    }
    return bmp;
}

Bitmap renderGreyLegend(int width, int height) {
    Bitmap bmp(width, height, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bmp.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // At width 255 the grey equals x, so the last column is 254, not 255.
            const auto g = static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g;
        }
    }
    return bmp;
}

std::string blackGenerationReadout(int x, int y) {
    char buf[128];
    // Both axes count down from 255: x = 127 gives 128 / 2.55 = 50.20, and y = 191 gives 25.10.
    std::snprintf(buf, sizeof buf, "Black Channel Value: %.2f%s  Ink Value: %.2f%s", (255 - x) / 2.55, "%",
                  (255 - y) / 2.55, "%");
    return buf;
}

}  // namespace quendra::gamut_tools
