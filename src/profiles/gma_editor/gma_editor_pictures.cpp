/*
 * Draws the editor's bitmaps from the engine's active record and gamut boundaries, and lists a
 * colour's values through the conversion and ink steps as text. sliceFigures gathers the numbers
 * of one hue slice, renderHueSlice draws them without needing the engine, and paintSliceColours,
 * drawSliceProbe and drawSliceEllipses draw on a slice bitmap they are given. The slice has one
 * scale, 2 pixels per unit of J and C, with J = 100 at the top. The graph, bar and preview
 * functions each return a new bitmap.
 */
#include "profiles/gma_editor/gma_editor_pictures.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>

#include "colour/black_generation.h"
#include "platform/canvas.h"
#include "profiles/gma_editor/gma_editing.h"
#include "profiles/gma_presets.h"

namespace quendra::profiles::gma_editor {

using colour::ColourEngine;
using colour::GmaRecord;
using colour::Jab;
using colour::PlanePoint;
using platform::Bitmap;
using platform::Canvas;
using platform::Pen;
using platform::Point;
using platform::Rgb;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

// The low byte is red, so 0x0000FF gives {255, 0, 0}.
Rgb anchorColour(std::uint32_t bgr) {
    return {static_cast<std::uint8_t>(bgr & 0xff), static_cast<std::uint8_t>((bgr >> 8) & 0xff),
            static_cast<std::uint8_t>((bgr >> 16) & 0xff)};
}

Point at(const PlanePoint& p) {
    const SlicePoint s = slicePoint(p.J, p.C);
    return {s.x, s.y};
}

// The hue angle is dropped here, so a colour whose hue was moved by mapping is still drawn in the
// slice of its source hue.
PlanePoint planeOf(const Jab& jab) { return {jab.J, std::hypot(jab.a, jab.b)}; }
PlanePoint planeOf(const colour::JabPoint& p) { return {p.J, std::hypot(p.a, p.b)}; }
Jab jabOf(const PlanePoint& p, double hue) { return {p.J, p.C * std::cos(hue), p.C * std::sin(hue)}; }

void circle(Canvas& c, Point centre, double r, Rgb colour) { c.ellipse(centre, r, r, std::nullopt, Pen{colour, 1}); }

// Positions outside the bitmap are dropped silently, which lets plotMaxChroma and the dotted cusp
// line pass points beyond the edge. The bytes go in as blue, green, red.
void setPixel(Bitmap& b, int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= b.width() || y >= b.height()) return;
    std::uint8_t* p = b.scanLine(y) + x * b.bytesPerPixel();
    p[0] = colour.b, p[1] = colour.g, p[2] = colour.r;
}

// Unlike setPixel this has no range test, so the position must lie inside the bitmap;
// paintSliceColours checks its bounds before each call.
bool isWhite(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + x * b.bytesPerPixel();
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

}  // namespace

platform::Rgb displayColour(ColourEngine& engine, const Jab& jab, bool* outOfRange) {
    // The flag lives in the engine and outlasts a call, so it is cleared first; otherwise an
    // earlier colour's result could be reported for this one.
    engine.conversions.outOfGamut = false;
    const colour::Rgb8 rgb = colour::jabToRgb(engine.conversions, jab);
    if (outOfRange) *outOfRange = engine.conversions.outOfGamut;
    return {rgb.R, rgb.G, rgb.B};
}

// ---- Parameter graph ----

Bitmap renderParameterGraph(const GmaRecord& rec, int mode, int currentHue, const GraphOverlay& overlay) {
    Bitmap b(kGraphWidth, kGraphHeight, 24);
    Canvas c(b);
    c.setAntialias(false);
    c.fill(kWhite);
    c.line({0, kGraphZero}, {kGraphWidth - 1.0, kGraphZero}, Pen{{128, 128, 128}, 1});
    for (const colour::HueAnchor& a : rec.anchors) {
        const double x = anchorDegrees(a);
        c.line({x, 0}, {x, kGraphHeight - 1.0}, Pen{anchorColour(a.colour), 1});
    }
    c.line({double(currentHue), kGraphHeight - 1.0}, {double(currentHue), 120}, Pen{kBlack, 1});
    c.setFont({"Arial", 10});
    c.text(currentHue + 2, 125, std::to_string(currentHue), kBlack);
    if (mode >= 0 && mode < kEditModes) {
        std::vector<Point> line;
        const colour::HueAnchor& last = rec.anchors[colour::kHueAnchors - 1];
        const colour::HueAnchor& first = rec.anchors[0];
        // Copies of the last and first anchors, one turn away, carry the curve over both edges: a
        // last anchor at 330° starts it at x = -30. The circles below leave these two copies out.
        line.push_back({anchorDegrees(last) - 360.0, double(graphY(last.H[mode]))});
        for (const colour::HueAnchor& a : rec.anchors) line.push_back({double(anchorDegrees(a)), double(graphY(a.H[mode]))});
        line.push_back({anchorDegrees(first) + 360.0, double(graphY(first.H[mode]))});
        c.polyline(line, Pen{kBlack, 1});
        for (std::size_t i = 1; i + 1 < line.size(); ++i) circle(c, line[i], 4, kBlack);
        if (overlay.pointerX) {
            // The value comes from hueParameter, not from the straight lines drawn between the
            // anchors, so the ring shows what sliceFigures would read at that hue.
            const double v = colour::hueParameter(rec, mode, *overlay.pointerX * kDegree);
            circle(c, {double(*overlay.pointerX), kGraphZero - 75.0 * v}, 3, kBlack);
        }
    }
    if (!overlay.readout.empty()) c.text(2, 1, overlay.readout, kBlack);
    c.flush();
    return b;
}

void plotMaxChroma(Bitmap& graph, const colour::GamutBoundaries& gamut) {
    for (int d = 0; d < 360 && d < graph.width(); ++d) {
        // Chroma is used directly as y, so 60 is drawn 60 pixels below the top edge and larger
        // chroma lies lower. Where both curves meet, the monitor's blue replaces the black, being
        // written second.
        const int yp = static_cast<int>(std::lrint(colour::maxChromaAtHue(gamut.printer, d * kDegree)));
        const int ym = static_cast<int>(std::lrint(colour::maxChromaAtHue(gamut.monitor, d * kDegree)));
        setPixel(graph, d, yp, kBlack);
        setPixel(graph, d, ym, {0, 0, 255});
    }
}

// ---- Hue slice ----

SlicePoint slicePoint(double J, double C) { return {2.0 * C, 200.0 - 2.0 * J}; }

PlanePoint slicePlanePoint(int x, int y) { return {(200.0 - y) / 2.0, x / 2.0}; }

Jab sliceColour(int x, int y, int hueDegrees) { return jabOf(slicePlanePoint(x, y), hueDegrees * kDegree); }

SliceFigures sliceFigures(ColourEngine& engine, int hueDegreesValue) {
    // The monitor curve and the cusp are read from engine.gamut.adjustedMonitor below, so that
    // boundary is rebuilt first.
    colour::buildAdjustedMonitorBoundary(engine);
    const GmaRecord& rec = engine.gma.active;
    SliceFigures f;
    f.hue = hueDegreesValue * kDegree;
    f.kClip = rec.method == colour::kMethodKClip;
    // Parameter 2 is a signed offset from the middle lightness, so 0.4 gives a target of 70.
    // Parameter 1 at 0.5 gives a spread of 25, which renderHueSlice uses as a lightness range or,
    // when kClip is set, as a chroma offset.
    f.target = 50.0 + 50.0 * colour::hueParameter(rec, 2, f.hue);
    f.spread = 50.0 * colour::hueParameter(rec, 1, f.hue);
    f.blackJ = engine.gamut.destinationBlackJ;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 20; ++j)
            f.grid[i][j] = colour::toneAndChromaStep(engine, 10.0 * i, 10.0 * j, f.hue);
    // The printer boundary is read at the hue the record's shift leads to, a parameter of 0.2
    // meaning 10° further on, while the monitor is read at the slice's own hue.
    const double shifted = f.hue + 50.0 * kDegree * colour::hueParameter(rec, 0, f.hue);
    f.printer.push_back({f.blackJ, 0.0});
    for (int band = 0; band < colour::kElevationBands; ++band)
        f.printer.push_back(planeOf(colour::boundaryPointAtHue(engine.gamut.printer, band, shifted)));
    double best = -1.0;
    for (int band = 0; band < colour::kElevationBands; ++band) {
        const PlanePoint p = planeOf(colour::boundaryPointAtHue(engine.gamut.adjustedMonitor, band, f.hue));
        f.monitor.push_back(p);
        // The largest chroma wins, the lowest band on a tie. As best starts at -1, the first band
        // sets the cusp even when its chroma is 0.
        if (p.C > best) best = p.C, f.cusp = p;
    }
    f.mappedCusp = planeOf(colour::gamutMap(engine, jabOf(f.cusp, f.hue)));
    return f;
}

Bitmap renderHueSlice(const SliceFigures& f) {
    Bitmap b(kSliceWidth, kSliceHeight, 24);
    Canvas c(b);
    c.setAntialias(false);
    c.fill(kWhite);
    if (!f.kClip) {
        const double lo = std::max(1.0, f.target - f.spread), hi = std::min(99.0, f.target + f.spread);
        const double ylo = 200.0 - 2.0 * lo, yhi = 200.0 - 2.0 * hi;
        // With target 70 and spread 25 the band runs from J = 45 to 95, so from y = 110 up to 10.
        // A negative spread swaps the limits: the fill is then skipped, but both lines are still
        // drawn.
        if (ylo > yhi)
            c.fillRect({0, int(std::lrint(yhi)), kSliceWidth, int(std::lrint(ylo - yhi))}, {255, 255, 0});
        c.line({0, ylo}, {kSliceWidth - 1.0, ylo}, Pen{{0, 0, 128}, 1});
        c.line({0, yhi}, {kSliceWidth - 1.0, yhi}, Pen{{0, 0, 128}, 1});
    }
    const Pen grid{{192, 192, 192}, 1};
    for (int i = 0; i <= 10; ++i) {
        std::vector<Point> row;
        for (int j = 0; j <= 20; ++j) row.push_back(at(f.grid[i][j]));
        c.polyline(row, grid);
    }
    for (int j = 0; j <= 20; ++j) {
        std::vector<Point> column;
        for (int i = 0; i <= 10; ++i) column.push_back(at(f.grid[i][j]));
        c.polyline(column, grid);
    }
    circle(c, at({f.target, 0.0}), 4, kBlack);
    if (f.kClip) {
        const PlanePoint k{f.target, 50.0 + f.spread};   // C = 50 + 50·H1(h)
        circle(c, at(k), 4, kBlack);
        c.line(at({f.blackJ, 0.0}), at(k), Pen{kBlack, 1});
        c.line(at(k), at({100.0, 0.0}), Pen{kBlack, 1});
    }
    std::vector<Point> printer;
    for (const PlanePoint& p : f.printer) printer.push_back(at(p));
    // Pixel (0, 0) is J = 100 at C = 0, so the curve ends at the light end of the axis, having
    // begun at the black point that sliceFigures pushed first.
    printer.push_back({0, 0});
    c.polyline(printer, Pen{{0, 0, 255}, 1});
    std::vector<Point> monitor;
    for (const PlanePoint& p : f.monitor) monitor.push_back(at(p));
    c.polyline(monitor, Pen{{0, 128, 0}, 1});
    // The dotted line first, then the solid one over it, as the cusp's path and its end.
    const Point from = at(f.cusp), to = at(f.mappedCusp);
    const double len = std::hypot(to.x - from.x, to.y - from.y);
    // Equal end points give len = 0 and the loop does not run, so d / len never divides by zero.
    for (double d = 0; d < len; d += 4.0) {
        const double t = d / len;
        setPixel(b, int(std::lrint(from.x + (to.x - from.x) * t)) + 2, int(std::lrint(from.y + (to.y - from.y) * t)),
                 {0, 0, 255});
    }
    c.line(from, to, Pen{{0, 0, 128}, 1});
    c.flush();
    return b;
}

// Each sample covers 2 by 2 pixels to match the slice's scale: i = 30 and j = 75 give J = 70 and C
// = 75 at pixel (150, 60). With onlyWhite, lines already drawn are kept.
void paintSliceColours(Bitmap& slice, ColourEngine& engine, int hueDegreesValue, bool mapped, bool onlyWhite) {
    const double hue = hueDegreesValue * kDegree;
    for (int i = 0; i <= 100; ++i)
        for (int j = 0; j <= 200; ++j) {
            const int x = 2 * j, y = 2 * i;
            if (x >= slice.width() || y >= slice.height()) continue;
            // Testing the block's first pixel here saves the conversion, and leaves the whole
            // block alone when that pixel is not white.
            if (onlyWhite && !isWhite(slice, x, y)) continue;
            Jab jab = jabOf({100.0 - i, double(j)}, hue);
            if (mapped) jab = colour::gamutMap(engine, jab);
            bool out = false;
            Rgb rgb = displayColour(engine, jab, &out);
            if (out) rgb = kWhite;
            for (int dy = 0; dy < 2 && y + dy < slice.height(); ++dy)
                for (int dx = 0; dx < 2 && x + dx < slice.width(); ++dx)
                    if (!onlyWhite || isWhite(slice, x + dx, y + dy)) setPixel(slice, x + dx, y + dy, rgb);
        }
}

void drawSliceProbe(Bitmap& slice, const PlanePoint& from, const PlanePoint& to, bool markSource) {
    Canvas c(slice);
    c.setAntialias(false);
    if (markSource) circle(c, at(from), 4, kBlack);
    c.line(at(from), at(to), Pen{{255, 0, 0}, 1});
    circle(c, at(to), 3, {255, 0, 0});
    c.flush();
}

void drawSliceEllipses(Bitmap& slice, SlicePoint p) {
    Canvas c(slice);
    c.setAntialias(false);
    // The centre is in pixels, not J and C, and so are the radii: 20 by 10, 50 by 25, 80 by 40 and
    // 110 by 55.
    for (int k = 0; k < 4; ++k)
        c.ellipse({p.x, p.y}, 20.0 + 30.0 * k, 10.0 + 15.0 * k, std::nullopt, Pen{kBlack, 1});
    c.flush();
}

// ---- Hue bars ----

Jab hueBarColour(const ColourEngine& engine, int hueDegreesValue, int bar, int bars, bool mapped) {
    const double hue = hueDegreesValue * kDegree;
    // Each bar stands for the middle of its share of the half circle from -90° to 90°, so 2 bars
    // lie at -45° and 45°. bars must be at least 1, which renderHueBar ensures.
    const double elevation = (bar + 0.5) * std::numbers::pi / bars - std::numbers::pi / 2.0;
    const double J = engine.gamut.destinationBlackJ;
    const double r = colour::radialBoundaryDistance(engine.gamut.printer, hue, elevation, 100.0, J, J);
    const colour::JabPoint p = colour::fromSpherical(hue, elevation, r);
    const Jab jab{p.J, p.a, p.b};
    return mapped ? colour::gamutMap(engine, jab) : jab;
}

Bitmap renderHueBar(ColourEngine& engine, int hueDegreesValue, int bars, bool mapped, int width, int height) {
    Bitmap b(width, height, 24);
    Canvas c(b);
    c.fill(kWhite);
    bars = std::max(1, bars);
    for (int a = 0; a < bars; ++a) {
        // A bar's end is computed like the next one's start, so rounding leaves no gap: width 100
        // with 3 bars gives the edges 0, 33, 66 and 100.
        const int x0 = a * width / bars, x1 = (a + 1) * width / bars;
        c.fillRect({x0, 0, x1 - x0, height}, displayColour(engine, hueBarColour(engine, hueDegreesValue, a, bars, mapped)));
    }
    c.flush();
    return b;
}

// ---- Preview ----

Bitmap renderPreview(ColourEngine& engine, const Bitmap& picture, bool gm, bool mon) {
    Bitmap out(picture.width(), picture.height(), 24);
    // Photographs repeat their colours: each is converted once.
    std::unordered_map<std::uint32_t, Rgb> done;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* src = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, src += picture.bytesPerPixel()) {
            // Only the three colour bytes form the key, so a fourth byte in the picture does not
            // split entries. The cache lasts for one call, because gm, mon and the engine's state
            // decide what it holds.
            const std::uint32_t key = src[0] | (src[1] << 8) | (src[2] << 16);
            auto it = done.find(key);
            if (it == done.end()) {
                Jab jab = colour::rgbToJab(engine.conversions, {src[2], src[1], src[0]});
                if (gm) jab = colour::gamutMap(engine, jab);
                const colour::Rgb8 rgb =
                    mon ? colour::jabToCalibratedRgb(engine.conversions, jab) : colour::jabToRgb(engine.conversions, jab);
                it = done.emplace(key, Rgb{rgb.R, rgb.G, rgb.B}).first;
            }
            setPixel(out, x, y, it->second);
        }
    }
    return out;
}

// ---- INSPECT ----

Inspection inspect(ColourEngine& engine, Rgb colour) {
    Inspection result;
    std::string& out = result.text;
    char line[160];
    const auto add = [&] { out += line, out += "\r\n"; };
    std::snprintf(line, sizeof line, "RGB  : %d , %d , %d", colour.r, colour.g, colour.b);
    add();
    std::snprintf(line, sizeof line, "RGB/4: %d , %d , %d", colour.r / 4, colour.g / 4, colour.b / 4);
    add();
    const colour::Rgb8 rgb{colour.r, colour.g, colour.b};
    const Jab jab = colour::rgbToJab(engine.conversions, rgb);
    // The JAB<- and CXYZ lines follow the mapped colour, while the ink, XYZ and LAB lines start
    // from the unmapped RGB value.
    const Jab mapped = colour::gamutMap(engine, jab);
    std::snprintf(line, sizeof line, "JAB  : %.2f , %.2f , %.2f", jab.J, jab.a, jab.b);
    add();
    std::snprintf(line, sizeof line, "JAB<-: %.2f , %.2f , %.2f", mapped.J, mapped.a, mapped.b);
    add();
    const colour::Xyz cxyz = colour::lookupToXyz(engine.conversions, colour::normalise(mapped));
    std::snprintf(line, sizeof line, "CXYZ : %.2f , %.2f , %.2f", cxyz.X, cxyz.Y, cxyz.Z);
    add();
    const colour::InkValues ink = colour::lookupInkValues(engine, colour.r, colour.g, colour.b, false);
    std::snprintf(line, sizeof line, "INK     : %d , %d , %d , %d , %d , %d", ink[0], ink[1], ink[2], ink[3], ink[4],
                  ink[5]);
    add();
    // The same variables go on through ucrStep, inkLimit and applyInkCurves, and each ink line
    // prints them after one more step, so the order of the calls matters. The lookup lists k
    // first, whereas these functions take it after c, m and y.
    int k = ink[0], c = ink[1], m = ink[2], y = ink[3], o = ink[4], g = ink[5];
    colour::ucrStep(engine, c, m, y, k);
    std::snprintf(line, sizeof line, "INK-BG: %d , %d , %d , %d", k, c, m, y);
    add();
    colour::inkLimit(engine.workingUcr, c, m, y, k, o, g);
    std::snprintf(line, sizeof line, "INK-LM: %d , %d , %d , %d , %d , %d", k, c, m, y, o, g);
    add();
    // Taken before the ink curves run, so the caller gets the values of the INK-LM line, not those
    // of INK-RW.
    result.limited = {k, c, m, y, o, g};
    const colour::Xyz xyz = colour::rgbToXyz(engine.conversions, rgb);
    const colour::Lab lab = colour::rgbToLab(engine.conversions, rgb);
    std::snprintf(line, sizeof line, "XYZ  : %.2f , %.2f , %.2f", xyz.X, xyz.Y, xyz.Z);
    add();
    std::snprintf(line, sizeof line, "LAB  : %.2f , %.2f , %.2f", lab.L, lab.a, lab.b);
    add();
    // The swatch list's line: the limited inks in hexadecimal, then the colour value.
    std::snprintf(line, sizeof line, "%.2X,%.2X,%.2X,%.2X,%.2X,%.2X,C,0,0,0,%d", k, c, m, y, o, g,
                  colour.r | (colour.g << 8) | (colour.b << 16));
    // The last figure has red in its low byte, so pure red gives 255 and pure blue 16711680.
    add();
    int r = 0, b = 0;
    colour::applyInkCurves(engine.inkCurves, c, m, y, k, o, g, r, b);
    std::snprintf(line, sizeof line, "INK-RW: %d , %d , %d , %d , %d , %d", k, c, m, y, o, g);
    add();
    return result;
}

}  // namespace quendra::profiles::gma_editor
