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

#include <array>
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
struct SegmentTable;
struct CuspTable;

// Where the engine's cusp table is while a CuspTableScope holds it. A copy of the engine
// is an engine of its own: it has the boundaries and the record, never the table.
struct CuspTableRef {
    const CuspTable* table = nullptr;

    CuspTableRef() = default;
    CuspTableRef(const CuspTableRef&) {}
    CuspTableRef& operator=(const CuspTableRef&) {
        table = nullptr;
        return *this;
    }
};

// The gamut mapping's part of the engine state.
struct GmaState {
    GmaRecord active{};                   // the record the mapping uses; the defaults at start
    bool toneStep = false;                // set by every record read; the GMA editor's "LC Map" box
    std::filesystem::path profile;        // the profile whose colour data was loaded last
    double adjustedMonitorBlackJ = 0.0;   // the monitor black after the tone and chroma step

    // Set by the preview while a preview palette exists, cleared when it is released:
    // re-maps the palette with the active record. Empty means there is no palette.
    std::function<void(ColourEngine&)> remapPreviewPalette;

    CuspTableRef cusps;                   // set only while a CuspTableScope holds the engine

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

// The cusp of a boundary at a hue (radians): its largest chroma over the band crossings,
// at the lightness of the crossings near that chroma (weighted by how near), so that it
// moves smoothly with the hue; {50, 0} when every crossing is neutral.
PlanePoint boundaryCusp(const SegmentTable& boundary, double hue);

// What lightness following reads at one hue: the source cusp (adjusted monitor boundary),
// the printer's cusp at the record's shifted hue, the printer's chroma at the source cusp's
// lightness (held), and the bend made of them. A colour between two hues of a fixed grid
// gets the blend of the lightnesses the two samples give it, so that a table of the grid
// gives each colour the same lightness, to the bit, as the samples worked out for it alone.
struct CuspSample {
    PlanePoint source, printer;
    double held = 0.0;
    double perChroma = 0.0;          // 1 / (source.C - held); 0 where nothing bends
    double below = 1.0, above = 1.0; // the lightness scale's slopes below and above the source cusp
};
inline constexpr int kCuspHues = 252;   // 12 to a hue sector of the boundaries

// The sample at grid hue k (0 ... kCuspHues - 1, hue 2 pi k / kCuspHues) of the engine's
// boundaries and active record.
CuspSample cuspSample(const ColourEngine& engine, int k);

// Every grid hue's sample: made once when the mapping of many colours is prepared.
struct CuspTable {
    std::array<CuspSample, kCuspHues> samples;
};
CuspTable cuspTable(const ColourEngine& engine);

// Gives the engine's lightness following its cusp table while the scope lives (only when
// the active record follows the cusp at some anchor). The boundaries and the record must
// not change meanwhile; copies of the engine do not have the table.
class CuspTableScope {
public:
    explicit CuspTableScope(ColourEngine& engine);
    ~CuspTableScope();
    CuspTableScope(const CuspTableScope&) = delete;
    CuspTableScope& operator=(const CuspTableScope&) = delete;

private:
    ColourEngine& engine_;
    CuspTable table_;
};

// Lightness following the cusp (H7 of the active record, 0 ... 1, at the colour's hue):
// the lightness scale of the hue plane, black and white staying, is bent so that the
// source's cusp lightness at the hue meets the printer's at the shifted hue. A colour moves
// by H7 times its chroma past the printer's chroma at the source cusp's lightness, as a
// share of the source cusp's chroma past it: a source cusp lands on the printer's, ramps
// to black and white follow it, and colours of lesser chroma stay. H7 = 0 (the record
// default) leaves every colour as it is. The cusps come from the engine's cusp table
// when a scope holds one, else from the two grid samples around the hue.
double cuspFollowingLightness(const ColourEngine& engine, double J, double C, double hue, double amount);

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
