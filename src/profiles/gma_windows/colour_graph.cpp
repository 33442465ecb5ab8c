/*
 * Paints two parameter curves of a GMA record over the hue circle, and a strip of hues to go below
 * them. Both pictures spread 0 ... 360 degrees linearly over their width, so at equal widths a
 * strip column shows the hue of the plot column above it. paintColourGraph places everything
 * through graphX and graphY and draws back to front: grid, anchor lines, then the curves.
 */
#include "profiles/gma_windows/colour_graph.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/canvas.h"

namespace quendra::profiles {

int graphX(double degrees, int width) { return static_cast<int>(std::nearbyint(degrees * width / 360.0)); }
// Zero lies on the middle row and positive values go up: at height 184 the value 0.5 gives 92 - 46
// = 46. Values beyond 1 or -1 fall outside the plot.
int graphY(double value, int height) {
    return height / 2 - static_cast<int>(std::nearbyint(height * 0.5 * value));
}

namespace {

double degreesOf(const colour::HueAnchor& a) { return a.hue * 180.0 / std::numbers::pi; }

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
platform::Rgb displayColour(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
            static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

}  // namespace

platform::Bitmap paintColourGraph(const colour::GmaRecord& record, int selectedAnchor, int width, int height) {
    // The size is raised to at least 1 x 1, so a collapsed window still gets a bitmap.
    platform::Bitmap plot(std::max(width, 1), std::max(height, 1), 24);
    platform::Canvas canvas(plot);
    canvas.fill({255, 255, 255});
    const int w = plot.width(), h = plot.height(), m = h / 2;
    for (int i = 0; i <= 20; ++i)
        canvas.line({0, static_cast<double>(h * i / 20)}, {static_cast<double>(w), static_cast<double>(h * i / 20)},
                    {{192, 192, 192}, 1});
    canvas.line({0, static_cast<double>(m)}, {static_cast<double>(w), static_cast<double>(m)}, {{128, 128, 128}, 1});
    for (int i = 0; i < colour::kHueAnchors; ++i) {
        const colour::HueAnchor& a = record.anchors[i];
        const double x = graphX(degreesOf(a), w);
        canvas.line({x, 0}, {x, static_cast<double>(h)}, {displayColour(a.colour), i == selectedAnchor ? 2.0 : 1.0});
    }
    // H[0] comes second, so black lies over red where the curves cross.
    for (const auto& [index, colour] : {std::pair{6, platform::Rgb{255, 0, 0}}, std::pair{0, platform::Rgb{0, 0, 0}}}) {
        std::vector<platform::Point> points;
        const colour::HueAnchor& last = record.anchors[colour::kHueAnchors - 1];
        const colour::HueAnchor& first = record.anchors[0];
        // The last anchor is repeated one turn to the left and the first one turn to the right, so
        // the curve runs on through both edges. An anchor at 340 degrees also gets a point at -20.
        // This relies on the anchors being in ascending hue order.
        points.push_back({static_cast<double>(graphX(degreesOf(last) - 360, w)),
                          static_cast<double>(graphY(last.H[index], h))});
        for (const colour::HueAnchor& a : record.anchors)
            points.push_back(
                {static_cast<double>(graphX(degreesOf(a), w)), static_cast<double>(graphY(a.H[index], h))});
        points.push_back({static_cast<double>(graphX(degreesOf(first) + 360, w)),
                          static_cast<double>(graphY(first.H[index], h))});
        canvas.polyline(points, {colour, 2});
        if (selectedAnchor >= 0 && selectedAnchor < colour::kHueAnchors) {
            // The added 1 skips the wrapped point at the front. An index outside the anchors, such
            // as -1, marks nothing.
            const platform::Point c = points[static_cast<std::size_t>(selectedAnchor) + 1];
            canvas.ellipse({c.x + 0.5, c.y + 0.5}, 4.5, 4.5, std::nullopt, platform::Pen{colour, 1});
        }
    }
    canvas.flush();
    return plot;
}

platform::Bitmap paintGraphHueStrip(colour::ColourState& conversions, int width, int height) {
    platform::Bitmap strip(std::max(width, 1), std::max(height, 1), 24);
    const double r = std::numbers::pi / 12;   // 15 degrees
    // This gives J about 75.9 and chroma about 96.6 in every column; only the hue changes.
    const double J = 50 + 100 * std::sin(r), C = 100 * std::cos(r);
    for (int x = 0; x < strip.width(); ++x) {
        const double phi = 2 * std::numbers::pi * x / strip.width();
        const colour::Rgb8 c = colour::jabToRgb(conversions, {J, C * std::cos(phi), C * std::sin(phi)});
        for (int y = 0; y < strip.height(); ++y) {
            std::uint8_t* p = strip.scanLine(y) + x * 3;
            p[0] = c.B;
            p[1] = c.G;
            p[2] = c.R;
        }
    }
    return strip;
}

}  // namespace quendra::profiles
