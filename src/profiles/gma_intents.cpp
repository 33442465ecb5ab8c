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
    // saturated colours a little darker towards the cusp.
    r[0] = {0, 1.000, 0.400, 0.537, 0.475, 0.406, 0.400, -1.000,
            {0.013, -0.025, -0.038, -0.038, 0.051, 0.000, 0.013, 0.025, -0.063, 0.126, -0.113, 0.025},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.031, 0.125, 0.188, -0.125, 0.312, 0.125, 0.156, -0.062, 0.219, 0.250, 0.062, 0.156},
            {0.000, 0.000, 0.025, -0.025, -0.025, 0.025, -0.025, -0.050, 0.000, 0.050, -0.050, 0.000},
            {0.038, 0.388, 0.325, -0.463, 0.038, -0.125, -0.538, -0.175, -0.188, 0.050, 0.013, -0.113}};
    // Accurate: colorimetric, out-of-gamut colours clipped at nearly constant lightness.
    r[1] = {0, 1.000, 0.363, 0.512, 0.475, 0.938, 0.550, -0.950,
            {0.000, -0.013, -0.026, -0.037, 0.024, 0.013, 0.013, -0.000, -0.050, 0.138, -0.064, 0.000},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {}};
    // Saturation: the fullest chroma; saturated colours turned towards the cusp's lightness.
    r[2] = {0, 0.988, 0.362, 0.500, 0.731, 0.249, 0.200, -0.450,
            {0.025, -0.075, -0.049, 0.075, -0.051, -0.100, 0.125, 0.226, -0.150, 0.263, 0.325, -0.025},
            {0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000},
            {0.187, 0.250, -0.312, 0.094, -0.093, 0.469, 0.969, 0.969, -0.156, -0.125, 0.000, 0.126},
            {0.125, 0.075, 0.025, -0.025, 0.000, -0.325, 0.350, -0.775, -0.150, 0.025, 0.000, -0.175},
            {-0.050, 0.000, 0.050, -0.013, -0.013, 0.063, 0.000, -0.038, -0.213, -0.013, 0.013, 0.000}};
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
    }
    return rec;
}

}  // namespace quendra::profiles
