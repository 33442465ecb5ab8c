#pragma once
// The GMA records the profile compiler writes for the intents 0 ... 3 ("Default",
// "Accurate", "Saturation", "Photo"). Each is an ordinary record made from a recipe:
// the global values, the focal window placed between the printer's black, its cusp
// lightness at each anchor's hue and white, and per-anchor hue shift, lightness skew,
// chroma range, polar blend, cusp following and boundary reach. The recipes were chosen by measurement (tools/gma_search, against
// the figures of bench_colour_quality) and are kept here; the GMA editor's preset
// buttons stay as they are (gma_presets.h).

#include <array>

#include "model/gma_record.h"
#include "colour/usegment.h"

namespace quendra::profiles {

struct IntentRecipe {
    int method = 0;              // M#
    double clipping = 0.85;      // the compression's knee
    double contrast = 0.4;       // 0.4: a straight tone curve
    double gamma = 0.5;          // 0.5: lightness exponent 1
    double saturation = 0.5;     // 0.5: chroma unchanged
    // Where the tone curve starts: 0 maps the monitor's black onto the printer's, 1 keeps
    // lightness and clips what is darker than the printer's black.
    double blackBase = 0.0;
    // The focal window: from the black up to this fraction of the way to the cusp lightness,
    // and from the cusp lightness up this fraction of the way to white (below 0: down that
    // fraction of the way to the window's lower end).
    double windowLow = 0.0, windowHigh = 1.0;
    std::array<double, colour::kHueAnchors> hueShift{};       // H0 per anchor
    std::array<double, colour::kHueAnchors> lightnessSkew{};  // H3
    std::array<double, colour::kHueAnchors> chromaRange{};    // H5
    std::array<double, colour::kHueAnchors> polarBlend{};     // H6: below 0 darkens saturated colours
    std::array<double, colour::kHueAnchors> targetShift{};    // added to H2: the window moved 50 J per unit
    std::array<double, colour::kHueAnchors> cuspFollowing{};  // H7: lightness follows the cusp, 0 ... 1
    std::array<double, colour::kHueAnchors> boundaryReach{};  // H8: colours land this fraction past the boundary
};

// The recipes of the intents 0 ... 3.
const std::array<IntentRecipe, 4>& intentRecipes();

// A record from a recipe for a printer boundary with its black lightness; monitorBlackJ
// is the lightness of the monitor's black under the compile's conditions.
colour::GmaRecord intentRecord(int intent, const IntentRecipe& recipe, const colour::SegmentTable& printer,
                               double blackJ, double monitorBlackJ);

}  // namespace quendra::profiles
