/*
 * Places a GMA record's focal windows from a printer gamut boundary and its black lightness. The
 * work rests on one search for the cusp, which the anchor tools repeat at each anchor's hue and
 * turn into H[1] and H[2]. Apart from Default, a preset first resets the record, then runs its
 * tools, then sets name, intent, method and globals; the reset has to come first, as it would wipe
 * what the tools wrote. No state is kept between calls.
 */
#include "profiles/gma_presets.h"

#include <algorithm>
#include <cmath>

namespace quendra::profiles {

using colour::GmaRecord;
using colour::SegmentTable;

namespace {

// Indices into the record's anchors; the Saturation and Photo presets shift the hue of these two.
constexpr int kCyanAnchor = 7;
constexpr int kBlueAnchor = 9;

// The editor's scroll bars store position / 100.
constexpr double kPresetGamma = 0.37;
constexpr double kPresetContrast = 0.45;
constexpr double kPresetSaturation = 0.45;

}  // namespace

Cusp cuspAtHue(const SegmentTable& printer, double hue) {
    Cusp cusp;
    // Below any possible chroma, so band 0 is taken even when its point is neutral; on equal
    // chroma the lower band stays.
    double best = -1.0;
    for (int band = 0; band < colour::kElevationBands; ++band) {
        const colour::JabPoint p = colour::boundaryPointAtHue(printer, band, hue);
        const double C = std::hypot(p.a, p.b);
        if (C > best) {
            best = C;
            cusp = {p.J, C};
        }
    }
    return cusp;
}

void kPointTool(GmaRecord& rec, const SegmentTable& printer, double blackJ, double cuspFraction, double aboveBlack) {
    for (colour::HueAnchor& anchor : rec.anchors) {
        const Cusp cusp = cuspAtHue(printer, anchor.hue);
        const double lo = blackJ + aboveBlack;
        // With black 20 and cusp 60 the defaults give lo 28 and hi 20 + 40·0.8 = 52, so H[2] =
        // -0.2 and H[1] = 0.24. A cusp at 25 gives only 24, which is raised to lo: the window
        // closes to width 0 instead of turning negative.
        const double hi = std::max(blackJ + (cusp.J - blackJ) * cuspFraction, lo);
        anchor.H[2] = ((lo + hi) / 2.0 - 50.0) / 50.0;
        anchor.H[1] = (hi - lo) * 0.01;
    }
}

void cuspLightnessTool(GmaRecord& rec, const SegmentTable& printer) {
    for (colour::HueAnchor& anchor : rec.anchors) anchor.H[2] = (cuspAtHue(printer, anchor.hue).J - 50.0) / 50.0;
}

void cuspChromaTool(GmaRecord& rec, const SegmentTable& printer, double fraction) {
    // A cusp chroma of 100 at the fraction 0.66 gives (66 - 50) / 50 = 0.32.
    for (colour::HueAnchor& anchor : rec.anchors)
        anchor.H[1] = (fraction * cuspAtHue(printer, anchor.hue).C - 50.0) / 50.0;
}

std::string_view presetSection(GmaPreset preset) {
    switch (preset) {
        case GmaPreset::Default: return "GMA_0";
        case GmaPreset::Accurate: return "GMA_1";
        case GmaPreset::Saturation: return "GMA_2";
        case GmaPreset::Photo: return "GMA_3";
    }
    return "GMA_0";
}

void applyGmaPreset(GmaPreset preset, GmaRecord& rec, const SegmentTable& printer, double blackJ) {
    using namespace colour;
    switch (preset) {
        case GmaPreset::Default:
            rec.description.assign("Default");
            rec.intent = 0;
            return;
        case GmaPreset::Accurate:
            setGmaDefaults(rec);
            kPointTool(rec, printer, blackJ);
            rec.description.assign("Acurate");
            rec.intent = 1;
            rec.method = kMethodDefault;
            rec.global[kGamma] = kPresetGamma;
            rec.global[kContrast] = kPresetContrast;
            rec.global[kSaturation] = kPresetSaturation;
            return;
        case GmaPreset::Saturation:
            setGmaDefaults(rec);
            cuspLightnessTool(rec, printer);
            cuspChromaTool(rec, printer);
            rec.description.assign("Saturation");
            rec.intent = 2;
            rec.method = kMethodKClip;
            rec.global[kGamma] = kPresetGamma;
            rec.global[kContrast] = kPresetContrast;
            rec.anchors[kCyanAnchor].H[0] = 0.4;
            rec.anchors[kBlueAnchor].H[0] = -0.45;
            return;
        case GmaPreset::Photo:
            setGmaDefaults(rec);
            kPointTool(rec, printer, blackJ);
            rec.description.assign("Photo");
            rec.intent = 3;
            rec.method = kMethodDefault;
            rec.anchors[kCyanAnchor].H[0] = 0.37;
            rec.anchors[kBlueAnchor].H[0] = -0.44;
            rec.global[kGamma] = kPresetGamma;
            rec.global[kContrast] = kPresetContrast;
            rec.global[kSaturation] = kPresetSaturation;
            return;
    }
}

}  // namespace quendra::profiles
