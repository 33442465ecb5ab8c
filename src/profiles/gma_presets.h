#pragma once
// The GMA editor's anchor tools and its four presets, on a record and a printer
// boundary: the editor's buttons run them on its edited record. The profile compiler
// writes measured records instead (gma_intents.h), placed with cuspAtHue.
//
// The cusp of a hue is the boundary point of largest chroma over the printer
// boundary's elevation bands at that hue.

#include <string_view>

#include "model/gma_record.h"
#include "colour/usegment.h"

namespace quendra::profiles {

struct Cusp {
    double J = 0.0, C = 0.0;
};

Cusp cuspAtHue(const colour::SegmentTable& printer, double hue);

// "?": a focal window from d above the black point B up to the fraction f of the way
// from B to the cusp lightness (at least the lower end): H2 := ((lo + hi)/2 - 50)/50,
// H1 := (hi - lo)·0.01, for every anchor.
inline constexpr double kCuspLightnessFraction = 0.80;   // "Enter the amount 0..1.0 % of Cusp L*"
inline constexpr double kAboveBlackPoint = 8.0;          // "Enter the amount 0..100 +above BP L*"
void kPointTool(colour::GmaRecord& rec, const colour::SegmentTable& printer, double blackJ,
                double cuspFraction = kCuspLightnessFraction, double aboveBlack = kAboveBlackPoint);

// "LT": H2 := (J of the cusp - 50)/50 for every anchor.
void cuspLightnessTool(colour::GmaRecord& rec, const colour::SegmentTable& printer);

// "LS": H1 := (f·cusp chroma - 50)/50 for every anchor.
inline constexpr double kCuspChromaFraction = 0.66;      // "Enter the amount of CUSP Chroma 0-1.0"
void cuspChromaTool(colour::GmaRecord& rec, const colour::SegmentTable& printer,
                    double fraction = kCuspChromaFraction);

// The presets "Df", "Ac", "St" and "Ph", for the intents 0 ... 3.
enum class GmaPreset { Default, Accurate, Saturation, Photo };

// The profile section each preset writes: "GMA_0" ... "GMA_3".
std::string_view presetSection(GmaPreset preset);

// Builds the preset's record in rec. "Df" names the record as it stands; the others
// start from the record defaults (the disabled flag and the spare value are kept) and
// run their anchor tools on the printer boundary with its black point lightness.
void applyGmaPreset(GmaPreset preset, colour::GmaRecord& rec, const colour::SegmentTable& printer, double blackJ);

}  // namespace quendra::profiles
