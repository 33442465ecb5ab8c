#include "colour/gma_multipoly_calc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>

#include "colour/colour_engine.h"
#include "colour/usegment.h"
#include "platform/ini_file.h"

namespace quendra::colour {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kHueShiftUnit = 50.0 * kPi / 180.0;   // H0 = 1 turns the hue by 50 degrees

double length(double x, double y) { return std::sqrt(x * x + y * y); }

enum HueIndex { kHueShift = 0, kSpread = 1, kTarget = 2, kLightnessSkew = 3, kLightnessRange = 4,
                kChromaRange = 5, kPolarBlend = 6, kCuspFollowing = 7,
                kBoundaryReach = 8 };

// ---- Tone and chroma step ----

// 1. Lightness above the monitor black raised to the exponent 1.5·Gamma + 0.25.
double lightnessExponent(const GmaRecord& rec, double Jk, double J) {
    const double g = 1.5 * rec.global[kGamma];
    const double e = g == 0.0 ? 1.0 : g + 0.25;
    if (J > Jk) J = Jk + (100.0 - Jk) * std::pow((J - Jk) / (100.0 - Jk), e);
    return J;
}

// 3. Chroma gain 2·Saturation.
double saturate(const GmaRecord& rec, double C) { return 2.0 * rec.global[kSaturation] * C; }

// 4. The tone curve from base (set by Brightness) to white, onto [Jb, 100]; its shape is
// weighted by the lightness range factor in proportion to chroma.
double toneMap(const GmaRecord& rec, double Jk, double Jb, double J, double C, double lightnessRange) {
    const double r = C / 50.0;
    const double o = 100.0 - Jb;
    const double base = Jk - 50.0 * rec.global[kBrightness] + 25.0;
    double l = toneCurve(rec, (J - base) / (100.0 - base)) - 0.5;
    l = (lightnessRange + 1.0) * r * l + (1.0 - r) * l;
    return 100.0 - o / 2.0 + o * l;
}

// 5. Lightness skew with chroma.
double skewLightness(double J, double C, double skew) { return J + 0.25 * C * skew; }

// 6. Chroma range.
double chromaRange(double C, double range) { return C * (range * C / 180.0 + 1.0); }

// ---- The methods ----

// The ray from (C = 0, J = f) through a colour in its hue plane: the distance g and the
// angle psi = atan2(J - f, C), kept as its cosine C/g and sine (J - f)/g.
struct FocalRay {
    double f, g, cosPsi, sinPsi;
};

FocalRay focalRay(double f, double J, double C) {
    const double g = length(C, J - f);
    if (!(g > 0.0)) return {f, g, 1.0, 0.0};   // at the focal point itself psi = atan2(0, 0) = 0
    return {f, g, C / g, (J - f) / g};
}

// Where the output lands: at the given distance along the ray, in hue shiftedHue.
Jab alongRay(const FocalRay& ray, double distance, double shiftedHue) {
    const double C = distance * ray.cosPsi;
    return {ray.f + distance * ray.sinPsi, C * std::cos(shiftedHue), C * std::sin(shiftedHue)};
}

// Brought back into (-pi, pi] (exactly, by remainder): a record may shift by many turns.
double shiftedHue(double hue, const HueBlend& h, const GmaRecord& rec) {
    return std::remainder(hue + h.value(rec, kHueShift) * kHueShiftUnit, kTwoPi);
}

// The source extent (adjusted monitor boundary, the colour's hue) and the destination extent
// (printer boundary, the shifted hue) of the ray from (0, f) through the colour, then the
// compressed distance. reach scales the destination extent (1: the boundary as described).
double compressAlongRay(const ColourEngine& e, const Spherical& s, double hueS, double f, double g, double W,
                        double reach = 1.0) {
    const GamutBoundaries& gb = e.gamut;
    const double clipping = e.gma.active.global[kClipping];
    const double A = reach * boundaryDistanceAlongRay(gb.printer, hueS, s.elevation, s.radius, f, gb.destinationBlackJ);
    const double Cd = std::max(A, 1.0);
    // With the knee on the boundary itself the rule keeps every distance up to Cd and clips
    // the rest onto it, whatever the source extent: the walk through the source boundary
    // (half the cost of a colour) is left out.
    if (clipping == 1.0) return Cd < W ? Cd : std::min(g, Cd);
    // Up to the knee (clipping of the way from W to Cd) a colour stays where it is, whatever
    // the source extent: most colours of a table need no walk through the source boundary.
    if (Cd >= W && g - W <= clipping * (Cd - W)) return g;
    const double u = boundaryDistanceAlongRay(gb.adjustedMonitor, s.hue, s.elevation, s.radius, f,
                                              e.gma.adjustedMonitorBlackJ);
    const double B = std::max({g, u, 1.0});
    return compressedDistance(g, B, Cd, W, clipping);
}

// The focal window of Default: centre 50·H2 + 50, half-width 50·H1, within [1, 99].
double focalLightness(double J, double target, double spread) {
    const double c = 50.0 * target + 50.0, d = 50.0 * spread;
    const double lo = std::max(1.0, c - d), hi = std::min(99.0, c + d);
    // A negative spread, or a window wholly outside [1, 99], leaves only the centre.
    if (!(lo <= hi)) return std::clamp(c, 1.0, 99.0);
    return std::clamp(J, lo, hi);
}

// The cusp point P* = (S, T) of K Clip and the lines to it from black and from white.
struct Cusp {
    double S, T;    // chroma and lightness
    double kb, kw;  // slopes of the black line from (0, Jb) and the white line from (0, 100)
};

Cusp cuspPoint(double spread, double target, double Jb) {
    Cusp p;
    p.S = std::max(1.0, 50.0 * spread + 50.0);
    p.T = 50.0 * target + 50.0;
    p.kb = (p.T - Jb) / p.S;
    p.kw = (p.T - 100.0) / p.S;
    return p;
}

// 1 below the black line, 2 above the white line, 3 both (beyond P*), 0 between them.
int kClipRegion(const Cusp& p, double Jb, double J, double C) {
    return ((J - Jb) / C <= p.kb ? 1 : 0) + ((J - 100.0) / C >= p.kw ? 2 : 0);
}

// Region 0: clip toward the target lightness, no compression.
Jab clipTowardTarget(const ColourEngine& e, const Spherical& s, double hueS, const Cusp& p, double J, double C) {
    const FocalRay ray = focalRay(p.T, J, C);
    const double A = boundaryDistanceAlongRay(e.gamut.printer, hueS, s.elevation, s.radius, ray.f,
                                              e.gamut.destinationBlackJ);
    return alongRay(ray, A > 0.0 ? std::min(ray.g, A) : ray.g, hueS);
}

// A focal point and the anchor distance W of regions 1 to 3.
struct Focus {
    double f, W;
};

// Region 1: from near white, W reaches where the line from white through the colour meets the black line.
Focus belowBlackLine(const Cusp& p, double Jb, double J, double C) {
    const double slope = (J - 100.0) / C;
    const double x = (100.0 - Jb) / (p.kb - slope);
    const double y = 100.0 + x * slope;
    return {99.0, length(x, y - 99.0)};
}

// Region 2: from the destination black, W reaches where the line from J = 0 through the colour
// meets the white line.
Focus aboveWhiteLine(const Cusp& p, double Jb, double J, double C) {
    const double x = 100.0 / (J / C - p.kw);
    const double y = x * J / C;
    return {Jb, length(x, y - Jb)};
}

// Region 3: from where the line from the colour through P* meets the lightness axis; W reaches P*.
Focus beyondCusp(const Cusp& p, double J, double C) {
    const double f = J - (J - p.T) * C / (C - p.S);
    return {f, length(p.S, p.T - f)};
}

}  // namespace

GmaState::GmaState() { setGmaDefaults(active); }

// ---- Hue parameter ----

double HueBlend::value(const GmaRecord& rec, int index) const {
    if (!found) return 0.0;
    const double h1 = rec.anchors[lo].H[index], h2 = rec.anchors[hi].H[index];
    return h1 + (h2 - h1) * t;
}

HueBlend hueBlend(const GmaRecord& rec, double x) {
    if (x < 0.0) x += kTwoPi;
    else if (x > kTwoPi) x -= kTwoPi;
    // Pairs in order: (11 at hue - 2pi, 0), (0, 1), ... (10, 11), (11, 0 at hue + 2pi).
    auto pairAt = [&](int lo, double h1, int hi, double h2) -> HueBlend {
        if (!(h1 <= x && x <= h2)) return {};
        return {lo, hi, h1 == h2 ? 0.5 : (x - h1) / (h2 - h1), true};
    };
    const int last = kHueAnchors - 1;
    if (HueBlend b = pairAt(last, rec.anchors[last].hue - kTwoPi, 0, rec.anchors[0].hue); b.found) return b;
    for (int n = 0; n < last; ++n)
        if (HueBlend b = pairAt(n, rec.anchors[n].hue, n + 1, rec.anchors[n + 1].hue); b.found) return b;
    return pairAt(last, rec.anchors[last].hue, 0, rec.anchors[0].hue + kTwoPi);
}

double hueParameter(const GmaRecord& rec, int index, double hue) {
    if (index < 0 || index > 9) return 0.0;
    return hueBlend(rec, hue).value(rec, index);
}

double hueParameter(const ColourEngine& engine, int index, double hue) {
    return hueParameter(engine.gma.active, index, hue);
}

// ---- Tone curve, polar blend, tone and chroma step ----

double toneCurve(const GmaRecord& rec, double x) {
    const double c = 0.25 * rec.global[kContrast];
    x = std::clamp(x, 0.0, 1.0);
    if (x < c) return 0.1 * x / c;
    if (x > 1.0 - c) return 0.9 + 0.1 * (x - (1.0 - c)) / c;
    return 0.1 + 0.8 * (x - c) / (1.0 - 2.0 * c);
}

PlanePoint polarBlend(double J, double C, double k) {
    if (k == 1.0) return {J, C};   // s = t: every elevation stays
    const double phi = std::atan2(J - 50.0, C);
    const double rho = length(C, J - 50.0);
    const double C3 = C * C * C;
    const double w = 1.0 - std::sqrt(C3 / (C3 + 500000.0));
    const double t = (phi + kPi / 2.0) / kPi;
    const double s = t * t * (1.0 - k) + t * k;
    const double phiNew = kPi * ((1.0 - w) * s + w * t) - kPi / 2.0;
    return {rho * std::sin(phiNew) + 50.0, rho * std::cos(phiNew)};
}

PlanePoint toneAndChromaStep(const GmaRecord& rec, bool toneStep, double Jk, double Jb, double J, double C,
                             double hue) {
    if (!toneStep) return {J, C};
    const HueBlend h = hueBlend(rec, hue);
    J = lightnessExponent(rec, Jk, J);
    const PlanePoint blended = polarBlend(J, C, h.value(rec, kPolarBlend) + 1.0);
    J = blended.J;
    C = saturate(rec, blended.C);
    J = toneMap(rec, Jk, Jb, J, C, h.value(rec, kLightnessRange));
    J = skewLightness(J, C, h.value(rec, kLightnessSkew));
    C = chromaRange(C, h.value(rec, kChromaRange));
    return {J, C};
}

PlanePoint toneAndChromaStep(const ColourEngine& engine, double J, double C, double hue) {
    return toneAndChromaStep(engine.gma.active, engine.gma.toneStep, engine.gamut.monitorBlackJ,
                             engine.gamut.destinationBlackJ, J, C, hue);
}

// ---- Shared compression rule ----

double compressedDistance(double g, double B, double Cd, double W, double clipping) {
    if (Cd < W) return Cd;
    // B = W = Cd leaves no range to squeeze: the colour stays, as for D = 1.
    if (Cd > B || !(B > W)) return g;
    const double D = (Cd - W) / (B - W);
    if (D >= 1.0) return g;
    const double x = (g - W) / (B - W);
    const double F = clipping * D;
    const double y = x <= F ? x / D : clipping + (x - F) * (1.0 - clipping) / (1.0 - F);
    return W + y * (Cd - W);
}

// ---- Methods and Gamut map ----

PlanePoint boundaryCusp(const SegmentTable& boundary, double hue) {
    std::array<PlanePoint, kElevationBands> crossing{};
    double most = 0.0;
    for (int band = 0; band < kElevationBands; ++band) {
        const JabPoint p = boundaryPointAtHue(boundary, band, hue);
        crossing[static_cast<std::size_t>(band)] = {p.J, length(p.a, p.b)};
        most = std::max(most, crossing[static_cast<std::size_t>(band)].C);
    }
    if (!(most > 0.0)) return {50.0, 0.0};
    // The lightness of the crossings near the largest chroma, weighted by how near: the
    // cusp moves smoothly with the hue where the largest chroma passes from band to band.
    double sum = 0.0, weights = 0.0;
    for (const PlanePoint& p : crossing) {
        const double near = std::max(0.0, p.C - 0.95 * most);
        sum += near * near * p.J;
        weights += near * near;
    }
    return {sum / weights, most};
}

CuspSample cuspSample(const ColourEngine& e, int k) {
    const GmaRecord& rec = e.gma.active;
    const double hue = kTwoPi * k / kCuspHues;
    const double hueS = shiftedHue(hue, hueBlend(rec, hue), rec);
    CuspSample c;
    c.source = boundaryCusp(e.gamut.adjustedMonitor, hue);
    c.printer = boundaryCusp(e.gamut.printer, hueS);
    // The printer's chroma along the level line through the source cusp.
    const Spherical atCusp = toSpherical(c.source.J, c.source.C, 0.0);
    c.held = std::max(0.0, boundaryDistanceAlongRay(e.gamut.printer, hueS, atCusp.elevation, atCusp.radius,
                                                    c.source.J, e.gamut.destinationBlackJ));
    // A boundary without colour at the hue (the start-up table) or a cusp at black or white
    // gives no scale to bend; nor does a printer that holds the source cusp's chroma.
    const double sourceBlack = e.gma.adjustedMonitorBlackJ, black = e.gamut.destinationBlackJ;
    if (c.source.C > 0.0 && c.printer.C > 0.0 && c.source.J > sourceBlack && c.source.J < 100.0 &&
        c.source.C > c.held) {
        c.perChroma = 1.0 / (c.source.C - c.held);
        c.below = (c.printer.J - black) / (c.source.J - sourceBlack);
        c.above = (100.0 - c.printer.J) / (100.0 - c.source.J);
    }
    return c;
}

CuspTable cuspTable(const ColourEngine& e) {
    CuspTable t;
    for (int k = 0; k < kCuspHues; ++k) t.samples[static_cast<std::size_t>(k)] = cuspSample(e, k);
    return t;
}

namespace {

bool followsTheCusp(const GmaRecord& rec) {
    return std::any_of(std::begin(rec.anchors), std::end(rec.anchors),
                       [](const HueAnchor& a) { return a.H[kCuspFollowing] != 0.0; });
}

// The lightness one sample gives a colour: colours up to the printer's chroma at the source
// cusp's lightness stay; the move grows with chroma from there to the source cusp's, the
// same for every lightness.
double followCusp(const ColourEngine& e, const CuspSample& c, double J, double C, double amount) {
    const double w = amount * std::clamp((C - c.held) * c.perChroma, 0.0, 1.0);
    if (!(w > 0.0)) return J;
    const double moved = J >= c.source.J ? 100.0 - (100.0 - J) * c.above
                                         : e.gamut.destinationBlackJ + (J - e.gma.adjustedMonitorBlackJ) * c.below;
    return J + w * (moved - J);
}

double followCusp(const ColourEngine& e, const CuspSample& a, const CuspSample& b, double t, double J, double C,
                  double amount) {
    amount = std::clamp(amount, 0.0, 1.0);
    const double Ja = followCusp(e, a, J, C, amount), Jb = followCusp(e, b, J, C, amount);
    return Ja + (Jb - Ja) * t;
}

}  // namespace

CuspTableScope::CuspTableScope(ColourEngine& e) : engine_(e) {
    if (!followsTheCusp(e.gma.active)) return;
    table_ = cuspTable(e);
    e.gma.cusps.table = &table_;
}

CuspTableScope::~CuspTableScope() { engine_.gma.cusps.table = nullptr; }

double cuspFollowingLightness(const ColourEngine& e, double J, double C, double hue, double amount) {
    // The two grid samples around the hue and where the hue lies between them.
    double x = hue * (kCuspHues / kTwoPi);
    if (!(x >= 0.0)) x += kCuspHues;
    if (!(x >= 0.0)) return J;   // no hue
    const int lo = std::min(kCuspHues - 1, static_cast<int>(x));
    const int hi = lo + 1 == kCuspHues ? 0 : lo + 1;
    const double t = std::min(x - lo, 1.0);
    if (const CuspTable* table = e.gma.cusps.table)
        return followCusp(e, table->samples[static_cast<std::size_t>(lo)], table->samples[static_cast<std::size_t>(hi)],
                          t, J, C, amount);
    return followCusp(e, cuspSample(e, lo), cuspSample(e, hi), t, J, C, amount);
}

Jab defaultMethod(const ColourEngine& e, const Jab& colour) {
    const GmaRecord& rec = e.gma.active;
    const auto [J0, a, b] = colour;
    // 1. Spherical coordinates, shifted hue, chroma.
    Spherical s = toSpherical(J0, a, b);
    const HueBlend h = hueBlend(rec, s.hue);
    const double hueS = shiftedHue(s.hue, h, rec);
    const double C = length(a, b);
    // Lightness following the cusp, where the record asks for it; a colour that moves keeps
    // its hue (and chroma), so only its elevation and radius change.
    double J = J0;
    if (const double follow = h.value(rec, kCuspFollowing); follow != 0.0) {
        J = cuspFollowingLightness(e, J0, C, s.hue, follow);
        if (J != J0) s = {s.hue, std::atan2(J - 50.0, C), length(C, J - 50.0)};
    }
    // 2. Focal lightness within the focal window.
    const double f = focalLightness(J, h.value(rec, kTarget), h.value(rec, kSpread));
    // 3. Ray angle and distance from the focal point.
    const FocalRay ray = focalRay(f, J, C);
    // 4, 5. Source and destination extents, compression with W = 0.
    // The described boundary lies inside the printer's surface between its points: a record
    // may reach past it (H8), the table's own clipping then holds the colour on the surface.
    const double gNew = compressAlongRay(e, s, hueS, f, ray.g, 0.0, 1.0 + std::max(0.0, h.value(rec, kBoundaryReach)));
    // 6. Back along the ray, in the shifted hue.
    return alongRay(ray, gNew, hueS);
}

Jab kClipMethod(const ColourEngine& e, const Jab& colour) {
    const GmaRecord& rec = e.gma.active;
    const auto [J, a, b] = colour;
    double C = length(a, b);
    if (!(C >= 1.0)) return colour;   // near-neutral colours (and NaN) stay as they are
    const double Jb = e.gamut.destinationBlackJ;
    const Spherical s = toSpherical(J, a, b);
    const HueBlend h = hueBlend(rec, s.hue);
    const double hueS = shiftedHue(s.hue, h, rec);
    const Cusp p = cuspPoint(h.value(rec, kSpread), h.value(rec, kTarget), Jb);

    Focus focus{};
    switch (kClipRegion(p, Jb, J, C)) {
        case 0: return clipTowardTarget(e, s, hueS, p, J, C);
        case 1:
            if (J > 98.0) return {J, 0.0, 0.0};
            focus = belowBlackLine(p, Jb, J, C);
            break;
        case 2: focus = aboveWhiteLine(p, Jb, J, C); break;
        default:
            if (C == p.S) C += 0.01;
            focus = beyondCusp(p, J, C);
            break;
    }
    const FocalRay ray = focalRay(focus.f, J, C);
    const double gNew = compressAlongRay(e, s, hueS, focus.f, ray.g, focus.W);
    return alongRay(ray, gNew, hueS);
}

Jab gamutMap(const ColourEngine& e, const Jab& colour) {
    // 1. Hue and chroma (r·cos phi of the spherical coordinates).
    const double hue = std::atan2(colour.b, colour.a);
    const double C = length(colour.a, colour.b);
    // 2. Tone and chroma step, back to a and b in the same hue (cos and sin of the hue are a/C, b/C).
    const PlanePoint t = toneAndChromaStep(e, colour.J, C, hue);
    const Jab stepped = C > 0.0 ? Jab{t.J, t.C * (colour.a / C), t.C * (colour.b / C)}
                                : Jab{t.J, t.C * std::cos(hue), t.C * std::sin(hue)};
    // 3. The record's method.
    return e.gma.active.method == kMethodKClip ? kClipMethod(e, stepped) : defaultMethod(e, stepped);
}

// ---- Prepare, install, load ----

void buildAdjustedMonitorBoundary(ColourEngine& e) {
    const SegmentTable& monitor = e.gamut.monitor;
    SegmentTable& adjusted = e.gamut.adjustedMonitor;
    for (std::size_t n = 0; n < monitor.points.size(); ++n) {
        const SegmentPoint& m = monitor.points[n];
        const Spherical s = toSpherical(m.J, m.a, m.b);
        const PlanePoint t = toneAndChromaStep(e, m.J, s.radius * std::cos(s.elevation), s.hue);
        const double a = t.C * std::cos(s.hue), b = t.C * std::sin(s.hue);
        SegmentPoint& p = adjusted.points[n];
        p = m;
        p.J = static_cast<float>(t.J);
        p.a = static_cast<float>(a);
        p.b = static_cast<float>(b);
        p.radius = static_cast<float>(std::sqrt((t.J - 50.0) * (t.J - 50.0) + a * a + b * b));
    }
    e.gma.adjustedMonitorBlackJ = toneAndChromaStep(e, e.gamut.monitorBlackJ, 0.0, 0.0).J;
}

void prepareGma(ColourEngine& e) {
    if (!e.gma.remapPreviewPalette) return;
    buildAdjustedMonitorBoundary(e);
    e.gma.remapPreviewPalette(e);
}

void setActiveGmaRecord(ColourEngine& e, const GmaRecord& rec) {
    e.gma.active = rec;
    prepareGma(e);
}

void readGmaRecord(ColourEngine& e, const platform::IniFile& profile, std::string_view section, GmaRecord& rec) {
    e.gma.toneStep = true;
    readGmaRecord(profile, section, rec);
}

namespace {

Xyz readXyz(const platform::IniFile& ini, std::string_view section, const Xyz& def) {
    return {ini.readFloat(section, "Xn", def.X), ini.readFloat(section, "Yn", def.Y),
            ini.readFloat(section, "Zn", def.Z)};
}

// The print white with Y = 1; a white without luminance is no white, and keeps the default.
Xyz normalisedWhite(const Xyz& w) {
    if (!(std::isfinite(w.X) && std::isfinite(w.Y) && std::isfinite(w.Z)) || w.Y <= 0.0) return {0.968, 1.0, 0.8867};
    return {w.X / w.Y, 1.0, w.Z / w.Y};
}

}  // namespace

void loadProfileColourData(ColourEngine& e, const std::filesystem::path& profile) {
    e.gma.profile = profile;
    const platform::IniFile ini = platform::IniFile::load(profile);
    try {
        e.gamut.destinationBlackJ = readBoundary(ini, e.gamut.printer);
    } catch (...) {
        e.gamut.destinationBlackJ = 50.0f;   // the black of the reset table the reader leaves
        throw;
    }
    e.conversions.printWhite = normalisedWhite(readXyz(ini, "WhitePoint", {0.968, 1.0, 0.8867}));
    e.conversions.printBlack = readXyz(ini, "BlackPoint", {0.0, 0.0, 0.0});
    readGmaRecord(e, ini, "GMA_0", e.gma.active);
}

}  // namespace quendra::colour
