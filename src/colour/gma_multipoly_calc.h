#pragma once
// Gamut mapping: moves a colour in CAM Jab into the printer's gamut the way the
// active gamut-mapping record describes. A tone and chroma step shapes lightness
// and chroma first (only while the tone-step flag is on); then one of two methods
// compresses the colour along a ray from a lightness focal point, measuring the
// source extent in the adjusted monitor boundary and the destination extent in the
// printer boundary. Also here: loading a profile's colour data into the engine,
// installing a record and preparing the adjusted monitor boundary.
//
// Gamut map runs once per lookup-table cell and per preview palette entry: it
// reads the engine and allocates nothing.

#include <filesystem>
#include <functional>
#include <string_view>

#include "colour/ciecam97.h"
#include "model/gma_record.h"

namespace quendra::platform {
class IniFile;
}

namespace quendra::colour {

struct ColourEngine;
struct GamutBoundaries;

// The gamut mapping's part of the engine state.
struct GmaState {
    GmaRecord active{};                   // the record the mapping uses; the defaults at start
    bool toneStep = false;                // set by every record read; the GMA editor's "LC Map" box
    std::filesystem::path profile;        // the profile whose colour data was loaded last
    double adjustedMonitorBlackJ = 0.0;   // the monitor black after the tone and chroma step

    // Set by the preview while a preview palette exists, cleared when it is released:
    // re-maps the palette with the active record. Empty means there is no palette.
    std::function<void(ColourEngine&)> remapPreviewPalette;

    GmaState();
};

// A colour in its hue plane: lightness and chroma.
struct PlanePoint {
    double J = 0.0, C = 0.0;
};

// Where a hue falls between the record's anchors: H = H[lo] + (H[hi] - H[lo])·t.
// found is false when the anchors are out of order and no pair holds the hue.
struct HueBlend {
    int lo = 0, hi = 0;
    double t = 0.0;
    bool found = false;

    double value(const GmaRecord& rec, int index) const;
};

HueBlend hueBlend(const GmaRecord& rec, double hue);
// H<index>(hue) of the record, index 0 ... 9, hue in radians; 0 when the anchors are out of order.
double hueParameter(const GmaRecord& rec, int index, double hue);
double hueParameter(const ColourEngine& engine, int index, double hue);   // of the active record

// The lightness tone curve of the record's Contrast, x clamped to [0, 1].
double toneCurve(const GmaRecord& rec, double x);

// Rotates (C, J) about (0, 50) toward lighter (k > 1) or darker (k < 1) elevations,
// strongly for high chroma and hardly for low chroma.
PlanePoint polarBlend(double J, double C, double k);

// Lightness exponent, polar blend, saturation, tone curve onto [Jb, 100], lightness
// skew and chroma range; Jk is the monitor black, Jb the destination black lightness.
// Does nothing while the tone-step flag is off.
PlanePoint toneAndChromaStep(const GmaRecord& rec, bool toneStep, double Jk, double Jb, double J, double C,
                             double hue);
PlanePoint toneAndChromaStep(const ColourEngine& engine, double J, double C, double hue);

// The compression shared by both methods: a distance g from the focal point along a ray,
// the source extent B and the destination extent Cd along the same ray, and the anchor
// distance W (0 for Default). Distances up to the knee (Clipping) keep their place; the rest
// of the source range is squeezed into the rest of the destination range.
double compressedDistance(double g, double B, double Cd, double W, double clipping);

// The two methods, on a colour after the tone and chroma step.
Jab defaultMethod(const ColourEngine& engine, const Jab& colour);
Jab kClipMethod(const ColourEngine& engine, const Jab& colour);

// Maps one colour with the active record: tone and chroma step, then K Clip for
// method 1 and Default for every other method. The disabled flag is the callers' to honour.
Jab gamutMap(const ColourEngine& engine, const Jab& colour);

// The monitor boundary after the active record's tone and chroma step, and the
// adjusted monitor black lightness. The GMA editor calls it when it redraws.
void buildAdjustedMonitorBoundary(ColourEngine& engine);

// While a preview palette exists: rebuilds the adjusted monitor boundary and re-maps the palette.
void prepareGma(ColourEngine& engine);

// Copies rec into the active record, then prepares it.
void setActiveGmaRecord(ColourEngine& engine, const GmaRecord& rec);

// Read GMA record as the engine does it: the record from a profile section, and the
// tone-step flag on.
void readGmaRecord(ColourEngine& engine, const platform::IniFile& profile, std::string_view section, GmaRecord& rec);

// Remembers the profile; reads its boundary [GBD] into the printer boundary and the
// destination black lightness, the print white [WhitePoint] (normalised to Y = 1) and
// black [BlackPoint] into the colour state (not refreshed), and the active record from
// [GMA_0]. A missing file or section gives the defaults. The readers' errors
// (AssertionError, platform::Base64Error) pass through; the steps before the failing
// one keep their effect.
void loadProfileColourData(ColourEngine& engine, const std::filesystem::path& profile);

}  // namespace quendra::colour
