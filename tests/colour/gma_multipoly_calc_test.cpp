// Gamut mapping with the active record: hue parameters, the tone and chroma step,
// the compression rule, the Default and K Clip methods, preparing, installing and
// loading a profile's colour data, and choosing records by intent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/usegment.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace quendra::colour {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double deg(double d) { return d * kPi / 180.0; }
double chroma(const Jab& c) { return std::sqrt(c.a * c.a + c.b * c.b); }
double hueOf(const Jab& c) { return std::atan2(c.b, c.a); }
double angleBetween(double h1, double h2) { return std::remainder(h1 - h2, 2 * kPi); }
Jab fromJCh(double J, double C, double h) { return {J, C * std::cos(h), C * std::sin(h)}; }

// A sphere about the centre with every segment counted as measured.
SegmentTable sphere(float radius) {
    SegmentTable t;
    resetTable(t, radius);
    for (auto& p : t.points) p.count = 1;
    return t;
}

// The table shrunk toward the centre: a printer gamut smaller than the monitor's in every direction.
SegmentTable scaled(const SegmentTable& t, double k) {
    SegmentTable s = t;
    for (auto& p : s.points) {
        p.J = static_cast<float>(50.0 + k * (p.J - 50.0));
        p.a = static_cast<float>(k * p.a);
        p.b = static_cast<float>(k * p.b);
        p.radius = static_cast<float>(k * p.radius);
    }
    return s;
}

// An engine whose source is the monitor boundary (prepared without tone step) and whose
// printer gamut is the monitor gamut shrunk to 70 %.
std::unique_ptr<ColourEngine> realisticEngine() {
    auto e = std::make_unique<ColourEngine>();
    buildAdjustedMonitorBoundary(*e);
    e->gamut.printer = scaled(e->gamut.monitor, 0.7);
    e->gamut.destinationBlackJ = static_cast<float>(50.0 + 0.7 * (e->gamut.monitorBlackJ - 50.0));
    return e;
}

// An engine with spherical source and printer gamuts.
std::unique_ptr<ColourEngine> sphereEngine(float source, float printer) {
    auto e = std::make_unique<ColourEngine>();
    e->gamut.adjustedMonitor = sphere(source);
    e->gma.adjustedMonitorBlackJ = 50.0 - source;
    e->gamut.printer = sphere(printer);
    e->gamut.destinationBlackJ = 50.0f - printer;
    return e;
}

void setEverywhere(GmaRecord& rec, int index, double value) {
    for (auto& a : rec.anchors) a.H[index] = value;
}

// ---- Hue parameter ----

TEST(HueParameter, AnchorsInterpolationAndTheWrapAtHueZero) {
    GmaRecord rec{};
    setGmaDefaults(rec);
    for (int n = 0; n < kHueAnchors; ++n) rec.anchors[n].H[4] = n + 1.0;
    const double h0 = rec.anchors[0].hue, h11 = rec.anchors[11].hue;

    for (int n = 0; n < kHueAnchors; ++n) EXPECT_DOUBLE_EQ(hueParameter(rec, 4, rec.anchors[n].hue), n + 1.0) << n;
    // Halfway between Red and Orange.
    EXPECT_DOUBLE_EQ(hueParameter(rec, 4, (rec.anchors[1].hue + rec.anchors[2].hue) / 2), 2.5);
    // Hue 0 lies between Magenta (taken at its hue - 2 pi) and Maroon; so do negative hues and 2 pi.
    const double t0 = (0.0 - (h11 - 2 * kPi)) / (h0 - (h11 - 2 * kPi));
    EXPECT_NEAR(hueParameter(rec, 4, 0.0), 12.0 + (1.0 - 12.0) * t0, 1e-12);
    EXPECT_NEAR(hueParameter(rec, 4, -0.1), hueParameter(rec, 4, 2 * kPi - 0.1), 1e-12);
    EXPECT_NEAR(hueParameter(rec, 4, 2 * kPi), hueParameter(rec, 4, 0.0), 1e-12);
    // Other indices read their own column.
    EXPECT_EQ(hueParameter(rec, 3, rec.anchors[5].hue), 0.0);

    // Anchors out of order can leave hues without a pair: 0. Here the pairs cover
    // -170 ... 100 and 100 ... 190 degrees.
    for (auto& a : rec.anchors) a.hue = deg(100);
    rec.anchors[0].hue = deg(-170);
    EXPECT_EQ(hueParameter(rec, 4, deg(200)), 0.0);
    EXPECT_NE(hueParameter(rec, 4, deg(185)), 0.0);
    // Two anchors at the same hue take the mean.
    setGmaDefaults(rec);
    rec.anchors[2].hue = rec.anchors[1].hue;
    rec.anchors[1].H[0] = 1.0;
    rec.anchors[2].H[0] = 3.0;
    EXPECT_DOUBLE_EQ(hueParameter(rec, 0, rec.anchors[1].hue), 1.0);   // the pair (0, 1) matches first
}

// ---- Tone curve, polar blend, tone and chroma step ----

TEST(ToneCurve, ThreeSegments) {
    GmaRecord rec{};
    setGmaDefaults(rec);   // Contrast 0.44: c = 0.11
    const struct {
        double contrast, x, y;
    } cases[] = {
        {0.44, -1.0, 0.0}, {0.44, 0.0, 0.0},  {0.44, 0.055, 0.05}, {0.44, 0.11, 0.1}, {0.44, 0.5, 0.5},
        {0.44, 0.89, 0.9}, {0.44, 1.0, 1.0},  {0.44, 3.0, 1.0},    {0.0, 0.0, 0.1},   {0.0, 0.5, 0.5},
        {0.0, 1.0, 0.9},
    };
    for (const auto& c : cases) {
        rec.global[kContrast] = c.contrast;
        EXPECT_NEAR(toneCurve(rec, c.x), c.y, 1e-12) << c.contrast << " " << c.x;
    }
}

TEST(PolarBlend, RotatesHighChromaOnly) {
    // k = 1 is the identity.
    const PlanePoint same = polarBlend(70.0, 60.0, 1.0);
    EXPECT_NEAR(same.J, 70.0, 1e-9);
    EXPECT_NEAR(same.C, 60.0, 1e-9);
    // k > 1 lifts, k < 1 lowers, keeping the distance from (0, 50).
    for (double k : {0.5, 1.5}) {
        const PlanePoint p = polarBlend(50.0, 100.0, k);
        EXPECT_NEAR(std::hypot(p.C, p.J - 50.0), 100.0, 1e-9);
        EXPECT_EQ(p.J > 50.0, k > 1.0) << k;
    }
    // Low chroma hardly moves.
    EXPECT_NEAR(polarBlend(50.0, 2.0, 1.9).J, 50.0, 0.01);
}

TEST(ToneAndChromaStep, MonitorBlackToDestinationBlackAndWhiteStays) {
    GmaRecord rec{};
    setGmaDefaults(rec);
    for (double Jk : {0.0, 4.8, 20.0}) {
        for (double Jb : {5.0, 18.0, 30.0}) {
            const PlanePoint black = toneAndChromaStep(rec, true, Jk, Jb, Jk, 0.0, deg(40));
            EXPECT_NEAR(black.J, Jb, 1e-9) << Jk << " " << Jb;
            EXPECT_NEAR(black.C, 0.0, 1e-9);
            const PlanePoint white = toneAndChromaStep(rec, true, Jk, Jb, 100.0, 0.0, deg(250));
            EXPECT_NEAR(white.J, 100.0, 1e-9);
            EXPECT_NEAR(white.C, 0.0, 1e-9);
        }
    }
    // Chroma gain 2·Saturation, shaped by C range; the flag off leaves the colour alone.
    setEverywhere(rec, 5, 0.9);
    rec.global[kSaturation] = 0.6;
    const PlanePoint p = toneAndChromaStep(rec, true, 4.8, 15.0, 50.0, 10.0, deg(100));
    const double blendedC = 10.0;   // polar blend with k = 1 leaves chroma alone
    EXPECT_NEAR(p.C, 1.2 * blendedC * (0.9 * 1.2 * blendedC / 180 + 1), 1e-9);
    const PlanePoint off = toneAndChromaStep(rec, false, 4.8, 15.0, 63.0, 27.0, deg(100));
    EXPECT_EQ(off.J, 63.0);
    EXPECT_EQ(off.C, 27.0);
}

// ---- The shared compression rule ----

TEST(CompressedDistance, KneeAndSqueeze) {
    const struct {
        double g, B, Cd, W, expected;
    } cases[] = {
        {10, 50, 40, 0, 10},                                  // below the knee: unchanged
        {50, 50, 40, 0, 40},                                  // on the source boundary: onto the destination
        {45, 50, 40, 0, 0.85 * 40 + (45.0 / 50 - 0.68) * 0.15 / 0.32 * 40},   // above the knee
        {30, 20, 25, 0, 30},                                  // the destination is larger: unchanged
        {30, 40, 40, 0, 30},                                  // D = 1: unchanged
        {30, 40, 5, 8, 5},                                    // destination shorter than W
        {40, 40, 20, 10, 20},                                 // W: the source boundary still lands on Cd
        {10, 10, 10, 10, 10},                                 // no range to squeeze
    };
    for (const auto& c : cases)
        EXPECT_NEAR(compressedDistance(c.g, c.B, c.Cd, c.W, 0.85), c.expected, 1e-9)
            << c.g << " " << c.B << " " << c.Cd << " " << c.W;
}

// The knee on the boundary itself (Clipping 1) clips without walking the source boundary;
// the result is the rule's own as the knee reaches the boundary, for both methods.
TEST(CompressedDistance, KneeOnTheBoundaryClipsAsTheRuleDoes) {
    for (std::int32_t method : {kMethodDefault, kMethodKClip}) {
        auto fast = realisticEngine();
        fast->gma.active.method = method;
        fast->gma.toneStep = false;
        fast->gma.active.global[kClipping] = 1.0;
        auto plain = realisticEngine();
        plain->gma.active = fast->gma.active;
        plain->gma.toneStep = false;
        plain->gma.active.global[kClipping] = std::nextafter(1.0, 0.0);
        for (double h = -170.0; h < 180.0; h += 37.0)
            for (double J : {5.0, 30.0, 55.0, 80.0, 97.0})
                for (double C : {3.0, 25.0, 60.0, 110.0}) {
                    const Jab in = fromJCh(J, C, deg(h));
                    const Jab a = gamutMap(*fast, in), b = gamutMap(*plain, in);
                    EXPECT_NEAR(a.J, b.J, 1e-6) << method << " " << h << " " << J << " " << C;
                    EXPECT_NEAR(a.a, b.a, 1e-6);
                    EXPECT_NEAR(a.b, b.b, 1e-6);
                }
    }
}

// ---- Default method ----

TEST(DefaultMethod, InGamutBelowTheKneeOnlyTurnsTheHue) {
    auto e = realisticEngine();
    setEverywhere(e->gma.active, 0, 0.2);   // hue shift 10 degrees
    for (double h : {deg(10), deg(100), deg(200), deg(-60)}) {
        for (double J : {35.0, 50.0, 65.0}) {
            const Jab in = fromJCh(J, 12.0, h);
            const Spherical s = toSpherical(in.J, in.a, in.b);
            const double A = boundaryDistanceAlongRay(e->gamut.printer, h + deg(10), s.elevation, s.radius, 50.0,
                                                      e->gamut.destinationBlackJ);
            ASSERT_LT(s.radius, 0.85 * A) << "the fixture colour must lie below the knee";
            const Jab out = gamutMap(*e, in);
            EXPECT_NEAR(out.J, J, 1e-9);
            EXPECT_NEAR(chroma(out), 12.0, 1e-9);
            EXPECT_NEAR(angleBetween(hueOf(out), h), deg(10), 1e-9);
        }
    }
}

// The shifted hue skips the library's remainder within half a turn: what it gives there must
// be the hue itself, to the bit (the sign of zero and the tie at pi included), on every build's
// library, or the tables change.
TEST(DefaultMethod, TheRemainderOfAHueWithinHalfATurnIsTheHueItself) {
    const double twoPi = 2.0 * kPi;
    std::vector<double> hues = {0.0, -0.0, kPi, -kPi, std::nextafter(kPi, 0.0), -std::nextafter(kPi, 0.0),
                                1e-300, -4.9e-324, 3.0, -2.5, 0.1 * kPi};
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> within(-kPi, kPi);
    for (int n = 0; n < 2000; ++n) hues.push_back(within(rng));
    for (const double x : hues) {
        const double r = std::remainder(x, twoPi);
        EXPECT_EQ(std::memcmp(&r, &x, sizeof x), 0) << x << " gave " << r;
    }
    // Past half a turn the remainder comes round the circle.
    EXPECT_DOUBLE_EQ(std::remainder(std::nextafter(kPi, 4.0), twoPi), std::nextafter(kPi, 4.0) - twoPi);
}

TEST(DefaultMethod, TheSourceBoundaryLandsOnThePrinterBoundary) {
    auto e = realisticEngine();
    const GamutBoundaries& g = e->gamut;
    for (double h : {deg(15), deg(95), deg(170), deg(250), deg(-30)}) {
        for (double phi : {-0.9, -0.3, 0.0, 0.4, 1.0}) {
            // The default record's focal window is J = 50: rays start at the centre.
            const double u = boundaryDistanceAlongRay(g.adjustedMonitor, h, phi, 10.0, 50.0, e->gma.adjustedMonitorBlackJ);
            const double A = boundaryDistanceAlongRay(g.printer, h, phi, 10.0, 50.0, g.destinationBlackJ);
            ASSERT_GT(u, A);
            const Jab out = gamutMap(*e, fromJCh(50.0 + u * std::sin(phi), u * std::cos(phi), h));
            EXPECT_NEAR(toSpherical(out.J, out.a, out.b).radius, A, 1e-6) << h << " " << phi;
            // Far outside as well: onto the boundary, along the ray.
            const Jab far = gamutMap(*e, fromJCh(50.0 + 3 * u * std::sin(phi), 3 * u * std::cos(phi), h));
            const Spherical s = toSpherical(far.J, far.a, far.b);
            EXPECT_NEAR(s.radius, A, 1e-6);
            EXPECT_NEAR(s.elevation, phi, 1e-9);
        }
    }
}

TEST(DefaultMethod, TheFocalWindowStaysWithinOneToNinetyNine) {
    // The focal point, recovered from the line through the colour and its mapped colour.
    const struct {
        double spread, target, J, f;
    } cases[] = {
        {0.5, 0.8, 99.5, 99.0},    // window 65 ... 115 clamped to 99
        {0.5, -0.8, 0.5, 1.0},     // window -15 ... 35 clamped to 1
        {0.2, 0.0, 70.0, 60.0},    // window 40 ... 60
        {0.2, 0.0, 55.0, 55.0},    // inside the window: the colour's own lightness
        {-0.2, 0.0, 70.0, 50.0},   // a negative spread leaves the centre
    };
    for (const auto& c : cases) {
        auto e = sphereEngine(45.0f, 20.0f);
        setEverywhere(e->gma.active, 1, c.spread);
        setEverywhere(e->gma.active, 2, c.target);
        const double C = 80.0;
        const Jab out = gamutMap(*e, fromJCh(c.J, C, deg(30)));
        const double Cout = chroma(out);
        ASSERT_LT(Cout, C - 1.0);
        EXPECT_NEAR(c.J - C * (c.J - out.J) / (C - Cout), c.f, 1e-6) << c.spread << " " << c.target << " " << c.J;
    }
}

// ---- Lightness following the cusp, reaching past the boundary ----

TEST(CuspFollowing, TheSourceCuspMeetsThePrinterCuspAndLesserChromaStays) {
    // The printer is the source shrunk to 70 % about the centre: its cusp at every hue is
    // the source cusp's, scaled.
    auto e = realisticEngine();
    const GamutBoundaries& g = e->gamut;
    for (double h : {deg(20), deg(100), deg(200), deg(260), deg(-30)}) {
        SCOPED_TRACE(h);
        const PlanePoint source = boundaryCusp(g.adjustedMonitor, h);
        const PlanePoint printer = boundaryCusp(g.printer, h);
        ASSERT_GT(source.C, 10.0);
        EXPECT_NEAR(printer.J, 50.0 + 0.7 * (source.J - 50.0), 1e-3);
        EXPECT_NEAR(printer.C, 0.7 * source.C, 1e-3);
        const auto follow = [&](double J, double C, double amount) {
            return cuspFollowingLightness(*e, J, C, h, amount);
        };
        EXPECT_NEAR(follow(source.J, source.C, 1.0), printer.J, 1e-6);
        EXPECT_NEAR(follow(source.J, source.C, 0.5), (source.J + printer.J) / 2.0, 1e-6);
        EXPECT_EQ(follow(source.J, source.C, 0.0), source.J);
        // Neutrals stay; so does chroma the printer holds at the source cusp's lightness.
        const Jab atCusp = fromJCh(source.J, source.C, h);
        const Spherical sc = toSpherical(atCusp.J, atCusp.a, atCusp.b);
        const double held = boundaryDistanceAlongRay(g.printer, h, sc.elevation, sc.radius, source.J,
                                                     g.destinationBlackJ);
        for (double J : {30.0, 50.0, 70.0}) {
            EXPECT_EQ(follow(J, 0.0, 1.0), J);
            if (held > 1.0) {
                EXPECT_EQ(follow(J, held - 1.0, 1.0), J);
            }
        }
    }
}

TEST(CuspFollowing, RampsFromWhiteToTheCuspAndOnToBlackKeepFallingInLightness) {
    auto e = realisticEngine();
    for (double h : {deg(20), deg(100), deg(200), deg(260)}) {
        const PlanePoint cusp = boundaryCusp(e->gamut.adjustedMonitor, h);
        const double black = e->gma.adjustedMonitorBlackJ;
        double last = 101.0;
        for (int i = 0; i <= 200; ++i) {
            const double t = i / 100.0;   // 0 white, 1 the cusp, 2 black
            const double J = t <= 1.0 ? 100.0 + (cusp.J - 100.0) * t : cusp.J + (black - cusp.J) * (t - 1.0);
            const double C = cusp.C * (t <= 1.0 ? t : 2.0 - t);
            const double out = cuspFollowingLightness(*e, J, C, h, 1.0);
            EXPECT_LE(out, last + 1e-9) << "hue " << h << " step " << i;
            last = out;
        }
    }
}

TEST(DefaultMethod, WithCuspFollowingTheSourceCuspLandsOnThePrinterCusp) {
    auto e = realisticEngine();
    setEverywhere(e->gma.active, 7, 1.0);
    setEverywhere(e->gma.active, 1, 1.0);   // a focal window wide enough to hold every cusp
    for (double h : {deg(20), deg(100), deg(200), deg(260)}) {
        const PlanePoint source = boundaryCusp(e->gamut.adjustedMonitor, h);
        const PlanePoint printer = boundaryCusp(e->gamut.printer, h);
        const Jab out = gamutMap(*e, fromJCh(source.J, source.C, h));
        EXPECT_NEAR(out.J, printer.J, 1e-6) << h;
        // Onto the printer boundary at that lightness, at the cusp within the boundary's facets.
        EXPECT_NEAR(chroma(out), printer.C, 0.05 * printer.C) << h;
    }
}

TEST(CuspFollowing, TheCuspTableMapsEveryColourAsTheSamplesWorkedOutForItAlone) {
    // A record that follows the cusp by different amounts, with hue shifts (the printer's
    // cusp is read at the shifted hue), on an uneven pair of boundaries.
    auto e = realisticEngine();
    e->gamut.printer.at(3, 12).J += 4.0f;
    e->gamut.printer.at(15, 9).a *= 1.2f;
    GmaRecord& rec = e->gma.active;
    for (int n = 0; n < kHueAnchors; ++n) {
        rec.anchors[n].H[7] = 0.1 * (n % 5) + 0.3;
        rec.anchors[n].H[0] = 0.05 * (n % 3) - 0.05;
    }
    setEverywhere(rec, 1, 1.0);
    std::vector<Jab> colours;
    for (int i = 0; i < 2000; ++i) {
        const double h = deg(i * 0.7431), C = 5.0 + (i * 37 % 90), J = 8.0 + (i * 53 % 90);
        colours.push_back(fromJCh(J, C, h));
    }
    colours.push_back(fromJCh(50.0, 60.0, kPi));   // the last grid interval's end
    colours.push_back(fromJCh(50.0, 60.0, -kPi / 1e9));
    std::vector<Jab> alone;
    for (const Jab& c : colours) alone.push_back(gamutMap(*e, c));
    {
        const CuspTableScope scope(*e);
        ASSERT_NE(e->gma.cusps.table, nullptr);
        int moved = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const Jab out = gamutMap(*e, colours[i]);
            ASSERT_EQ(out.J, alone[i].J) << i;
            ASSERT_EQ(out.a, alone[i].a) << i;
            ASSERT_EQ(out.b, alone[i].b) << i;
            const Spherical s = toSpherical(colours[i].J, colours[i].a, colours[i].b);
            moved += cuspFollowingLightness(*e, colours[i].J, chroma(colours[i]), s.hue, 1.0) != colours[i].J;
        }
        EXPECT_GT(moved, 500);   // the table is used, not left out
    }
    EXPECT_EQ(e->gma.cusps.table, nullptr);
    // A record that never follows the cusp needs no table.
    setEverywhere(rec, 7, 0.0);
    const CuspTableScope scope(*e);
    EXPECT_EQ(e->gma.cusps.table, nullptr);
}

TEST(DefaultMethod, BoundaryReachLandsPastTheDescribedBoundary) {
    for (double reach : {0.0, 0.05, 0.15}) {
        auto e = sphereEngine(45.0f, 20.0f);
        e->gma.active.global[kClipping] = 1.0;
        setEverywhere(e->gma.active, 8, reach);
        for (double h : {deg(30), deg(150), deg(-100)}) {
            const Jab in = fromJCh(50.0, 40.0, h);
            const Spherical s = toSpherical(in.J, in.a, in.b);
            const double A = boundaryDistanceAlongRay(e->gamut.printer, h, s.elevation, s.radius, 50.0,
                                                      e->gamut.destinationBlackJ);
            EXPECT_NEAR(chroma(gamutMap(*e, in)), A * (1.0 + reach), 1e-9) << reach << " " << h;
            // A colour within the reach stays where it is.
            EXPECT_NEAR(chroma(gamutMap(*e, fromJCh(50.0, 19.0, h))), 19.0, 1e-9);
        }
    }
}

// ---- K Clip method ----

TEST(KClipMethod, NearNeutralColoursStay) {
    auto e = realisticEngine();
    e->gma.active.method = kMethodKClip;
    for (const Jab in : {Jab{30.0, 0.5, -0.6}, Jab{80.0, 0.0, 0.99}, Jab{101.0, -0.7, 0.0}}) {
        const Jab out = kClipMethod(*e, in);
        EXPECT_EQ(out.J, in.J);
        EXPECT_EQ(out.a, in.a);
        EXPECT_EQ(out.b, in.b);
    }
}

TEST(KClipMethod, BelowTheBlackLineNearWhiteLosesItsChroma) {
    auto e = sphereEngine(45.0f, 30.0f);   // Jb = 20
    e->gma.active.method = kMethodKClip;
    setEverywhere(e->gma.active, 2, 1.0);  // P* = (50, 100): the black line climbs with slope 1.6
    const Jab out = gamutMap(*e, fromJCh(99.0, 60.0, deg(140)));
    EXPECT_EQ(out.J, 99.0);
    EXPECT_EQ(out.a, 0.0);
    EXPECT_EQ(out.b, 0.0);
    // Just below J = 98 the colour is compressed toward J = 99 and keeps chroma.
    const Jab lower = gamutMap(*e, fromJCh(97.0, 60.0, deg(140)));
    EXPECT_GT(chroma(lower), 0.5);
    EXPECT_LT(chroma(lower), 60.0);
}

TEST(KClipMethod, TheCuspItselfIsTakenJustBeyondIt) {
    auto e = sphereEngine(45.0f, 30.0f);
    e->gma.active.method = kMethodKClip;
    setEverywhere(e->gma.active, 1, 0.2);   // S = 60
    setEverywhere(e->gma.active, 2, 0.1);   // T = 55
    const Jab atCusp = gamutMap(*e, fromJCh(55.0, 60.0, deg(70)));
    const Jab beyond = gamutMap(*e, fromJCh(55.0, 60.01, deg(70)));
    ASSERT_TRUE(std::isfinite(atCusp.J) && std::isfinite(atCusp.a) && std::isfinite(atCusp.b));
    EXPECT_NEAR(atCusp.J, beyond.J, 1e-9);
    EXPECT_NEAR(atCusp.a, beyond.a, 1e-9);
    EXPECT_NEAR(atCusp.b, beyond.b, 1e-9);
    EXPECT_LT(chroma(atCusp), 31.0);   // onto the printer sphere
}

TEST(KClipMethod, EveryRegionEndsInsideThePrinterGamut) {
    auto e = realisticEngine();
    e->gma.active.method = kMethodKClip;
    setEverywhere(e->gma.active, 1, 0.1);
    setEverywhere(e->gma.active, 2, 0.1);
    for (double h = -3.0; h < 3.1; h += 0.5) {
        for (double J : {5.0, 20.0, 50.0, 80.0, 97.0}) {
            for (double C : {5.0, 30.0, 80.0, 150.0}) {
                const Jab out = gamutMap(*e, fromJCh(J, C, h));
                const Spherical s = toSpherical(out.J, out.a, out.b);
                const double radial = radialBoundaryDistance(e->gamut.printer, s.hue, s.elevation, s.radius,
                                                             e->gamut.destinationBlackJ, e->gamut.destinationBlackJ);
                EXPECT_LE(s.radius, radial + 1.0) << h << " " << J << " " << C;
            }
        }
    }
}

// ---- The whole mapping ----

TEST(GamutMap, NeutralsStayNeutralWithBothMethods) {
    auto e = realisticEngine();
    e->gma.toneStep = true;
    for (int method : {kMethodDefault, kMethodKClip}) {
        e->gma.active.method = method;
        buildAdjustedMonitorBoundary(*e);
        for (double J = 0.0; J <= 100.0; J += 12.5) {
            const Jab out = gamutMap(*e, {J, 0.0, 0.0});
            EXPECT_NEAR(out.a, 0.0, 1e-9) << method << " " << J;
            EXPECT_NEAR(out.b, 0.0, 1e-9) << method << " " << J;
            EXPECT_TRUE(out.J >= e->gamut.destinationBlackJ - 1e-6 && out.J <= 100.0 + 1e-6) << J;
        }
    }
}

TEST(GamutMap, NotANumberComesBackWithoutHarm) {
    auto e = realisticEngine();
    e->gma.toneStep = true;
    for (int method : {int{kMethodDefault}, int{kMethodKClip}, 2}) {
        e->gma.active.method = method;
        for (const Jab in : {Jab{kNaN, 10.0, 10.0}, Jab{50.0, kNaN, 3.0}, Jab{kNaN, kNaN, kNaN},
                             Jab{std::numeric_limits<double>::infinity(), 5.0, 5.0}})
            (void)gamutMap(*e, in);
    }
    // A record whose values are not numbers maps too.
    e->gma.active.global[kClipping] = kNaN;
    setEverywhere(e->gma.active, 2, kNaN);
    (void)gamutMap(*e, {50.0, 40.0, 40.0});
}

// ---- Prepare and install ----

TEST(Prepare, OnlyWhileAPreviewPaletteExists) {
    auto e = std::make_unique<ColourEngine>();
    e->gamut.destinationBlackJ = 15.0f;
    GmaRecord rec{};
    setGmaDefaults(rec);
    rec.global[kSaturation] = 0.7;
    e->gma.toneStep = true;

    setActiveGmaRecord(*e, rec);
    EXPECT_EQ(e->gma.active.global[kSaturation], 0.7);
    EXPECT_EQ(e->gamut.adjustedMonitor.at(3, 10).J, 50.0f) << "no palette: the start-up table stays";
    EXPECT_EQ(e->gma.adjustedMonitorBlackJ, 0.0);

    int remaps = 0;
    e->gma.remapPreviewPalette = [&remaps](ColourEngine& engine) {
        ++remaps;
        EXPECT_NEAR(engine.gma.adjustedMonitorBlackJ, 15.0, 1e-6);   // prepared before the palette is re-mapped
    };
    setActiveGmaRecord(*e, rec);
    EXPECT_EQ(remaps, 1);
    // Every adjusted point is its monitor point after the tone and chroma step.
    for (int i : {0, 7, 20}) {
        for (int j : {0, 10, 20}) {
            const SegmentPoint& m = e->gamut.monitor.at(i, j);
            const SegmentPoint& p = e->gamut.adjustedMonitor.at(i, j);
            const Spherical s = toSpherical(m.J, m.a, m.b);
            const PlanePoint t = toneAndChromaStep(*e, m.J, s.radius * std::cos(s.elevation), s.hue);
            EXPECT_NEAR(p.J, t.J, 1e-4);
            EXPECT_NEAR(std::hypot(p.a, p.b), std::abs(t.C), 1e-4);
            EXPECT_EQ(p.hue, m.hue);
            EXPECT_EQ(p.elevation, m.elevation);
            EXPECT_NEAR(p.radius, std::sqrt((p.J - 50) * (p.J - 50) + p.a * p.a + p.b * p.b), 1e-3);
        }
    }
}

// ---- Profiles: loading and choosing by intent ----

GmaRecord described(const char* text, int intent) {
    GmaRecord rec{};
    setGmaDefaults(rec);
    rec.description.assign(text);
    rec.intent = intent;
    return rec;
}

class ProfileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<ColourEngine> engine = std::make_unique<ColourEngine>();

    std::filesystem::path write(const std::string& name, platform::IniFile& ini) {
        const auto path = dir / name;
        ini.saveAs(path);
        return path;
    }
};

TEST_F(ProfileTest, LoadsBoundaryWhiteBlackAndTheFirstRecord) {
    platform::IniFile ini;
    writeBoundary(ini, sphere(28.0f), 17.5f);
    ini.writeString("WhitePoint", "Xn", "0.9");
    ini.writeString("WhitePoint", "Yn", "0.8");
    ini.writeString("WhitePoint", "Zn", "0.7");
    ini.writeString("BlackPoint", "Xn", "0.01");
    ini.writeString("BlackPoint", "Yn", "0.02");
    GmaRecord rec = described("Profile default", 0);
    rec.global[kGamma] = 0.3;
    rec.anchors[4].H[6] = 0.25;
    writeGmaRecord(ini, "GMA_0", rec);
    const auto path = write("p.icc", ini);

    loadProfileColourData(*engine, path);
    EXPECT_EQ(engine->gma.profile, path);
    EXPECT_EQ(engine->gamut.destinationBlackJ, 17.5f);
    EXPECT_NEAR(engine->gamut.printer.at(5, 12).radius, 28.0f, 1e-4);
    EXPECT_EQ(engine->gamut.printer.at(5, 12).count, 1);
    EXPECT_DOUBLE_EQ(engine->conversions.printWhite.X, 0.9 / 0.8);
    EXPECT_DOUBLE_EQ(engine->conversions.printWhite.Y, 1.0);
    EXPECT_DOUBLE_EQ(engine->conversions.printWhite.Z, 0.7 / 0.8);
    EXPECT_EQ(engine->conversions.printBlack.X, 0.01);
    EXPECT_EQ(engine->conversions.printBlack.Y, 0.02);
    EXPECT_EQ(engine->conversions.printBlack.Z, 0.0);
    EXPECT_EQ(engine->gma.active.description.view(), "Profile default");
    EXPECT_EQ(engine->gma.active.global[kGamma], 0.3);
    EXPECT_EQ(engine->gma.active.anchors[4].H[6], 0.25);
    EXPECT_TRUE(engine->gma.toneStep);
}

TEST_F(ProfileTest, AProfileWithoutColourDataGivesTheDefaults) {
    platform::IniFile ini;
    ini.writeString("Profile Info", "Media", "plain");
    ini.writeString("WhitePoint", "Yn", "0");   // a white without luminance is no white
    const auto path = write("bare.icc", ini);
    engine->gma.active.description.assign("before");

    loadProfileColourData(*engine, path);
    EXPECT_EQ(engine->gamut.destinationBlackJ, 50.0f);
    EXPECT_NEAR(engine->gamut.printer.at(0, 0).radius, 5.0f, 1e-6);
    EXPECT_EQ(engine->gamut.printer.at(0, 0).count, 0);
    EXPECT_DOUBLE_EQ(engine->conversions.printWhite.X, 0.968);
    EXPECT_DOUBLE_EQ(engine->conversions.printWhite.Z, 0.8867);
    EXPECT_EQ(engine->gma.active.description.view(), "UNTITLED");
    // Mapping into the tiny reset gamut works.
    const Jab out = gamutMap(*engine, {70.0, 30.0, -20.0});
    EXPECT_LT(toSpherical(out.J, out.a, out.b).radius, 6.0);

    // A missing file reads as empty.
    loadProfileColourData(*engine, dir / "missing.icc");
    EXPECT_EQ(engine->gma.profile, dir / "missing.icc");
    EXPECT_EQ(engine->gamut.destinationBlackJ, 50.0f);
}

TEST_F(ProfileTest, ABrokenGlobalListLoadsTheRecordWithTheDefaultGlobalValues) {
    platform::IniFile ini;
    writeBoundary(ini, sphere(30.0f), 20.0f);
    ini.writeString("GMA_0", "DESC", "Broken");
    ini.writeString("GMA_0", "RI#", "4");
    ini.writeString("GMA_0", "GMA", "0.0,0.9,abc,0.5,0.5,0.38,0");
    const auto path = write("broken.icc", ini);

    loadProfileColourData(*engine, path);
    EXPECT_EQ(engine->gamut.destinationBlackJ, 20.0f);
    EXPECT_EQ(engine->gma.active.description.view(), "Broken");
    EXPECT_EQ(engine->gma.active.intent, 4);
    EXPECT_EQ(engine->gma.active.global[kClipping], 0.85) << "not the 0.9 before the bad item";
    EXPECT_EQ(engine->gma.active.global[kContrast], 0.44);
    EXPECT_TRUE(engine->gma.toneStep);
    (void)gamutMap(*engine, {60.0, 50.0, 10.0});

    GmaRecord rec = described("x", 9);
    selectGmaByIntent(*engine, 4, rec);
    EXPECT_EQ(rec.description.view(), "Broken");
    EXPECT_EQ(rec.global[kClipping], 0.85);
}

TEST_F(ProfileTest, ABrokenBoundaryLeavesTheResetTable) {
    platform::IniFile ini;
    ini.writeString("GBD", "COUNT", "1");
    ini.writeString("GBD", "0", "AAAAAA==");   // an image whose first integer is not 20
    writeGmaRecord(ini, "GMA_0", described("never read", 0));
    const auto path = write("badgbd.icc", ini);
    engine->gamut.destinationBlackJ = 12.0f;

    EXPECT_THROW(loadProfileColourData(*engine, path), AssertionError);
    EXPECT_EQ(engine->gamut.destinationBlackJ, 50.0f);
    EXPECT_NEAR(engine->gamut.printer.at(9, 9).radius, 5.0f, 1e-6);
    EXPECT_EQ(engine->gma.active.description.view(), "UNTITLED");
}

TEST_F(ProfileTest, SelectByIntentTakesTheFirstSectionWithIt) {
    platform::IniFile ini;
    writeGmaRecord(ini, "GMA_0", described("zero", 0));
    writeGmaRecord(ini, "GMA_1", described("one", 1));
    writeGmaRecord(ini, "GMA_2", described("two", 3));
    writeGmaRecord(ini, "GMA_5", described("five", 3));
    writeGmaRecord(ini, "GMA_20", described("twenty", 5));
    writeGmaRecord(ini, "GMA_21", described("beyond", 4));
    const auto path = write("intents.icc", ini);
    loadProfileColourData(*engine, path);

    const struct {
        int intent;
        const char* description;
    } cases[] = {{3, "two"}, {1, "one"}, {5, "twenty"}, {4, "zero"}, {2, "zero"},
                   {-1, "UNTITLED"}};   // RI# defaults to -1: the first missing section, GMA_3
    int remaps = 0;
    engine->gma.remapPreviewPalette = [&remaps](ColourEngine&) { ++remaps; };
    for (const auto& c : cases) {
        GmaRecord rec = described("stale", 9);
        engine->gma.toneStep = false;
        selectGmaByIntent(*engine, c.intent, rec);
        EXPECT_EQ(rec.description.view(), c.description) << c.intent;
        EXPECT_TRUE(engine->gma.toneStep);
    }
    EXPECT_EQ(remaps, 6);
    EXPECT_EQ(engine->gma.active.description.view(), "zero") << "selecting fills the given record only";

    // The remembered profile gone: the record defaults.
    std::filesystem::remove(path);
    GmaRecord rec = described("stale", 9);
    selectGmaByIntent(*engine, 3, rec);
    EXPECT_EQ(rec.description.view(), "UNTITLED");
    EXPECT_EQ(rec.intent, 0);
}

}  // namespace
}  // namespace quendra::colour
