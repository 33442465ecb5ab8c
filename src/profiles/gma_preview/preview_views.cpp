/*
 * Turns colours and gamut boundaries into the pictures and figures of a soft-proof display. A
 * colour is first neutralised to Jab, then reproducedJab carries it through the engine's mapping
 * steps, and the result is shown as RGB or Lab. probeColour gathers these values in a Probe, which
 * paintGamutSlice later draws as a point over the gamut outlines. The bars, grids, strip, marker
 * and slice go into bitmaps that the caller supplies, scaled to their size. Painting the proof and
 * probing it share proofPlacement, so a pointer position leads back to the pixel drawn there.
 */
#include "profiles/gma_preview/preview_views.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "platform/canvas.h"
#include "platform/text.h"

namespace quendra::profiles::gma_preview {

using colour::ColourEngine;
using colour::Jab;
using colour::Rgb8;
using platform::Bitmap;
using platform::Canvas;
using platform::Pen;
using platform::Point;
using platform::Rect;
using platform::Rgb;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kShadow{226, 226, 226};
constexpr Rgb kGrid{192, 192, 192};
// The two near-white fills also serve as masks: paintGamutSlice finds the pixels to colour by
// comparing with these exact values. They must differ from each other and from the white, grid and
// outline colours.
constexpr Rgb kMonitorFill{253, 253, 253};
constexpr Rgb kPrinterFill{252, 252, 252};
constexpr Rgb kPrinterOutline{0, 0, 128};

double radians(int degrees) { return degrees * kPi / 180.0; }

// The bytes of a pixel lie in the order blue, green, red. There is no range check, so the caller
// keeps x and y inside a bitmap of at least three bytes per pixel.
void setPixel(Bitmap& b, int x, int y, Rgb c) {
    std::uint8_t* p = b.scanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(b.bytesPerPixel());
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

Rgb pixel(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(b.bytesPerPixel());
    return {p[2], p[1], p[0]};
}

// The printed form of a neutralised colour: tone and chroma step, then the Default method.
Jab reproducedJab(const ColourEngine& engine, const Jab& jab) {
    const colour::Spherical s = colour::toSpherical(jab.J, jab.a, jab.b);
    // Radius times the cosine of the elevation is the chroma, the distance from the lightness
    // axis. The step changes J and C but not the hue, so a and b are rebuilt below with the same
    // angle.
    const colour::PlanePoint p = colour::toneAndChromaStep(engine, jab.J, s.radius * std::cos(s.elevation), s.hue);
    return colour::defaultMethod(engine, Jab{p.J, p.C * std::cos(s.hue), p.C * std::sin(s.hue)});
}

// The 23 corners of a gamut's slice at a hue: black on the axis, bands 0 ... 19, white.
std::vector<Point> slicePolygon(const colour::SegmentTable& t, double hue, double blackJ, int w2, int h, bool right) {
    // Chroma 0 to 200 spans half the width and J 0 to 100 the full height, with y counted
    // downwards. With w2 = 100 and C = 50, dx is 25, which gives x = 125 on the right half or 75
    // on the left.
    auto at = [&](double C, double J) {
        const double dx = std::round(w2 * C / 200.0);
        return Point{static_cast<double>(w2) + (right ? dx : -dx), h - std::round(h * J / 100.0)};
    };
    std::vector<Point> pts;
    pts.push_back(at(0.0, blackJ));
    for (int band = 0; band < 20; ++band) {
        const colour::JabPoint p = colour::boundaryPointAtHue(t, band, hue);
        pts.push_back(at(std::hypot(p.a, p.b), p.J));
    }
    pts.push_back(at(0.0, 100.0));
    // Repeating the first corner closes the outline for polyline as well as for polygon.
    pts.push_back(pts.front());
    return pts;
}

}  // namespace

Rgb toRgb(Rgb8 c) { return {c.R, c.G, c.B}; }
Rgb8 toRgb8(Rgb c) { return {c.r, c.g, c.b}; }

Rgb8 anchorColour(const colour::HueAnchor& a) {
    // Red is in the lowest byte: 0x00102030 gives R = 48, G = 32, B = 16.
    return {static_cast<std::uint8_t>(a.colour & 0xFF), static_cast<std::uint8_t>(a.colour >> 8 & 0xFF),
            static_cast<std::uint8_t>(a.colour >> 16 & 0xFF)};
}

Jab neutralJab(ColourEngine& engine, Rgb8 rgb) {
    return colour::neutraliseMonitorBlack(engine.conversions, colour::rgbToJab(engine.conversions, rgb));
}

Rgb8 reproductionColour(ColourEngine& engine, const Jab& jab) {
    return colour::jabToRgb(engine.conversions, reproducedJab(engine, jab));
}

int nearestAnchor(const colour::GmaRecord& rec, double hue) {
    int best = 0;
    for (int i = 1; i < colour::kHueAnchors; ++i)
        if (std::abs(hue - rec.anchors[i].hue) < std::abs(hue - rec.anchors[best].hue)) best = i;
    return best;
}

Probe probeColour(ColourEngine& engine, Rgb8 rgb) {
    Probe p;
    p.colour = rgb;
    p.jab = neutralJab(engine, rgb);
    const colour::Spherical s = colour::toSpherical(p.jab.J, p.jab.a, p.jab.b);
    // The angle may be negative, so 360 is added before the remainder: -30 becomes 330, and 360
    // itself becomes 0.
    p.hueDegrees = (static_cast<int>(std::nearbyint(s.hue * 180.0 / kPi)) + 360) % 360;
    p.reproduction = reproductionColour(engine, p.jab);
    // The hue must be brought to 0 ... 2 pi before nearestAnchor runs, because that compares plain
    // differences without wrapping.
    p.hue = s.hue < 0.0 ? s.hue + 2.0 * kPi : s.hue;
    p.anchor = nearestAnchor(engine.gma.active, p.hue);
    // Lab is taken from the mapped Jab and not from p.reproduction, so it is free of the rounding
    // to 8-bit RGB.
    p.predicted = colour::jabToLab(engine.conversions, reproducedJab(engine, p.jab));
    char buf[256];
    std::snprintf(buf, sizeof buf, "RGB %d,%d,%d  Hue: %.2f\u00a8 (%s)  L*a*b* %.1f,%.1f,%.1f", rgb.R, rgb.G, rgb.B,
                  p.hue, engine.gma.active.anchors[p.anchor].name.str().c_str(), p.predicted.L, p.predicted.a,
                  p.predicted.b);
    p.status = buf;
    return p;
}

void paintPatchGrids(ColourEngine& engine, int hueDegrees, int n, Bitmap& originals, Bitmap& reproductions) {
    const double hue = radians(hueDegrees);
    const int W = originals.width(), H = originals.height();
    Canvas a(originals), b(reproductions);
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            // Sizes are differences of neighbouring edges, so the cells leave no gaps when n does
            // not divide the bitmap. For W = 100 and n = 3 the edges are 0, 33, 66 and 100, and
            // the last column is 34 wide.
            const Rect cell{col * W / n, row * H / n, (col + 1) * W / n - col * W / n, (row + 1) * H / n - row * H / n};
            // The elevation at the middle of one of n * n equal steps from -90 to +90 degrees,
            // counted row by row. For n = 3 a step is 20 degrees, so the first patch is at -80 and
            // the last at +80, just short of the two poles.
            const double phi = (col + n * row + 0.5) * kPi / (n * n) - kPi / 2.0;
            const double R = colour::radialBoundaryDistance(engine.gamut.monitor, hue, phi, 300.0, 0.0, 0.0);
            // The distance R is laid off from the mid-grey point J = 50, a = b = 0, which gives a
            // point on the monitor boundary.
            const Jab jab{50.0 + R * std::sin(phi), R * std::cos(phi) * std::cos(hue), R * std::cos(phi) * std::sin(hue)};
            a.fillRect(cell, toRgb(colour::jabToCalibratedRgb(engine.conversions, jab)));
            b.fillRect(cell, toRgb(reproductionColour(engine, jab)));
        }
}

void paintAnchorBar(const colour::GmaRecord& rec, int selected, Bitmap& bar) {
    const int W = bar.width(), H = bar.height();
    Canvas c(bar);
    for (int i = 0; i < colour::kHueAnchors; ++i) {
        const Rect cell{i * W / 12, 0, (i + 1) * W / 12 - i * W / 12, H};
        c.fillRect(cell, toRgb(anchorColour(rec.anchors[i])));
        if (i == selected) {
            c.frameRect(cell, Pen{kBlack});
            // The second frame is inset by one pixel on each side, so the thicker mark stays
            // within its own cell.
            c.frameRect(Rect{cell.x + 1, cell.y + 1, cell.width - 2, cell.height - 2}, Pen{kBlack});
        }
    }
}

void paintReproducedAnchorBar(ColourEngine& engine, Bitmap& bar) {
    const int W = bar.width(), H = bar.height();
    Canvas c(bar);
    for (int i = 0; i < colour::kHueAnchors; ++i) {
        const Jab jab = neutralJab(engine, anchorColour(engine.gma.active.anchors[i]));
        // The cell edges follow the same formula as in paintAnchorBar, so two bars of equal width
        // line up anchor by anchor.
        c.fillRect(Rect{i * W / 12, 0, (i + 1) * W / 12 - i * W / 12, H}, toRgb(reproductionColour(engine, jab)));
    }
}

std::string anchorBarHint(const colour::GmaRecord& rec, int x, int width) {
    if (width <= 0) return {};
    // Clamping gives a pointer left or right of the bar the first or last anchor. The check above
    // keeps the division from meeting a zero width.
    const int i = std::clamp(x * 12 / width, 0, colour::kHueAnchors - 1);
    // Adding 360 before rounding handles negative stored hues, and the remainder comes last: -10
    // gives 350, while 359.7 rounds to 720 and gives 0.
    const int degrees = static_cast<int>(std::nearbyint(rec.anchors[i].hue * 180.0 / kPi + 360.0)) % 360;
    return "Hue: " + rec.anchors[i].name.str() + " (" + std::to_string(degrees) + " Deg)";
}

void paintHueShiftStrip(ColourEngine& engine, int anchor, Bitmap& strip) {
    const int W = strip.width(), H = strip.height();
    // A reference into the active record, so assigning to h0 changes what the engine computes
    // with. The starting Jab depends on the conversions alone and can be computed once, before the
    // loop.
    double& h0 = engine.gma.active.anchors[anchor].H[0];
    const double kept = h0;
    const Jab jab = neutralJab(engine, anchorColour(engine.gma.active.anchors[anchor]));
    {
        Canvas c(strip);
        for (int x = 0; x < W; ++x) {
            // Column 0 gives -1, the middle column of an even width gives 0, and the last column
            // stays just below +1. One unit stands for 50 degrees, as in paintGamutSlice.
            h0 = 2.0 * x / W - 1.0;
            c.fillRect(Rect{x, 0, 1, H}, toRgb(reproductionColour(engine, jab)));
        }
        h0 = kept;
        c.line(Point{static_cast<double>(W / 2), 0}, Point{static_cast<double>(W / 2), static_cast<double>(H - 1)},
               Pen{kBlack});
    }
}

void paintSliderMarker(int position, int stripWidth, Rgb background, Bitmap& marker) {
    const int H = marker.height();
    Canvas c(marker);
    c.fill(background);
    // Position -100 falls on 0, 0 on the middle and 100 on stripWidth; position 50 on a strip of
    // 200 gives x = 150.
    const int x = (position + 100) * stripWidth / 200;
    c.line(Point{static_cast<double>(x), 0}, Point{static_cast<double>(x), static_cast<double>(H - 3)}, Pen{kBlack});
    // The circle of the box (x - 2, H - 6, x + 3, H - 1).
    c.ellipse(Point{x + 0.0, H - 4.0}, 2.0, 2.0, std::nullopt, Pen{kBlack});
    c.setFont(platform::Font{"Arial", 9});
    // Two positions make one degree, and the integer division drops the half: 51 and 50 both read
    // 25.
    c.text(x + 6.0, 4.0, std::to_string(position / 2) + " Deg.", kBlack);
}

std::string paintGamutSlice(ColourEngine& engine, const Probe& probe, bool coloured, Bitmap& slice) {
    const int W = slice.width(), H = slice.height(), w2 = W / 2;
    const double theta = probe.hue;
    double opposite = theta + kPi;
    if (opposite > 2.0 * kPi) opposite -= 2.0 * kPi;
    // The printer gamut is cut at the shifted hue, while the monitor gamut keeps the probe's own.
    // A parameter of 0.4 turns the cut by 20 degrees. The opposite half takes its own parameter,
    // since the shift depends on the hue.
    const double printerHue = theta + colour::hueParameter(engine, 0, theta) * radians(50);
    const double printerOpposite = opposite + colour::hueParameter(engine, 0, opposite) * radians(50);
    // This scale must match the one in slicePolygon, or the probe and its mapped point would not
    // sit correctly against the outlines. Chroma is not negative here, so both points fall on the
    // axis or to its right.
    auto at = [&](double C, double J) {
        return Point{w2 + std::round(w2 * C / 200.0), H - std::round(H * J / 100.0)};
    };
    const Point probePoint = at(std::hypot(probe.jab.a, probe.jab.b), probe.jab.J);
    const Jab mapped = colour::gamutMap(engine, probe.jab);
    const Point mappedPoint = at(std::hypot(mapped.a, mapped.b), mapped.J);

    const colour::GamutBoundaries& g = engine.gamut;
    const auto monitorRight = slicePolygon(g.monitor, theta, 0.0, w2, H, true);
    const auto monitorLeft = slicePolygon(g.monitor, opposite, 0.0, w2, H, false);
    // The printer slices start at the destination black's lightness, the monitor slices at J = 0.
    const auto printerRight = slicePolygon(g.printer, printerHue, g.destinationBlackJ, w2, H, true);
    const auto printerLeft = slicePolygon(g.printer, printerOpposite, g.destinationBlackJ, w2, H, false);
    {
        Canvas c(slice);
        c.fill(Rgb{255, 255, 255});
        for (int i = 0; i <= 10; ++i) {
            const double y = i * (H - 1) / 10;
            c.line(Point{0, y}, Point{2.0 * w2, y}, Pen{kGrid});
            for (const double x : {static_cast<double>(w2 * i / 10), static_cast<double>(w2 + w2 * i / 10)})
                c.line(Point{x, 0}, Point{x, H - 1.0}, Pen{kGrid});
        }
        c.line(Point{static_cast<double>(w2), 0}, Point{static_cast<double>(w2), H - 1.0}, Pen{kBlack});
        for (const auto* p : {&monitorRight, &monitorLeft}) c.polygon(*p, kMonitorFill, Pen{kBlack});
        for (const auto* p : {&printerRight, &printerLeft}) c.polygon(*p, kPrinterFill, Pen{kPrinterOutline});
        // The printer fill may have covered parts of the monitor outline, so that is drawn once
        // more on top.
        for (const auto* p : {&monitorRight, &monitorLeft}) c.polyline(*p, Pen{kBlack});
    }
    if (coloured) {
        const double hue = radians(probe.hueDegrees);
        for (int q = 0; q < H; ++q)
            for (int x = 0; x < W; ++x) {
                const Rgb was = pixel(slice, x, q);
                // Grid lines, outlines and the white background are left alone. Each pixel is
                // visited once, so a new colour that happens to equal a fill value is not taken
                // for a mask.
                if (was != kMonitorFill && was != kPrinterFill) continue;
                // Left of the axis C is negative, which turns a and b to the opposite hue without
                // a second angle. With w2 = 100, x = 50 gives C = -100.
                const double C = (x - w2) * 200.0 / w2;
                const Rgb8 c = colour::jabToRgb(engine.conversions,
                                                Jab{100.0 - 100.0 * q / H, C * std::cos(hue), C * std::sin(hue)});
                // Monitor colours outside the printer slice are mixed with one quarter white, so
                // the printer's part stands out: a channel of 100 becomes (300 + 255) / 4 = 138.
                if (was == kMonitorFill)
                    setPixel(slice, x, q,
                             Rgb{static_cast<std::uint8_t>((3 * c.R + 255) / 4), static_cast<std::uint8_t>((3 * c.G + 255) / 4),
                                 static_cast<std::uint8_t>((3 * c.B + 255) / 4)});
                else
                    setPixel(slice, x, q, toRgb(c));
            }
    }
    {
        Canvas c(slice);
        // The circles of the boxes (x - 2, y - 2, x + 3, y + 3) and (x - 3, y - 3, x + 4, y + 4).
        c.ellipse(probePoint, 2.0, 2.0, toRgb(probe.colour), Pen{kBlack});
        c.ellipse(mappedPoint, 3.0, 3.0, toRgb(probe.reproduction), Pen{kBlack});
        c.line(probePoint, mappedPoint, Pen{kBlack});
    }
    return "Hue Angle: " + platform::formatFixed(theta * 180.0 / kPi, 1) + " Deg.";
}

ProofPlacement proofPlacement(const ColourEngine& engine, int boxWidth, int boxHeight) {
    const int w = engine.preview.width, h = engine.preview.height;
    // An image larger than the box gets a negative offset: 400 in a box of 300 starts at -50.
    // Callers must clip for that.
    return {(boxWidth - w) / 2, (boxHeight - h) / 2, w, h};
}

Bitmap renderProofBox(const ColourEngine& engine, int boxWidth, int boxHeight, Rgb boxColour) {
    Bitmap box(boxWidth, boxHeight, 24);
    box.fill(boxColour.b, boxColour.g, boxColour.r);
    const std::optional<Bitmap> proof = colour::renderPreview(engine, 0, 0);
    if (!proof) return box;
    const ProofPlacement at = proofPlacement(engine, boxWidth, boxHeight);
    {
        Canvas c(box);
        // The shadow is two strips, shifted 6 pixels right and down. A proof of 100 x 80 at (10,
        // 10) gets one at x 110 to 115, y 16 to 95, and one at x 16 to 115, y 90 to 95.
        c.fillRect(Rect{at.left + at.width, at.top + 6, 6, at.height}, kShadow);
        c.fillRect(Rect{at.left + 6, at.top + at.height, at.width, 6}, kShadow);
    }
    for (int y = 0; y < proof->height(); ++y) {
        const int by = at.top + y;
        // Rows and columns outside the box are skipped because setPixel does not check its
        // position.
        if (by < 0 || by >= boxHeight) continue;
        for (int x = 0; x < proof->width(); ++x) {
            const int bx = at.left + x;
            if (bx >= 0 && bx < boxWidth) setPixel(box, bx, by, pixel(*proof, x, y));
        }
    }
    return box;
}

std::optional<Rgb8> proofProbeColour(const ColourEngine& engine, int boxWidth, int boxHeight, int x, int y) {
    const colour::PreviewImage& p = engine.preview;
    if (p.palette.size() < 2) return std::nullopt;
    const ProofPlacement at = proofPlacement(engine, boxWidth, boxHeight);
    x -= at.left;
    y -= at.top;
    if (x < 0 || y < 0 || x >= at.width || y >= at.height) return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x);
    // Guards against an index map shorter than width times height.
    if (i >= p.indexMap.size()) return std::nullopt;
    // The remainder keeps the index inside the palette: 260 with 256 entries gives 4. It relies on
    // the palette check above, which rules out division by zero.
    const auto entry = static_cast<std::size_t>(p.indexMap[i]) % p.palette.size();
    return p.palette[entry].source;
}

Bitmap testPicture() {
    Bitmap b(80, 320, 24);
    Canvas c(b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                // Red grows across the columns, green from one 80-pixel block to the next, and
                // blue down within a block, in levels 0, 85, 170 and 255. For i = 1, j = 2, k = 3
                // the patch is at (20, 220) with colour (85, 170, 255).
                const Rect r{20 * i, 80 * j + 20 * k, 20, 20};
                c.fillRect(r, Rgb{static_cast<std::uint8_t>(i * 255 / 3), static_cast<std::uint8_t>(j * 255 / 3),
                                  static_cast<std::uint8_t>(k * 255 / 3)});
                c.frameRect(r, Pen{kBlack});
            }
    return b;
}

}  // namespace quendra::profiles::gma_preview
