#include "profiles/gma_intents.h"

#include <algorithm>

#include "profiles/gma_presets.h"

namespace quendra::profiles {

namespace {

// The descriptions the editor's presets give these records.
constexpr const char* kDescriptions[4] = {"Default", "Acurate", "Saturation", "Photo"};

// Found by tools/gma_search against the figures of bench_colour_quality on the built-in
// model and on default_cmyk.icc.
const std::array<IntentRecipe, 4> kRecipes = [] {
    std::array<IntentRecipe, 4> r{};
    // Default: in-gamut colours nearly as they are, the monitor's black onto the printer's,
    // saturated colours a little darker towards the cusp, whose lightness the out-of-gamut
    // reds, oranges, greens, purples and magentas follow (ramps to black and white stay smooth).
    // The knee sits on the boundary: a knee of 0.95 measured a little worse in gamut and made
    // every table build walk the source boundary for the colours past it (about 15 % of a build).
    r[0] = {0, 1.000, 0.350, 0.537, 0.463, 0.499, 0.425, -1.000,
            {0.013, -0.013, -0.025, -0.087, 0.051, 0.138, -0.012, 0.025, -0.063, 0.114, -0.175, 0.013},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.031, 0.156, 0.313, -0.125, 0.218, 0.125, 0.312, -0.312, 0.531, 0.187, 0.124, 0.250},
            {0.000, 0.000, 0.000, -0.025, -0.025, 0.400, 0.375, -0.100, 0.025, 0.050, -0.100, 0.000},
            {-0.250, 0.426, 0.550, -0.501, -0.088, -0.500, -0.475, -0.163, -0.562, 0.051, 0.075, -0.126},
            {0.000, 1.000, 1.000, 0.062, 0.000, 0.875, 0.594, 0.000, 0.000, 0.031, 0.313, 0.500},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000}};
    // Accurate: colorimetric, out-of-gamut colours clipped at nearly constant lightness; past
    // the printer's chroma the lightness partly follows the cusp, so that ramps through
    // red, yellow, blue and purple lose less chroma on the way to the source's primary.
    r[1] = {0, 1.000, 0.357, 0.512, 0.475, 0.906, 0.525, -0.925,
            {0.013, -0.013, -0.025, -0.036, -0.014, 0.013, 0.000, 0.025, -0.075, 0.162, -0.051, -0.013},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.000, 0.313, 0.094, 0.469, 0.031, 0.031, 0.031, 0.062, 0.031, 0.344, 0.438, 0.031},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000}};
    // Saturation: the fullest chroma; lightness follows the cusp, so that a source primary
    // or secondary lands on the printer's at its hue, and a little past the described
    // boundary, which lies inside the printer's surface between its points.
    r[2] = {0, 1.000, 0.212, 0.500, 0.500, 0.062, 0.300, -0.475,
            {0.038, -0.013, -0.036, 0.075, 0.174, -0.101, 0.100, 0.177, -0.075, 0.251, 0.138, -0.049},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.031, -0.125, -0.032, 0.157, 0.126, 0.312, 0.657, 1.000, 0.032, 0.125, -0.094, -0.062},
            {-0.025, -0.050, -0.075, 0.000, -0.175, -0.250, -0.100, -0.625, 0.025, -0.075, -0.050, -0.150},
            {0.000, 0.225, 0.550, -0.151, 0.149, 0.326, -0.525, 0.000, -0.600, 0.063, 0.213, 0.025},
            {0.000, 0.625, 1.000, 0.781, 0.875, 0.781, 1.000, 0.907, 0.532, 1.000, 1.000, 0.938},
            {0.160, 0.160, 0.160, 0.075, 0.105, 0.150, 0.125, 0.085, 0.050, 0.095, 0.070, 0.125}};
    // Photo: Default with a softer knee.
    r[3] = r[0];
    r[3].clipping = 0.9;
    return r;
}();

}  // namespace

const std::array<IntentRecipe, 4>& intentRecipes() { return kRecipes; }

colour::GmaRecord intentRecord(int intent, const IntentRecipe& recipe, const colour::SegmentTable& printer,
                               double blackJ, double monitorBlackJ) {
    using namespace colour;
    GmaRecord rec{};
    setGmaDefaults(rec);
    rec.description.assign(kDescriptions[std::clamp(intent, 0, 3)]);
    rec.intent = intent;
    rec.method = recipe.method;
    rec.global[kClipping] = recipe.clipping;
    rec.global[kContrast] = recipe.contrast;
    rec.global[kGamma] = recipe.gamma;
    rec.global[kSaturation] = recipe.saturation;
    // The tone curve runs from base = Jk - 50·Brightness + 25 onto [Jb, 100].
    const double base = monitorBlackJ + recipe.blackBase * (blackJ - monitorBlackJ);
    rec.global[kBrightness] = (monitorBlackJ + 25.0 - base) / 50.0;
    for (int n = 0; n < kHueAnchors; ++n) {
        HueAnchor& anchor = rec.anchors[n];
        const Cusp cusp = cuspAtHue(printer, anchor.hue);
        const double lo = blackJ + recipe.windowLow * (cusp.J - blackJ);
        const double hi = std::max(lo, recipe.windowHigh >= 0.0 ? cusp.J + recipe.windowHigh * (100.0 - cusp.J)
                                                            : cusp.J + recipe.windowHigh * (cusp.J - lo));
        anchor.H[0] = recipe.hueShift[static_cast<std::size_t>(n)];
        anchor.H[1] = (hi - lo) / 100.0;
        anchor.H[2] = ((lo + hi) / 2.0 - 50.0) / 50.0 + recipe.targetShift[static_cast<std::size_t>(n)];
        anchor.H[3] = recipe.lightnessSkew[static_cast<std::size_t>(n)];
        anchor.H[5] = recipe.chromaRange[static_cast<std::size_t>(n)];
        anchor.H[6] = recipe.polarBlend[static_cast<std::size_t>(n)];
        anchor.H[7] = recipe.cuspFollowing[static_cast<std::size_t>(n)];
        anchor.H[8] = recipe.boundaryReach[static_cast<std::size_t>(n)];
    }
    return rec;
}

}  // namespace quendra::profiles
