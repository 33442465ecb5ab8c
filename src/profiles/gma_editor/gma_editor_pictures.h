#pragma once
// The GMA editor's pictures, drawn in the core: the parameter graph (360 x 150), the
// hue slice of both gamuts (400 x 200) with its mapping grid and mapped colours, the
// hue bars and the preview. The slice's figures are computed apart from the drawing
// so that they can be checked against the engine's own functions.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "platform/bitmap.h"
#include "platform/rgb.h"

namespace quendra::profiles::gma_editor {

inline constexpr int kSliceWidth = 400, kSliceHeight = 200;

// What the graph shows beside the record: the pointer's interpolated value (x in
// degrees) and the readout in its top-left corner.
struct GraphOverlay {
    std::optional<int> pointerX;
    std::string readout;
};

platform::Bitmap renderParameterGraph(const colour::GmaRecord& rec, int mode, int currentHue,
                                      const GraphOverlay& overlay = {});

// "H1": for every degree the largest chroma of the printer (black) and the monitor
// (blue) boundary over bands 1 ... 19, plotted into the graph at y = that chroma.
void plotMaxChroma(platform::Bitmap& graph, const colour::GamutBoundaries& gamut);

// A point of the slice: x = 2·C, y = 200 - 2·J.
struct SlicePoint {
    double x = 0.0, y = 0.0;
};
SlicePoint slicePoint(double J, double C);

// The figures of the hue slice at a hue in degrees.
struct SliceFigures {
    double hue = 0.0;                  // radians
    bool kClip = false;
    double target = 50.0, spread = 0.0;          // t = 50 + 50·H2(h), s = 50·H1(h)
    std::array<std::array<colour::PlanePoint, 21>, 11> grid{};   // (10i, 10j) after the tone and chroma step
    std::vector<colour::PlanePoint> printer;     // black point, bands 0 ... 20 at the shifted hue
    std::vector<colour::PlanePoint> monitor;     // the adjusted monitor boundary's bands 0 ... 20
    colour::PlanePoint cusp, mappedCusp;
    double blackJ = 0.0;                         // the printer's black point lightness
};

// Recomputes the adjusted monitor boundary (the record may have changed), then the figures.
SliceFigures sliceFigures(colour::ColourEngine& engine, int hueDegrees);
platform::Bitmap renderHueSlice(const SliceFigures& figures);

// The slice colours: J = 100 - i, C = j at the hue, each 2 x 2 pixels at (2j, 2i); out of
// the display's range white; mapped colours with `mapped`. With onlyWhite only pixels
// that are still white are painted.
void paintSliceColours(platform::Bitmap& slice, colour::ColourEngine& engine, int hueDegrees, bool mapped,
                       bool onlyWhite);

// A colour and its mapped position on the slice: a black circle at the colour (when
// marked), a red line to the mapped point with a circle of radius 3 there.
void drawSliceProbe(platform::Bitmap& slice, const colour::PlanePoint& from, const colour::PlanePoint& to,
                    bool markSource);
// Shift-click: four black ellipses around the point.
void drawSliceEllipses(platform::Bitmap& slice, SlicePoint at);
// The lightness and chroma of a slice pixel, and the colour there at the hue.
colour::PlanePoint slicePlanePoint(int x, int y);
colour::Jab sliceColour(int x, int y, int hueDegrees);

// The hue bars: bar a of n at elevation (a + 0.5)·pi/n - pi/2, the printer boundary's
// radial point there (upper) or its mapped colour (lower).
colour::Jab hueBarColour(const colour::ColourEngine& engine, int hueDegrees, int bar, int bars, bool mapped);
platform::Bitmap renderHueBar(colour::ColourEngine& engine, int hueDegrees, int bars, bool mapped, int width,
                              int height);

// The preview: every pixel to Jab, mapped when gm, back with the calibrated monitor
// conversion when mon or the standard one otherwise.
platform::Bitmap renderPreview(colour::ColourEngine& engine, const platform::Bitmap& picture, bool gm, bool mon);

platform::Rgb displayColour(colour::ColourEngine& engine, const colour::Jab& jab, bool* outOfRange = nullptr);

// INSPECT for a probe colour: the text (lines ending in CR LF) and the six inks K, C, M,
// Y, O, G of the lookup table after black generation and the ink limit.
struct Inspection {
    std::string text;
    std::array<int, 6> limited{};
};
Inspection inspect(colour::ColourEngine& engine, platform::Rgb colour);

}  // namespace quendra::profiles::gma_editor
