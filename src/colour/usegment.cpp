#include "colour/usegment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "colour/colour_engine.h"
#include "platform/atomic_file.h"
#include "platform/base64.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace quendra::colour {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kSectorWidth = kTwoPi / kHueSectors;
constexpr double kBandHeight = kPi / kElevationBands;
constexpr int kLast = 20;   // highest sector and band index

constexpr std::string_view kSource = "Drivers/Gamut/usegment";
constexpr int kElevationGapLine = 1035;
constexpr int kHueGapLine = 947;
constexpr int kHueRingLine = 1146;
constexpr int kImageSizeLine = 629;

// Points in the (a, b, J) order of the gap and smoothing geometry.
struct V3 {
    double a, b, J;
    V3 operator+(const V3& o) const { return {a + o.a, b + o.b, J + o.J}; }
    V3 operator-(const V3& o) const { return {a - o.a, b - o.b, J - o.J}; }
    V3 operator*(double s) const { return {a * s, b * s, J * s}; }
};
double dot(const V3& u, const V3& v) { return u.a * v.a + u.b * v.b + u.J * v.J; }
V3 cross(const V3& u, const V3& v) {
    return {u.b * v.J - u.J * v.b, u.J * v.a - u.a * v.J, u.a * v.b - u.b * v.a};
}
double length(const V3& v) { return std::sqrt(dot(v, v)); }

constexpr V3 kCentre{0.0, 0.0, 50.0};

V3 pointOf(const SegmentPoint& p) { return {p.a, p.b, p.J}; }

bool storable(double v) { return std::isfinite(v) && std::abs(v) <= 3.0e38; }
bool storable(const V3& v) { return storable(v.a) && storable(v.b) && storable(v.J); }

void setPoint(SegmentPoint& p, const V3& v) {
    p.a = static_cast<float>(v.a);
    p.b = static_cast<float>(v.b);
    p.J = static_cast<float>(v.J);
}

bool validIndex(int i) { return i >= 0 && i <= kLast; }
int wrapSector(int i) { return ((i % kHueSectors) + kHueSectors) % kHueSectors; }

// The horizontal direction perpendicular to a sector's centre hue, 1000 long.
V3 sectorNormalDirection(int sector) {
    const double h = sectorCentreHue(sector) - kPi / 2.0;
    return {1000.0 * std::cos(h), 1000.0 * std::sin(h), 0.0};
}

// Where the line from p through q meets the plane through `origin` with normal n;
// nothing when it runs parallel to the plane or the crossing is out of reach.
std::optional<V3> intersectChord(const V3& p, const V3& q, const V3& origin, const V3& n) {
    const double den = dot(n, q - p);
    if (den == 0.0) return std::nullopt;
    const V3 x = p + (q - p) * (dot(n, origin - p) / den);
    if (!storable(x)) return std::nullopt;
    return x;
}

// Sine and cosine together for the set-up of the boundary queries, which run twice per
// lookup-table cell: the argument is reduced by multiples of pi/2 in three parts and the
// minimax polynomials of the classic kernels are evaluated on [-pi/4, pi/4]; the results
// stay within an ulp or two of the library's. Large or non-finite arguments go to std::.
struct SinCos {
    double sin, cos;
};
inline SinCos sinCos(double x) {
    if (!(std::abs(x) < 1.0e5)) return {std::sin(x), std::cos(x)};
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kPio2Hi = 1.57079632673412561417e+00, kPio2Mid = 6.07710050630396597660e-11,
                     kPio2Lo = 2.02226624879595063154e-21;
    const double k = std::nearbyint(x * kTwoOverPi);
    const double r = ((x - k * kPio2Hi) - k * kPio2Mid) - k * kPio2Lo;
    const double z = r * r;
    const double s = r + r * z *
                             (-1.66666666666666324348e-01 +
                              z * (8.33333333332248946124e-03 +
                                   z * (-1.98412698298579493134e-04 +
                                        z * (2.75573137070700676789e-06 +
                                             z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double c = 1.0 - 0.5 * z +
                     z * z *
                         (4.16666666666666019037e-02 +
                          z * (-1.38888888888741095749e-03 +
                               z * (2.48015872894767294178e-05 +
                                    z * (-2.75573143513906633035e-07 +
                                         z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    switch (static_cast<long long>(k) & 3) {
        case 0: return {s, c};
        case 1: return {c, -s};
        case 2: return {-s, -c};
        default: return {-c, s};
    }
}

// Hue sector of a hue; any finite hue is taken round the circle, NaN gives sector 0.
[[gnu::always_inline]] inline int sectorOfHue(double hue) {
    double h = hue < 0.0 ? hue + kTwoPi : hue;
    if (!(h >= 0.0 && h <= kTwoPi)) {
        if (!std::isfinite(hue)) return 0;
        h -= kTwoPi * std::floor(h / kTwoPi);
    }
    return std::min(kLast, static_cast<int>(h * kHueSectors / kTwoPi));
}

// The hue plane of one query: its sector, the neighbours and the direction's sine and cosine.
struct HuePlane {
    int sector, previous, next;
    double sinHue, cosHue;
    explicit HuePlane(double hue) : HuePlane(hue, sinCos(hue)) {}
    HuePlane(double hue, SinCos sc)
        : sector(sectorOfHue(hue)),
          previous((sector + kLast) % kHueSectors),
          next((sector + 1) % kHueSectors),
          sinHue(sc.sin),
          cosHue(sc.cos) {}
    // Signed distance of a point from the plane.
    double offset(const SegmentPoint& p) const { return -sinHue * p.a + cosHue * p.b; }
};

inline JabPoint lerp(const SegmentPoint& p, const SegmentPoint& q, double t) {
    const double J = p.J, a = p.a, b = p.b;
    return {J + (q.J - J) * t, a + (q.a - a) * t, b + (q.b - b) * t};
}

// Where one band's boundary crosses the hue plane. onPlane marks an interpolated point:
// it lies on the plane, so its chroma is its component along the hue and the ray walk
// needs no square root for it. Inlined into the walk, which asks for all 21 bands.
struct BandCrossing {
    JabPoint p;
    bool onPlane;
};
[[gnu::always_inline]] inline BandCrossing bandCrossing(const SegmentTable& t, const HuePlane& plane, int band) {
    const SegmentPoint& pF = t.at(plane.previous, band);
    const SegmentPoint& pK = t.at(plane.sector, band);
    const SegmentPoint& pG = t.at(plane.next, band);
    const double dF = plane.offset(pF), dK = plane.offset(pK), dG = plane.offset(pG);
    if (std::min({std::abs(dF), std::abs(dK), std::abs(dG)}) < 0.1) [[unlikely]] {
        const SegmentPoint& p = std::abs(dF) < 0.1 ? pF : std::abs(dK) < 0.1 ? pK : pG;
        return {{p.J, p.a, p.b}, false};
    }
    const bool fIsR = dF > dG;
    const SegmentPoint& pR = fIsR ? pF : pG;
    const SegmentPoint& pQ = fIsR ? pG : pF;
    const double dR = fIsR ? dF : dG, dQ = fIsR ? dG : dF;
    if (dR > 0.0 && dK < 0.0) return {lerp(pR, pK, -dR / (dK - dR)), true};
    if (dK > 0.0 && dQ < 0.0) return {lerp(pK, pQ, -dK / (dQ - dK)), true};
    return {lerp(pQ, pR, 0.5), false};
}
[[gnu::always_inline]] inline JabPoint pointAtHue(const SegmentTable& t, const HuePlane& plane, int band) {
    return bandCrossing(t, plane, band).p;
}

// Elevation and radius about the centre of a boundary point.
struct Polar {
    double elevation, radius;
};
Polar polarOf(const JabPoint& p) {
    const double C = std::sqrt(p.a * p.a + p.b * p.b);
    return {std::atan2(p.J - 50.0, C), std::sqrt(C * C + (p.J - 50.0) * (p.J - 50.0))};
}

}  // namespace

AssertionError::AssertionError(std::string_view message, std::string_view source, int line)
    : std::runtime_error(std::string(message) + " (" + std::string(source) + ", line " + std::to_string(line) +
                         ")") {}

GamutBoundaries::GamutBoundaries() {
    destinationBlackJ = resetTable(printer, 0.0f);
    resetTable(monitor, 0.0f);
    resetTable(adjustedMonitor, 0.0f);
}

// ---- coordinates ------------------------------------------------------------------

Spherical toSpherical(double J, double a, double b) {
    const double C = std::sqrt(a * a + b * b);
    const double dJ = J - 50.0;
    return {std::atan2(b, a), std::atan2(dJ, C), std::sqrt(C * C + dJ * dJ)};
}

JabPoint fromSpherical(double hue, double elevation, double radius) {
    const double C = radius * std::cos(elevation);
    return {radius * std::sin(elevation) + 50.0, C * std::cos(hue), C * std::sin(hue)};
}

int hueSector(double hue) { return sectorOfHue(hue); }

int elevationBand(double elevation) {
    if (!std::isfinite(elevation)) return 0;
    const double e = std::clamp(elevation, -kPi / 2.0, kPi / 2.0);
    return std::min(kLast, static_cast<int>((e + kPi / 2.0) * kElevationBands / kPi));
}

double sectorCentreHue(int sector) { return (sector + 0.5) * kSectorWidth; }
double bandCentreElevation(int band) { return (band + 0.5) * kBandHeight - kPi / 2.0; }

// ---- building a table ---------------------------------------------------------------

float resetTable(SegmentTable& t, float r0) {
    for (int i = 0; i < kHueSectors; ++i) {
        for (int j = 0; j < kElevationBands; ++j) {
            const double hue = sectorCentreHue(i), elevation = bandCentreElevation(j);
            const JabPoint p = fromSpherical(hue, elevation, r0);
            t.at(i, j) = {static_cast<float>(hue), static_cast<float>(elevation), r0, static_cast<float>(p.J),
                          static_cast<float>(p.a), static_cast<float>(p.b), 0};
        }
    }
    return 50.0f - r0;
}

void addSample(SegmentTable& t, double J, double a, double b) {
    if (!(a * a + b * b >= 0.25)) return;   // near-neutral (or NaN): no hue
    if (!storable(J) || !storable(a) || !storable(b)) return;
    const Spherical s = toSpherical(J, a, b);
    if (!storable(s.radius)) return;
    SegmentPoint& p = t.at(hueSector(s.hue), elevationBand(s.elevation));
    if (p.radius >= s.radius) return;
    ++p.count;
    p.J = static_cast<float>(J);
    p.a = static_cast<float>(a);
    p.b = static_cast<float>(b);
    p.hue = static_cast<float>(s.hue);
    p.elevation = static_cast<float>(s.elevation);
    p.radius = static_cast<float>(s.radius);
}

void clampToSegment(SegmentTable& t, int sector, int band) {
    if (!validIndex(sector) || !validIndex(band)) return;
    SegmentPoint& p = t.at(sector, band);
    const Spherical s = toSpherical(p.J, p.a, p.b);
    const double lower = sector * kSectorWidth, upper = (sector + 1) * kSectorWidth;
    double hue = s.hue < 0.0 ? s.hue + kTwoPi : s.hue;
    // The representative of the hue nearest the sector (the last sector ends at 2 pi).
    if (hue - upper > kPi)
        hue -= kTwoPi;
    else if (upper - hue > kPi)
        hue += kTwoPi;
    hue = std::clamp(hue, lower, upper);
    const double elevation = std::clamp(s.elevation, band * kBandHeight - kPi / 2.0, (band + 1) * kBandHeight - kPi / 2.0);
    const double radius = std::max(s.radius, 0.5);
    const JabPoint q = fromSpherical(hue, elevation, radius);
    p.J = static_cast<float>(q.J);
    p.a = static_cast<float>(q.a);
    p.b = static_cast<float>(q.b);
}

void fillElevationGaps(SegmentTable& t, int sector, double whiteJ, double blackJ) {
    if (!validIndex(sector)) return;
    const V3 across = sectorNormalDirection(sector);
    for (int band = 0; band <= kLast; ++band) {
        if (t.at(sector, band).count != 0) continue;

        int upper = -1;   // kLast + 1: the white sentinel
        for (int step = 1; step <= 6; ++step) {
            const int u = band + step;
            if (u > kLast || t.at(sector, u).count > 0) {
                upper = u;
                break;
            }
        }
        if (upper < 0) continue;
        int lower = kLast + 1;   // -1: the black sentinel
        for (int step = 1; step <= 6; ++step) {
            const int l = upper - step;
            if (l < 0 || (l <= kLast && t.at(sector, l).count > 0)) {
                lower = l;
                break;
            }
        }
        if (lower > kLast) continue;

        const bool white = upper > kLast, black = lower < 0;
        if (!white) clampToSegment(t, sector, upper);
        clampToSegment(t, sector, band);
        if (!black) clampToSegment(t, sector, lower);

        const V3 top = white ? V3{0.0, 0.0, whiteJ} : pointOf(t.at(sector, upper));
        const V3 bottom = black ? V3{0.0, 0.0, blackJ} : pointOf(t.at(sector, lower));
        SegmentPoint& p = t.at(sector, band);
        const V3 normal = cross(pointOf(p) - kCentre, across);
        const auto x = intersectChord(top, bottom, kCentre, normal);
        if (!x) throw AssertionError("Assertion failure", kSource, kElevationGapLine);
        setPoint(p, *x);
        p.count = 1;
        clampToSegment(t, sector, band);
    }
}

void fillHueGaps(SegmentTable& t, int band) {
    if (!validIndex(band)) return;
    for (int sector = 0; sector <= kLast; ++sector) {
        if (t.at(sector, band).count != 0) continue;

        int next = -1;
        for (int step = 1; step <= 6; ++step) {
            const int n = wrapSector(sector + step);
            if (t.at(n, band).count > 0) {
                next = n;
                break;
            }
        }
        if (next < 0) continue;
        int previous = -1;
        for (int step = 1; step <= 6; ++step) {
            const int n = wrapSector(next - step);
            if (t.at(n, band).count > 0) {
                previous = n;
                break;
            }
        }
        if (previous < 0) continue;

        clampToSegment(t, previous, band);
        clampToSegment(t, sector, band);
        clampToSegment(t, next, band);

        SegmentPoint& p = t.at(sector, band);
        const V3 normal{-p.b, p.a, 0.0};   // of the vertical plane through the J axis and the point's hue
        const auto x = intersectChord(pointOf(t.at(next, band)), pointOf(t.at(previous, band)), kCentre, normal);
        if (!x) throw AssertionError("Assertion failure", kSource, kHueGapLine);
        setPoint(p, *x);
        p.count = 1;
        clampToSegment(t, sector, band);
    }
}

// ---- smoothing ----------------------------------------------------------------------

double signedTurnAngle(const std::array<double, 3>& p1, const std::array<double, 3>& p2,
                       const std::array<double, 3>& p3, const std::array<double, 3>& p4) {
    const V3 P1{p1[0], p1[1], p1[2]}, P2{p2[0], p2[1], p2[2]}, P3{p3[0], p3[1], p3[2]}, P4{p4[0], p4[1], p4[2]};
    const V3 u = P2 - P1, v = P3 - P2;
    double lengths = length(u) * length(v);
    if (lengths == 0.0) lengths = 0.00001;
    const double angle = std::acos(std::clamp(dot(u, v) / lengths, -1.0, 1.0));
    return dot(cross(u, v), P4 - P1) < 0.0 ? -angle : angle;
}

namespace {
double turnAngle(const V3& p1, const V3& p2, const V3& p3, const V3& p4) {
    return signedTurnAngle({p1.a, p1.b, p1.J}, {p2.a, p2.b, p2.J}, {p3.a, p3.b, p3.J}, {p4.a, p4.b, p4.J});
}
}  // namespace

bool smoothHueRing(SegmentTable& t, int band, double minAngle) {
    if (!validIndex(band)) return false;
    bool changed = false;
    const V3 above{0.0, 0.0, 1000.0};
    for (int sector = 0; sector <= kLast; ++sector) {
        const int previous = wrapSector(sector - 1), next = wrapSector(sector + 1);
        clampToSegment(t, previous, band);
        clampToSegment(t, sector, band);
        clampToSegment(t, next, band);
        const V3 p1 = pointOf(t.at(previous, band)), p3 = pointOf(t.at(next, band));
        SegmentPoint& p = t.at(sector, band);
        if (!(turnAngle(p1, pointOf(p), p3, above) < minAngle)) continue;

        double a = p.a, b = p.b;
        if (a * a + b * b < 0.25) {
            const JabPoint c = fromSpherical(sectorCentreHue(sector), bandCentreElevation(band), 1.0);
            a = c.a;
            b = c.b;
        }
        const auto x = intersectChord(p1, p3, kCentre, V3{-b, a, 0.0});
        if (!x) throw AssertionError("Assertion failure", kSource, kHueRingLine);
        setPoint(p, *x);
        clampToSegment(t, sector, band);
        changed = true;
    }
    return changed;
}

bool smoothLightnessColumn(SegmentTable& t, int sector, double minAngle, double destinationBlackJ) {
    if (!validIndex(sector)) return false;
    bool changed = false;
    const V3 across = sectorNormalDirection(sector);
    for (int band = 0; band <= kLast; ++band) {
        if (band > 0) clampToSegment(t, sector, band - 1);
        clampToSegment(t, sector, band);
        if (band < kLast) clampToSegment(t, sector, band + 1);
        const V3 p1 = band == 0 ? V3{0.0, 0.0, destinationBlackJ} : pointOf(t.at(sector, band - 1));
        const V3 p3 = band == kLast ? V3{0.0, 0.0, 100.0} : pointOf(t.at(sector, band + 1));
        SegmentPoint& p = t.at(sector, band);
        const V3 p2 = pointOf(p);
        if (!(turnAngle(p1, p2, p3, across) < minAngle)) continue;

        const V3 normal = cross(p2 - kCentre, across);
        const V3 x = intersectChord(p1, p3, kCentre, normal).value_or((p1 + p3) * 0.5);
        if (!storable(x)) continue;
        setPoint(p, x);
        clampToSegment(t, sector, band);
        changed = true;
    }
    return changed;
}

// ---- queries ------------------------------------------------------------------------

JabPoint boundaryPointAtHue(const SegmentTable& t, int band, double hue) {
    return pointAtHue(t, HuePlane(hue), std::clamp(band, 0, kLast));
}

namespace {

constexpr float kLargestFloat = std::numeric_limits<float>::max();

double chromaOf(double a, double b) { return std::sqrt(a * a + b * b); }

// The least chroma on the chord from p to q (the point of the chord nearest the neutral axis).
double chordChromaFloor(const SegmentPoint& p, const SegmentPoint& q) {
    const double pa = p.a, pb = p.b, da = double(q.a) - pa, db = double(q.b) - pb;
    const double length2 = da * da + db * db;
    const double s = length2 > 0.0 ? std::clamp(-(pa * da + pb * db) / length2, 0.0, 1.0) : 0.0;
    return chromaOf(pa + da * s, pb + db * s);
}

// A vertex of the hue plane's polygon: chroma, lightness and the across-ray component.
struct RayVertex {
    double C, J, y;
};

// The ray of one query in its hue plane, from (C = 0, J = focalJ) at the angle psi.
struct PlaneRay {
    double focalJ, cosPsi, sinPsi;
    double along(double C, double J) const { return cosPsi * C + sinPsi * (J - focalJ); }
    double across(double C, double J) const { return -sinPsi * C + cosPsi * (J - focalJ); }
};

[[gnu::always_inline]] inline RayVertex rayVertex(const SegmentTable& t, const HuePlane& plane, const PlaneRay& ray,
                                                  int band) {
    const auto [p, onPlane] = bandCrossing(t, plane, band);
    const double C = onPlane ? std::abs(plane.cosHue * p.a + plane.sinHue * p.b) : std::sqrt(p.a * p.a + p.b * p.b);
    return {C, p.J, ray.across(C, p.J)};
}

// What one polygon edge adds: an end within 0.1 of the ray, or the crossing of an edge
// whose ends lie on opposite sides.
inline void edgeCrossing(const PlaneRay& ray, const RayVertex& v0, const RayVertex& v1, double& best) {
    if (std::abs(v0.y) < 0.1) {
        best = std::max(best, ray.along(v0.C, v0.J));
    } else if (std::abs(v1.y) < 0.1) {
        best = std::max(best, ray.along(v1.C, v1.J));
    } else if (v0.y * v1.y < 0.0) {   // strictly opposite signs (both are at least 0.1 from 0 here)
        const double x0 = ray.along(v0.C, v0.J), x1 = ray.along(v1.C, v1.J);
        best = std::max(best, x0 - v0.y * (x1 - x0) / (v1.y - v0.y));
    }
}

// The closing edge to the black point counts only where it crosses the ray.
inline void closingCrossing(const PlaneRay& ray, const RayVertex& v0, double blackJ, double& best) {
    const double y1 = ray.across(0.0, blackJ);
    if ((v0.y < 0.0 && y1 > 0.0) || (v0.y > 0.0 && y1 < 0.0)) {
        const double x0 = ray.along(v0.C, v0.J), x1 = ray.along(0.0, blackJ);
        best = std::max(best, x0 - v0.y * (x1 - x0) / (y1 - v0.y));
    }
}

// The walk from the white point through bands 20 ... 0 to the black point, every vertex
// worked out: for tables without bounds.
double walkEveryBand(const SegmentTable& t, const HuePlane& plane, const PlaneRay& ray, double blackJ) {
    double best = -1.0;
    RayVertex v0{0.0, 100.0, ray.across(0.0, 100.0)};
    for (int band = kLast; band >= 0; --band) {
        const RayVertex v1 = rayVertex(t, plane, ray, band);
        edgeCrossing(ray, v0, v1, best);
        v0 = v1;
    }
    closingCrossing(ray, v0, blackJ, best);
    return best;
}

// The vertices the bounds put surely more than 0.1 above the ray (bits of positive) or
// below it (negative), in float: its rounding (under 0.003 for the sizes the bounds and the
// focal point are kept to) stays inside the 0.01 the thresholds add.
struct Sides {
    std::uint32_t positive, negative;
};
Sides boundSides(const RayBounds::Sector& s, const PlaneRay& ray) {
    const bool rising = ray.sinPsi > 0.0;
    const float* cLo = rising ? s.Chi.data() : s.Clo.data();   // the chroma that gives the least y
    const float* cHi = rising ? s.Clo.data() : s.Chi.data();
    const float c = static_cast<float>(ray.cosPsi), sn = static_cast<float>(ray.sinPsi);
    const float above = static_cast<float>(ray.cosPsi * ray.focalJ + 0.11);
    const float below = static_cast<float>(ray.cosPsi * ray.focalJ - 0.11);
    std::uint32_t positive = 0, negative = 0;
#if defined(__SSE2__)
    const __m128 vc = _mm_set1_ps(c), vs = _mm_set1_ps(sn), va = _mm_set1_ps(above), vb = _mm_set1_ps(below);
    for (int v = 0; v < RayBounds::kSlots; v += 4) {
        const __m128 lo = _mm_sub_ps(_mm_mul_ps(vc, _mm_load_ps(&s.Jlo[v])), _mm_mul_ps(vs, _mm_loadu_ps(cLo + v)));
        const __m128 hi = _mm_sub_ps(_mm_mul_ps(vc, _mm_load_ps(&s.Jhi[v])), _mm_mul_ps(vs, _mm_loadu_ps(cHi + v)));
        positive |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(lo, va))) << v;
        negative |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(hi, vb))) << v;
    }
#else
    for (int v = 0; v < RayBounds::kSlots; ++v) {
        positive |= std::uint32_t{c * s.Jlo[v] - sn * cLo[v] > above} << v;
        negative |= std::uint32_t{c * s.Jhi[v] - sn * cHi[v] < below} << v;
    }
#endif
    return {positive, negative};
}

// The same walk, but an edge whose two ends the bounds put on the same side of the ray,
// more than 0.1 from it, adds nothing and is left out; the vertices of the other edges are
// worked out as in the full walk and the edges taken in the same order, so the result is
// the same. Vertex 0 is the white point, vertex 21 - band that of a band.
double walkNearBands(const SegmentTable& t, const RayBounds& bounds, const HuePlane& plane, const PlaneRay& ray,
                     double blackJ) {
    const RayVertex white{0.0, 100.0, ray.across(0.0, 100.0)};
    auto [positive, negative] = boundSides(bounds.sectors[static_cast<std::size_t>(plane.sector)], ray);
    positive |= white.y > 0.1 ? 1u : 0u;
    negative |= white.y < -0.1 ? 1u : 0u;
    // Bit v: the edge from vertex v - 1 to vertex v must be looked at.
    constexpr std::uint32_t kEdges = ((1u << (kLast + 2)) - 1u) & ~1u;
    std::uint32_t edges = kEdges & ~((positive & positive << 1) | (negative & negative << 1));

    double best = -1.0;
    RayVertex v0 = white;
    int known = 0;   // the vertex v0 holds
    auto vertex = [&](int v) { return v == 0 ? white : rayVertex(t, plane, ray, kLast + 1 - v); };
    while (edges) {
        const int v = std::countr_zero(edges);
        edges &= edges - 1;
        if (known != v - 1) v0 = vertex(v - 1);
        const RayVertex v1 = vertex(v);
        edgeCrossing(ray, v0, v1, best);
        v0 = v1;
        known = v;
    }
    constexpr int kBlackEdge = kLast + 1;
    const double yBlack = ray.across(0.0, blackJ);
    const bool above = positive >> kBlackEdge & 1u, below = negative >> kBlackEdge & 1u;
    if ((above && !(yBlack < 0.0)) || (below && !(yBlack > 0.0))) return best;
    if (known != kBlackEdge) v0 = vertex(kBlackEdge);
    closingCrossing(ray, v0, blackJ, best);
    return best;
}

}  // namespace

RayBounds rayBounds(const SegmentTable& t) {
    RayBounds r;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr double kLargest = 1000.0;   // bounds beyond it are left unknown
    const auto down = [](double x) { return std::nextafter(static_cast<float>(x), -kLargestFloat); };
    const auto up = [](double x) { return std::nextafter(static_cast<float>(x), kLargestFloat); };
    for (int sector = 0; sector <= kLast; ++sector) {
        RayBounds::Sector& out = r.sectors[static_cast<std::size_t>(sector)];
        for (auto* slots : {&out.Jlo, &out.Jhi, &out.Clo, &out.Chi}) slots->fill(kNaN);
        const int previous = wrapSector(sector - 1), next = wrapSector(sector + 1);
        for (int band = 0; band <= kLast; ++band) {
            const SegmentPoint& f = t.at(previous, band);
            const SegmentPoint& k = t.at(sector, band);
            const SegmentPoint& g = t.at(next, band);
            if (!storable(pointOf(f)) || !storable(pointOf(k)) || !storable(pointOf(g))) continue;
            // A crossing is one of the points, a point of the chord F-K or K-G, or the middle of F-G.
            const double Jlo = std::min({f.J, k.J, g.J}), Jhi = std::max({f.J, k.J, g.J});
            const double Chi = std::max({chromaOf(f.a, f.b), chromaOf(k.a, k.b), chromaOf(g.a, g.b)});
            const double Clo = std::min({chordChromaFloor(f, k), chordChromaFloor(k, g),
                                         chromaOf(0.5 * (double(f.a) + g.a), 0.5 * (double(f.b) + g.b))});
            if (!(std::abs(Jlo) < kLargest && std::abs(Jhi) < kLargest && Chi < kLargest && Clo >= 0.0)) continue;
            // Far wider than the rounding of the walk's own arithmetic.
            constexpr double kSlack = 1e-6;
            const std::size_t v = static_cast<std::size_t>(kLast + 1 - band);
            out.Jlo[v] = down(Jlo - kSlack), out.Jhi[v] = up(Jhi + kSlack);
            out.Clo[v] = down(Clo - kSlack), out.Chi[v] = up(Chi + kSlack);
        }
    }
    return r;
}

double boundaryDistanceAlongRay(const SegmentTable& t, double hue, double elevation, double radius, double focalJ,
                                double blackJ) {
    const SinCos e = sinCos(elevation);
    const double C0 = radius * e.cos;
    const double J0 = radius * e.sin + 50.0;
    if (C0 <= 1.5) {
        const double d = J0 - focalJ;
        if (d < -0.15) return std::abs(blackJ - focalJ);
        if (d <= 0.15) return 0.0;
        return std::abs(100.0 - focalJ);
    }
    // The ray's angle psi = atan((J0 - f)/C0), as its cosine and sine.
    const double slope = (J0 - focalJ) / C0;
    const double cosPsi = 1.0 / std::sqrt(1.0 + slope * slope), sinPsi = slope * cosPsi;
    const PlaneRay ray{focalJ, cosPsi, sinPsi};
    // Walk the polygon of the hue plane from the white point through bands 20 ... 0 to the
    // black point, with every vertex as its along- and across-ray components.
    const HuePlane plane(hue);
    // The bounds hold for focal points of ordinary size (their float rounding stays small).
    if (t.rays && std::abs(focalJ) < 1000.0) return walkNearBands(t, *t.rays, plane, ray, blackJ);
    return walkEveryBand(t, plane, ray, blackJ);
}

double radialBoundaryDistance(const SegmentTable& t, double hue, double elevation, double radius, double blackJ,
                              double destinationBlackJ) {
    if (radius * std::cos(elevation) <= 1.0) return elevation < 0.0 ? std::abs(destinationBlackJ - 50.0) : 50.0;
    const HuePlane plane(hue);
    const int e = elevationBand(elevation);
    const Polar p1 = polarOf(pointAtHue(t, plane, e));
    if (std::abs(elevation - p1.elevation) < 0.001) return p1.radius;
    const int g = p1.elevation >= elevation ? e - 1 : e + 1;
    Polar p2{};
    if (g > kLast) {
        p2 = {kPi / 2.0, 50.0};
    } else if (g < 0) {
        p2 = {-kPi / 2.0, std::abs(blackJ - 50.0)};
    } else {
        p2 = polarOf(pointAtHue(t, plane, g));
        if (std::abs(elevation - p2.elevation) < 0.001) return p2.radius;
    }
    const double x1 = p1.radius * std::cos(p1.elevation - elevation), y1 = p1.radius * std::sin(p1.elevation - elevation);
    const double x2 = p2.radius * std::cos(p2.elevation - elevation), y2 = p2.radius * std::sin(p2.elevation - elevation);
    if (std::abs(y2) < 0.1) return p2.radius;
    if (std::abs(y1) < 0.1) return p1.radius;
    const double s = y2 == y1 ? 0.5 : -y1 / (y2 - y1);
    return x1 + (x2 - x1) * s;
}

void encloseSamples(SegmentTable& t, std::span<const JabPoint> samples, double blackJ) {
    constexpr int kRounds = 6;
    constexpr double kMostGrowth = 1.03;   // over all rounds
    constexpr float kPaleJ = 85.0f;        // pale tints stay: the light chords are short
    std::array<double, kSegments> grown;
    grown.fill(1.0);
    for (int round = 0; round < kRounds; ++round) {
        std::array<double, kSegments> wanted;
        wanted.fill(1.0);
        for (const JabPoint& s : samples) {
            if (!(s.a * s.a + s.b * s.b >= 0.25) || !std::isfinite(s.J)) continue;
            const Spherical p = toSpherical(s.J, s.a, s.b);
            const double reach = radialBoundaryDistance(t, p.hue, p.elevation, p.radius, blackJ, blackJ);
            if (!(reach > 0.5)) continue;
            double& w = wanted[static_cast<std::size_t>(hueSector(p.hue) * kElevationBands + elevationBand(p.elevation))];
            w = std::max(w, p.radius / reach);
        }
        bool changed = false;
        for (std::size_t i = 0; i < t.points.size(); ++i) {
            SegmentPoint& q = t.points[i];
            double f = std::min(wanted[i], kMostGrowth / grown[i]);
            // Never lighter than white nor darker than the black.
            if (q.J > 50.0f) f = std::min(f, 50.0 / (q.J - 50.0));
            if (q.J > kPaleJ) continue;
            else if (q.J < 50.0f) f = std::min(f, (50.0 - blackJ) / (50.0 - q.J));
            if (f <= 1.0005) continue;
            q.a = static_cast<float>(q.a * f);
            q.b = static_cast<float>(q.b * f);
            q.J = static_cast<float>(50.0 + (q.J - 50.0) * f);
            q.radius = static_cast<float>(q.radius * f);
            grown[i] *= f;
            changed = true;
        }
        if (!changed) break;
    }
}

double maxChromaAtHue(const SegmentTable& t, double hue) {
    const HuePlane plane(hue);
    double best = 0.0;
    for (int band = 1; band < kLast; ++band) {
        const JabPoint p = pointAtHue(t, plane, band);
        best = std::max(best, std::sqrt(p.a * p.a + p.b * p.b));
    }
    return best;
}

// ---- the boundary image -------------------------------------------------------------

namespace {

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kPointSize = 12;
static_assert(kHeaderSize + kSegments * kPointSize == kBoundaryImageSize);

template <class T>
void put(std::uint8_t* at, T v) {
    std::memcpy(at, &v, sizeof v);   // little-endian hosts only, as the records
}
template <class T>
T get(std::span<const std::uint8_t> image, std::size_t offset) {
    T v{};
    std::memcpy(&v, image.data() + offset, sizeof v);
    return v;
}

}  // namespace

std::array<std::uint8_t, kBoundaryImageSize> boundaryImage(const SegmentTable& t, float destinationBlackJ) {
    std::array<std::uint8_t, kBoundaryImageSize> image{};
    put<std::int32_t>(&image[0], kLast);
    put<std::int32_t>(&image[4], kLast);
    put<float>(&image[8], destinationBlackJ);
    put<std::int32_t>(&image[12], 0);
    put<std::int32_t>(&image[16], 0);   // reserved
    std::size_t at = kHeaderSize;
    for (const SegmentPoint& p : t.points) {
        const Spherical s = toSpherical(p.J, p.a, p.b);
        put<float>(&image[at], static_cast<float>(s.hue));
        put<float>(&image[at + 4], static_cast<float>(s.elevation));
        put<float>(&image[at + 8], static_cast<float>(s.radius));
        at += kPointSize;
    }
    return image;
}

float readBoundaryImage(std::span<const std::uint8_t> image, SegmentTable& t) {
    resetTable(t, 5.0f);
    if (image.size() < 4 || get<std::int32_t>(image, 0) != kLast)
        throw AssertionError("GAMUT NVAL WRONG SIZE", kSource, kImageSizeLine);
    float black = 50.0f;
    if (image.size() >= 12) {
        const float v = get<float>(image, 8);
        if (storable(v)) black = v;
    }
    for (int i = 0; i < kHueSectors; ++i) {
        for (int j = 0; j < kElevationBands; ++j) {
            const std::size_t at = kHeaderSize + static_cast<std::size_t>(i * kElevationBands + j) * kPointSize;
            if (at + kPointSize > image.size()) return black;
            const float hue = get<float>(image, at), elevation = get<float>(image, at + 4),
                        radius = get<float>(image, at + 8);
            if (!storable(hue) || !storable(elevation) || !storable(radius)) continue;
            const JabPoint q = fromSpherical(hue, elevation, radius);
            if (!storable(V3{q.a, q.b, q.J})) continue;
            t.at(i, j) = {hue, elevation, radius, static_cast<float>(q.J), static_cast<float>(q.a),
                          static_cast<float>(q.b), 1};
            clampToSegment(t, i, j);
        }
    }
    return black;
}

void writeBoundary(platform::IniFile& profile, const SegmentTable& t, float destinationBlackJ) {
    const auto image = boundaryImage(t, destinationBlackJ);
    const std::vector<std::string> lines = platform::encodeBase64Lines(image);
    profile.writeInteger(kBoundarySection, "COUNT", static_cast<int>(lines.size()));
    for (std::size_t n = 0; n < lines.size(); ++n) profile.writeString(kBoundarySection, std::to_string(n), lines[n]);
}

void writeBoundary(const std::filesystem::path& profile, const SegmentTable& t, float destinationBlackJ) {
    // A profile that exists but cannot be read must not be replaced by one holding only the boundary.
    std::string text;
    std::error_code ec;
    if (std::filesystem::exists(profile, ec) && !platform::readFile(profile, text))
        throw platform::FileError("Cannot read " + profile.string());
    platform::IniFile ini(text);
    writeBoundary(ini, t, destinationBlackJ);
    ini.saveAs(profile);
}

float readBoundary(const platform::IniFile& profile, SegmentTable& t) {
    resetTable(t, 5.0f);
    const int count = profile.readInteger(kBoundarySection, "COUNT", 0);
    if (count <= 0) return 50.0f;
    // The line keys present below COUNT, in order: a COUNT far beyond the section's
    // entries costs no more than the entries themselves.
    std::map<int, std::string> numbered;
    for (const std::string& key : profile.keys(kBoundarySection)) {
        const std::string k = platform::trim(key);
        if (k.empty() || k.size() > 10 || (k.size() > 1 && k[0] == '0') ||
            !std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const long long n = std::stoll(k);
        if (n < count && !numbered.contains(static_cast<int>(n))) numbered.emplace(static_cast<int>(n), k);
    }
    std::string text;
    for (const auto& [n, key] : numbered) {
        const std::string line = profile.readString(kBoundarySection, key, "");
        if (line.empty()) continue;
        text += line;
        text += "\r\n";
    }
    if (text.empty()) return 50.0f;
    const std::vector<std::uint8_t> image = platform::decodeBase64(text);
    return readBoundaryImage(image, t);
}

// ---- the monitor boundary -----------------------------------------------------------

void buildMonitorBoundary(ColourState& state, GamutBoundaries& gamut) {
    refresh(state);
    SegmentTable& t = gamut.monitor;
    resetTable(t, 5.0f);
    auto sample = [&](int r, int g, int b) {
        const Jab jab = neutraliseMonitorBlack(
            state, rgbToJab(state, Rgb8{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                        static_cast<std::uint8_t>(b)}));
        addSample(t, jab.J, jab.a, jab.b);
    };
    // The six faces of the cube, 65 x 65 samples each, face by face.
    for (int face = 0; face < 6; ++face) {
        for (int k1 = 0; k1 <= 64; ++k1) {
            const int v1 = k1 * 255 / 64;
            for (int k2 = 0; k2 <= 64; ++k2) {
                const int v2 = k2 * 255 / 64;
                const int fixed = (face % 2) * 255;
                switch (face / 2) {
                    case 0: sample(v1, v2, fixed); break;
                    case 1: sample(v1, fixed, v2); break;
                    default: sample(fixed, v1, v2); break;
                }
            }
        }
    }
    const Jab black = neutraliseMonitorBlack(state, rgbToJab(state, Rgb8{0, 0, 0}));
    gamut.monitorBlackJ = static_cast<float>(black.J);
    for (int i = 0; i < kHueSectors; ++i) fillElevationGaps(t, i, 100.0, gamut.monitorBlackJ);
    for (int j = 0; j < kElevationBands; ++j) fillHueGaps(t, j);
}

void buildMonitorBoundary(ColourEngine& engine) { buildMonitorBoundary(engine.conversions, engine.gamut); }

GamutBoundaries startUpBoundaries(ColourState& state) {
    refresh(state);
    GamutBoundaries gamut;
    gamut.monitor.points = kStartUpMonitorBoundary;
    gamut.monitorBlackJ = kStartUpMonitorBlackJ;
    return gamut;
}

GamutBoundaries buildStartUpBoundaries(ColourState& state) {
    GamutBoundaries gamut;
    buildMonitorBoundary(state, gamut);
    return gamut;
}

}  // namespace quendra::colour
