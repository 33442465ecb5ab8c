/*
 * Converts relative XYZ to lightness and a Cartesian chroma pair, and back, under one set of
 * viewing conditions. initialiseViewingConditions fills the record through a chain of small steps,
 * where later steps read what earlier ones wrote; both transforms then take it as const. Forward
 * adds flare, adapts the cone responses, compresses them and derives opponent signals, lightness
 * and chroma. The inverse solves for the opponent pair first and then undoes those steps in
 * reverse order. Unusable numbers surface as NaN or infinity, since no step reports an error.
 */
#include "colour/ciecam97.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quendra::colour {
namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
// The compressed response to zero is 1, so black gives 2 + 1 + 1/20 = 3.05; subtracting that makes
// its achromatic signal 0.
constexpr double kAchromaticOffset = 3.05;
// 50 * 100 * 10/13: the constant part of the saturation-like correlate s.
constexpr double kChromaScale = 3846.1538461538461538;

// x^e for x >= 0 as exp(e ln x): the transforms' powers need no more than that.
double power(double x, double e) { return std::exp(e * std::log(x)); }

// ---- Initialise -------------------------------------------------------------

std::int32_t surroundFromLuminance(double La, double surroundLuminance) {
    // A La of practically zero takes ratio 1, which means average surround and avoids 0/0 when
    // both luminances are zero.
    const double r = std::fabs(La) < 1e-10 ? 1.0 : La / surroundLuminance;
    if (r < 0.01) return kSurroundDark;
    if (r < 0.2) return kSurroundDim;
    return kSurroundAverage;
}

void setSurroundParameters(ViewingConditions& vc) {
    // The code stays in the record as given; an unknown one only selects the average constants.
    switch (vc.surround) {
        case kSurroundDark: vc.c = 0.525, vc.Nc = 0.8, vc.F = 0.9; break;
        case kSurroundDim: vc.c = 0.59, vc.Nc = 0.95, vc.F = 0.9; break;
        case kSurroundCutSheet: vc.c = 0.41, vc.Nc = 0.8, vc.F = 0.9; break;
        default: vc.c = 0.69, vc.Nc = 1.0, vc.F = 1.0; break;
    }
}

// Flare gets the chromaticity of flareWhite and flareFraction of the adopted white's Y. With
// fraction 0.01 and Y = 1 the flare Y is 0.01 and the scale 1/1.01 = 0.9901, so white plus flare,
// once scaled, has Y = 1 again.
void computeFlare(ViewingConditions& vc) {
    const double t = vc.flareFraction * vc.adoptedWhite.Y / vc.flareWhite.Y;
    const Xyz flare{t * vc.flareWhite.X, t * vc.flareWhite.Y, t * vc.flareWhite.Z};
    vc.flareScale = vc.adoptedWhite.Y / (vc.adoptedWhite.Y + flare.Y);
    vc.inverseFlareScale = 1.0 / vc.flareScale;
    vc.scaledFlare = {vc.flareScale * flare.X, vc.flareScale * flare.Y, vc.flareScale * flare.Z};
}

void computeWhiteConeResponses(ViewingConditions& vc) { vc.white = kCamM * vc.adoptedWhite; }

// D is 0 at La = 0 and approaches F as La grows. For F = 1 and La = 80 the bracket is 1 + 5.98 +
// 21.33 = 28.31, giving D = 0.965.
void computeDegreeOfAdaptation(ViewingConditions& vc) {
    vc.D = vc.F - vc.F / (1.0 + 2.0 * std::pow(vc.La, 0.25) + vc.La * vc.La / 300.0);
}

// Blends full adaptation (response divided by the white's) with none: D = 1 brings the white to 1
// in the channel, D = 0 leaves responses unchanged. The white's response must not be 0.
double adaptationGain(double D, double whiteResponse) { return D / whiteResponse + 1.0 - D; }

void adaptWhite(ViewingConditions& vc) {
    vc.adaptationGain = {adaptationGain(vc.D, vc.white.R), adaptationGain(vc.D, vc.white.G),
                         adaptationGain(vc.D, vc.white.B)};
    vc.adaptedWhite = {vc.white.R * vc.adaptationGain.R, vc.white.G * vc.adaptationGain.G,
                       vc.white.B * vc.adaptationGain.B};
}

void whiteToHpe(ViewingConditions& vc) { vc.whiteHpe = kCamMHTimesMInverse * vc.adaptedWhite; }

// n must be positive because computeInductionFactors raises 1/n to a power. For Yb = 0.2 and Y =
// 1, n is 0.2 and the chroma factor about 0.81.
void computeBackgroundInduction(ViewingConditions& vc) {
    vc.n = vc.Yb / vc.adoptedWhite.Y;
    vc.chromaFactor = std::pow(1.64 - std::pow(0.29, vc.n), 1.41);
}

// La must be positive: at 0 both terms vanish and inverseFL becomes infinite. At La = 80, k4 is
// negligible and FL is 0.1 * cbrt(400) = 0.737.
void computeLuminanceAdaptation(ViewingConditions& vc) {
    const double k = 1.0 / (5.0 * vc.La + 1.0);
    const double k4 = k * k * k * k;
    vc.FL = 0.2 * k4 * (5.0 * vc.La) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * vc.La);
    vc.inverseFL = 1.0 / vc.FL;
}

// For n = 0.2, Nbb is about 1.0003 and z is 1.447, so the average surround has an exponent c * z
// of about 0.9986.
void computeInductionFactors(ViewingConditions& vc) {
    vc.Nbb = vc.Ncb = 0.725 * std::pow(1.0 / vc.n, 0.2);
    vc.z = 1.0 + std::sqrt(vc.n);
    vc.exponentJ = vc.c * vc.z;
    vc.inverseExponentJ = 1.0 / vc.exponentJ;
    vc.exponentChroma = 0.945 * vc.n;
}

// The same curve as compressResponse, since 40u/(u + 2) + 1 = (41u + 2)/(u + 2), but without its
// negative branch: a negative response gives NaN here.
double compressWhiteResponse(double FL, double response) {
    const double u = std::pow(FL * response, 0.73);
    return 40.0 * u / (u + 2.0) + 1.0;
}

void compressWhite(ViewingConditions& vc) {
    vc.whiteAchromatic = {compressWhiteResponse(vc.FL, vc.whiteHpe.R), compressWhiteResponse(vc.FL, vc.whiteHpe.G),
                          compressWhiteResponse(vc.FL, vc.whiteHpe.B)};
}

// Serves both the white and the stimulus, so Nbb cancels in A / Aw; camInverse has to divide it
// out explicitly.
double achromaticResponse(const Responses& a, double Nbb) {
    return (2.0 * a.R + a.G + a.B / 20.0 - kAchromaticOffset) * Nbb;
}

void computeWhiteAchromaticResponse(ViewingConditions& vc) { vc.Aw = achromaticResponse(vc.whiteAchromatic, vc.Nbb); }

// ---- Forward ----------------------------------------------------------------

Xyz addFlare(const ViewingConditions& vc, const Xyz& xyz) {
    return {vc.flareScale * xyz.X + vc.scaledFlare.X, vc.flareScale * xyz.Y + vc.scaledFlare.Y,
            vc.flareScale * xyz.Z + vc.scaledFlare.Z};
}

Responses adaptCones(const ViewingConditions& vc, const Xyz& xyz) {
    const Responses rgb = kCamM * xyz;
    return {vc.adaptationGain.R * rgb.R, vc.adaptationGain.G * rgb.G, vc.adaptationGain.B * rgb.B};
}

Responses adaptedToHpe(const Responses& rc) { return kCamMHTimesMInverse * rc; }

// The negative branch mirrors the positive one about the value 1, which zero maps to: f(-r) = 2 -
// f(r). With u = 2 the results are 21 and -19. Values stay between -39 and 41, the poles
// decompressResponse has to avoid.
double compressResponse(double FL, double r) {
    if (r >= 0.0) {
        const double u = power(FL * r, 0.73);
        return (41.0 * u + 2.0) / (u + 2.0);
    }
    const double u = power(-FL * r, 0.73);
    return (2.0 - 39.0 * u) / (u + 2.0);
}

Responses compress(const ViewingConditions& vc, const Responses& r) {
    return {compressResponse(vc.FL, r.R), compressResponse(vc.FL, r.G), compressResponse(vc.FL, r.B)};
}

struct Opponent {
    double a, b;
};

// The weights of each difference sum to 0, so equal responses give (0, 0), a neutral.
Opponent opponentDimensions(const Responses& ra) {
    return {ra.R - (12.0 / 11.0) * ra.G + (1.0 / 11.0) * ra.B, (1.0 / 9.0) * (ra.R + ra.G - 2.0 * ra.B)};
}

// atan2(b, a) in degrees, in [0, 360), through atan of the ratio of the smaller to the
// larger magnitude, folded into its octant with selects rather than branches (half the
// cost of atan2 with the C library here). No hue (0, 0) counts as 0.
double hueDegrees(double a, double b) {
    const double x = std::fabs(a), y = std::fabs(b);
    const double larger = std::max(x, y), smaller = std::min(x, y);
    const double t = std::atan(larger > 0.0 ? smaller / larger : 0.0) * kDegrees;
    const double firstQuadrant = y > x ? 90.0 - t : t;
    const double upperHalf = a < 0.0 ? 180.0 - firstQuadrant : firstQuadrant;
    return b < 0.0 ? 360.0 - upperHalf : upperHalf;
}

// Lightness through the odd extension Jn = sign(P) |P|^(c z), P = A / Aw. The chroma step
// needs |Jn|^(0.945 n) = exp(0.945 n c z ln|P|), so ln|P| travels with Jn.
struct Lightness {
    double Jn;
    double logP;
};

Lightness relativeLightness(const ViewingConditions& vc, const Responses& ra) {
    // The stimulus whose responses equal the white's has P = 1 and Jn = 1. P = 0 gives logP =
    // -infinity, which the exponential turns back into 0.
    const double P = achromaticResponse(ra, vc.Nbb) / vc.Aw;
    const double logP = std::log(std::fabs(P));
    const double magnitude = std::exp(vc.exponentJ * logP);
    return {P >= 0.0 ? magnitude : -magnitude, logP};
}

double chromaDenominator(const Responses& ra, const Xyz& flared) {
    // Black, with all three responses at 1, gives exactly 3.05. The floor applies only to stimuli
    // with no negative XYZ component; others keep their own q, and matchDenominatorFloor is the
    // counterpart in the inverse.
    const double q = ra.R + ra.G + 1.05 * ra.B;
    if (q < kAchromaticOffset && flared.X >= 0.0 && flared.Y >= 0.0 && flared.Z >= 0.0) return kAchromaticOffset;
    return q;
}

double saturationCorrelate(const ViewingConditions& vc, double m, double e, double q) {
    return m * kChromaScale * e * vc.Nc * vc.Ncb / q;
}

// C = 0.7487 s^0.973 |Jn|^(0.945 n) (1.64 - 0.29^n)^1.41
double chroma(const ViewingConditions& vc, double sc, const Lightness& l) {
    return 0.7487 * std::exp(0.973 * std::log(sc) + vc.exponentChroma * vc.exponentJ * l.logP) * vc.chromaFactor;
}

// ---- Inverse ----------------------------------------------------------------

Opponent opponentFromChroma(const Jab& jab, double h, double sc, double P1, double P2) {
    // A neutral has no usable ratio between a and b, so it is passed on before any division.
    if (std::fabs(jab.a) < 1e-10 && std::fabs(jab.b) < 1e-10) return {jab.a, jab.b};
    // Solves s * q = m * P1 for the opponent pair, where q = P2 - 11/23 a - 108/23 b is the
    // forward denominator written in P2, a and b. Dividing by the larger component keeps |t| at
    // most 1.
    if (std::fabs(jab.a) > std::fabs(jab.b)) {
        const double t = jab.b / jab.a;
        // m is a magnitude, so the square root needs the sign of a, which is negative for hues
        // between 90 and 270 degrees; the other case does the same for b between 180 and 360.
        const double sign = (h > 90.0 && h <= 270.0) ? -1.0 : 1.0;
        const double a0 = sc * P2 / (sign * std::sqrt(t * t + 1.0) * P1 + (108.0 / 23.0 * t + 11.0 / 23.0) * sc);
        return {a0, a0 * t};
    }
    const double t = jab.a / jab.b;
    const double sign = (h > 180.0 && h <= 360.0) ? -1.0 : 1.0;
    const double b0 = sc * P2 / (sign * std::sqrt(t * t + 1.0) * P1 + (11.0 / 23.0 * t + 108.0 / 23.0) * sc);
    return {b0 * t, b0};
}

// Where the forward transform raised its denominator to 3.05, scale the pair to match.
Opponent matchDenominatorFloor(Opponent o, double sc, double P1) {
    // x is the correlate this pair would give over a denominator of 3.05, so x < sc means the
    // solved denominator fell below the floor. A neutral with sc = 0 fails the test, which keeps x
    // = 0 out of the division.
    const double x = std::sqrt(o.a * o.a + o.b * o.b) * P1 / kAchromaticOffset;
    if (x < sc) {
        const double f = sc / x;
        o.a *= f;
        o.b *= f;
    }
    return o;
}

// Inverts the achromatic sum and the two opponent differences: P2 = 3.05 with no opponent signal
// gives 1 in each channel, which is black. The clamp keeps 41 - ra and ra + 39 in
// decompressResponse at 1 or more.
Responses compressedFromOpponent(double P2, const Opponent& o) {
    const double base = 20.0 / 61.0 * P2;
    return {std::clamp(base + 451.0 / 1403.0 * o.a + 288.0 / 1403.0 * o.b, -38.0, 40.0),
            std::clamp(base - 891.0 / 1403.0 * o.a - 261.0 / 1403.0 * o.b, -38.0, 40.0),
            std::clamp(base - 220.0 / 1403.0 * o.a - 6300.0 / 1403.0 * o.b, -38.0, 40.0)};
}

// Solves each branch of compressResponse for u: 21 gives 40/20 = 2 and -19 also gives 40/20 = 2,
// negated afterwards. The branches meet at ra = 1, which returns 0.
double decompressResponse(double inverseFL, double ra) {
    if (ra >= 1.0) return power((2.0 * ra - 2.0) / (41.0 - ra), 1.0 / 0.73) * inverseFL;
    return -power((2.0 - 2.0 * ra) / (ra + 39.0), 1.0 / 0.73) * inverseFL;
}

Responses decompress(const ViewingConditions& vc, const Responses& ra) {
    return {decompressResponse(vc.inverseFL, ra.R), decompressResponse(vc.inverseFL, ra.G),
            decompressResponse(vc.inverseFL, ra.B)};
}

// The matrix undoes M_H and reapplies M, because the gains were applied to responses in the space
// of M.
Responses hpeToCones(const ViewingConditions& vc, const Responses& hpe) {
    const Responses rc = kCamMTimesMHInverse * hpe;
    return {rc.R / vc.adaptationGain.R, rc.G / vc.adaptationGain.G, rc.B / vc.adaptationGain.B};
}

// Forward scaled first and then added the scaled flare, so the flare is subtracted before the
// scale is undone. Colours darker than the flare come out negative.
Xyz removeFlare(const ViewingConditions& vc, const Responses& rgb) {
    const Responses f = kCamMInverse * rgb;
    return {(f.R - vc.scaledFlare.X) * vc.inverseFlareScale, (f.G - vc.scaledFlare.Y) * vc.inverseFlareScale,
            (f.B - vc.scaledFlare.Z) * vc.inverseFlareScale};
}

}  // namespace

double camEccentricity(double h) {
    struct Knot {
        double h, e, slope;   // slope towards the next knot
    };
    // The sixth entry repeats the first eccentricity, so the curve closes at 360 degrees and the
    // fifth knot has a slope.
    static constexpr double kH[] = {0.0, 20.14, 90.0, 164.25, 237.53, 360.0};
    static constexpr double kE[] = {0.8565, 0.8, 0.7, 1.0, 1.2, 0.8565};
    static constexpr auto knot = [](int i) { return Knot{kH[i], kE[i], (kE[i + 1] - kE[i]) / (kH[i + 1] - kH[i])}; };
    static constexpr Knot knots[] = {knot(0), knot(1), knot(2), knot(3), knot(4)};
    // The interval by counting the knots passed, without branches (hues arrive in any order).
    const int i = (h > kH[1]) + (h > kH[2]) + (h > kH[3]) + (h > kH[4]);
    // For h = 127.125, i is 2 and e = 0.7 + (0.3/74.25) * 37.125 = 0.85.
    return knots[i].e + knots[i].slope * (h - knots[i].h);
}

void initialiseViewingConditions(ViewingConditions& vc, const ViewingParameters& p) {
    vc = ViewingConditions{};
    vc.surround = p.surround == kSurroundFromLuminance ? surroundFromLuminance(p.La, p.surroundLuminance) : p.surround;
    vc.adoptedWhite = p.adoptedWhite;
    // The floor keeps n above 0 for a positive white Y.
    vc.Yb = std::max(0.005, p.Yb);
    vc.La = p.La;
    vc.flareFraction = p.flareFraction;
    vc.flareWhite = p.flareWhite;
    // The order matters: F feeds D, D feeds the gains, and these feed the adapted white. n must
    // precede the induction factors, FL and whiteHpe must precede compressWhite, and Aw comes last
    // because it needs Nbb and the compressed white.
    setSurroundParameters(vc);
    computeFlare(vc);
    computeWhiteConeResponses(vc);
    computeDegreeOfAdaptation(vc);
    adaptWhite(vc);
    whiteToHpe(vc);
    computeBackgroundInduction(vc);
    computeLuminanceAdaptation(vc);
    computeInductionFactors(vc);
    compressWhite(vc);
    computeWhiteAchromaticResponse(vc);
}

ViewingConditions makeViewingConditions(const ViewingParameters& p) {
    ViewingConditions vc;
    initialiseViewingConditions(vc, p);
    return vc;
}

Jab camForward(const ViewingConditions& vc, const Xyz& xyz) {
    const Xyz flared = addFlare(vc, xyz);
    const Responses hpe = adaptedToHpe(adaptCones(vc, flared));
    const Responses ra = compress(vc, hpe);
    const Opponent o = opponentDimensions(ra);
    const double e = camEccentricity(hueDegrees(o.a, o.b));
    const Lightness l = relativeLightness(vc, ra);
    const double m = std::sqrt(o.a * o.a + o.b * o.b);
    const double sc = saturationCorrelate(vc, m, e, chromaDenominator(ra, flared));
    const double C = chroma(vc, sc, l);
    // Rescales the opponent pair to length C while keeping its hue, so camInverse can read the hue
    // from a and b. A vanishing m would divide by zero; a NaN m also fails the test and then shows
    // only in J.
    if (m > 1e-10) {
        const double toChroma = C / m;
        return {100.0 * l.Jn, toChroma * o.a, toChroma * o.b};
    }
    return {100.0 * l.Jn, 0.0, 0.0};
}

Xyz camInverse(const ViewingConditions& vc, const Jab& jab) {
    // The floor keeps the logarithm finite. Negative J values, which camForward can produce,
    // therefore do not survive a round trip.
    const double Jn = std::max(jab.J / 100.0, 1e-4);
    const double h = hueDegrees(jab.a, jab.b);
    const double C = std::sqrt(jab.a * jab.a + jab.b * jab.b);
    const double e = camEccentricity(h);
    const double logJn = std::log(Jn);
    const double A = std::exp(vc.inverseExponentJ * logJn) * vc.Aw;
    // K is the chroma formula without its saturation power, so C / K raised to 1/0.973 recovers
    // the correlate. Its floor guards the division.
    const double K = std::max(0.7487 * std::exp(vc.exponentChroma * logJn) * vc.chromaFactor, 1e-6);
    const double sc = power(C / K, 1.0 / 0.973);
    const double P1 = kChromaScale * e * vc.Nc * vc.Ncb;
    // Undoes Nbb and the offset, leaving the weighted sum 2R + G + B/20 of the compressed
    // responses.
    const double P2 = A / vc.Nbb + kAchromaticOffset;
    const Opponent o = matchDenominatorFloor(opponentFromChroma(jab, h, sc, P1, P2), sc, P1);
    const Responses ra = compressedFromOpponent(P2, o);
    return removeFlare(vc, hpeToCones(vc, decompress(vc, ra)));
}

}  // namespace quendra::colour
