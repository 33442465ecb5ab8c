#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>
#include <string>

#include "colour/colour_engine.h"
#include "colour/usegment.h"
#include "platform/atomic_file.h"
#include "platform/base64.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace quendra::colour {
namespace {

constexpr double kPi = std::numbers::pi;

// A sphere of the given radius about the centre with every segment counted as measured.
SegmentTable sphere(float radius) {
    SegmentTable t;
    resetTable(t, radius);
    for (auto& p : t.points) p.count = 1;
    return t;
}

double radiusOf(const SegmentPoint& p) { return toSpherical(p.J, p.a, p.b).radius; }
double radiusOf(const JabPoint& p) { return toSpherical(p.J, p.a, p.b).radius; }

bool inSegment(const SegmentPoint& p, int sector, int band) {
    const Spherical s = toSpherical(p.J, p.a, p.b);
    const double h = s.hue < 0 ? s.hue + 2 * kPi : s.hue;
    const double eps = 1e-5;
    const double lo = sector * 2 * kPi / 21, hi = (sector + 1) * 2 * kPi / 21;
    const bool hueIn = (h >= lo - eps && h <= hi + eps) || (sector == 20 && h < eps) || (sector == 0 && h > 2 * kPi - eps);
    return hueIn && s.elevation >= band * kPi / 21 - kPi / 2 - eps && s.elevation <= (band + 1) * kPi / 21 - kPi / 2 + eps;
}

bool allFinite(const SegmentTable& t) {
    for (const auto& p : t.points)
        for (float v : {p.hue, p.elevation, p.radius, p.J, p.a, p.b})
            if (!std::isfinite(v)) return false;
    return true;
}

TEST(SegmentIndex, HueAndElevation) {
    const std::pair<double, int> hues[] = {
        {0.0, 0},   {2 * kPi / 21 - 1e-9, 0},     {2 * kPi / 21 + 1e-9, 1}, {kPi, 10}, {-kPi, 10},
        {-1e-12, 20}, {2 * kPi - 1e-9, 20},      {2 * kPi, 20},            {-2 * kPi + 0.1, 0},
        {7 * kPi, 10},  {-9 * kPi, 10},           {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [h, sector] : hues) EXPECT_EQ(hueSector(h), sector) << h;
    const std::pair<double, int> elevations[] = {
        {-kPi / 2, 0}, {0.0, 10}, {kPi / 2, 20}, {kPi / 2 - 1e-9, 20}, {-kPi / 2 + kPi / 21 + 1e-9, 1}, {9.0, 20},
    };
    for (const auto& [e, band] : elevations) EXPECT_EQ(elevationBand(e), band) << e;
}

TEST(ResetAndAddSample, SegmentMaxima) {
    SegmentTable t;
    EXPECT_FLOAT_EQ(resetTable(t, 5.0f), 45.0f);
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 21; ++j) {
            const SegmentPoint& p = t.at(i, j);
            EXPECT_EQ(p.count, 0);
            EXPECT_NEAR(radiusOf(p), 5.0, 1e-5);
            EXPECT_NEAR(p.hue, sectorCentreHue(i), 1e-6);
            EXPECT_NEAR(p.elevation, bandCentreElevation(j), 1e-6);
        }

    // a^2 + b^2 = 0.2: ignored whatever the lightness.
    addSample(t, 100.0, 0.4, std::sqrt(0.04));
    addSample(t, 0.0, 0.4, std::sqrt(0.04));
    for (const auto& p : t.points) EXPECT_EQ(p.count, 0);

    // Closer than the reset radius: not kept; farther: kept, and the farthest wins.
    addSample(t, 50.0, 4.0, 0.0);
    EXPECT_EQ(t.at(0, 10).count, 0);
    addSample(t, 50.0, 20.0, 1.0);
    addSample(t, 50.0, 30.0, 1.0);
    addSample(t, 50.0, 25.0, 1.0);
    const SegmentPoint& p = t.at(0, 10);
    EXPECT_EQ(p.count, 2);
    EXPECT_FLOAT_EQ(p.a, 30.0f);
    EXPECT_NEAR(p.radius, std::sqrt(901.0), 1e-4);
    EXPECT_NEAR(p.hue, std::atan2(1.0, 30.0), 1e-6);

    // Hue -pi lands in sector 10; just below 2 pi in sector 20.
    addSample(t, 50.0, -30.0, -0.0);
    EXPECT_EQ(t.at(10, 10).count, 1);
    addSample(t, 50.0, 30.0, -1e-6);
    EXPECT_EQ(t.at(20, 10).count, 1);

    // Samples that are not finite are never stored.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    addSample(t, nan, 30.0, 30.0);
    addSample(t, 50.0, inf, 30.0);
    addSample(t, 1e300, 30.0, 30.0);
    EXPECT_TRUE(allFinite(t));
}

TEST(ClampToSegment, MovesThePointIntoItsSegment) {
    SegmentTable t;
    resetTable(t, 10.0f);
    // A point of sector 3, band 10 stored in sector 20's slot: clamped to sector 20's edge nearest it (2 pi).
    SegmentPoint& p = t.at(20, 10);
    const JabPoint q = fromSpherical(0.05, 0.0, 30.0);
    p.J = static_cast<float>(q.J), p.a = static_cast<float>(q.a), p.b = static_cast<float>(q.b);
    const float hueField = p.hue;
    clampToSegment(t, 20, 10);
    EXPECT_TRUE(inSegment(p, 20, 10));
    EXPECT_NEAR(toSpherical(p.J, p.a, p.b).hue, 0.0, 1e-6);   // at 2 pi
    EXPECT_NEAR(radiusOf(p), 30.0, 1e-4);
    EXPECT_EQ(p.hue, hueField);   // the travelling fields stay

    // Elevation clamped to the band, radius raised to 0.5.
    SegmentPoint& c = t.at(5, 0);
    c.J = 50.2f, c.a = 0.0f, c.b = 0.0f;
    clampToSegment(t, 5, 0);
    EXPECT_TRUE(inSegment(c, 5, 0));
    EXPECT_NEAR(radiusOf(c), 0.5, 1e-6);

    const SegmentTable before = t;
    clampToSegment(t, 5, 21);
    clampToSegment(t, 5, -1);
    clampToSegment(t, 21, 5);
    EXPECT_EQ(std::memcmp(&before, &t, sizeof t), 0);
}

TEST(FillGaps, EmptySegmentsLieOnTheChordOfTheirNeighbours) {
    SegmentTable t = sphere(30.0f);
    for (int j : {9, 10, 11}) t.at(4, j).count = 0;
    for (int i : {7, 8}) t.at(i, 3).count = 0;
    fillElevationGaps(t, 4, 100.0, 5.0);
    fillHueGaps(t, 3);
    for (auto [i, j] : {std::pair{4, 9}, {4, 10}, {4, 11}, {7, 3}, {8, 3}}) {
        const SegmentPoint& p = t.at(i, j);
        EXPECT_EQ(p.count, 1);
        EXPECT_TRUE(inSegment(p, i, j)) << i << "," << j;
        // Inside the sphere (a chord), but not by much.
        EXPECT_LT(radiusOf(p), 30.0);
        EXPECT_GT(radiusOf(p), 26.0);
    }
    // The column gap is bridged between bands 8 and 12, the ring gap between sectors 6 and 9.
    EXPECT_LT(radiusOf(t.at(4, 10)), radiusOf(t.at(4, 9)));

    // At the top the white point stands in for the missing band.
    SegmentTable top = sphere(30.0f);
    top.at(2, 20).count = 0;
    fillElevationGaps(top, 2, 100.0, 5.0);
    EXPECT_EQ(top.at(2, 20).count, 1);
    EXPECT_TRUE(inSegment(top.at(2, 20), 2, 20));
    EXPECT_GT(top.at(2, 20).J, 75.0f);

    // A neighbour is looked for six segments away at most: a gap of five is bridged, one of six is not.
    for (int gap : {5, 6}) {
        SegmentTable far = sphere(30.0f);
        for (int k = 3; k < 3 + gap; ++k) far.at(0, k).count = far.at(k, 15).count = 0;
        fillElevationGaps(far, 0, 100.0, 5.0);
        fillHueGaps(far, 15);
        for (int k = 3; k < 3 + gap; ++k) {
            EXPECT_EQ(far.at(0, k).count, gap == 5 ? 1 : 0) << gap << " band " << k;
            EXPECT_EQ(far.at(k, 15).count, gap == 5 ? 1 : 0) << gap << " sector " << k;
        }
    }
}

TEST(Smoothing, RemovesInwardKinksOnly) {
    // A sphere from black (J = 0) to white (J = 100) is convex everywhere.
    SegmentTable t = sphere(50.0f);
    for (int j = 0; j < 21; ++j) EXPECT_FALSE(smoothHueRing(t, j, -0.01)) << j;
    for (int i = 0; i < 21; ++i) EXPECT_FALSE(smoothLightnessColumn(t, i, -0.01, 0.0)) << i;

    const auto dent = [](SegmentTable& s, int i, int j) {
        SegmentPoint& p = s.at(i, j);
        const JabPoint q = fromSpherical(sectorCentreHue(i), bandCentreElevation(j), 25.0);
        p.J = static_cast<float>(q.J), p.a = static_cast<float>(q.a), p.b = static_cast<float>(q.b);
    };
    // Around the ring the dent moves onto the chord of its neighbours, two sectors apart.
    dent(t, 6, 10);
    EXPECT_TRUE(smoothHueRing(t, 10, -0.01));
    EXPECT_NEAR(radiusOf(t.at(6, 10)), 50.0 * std::cos(2 * kPi / 21), 0.01);
    EXPECT_TRUE(inSegment(t.at(6, 10), 6, 10));
    EXPECT_FALSE(smoothHueRing(t, 10, -0.01));

    dent(t, 12, 8);
    EXPECT_TRUE(smoothLightnessColumn(t, 12, -0.01, 0.0));
    EXPECT_NEAR(radiusOf(t.at(12, 8)), 50.0 * std::cos(kPi / 21), 0.01);
    EXPECT_TRUE(inSegment(t.at(12, 8), 12, 8));
    EXPECT_FALSE(smoothLightnessColumn(t, 12, -0.01, 0.0));

    // A white point far above the boundary makes the top band a kink.
    SegmentTable low = sphere(30.0f);
    EXPECT_TRUE(smoothLightnessColumn(low, 3, -0.01, 20.0));
}

TEST(SignedTurnAngle, SignFromTheReferencePoint) {
    const std::array<double, 3> a{0, 0, 0}, b{1, 0, 0}, c{2, 1, 0};
    EXPECT_NEAR(signedTurnAngle(a, b, c, {0, 0, 1000}), kPi / 4, 1e-12);
    EXPECT_NEAR(signedTurnAngle(a, b, c, {0, 0, -1000}), -kPi / 4, 1e-12);
    EXPECT_NEAR(signedTurnAngle(a, a, c, {0, 0, 1000}), kPi / 2, 1e-12);   // a zero length counts as 0.00001
}

TEST(BoundaryPointAtHue, InterpolatesAcrossTheHuePlane) {
    const SegmentTable t = sphere(30.0f);
    // On a stored point: that point unchanged.
    const JabPoint on = boundaryPointAtHue(t, 10, sectorCentreHue(4));
    EXPECT_FLOAT_EQ(static_cast<float>(on.a), t.at(4, 10).a);
    EXPECT_FLOAT_EQ(static_cast<float>(on.b), t.at(4, 10).b);
    // Between two: on the hue plane, on the chord.
    for (double hue : {sectorCentreHue(4) + 0.1, -2.0, 3.1, 6.2}) {
        const JabPoint p = boundaryPointAtHue(t, 14, hue);
        EXPECT_NEAR(-std::sin(hue) * p.a + std::cos(hue) * p.b, 0.0, 1e-6) << hue;
        EXPECT_GT(std::cos(hue) * p.a + std::sin(hue) * p.b, 0.0);
        EXPECT_NEAR(p.J, t.at(4, 14).J, 1e-4);
        EXPECT_GT(radiusOf(p), 29.0);
        EXPECT_LE(radiusOf(p), 30.0 + 1e-4);
    }
}

TEST(BoundaryDistanceAlongRay, SphereAndNeutrals) {
    const SegmentTable t = sphere(30.0f);
    // From the centre straight out: the sphere's radius (a little less between the points).
    for (double hue : {0.3, 2.0, -1.0}) {
        for (double elevation : {-0.6, 0.0, 0.4}) {
            const double d = boundaryDistanceAlongRay(t, hue, elevation, 10.0, 50.0, 20.0);
            EXPECT_GT(d, 28.5) << hue << " " << elevation;
            EXPECT_LE(d, 30.0 + 1e-3);
        }
    }
    // Neutral colours (C <= 1.5): above, below and at the focal point.
    EXPECT_DOUBLE_EQ(boundaryDistanceAlongRay(t, 0.0, kPi / 2, 20.0, 60.0, 15.0), 40.0);
    EXPECT_DOUBLE_EQ(boundaryDistanceAlongRay(t, 0.0, -kPi / 2, 20.0, 60.0, 15.0), 45.0);
    EXPECT_DOUBLE_EQ(boundaryDistanceAlongRay(t, 0.0, kPi / 2, 10.1, 60.0, 15.0), 0.0);
    // A ray that meets nothing: from above the white point, upward and out.
    EXPECT_EQ(boundaryDistanceAlongRay(t, 0.0, 1.0, 100.0, 120.0, 15.0), -1.0);
    // NaN in gives an answer, not a hang or a crash.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(std::isnan(boundaryDistanceAlongRay(t, nan, 0.3, 10.0, 50.0, 15.0)));
    EXPECT_EQ(boundaryDistanceAlongRay(t, 0.3, nan, 10.0, 50.0, 15.0), -1.0);
}

// The walk written out plainly, step by step, to check the tuned one against.
JabPoint plainPointAtHue(const SegmentTable& t, int band, double hue) {
    const int k = hueSector(hue), f = (k + 20) % 21, g = (k + 1) % 21;
    const SegmentPoint &pF = t.at(f, band), &pK = t.at(k, band), &pG = t.at(g, band);
    auto d = [&](const SegmentPoint& p) { return -std::sin(hue) * p.a + std::cos(hue) * p.b; };
    auto jab = [](const SegmentPoint& p) { return JabPoint{p.J, p.a, p.b}; };
    auto mix = [](const SegmentPoint& p, const SegmentPoint& q, double s) {
        return JabPoint{p.J + (double(q.J) - p.J) * s, p.a + (double(q.a) - p.a) * s, p.b + (double(q.b) - p.b) * s};
    };
    if (std::abs(d(pF)) < 0.1) return jab(pF);
    if (std::abs(d(pK)) < 0.1) return jab(pK);
    if (std::abs(d(pG)) < 0.1) return jab(pG);
    const SegmentPoint& R = d(pF) > d(pG) ? pF : pG;
    const SegmentPoint& Q = d(pF) > d(pG) ? pG : pF;
    if (d(R) > 0 && d(pK) < 0) return mix(R, pK, -d(R) / (d(pK) - d(R)));
    if (d(pK) > 0 && d(Q) < 0) return mix(pK, Q, -d(pK) / (d(Q) - d(pK)));
    return mix(Q, R, 0.5);
}

double plainRayDistance(const SegmentTable& t, double hue, double elevation, double radius, double f, double k) {
    const double C0 = radius * std::cos(elevation), J0 = radius * std::sin(elevation) + 50;
    if (C0 <= 1.5) {
        const double d = J0 - f;
        return d < -0.15 ? std::abs(k - f) : d <= 0.15 ? 0.0 : std::abs(100 - f);
    }
    const double psi = std::atan((J0 - f) / C0);
    auto x = [&](double C, double J) { return std::cos(psi) * C + std::sin(psi) * (J - f); };
    auto y = [&](double C, double J) { return -std::sin(psi) * C + std::cos(psi) * (J - f); };
    std::vector<std::pair<double, double>> polygon{{0.0, 100.0}};
    for (int band = 20; band >= 0; --band) {
        const JabPoint p = plainPointAtHue(t, band, hue);
        polygon.push_back({std::hypot(p.a, p.b), p.J});
    }
    polygon.push_back({0.0, k});
    double best = -1;
    for (std::size_t n = 1; n < polygon.size(); ++n) {
        const auto [C1, J1] = polygon[n - 1];
        const auto [C2, J2] = polygon[n];
        const double xp = x(C1, J1), yp = y(C1, J1), xn = x(C2, J2), yn = y(C2, J2);
        const bool last = n + 1 == polygon.size();
        if (!last && std::abs(yp) < 0.1)
            best = std::max(best, xp);
        else if (!last && std::abs(yn) < 0.1)
            best = std::max(best, xn);
        else if ((yp < 0 && yn > 0) || (yp > 0 && yn < 0))
            best = std::max(best, xp - yp * (xn - xp) / (yn - yp));
    }
    return best;
}

TEST(BoundaryDistanceAlongRay, AgreesWithTheWalkWrittenOutPlainly) {
    const ColourEngine engine;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> hue(-4.0, 7.0), elevation(-1.55, 1.55), radius(0.0, 90.0), focal(1, 99);
    int hits = 0;
    for (int n = 0; n < 20000; ++n) {
        const double h = hue(rng), e = elevation(rng), r = radius(rng), f = focal(rng);
        const double want = plainRayDistance(engine.gamut.monitor, h, e, r, f, engine.gamut.monitorBlackJ);
        const double got = boundaryDistanceAlongRay(engine.gamut.monitor, h, e, r, f, engine.gamut.monitorBlackJ);
        ASSERT_NEAR(got, want, 1e-9 * std::max(1.0, std::abs(want))) << h << " " << e << " " << r << " " << f;
        hits += want > 0;
        if (n % 7 == 0) {
            const int band = n % 21;
            const JabPoint p = boundaryPointAtHue(engine.gamut.monitor, band, h), q = plainPointAtHue(engine.gamut.monitor, band, h);
            ASSERT_NEAR(p.J, q.J, 1e-9);
            ASSERT_NEAR(p.a, q.a, 1e-9);
            ASSERT_NEAR(p.b, q.b, 1e-9);
        }
    }
    EXPECT_GT(hits, 15000);
}

// A boundary that is far from a sphere: every point pushed in or out at random (inward
// kinks, points near the axis), one point that is not a number.
SegmentTable rumpled(const SegmentTable& from, unsigned seed) {
    SegmentTable t = from;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> scale(0.02f, 1.6f), lift(-12.0f, 12.0f);
    for (SegmentPoint& p : t.points) {
        const float s = scale(rng);
        p.a *= s, p.b *= s;
        p.J = std::clamp(p.J + lift(rng), 0.0f, 100.0f);
    }
    t.at(7, 9).a = std::numeric_limits<float>::quiet_NaN();
    return t;
}

TEST(BoundaryDistanceAlongRay, TheBoundsOfAScopeChangeNoAnswer) {
    const ColourEngine engine;
    const SegmentTable boundaries[] = {engine.gamut.monitor, sphere(30.0f), rumpled(engine.gamut.monitor, 3),
                                       rumpled(sphere(45.0f), 4)};
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> hue(-4.0, 7.0), elevation(-1.57, 1.57), radius(0.0, 120.0),
        focal(-60.0, 160.0);
    for (const SegmentTable& plain : boundaries) {
        SegmentTable scoped = plain;
        const RayQueryScope scope(scoped);
        ASSERT_NE(scoped.rays, nullptr);
        for (int n = 0; n < 40000; ++n) {
            const double h = hue(rng), e = elevation(rng), r = radius(rng);
            // Focal points inside and outside the lightness range, and far away (no bounds used).
            const double f = n % 50 == 0 ? 4000.0 : n % 3 == 0 ? std::round(focal(rng)) : focal(rng);
            const double want = boundaryDistanceAlongRay(plain, h, e, r, f, 12.0);
            const double got = boundaryDistanceAlongRay(scoped, h, e, r, f, 12.0);
            ASSERT_EQ(std::memcmp(&want, &got, sizeof got), 0) << h << " " << e << " " << r << " " << f;
        }
    }
}

TEST(BoundaryDistanceAlongRay, TheBoundsLiveWithTheScopeAndStayWithTheTable) {
    SegmentTable t = sphere(30.0f);
    {
        const RayQueryScope scope(t);
        SegmentTable copy = t;
        EXPECT_EQ(copy.rays, nullptr);
        // A copy changed while the original is held answers for its own points.
        for (SegmentPoint& p : copy.points) p.a *= 0.5f, p.b *= 0.5f;
        EXPECT_LT(boundaryDistanceAlongRay(copy, 0.3, 0.0, 10.0, 50.0, 20.0),
                  boundaryDistanceAlongRay(t, 0.3, 0.0, 10.0, 50.0, 20.0) - 5.0);
        copy = t;
        EXPECT_EQ(copy.rays, nullptr);
    }
    EXPECT_EQ(t.rays, nullptr);
}

TEST(RadialBoundaryDistance, SphereAndAxis) {
    const SegmentTable t = sphere(30.0f);
    for (double elevation : {-1.2, -0.3, 0.0, 0.25, 1.3}) {
        const double r = radialBoundaryDistance(t, 1.0, elevation, 10.0, 20.0, 25.0);
        EXPECT_NEAR(r, 30.0, 1.0) << elevation;
    }
    EXPECT_DOUBLE_EQ(radialBoundaryDistance(t, 1.0, -kPi / 2, 10.0, 20.0, 25.0), 25.0);
    EXPECT_DOUBLE_EQ(radialBoundaryDistance(t, 1.0, kPi / 2, 10.0, 20.0, 25.0), 50.0);
}

// Samples on a sphere: the stored points are the farthest sample of each segment, and the
// chords between them cut inside. Enclosing pushes the boundary out towards every sample,
// no point more than 3 %, along its own hue, never above white; pale points (J > 85) stay.
TEST(EncloseSamples, BoundaryReachesEverySampleWithinItsLimits) {
    std::vector<JabPoint> samples;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    while (samples.size() < 6000) {
        const double x = unit(random), y = unit(random), z = unit(random);
        const double n = std::sqrt(x * x + y * y + z * z);
        if (n < 0.1 || n > 1.0) continue;
        samples.push_back({50.0 + 45.0 * z / n, 45.0 * x / n, 45.0 * y / n});
    }
    SegmentTable t;
    resetTable(t, 5.0f);
    for (const JabPoint& p : samples) addSample(t, p.J, p.a, p.b);
    for (int sector = 0; sector < kHueSectors; ++sector) fillElevationGaps(t, sector, 100.0, 5.0);
    for (int band = 0; band < kElevationBands; ++band) fillHueGaps(t, band);
    const SegmentTable before = t;
    const auto shortest = [&](const SegmentTable& table, double lightest) {
        double r = 1e9;
        for (const JabPoint& p : samples) {
            if (p.a * p.a + p.b * p.b < 0.25 || p.J > lightest) continue;
            const Spherical s = toSpherical(p.J, p.a, p.b);
            r = std::min(r, radialBoundaryDistance(table, s.hue, s.elevation, s.radius, 5.0, 5.0) / s.radius);
        }
        return r;
    };
    const double inside = shortest(before, 80.0);
    ASSERT_LT(inside, 0.97);   // the fault: chords 4 % inside the samples
    encloseSamples(t, samples, 5.0);
    // Out by nearly all of the 3 % a point may move.
    EXPECT_GE(shortest(t, 80.0), inside * 1.025);
    for (std::size_t i = 0; i < t.points.size(); ++i) {
        const SegmentPoint &p = t.points[i], &q = before.points[i];
        EXPECT_LE(radiusOf(p), radiusOf(q) * 1.03 + 1e-3) << i;
        EXPECT_LE(p.J, 100.0f) << i;
        if (q.J > 85.0f) {
            EXPECT_EQ(p.J, q.J) << i;
        }
        EXPECT_NEAR(toSpherical(p.J, p.a, p.b).hue, toSpherical(q.J, q.a, q.b).hue, 1e-5) << i;
    }
}

TEST(MaxChromaAtHue, IgnoresTheTopAndBottomBands) {
    SegmentTable t = sphere(10.0f);
    for (int i = 0; i < 21; ++i)
        for (int j : {0, 20}) {
            SegmentPoint& p = t.at(i, j);
            const JabPoint q = fromSpherical(sectorCentreHue(i), bandCentreElevation(j), 500.0);
            p.J = static_cast<float>(q.J), p.a = static_cast<float>(q.a), p.b = static_cast<float>(q.b);
        }
    const double c = maxChromaAtHue(t, 0.7);
    EXPECT_GT(c, 9.5);
    EXPECT_LE(c, 10.0 + 1e-4);
    SegmentTable zero;
    resetTable(zero, 0.0f);
    EXPECT_EQ(maxChromaAtHue(zero, 0.7), 0.0);
}

// ---- the boundary in a profile ------------------------------------------------------

class BoundaryFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = new ColourEngine; }
    static void TearDownTestSuite() { delete engine_; }
    static const SegmentTable& monitor() { return engine_->gamut.monitor; }

    static std::string gbdText(const std::vector<std::string>& lines, std::string_view count) {
        std::string s = "[GBD]\r\nCOUNT=" + std::string(count) + "\r\n";
        for (std::size_t i = 0; i < lines.size(); ++i) s += std::to_string(i) + "=" + lines[i] + "\r\n";
        return s;
    }
    static std::vector<std::string> imageLines(std::span<const std::uint8_t> image) {
        return platform::encodeBase64Lines(image);
    }
    static inline ColourEngine* engine_ = nullptr;
};

void expectReset(const SegmentTable& t) {
    SegmentTable reset;
    resetTable(reset, 5.0f);
    EXPECT_EQ(std::memcmp(&reset, &t, sizeof t), 0);
}

TEST_F(BoundaryFile, WriteThenReadReproducesEveryPoint) {
    platform::IniFile ini("[GBD]\r\nCOUNT=150\r\n149=old\r\n[Other]\r\nKey=1\r\n");
    writeBoundary(ini, monitor(), 12.5f);
    EXPECT_EQ(ini.readInteger("GBD", "COUNT", 0), 119);
    for (int n = 0; n < 118; ++n) EXPECT_EQ(ini.readString("GBD", std::to_string(n), "").size(), 60u);
    EXPECT_EQ(ini.readString("GBD", "118", "").size(), 4u);
    EXPECT_EQ(ini.readString("GBD", "149", ""), "old");   // beyond COUNT: left, ignored
    EXPECT_EQ(ini.readString("Other", "Key", ""), "1");

    SegmentTable back;
    EXPECT_FLOAT_EQ(readBoundary(ini, back), 12.5f);
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 21; ++j) {
            const SegmentPoint &p = back.at(i, j), &q = monitor().at(i, j);
            EXPECT_EQ(p.count, 1);
            EXPECT_NEAR(p.J, q.J, 1e-3) << i << "," << j;
            EXPECT_NEAR(p.a, q.a, 1e-3);
            EXPECT_NEAR(p.b, q.b, 1e-3);
            const Spherical s = toSpherical(q.J, q.a, q.b);
            EXPECT_NEAR(p.hue, s.hue, 1e-6);
            EXPECT_NEAR(p.radius, s.radius, 1e-4);
        }

    // Through a file: the section lands in place, the rest of the profile is kept.
    test::TempDir dir;
    const auto path = dir / "p.icc";
    platform::writePrivateProfileString(path, "WhitePoint", "Xn", "0.97");
    writeBoundary(path, monitor(), 7.0f);
    SegmentTable fromFile;
    EXPECT_FLOAT_EQ(readBoundary(platform::IniFile::load(path), fromFile), 7.0f);
    EXPECT_EQ(std::memcmp(&fromFile, &back, sizeof back), 0);
    EXPECT_EQ(platform::IniFile::load(path).readString("WhitePoint", "Xn", ""), "0.97");

    // A profile that cannot be read is not replaced by one holding only the boundary.
    const auto unreadable = dir / "folder.icc";
    std::filesystem::create_directory(unreadable);
    EXPECT_THROW(writeBoundary(unreadable, monitor(), 7.0f), platform::FileError);
    EXPECT_TRUE(std::filesystem::is_directory(unreadable));
}

TEST_F(BoundaryFile, MissingOrEmptySectionGivesTheResetTable) {
    for (const char* text : {"", "[GBD]\r\n", "[GBD]\r\nCOUNT=0\r\n0=AAAA\r\n", "[GBD]\r\nCOUNT=-5\r\n0=AAAA\r\n",
                             "[GBD]\r\nCOUNT=abc\r\n0=AAAA\r\n", "[GBD]\r\nCOUNT=3\r\n0=\r\n2=\r\n"}) {
        SegmentTable t = sphere(30.0f);
        EXPECT_EQ(readBoundary(platform::IniFile(text), t), 50.0f) << text;
        expectReset(t);
    }
}

TEST_F(BoundaryFile, CountAndLinesThatDoNotMatch) {
    const auto image = boundaryImage(monitor(), 12.0f);
    const auto lines = imageLines(image);

    // COUNT far beyond the lines: the lines there are read, quickly.
    SegmentTable t;
    EXPECT_FLOAT_EQ(readBoundary(platform::IniFile(gbdText(lines, "2147483647")), t), 12.0f);
    for (const auto& p : t.points) EXPECT_EQ(p.count, 1);

    // COUNT short of the lines: a short image; the points past its end keep their reset values.
    EXPECT_FLOAT_EQ(readBoundary(platform::IniFile(gbdText(lines, "10")), t), 12.0f);
    const int whole = (10 * 45 - 20) / 12;
    SegmentTable reset;
    resetTable(reset, 5.0f);
    for (int n = 0; n < 441; ++n) {
        EXPECT_EQ(t.points[n].count, n < whole ? 1 : 0) << n;
        if (n >= whole) {
            EXPECT_EQ(std::memcmp(&t.points[n], &reset.points[n], sizeof(SegmentPoint)), 0);
        }
    }

    // Only the header: black lightness from the file, every point reset.
    EXPECT_FLOAT_EQ(readBoundaryImage(std::span(image).first(12), t), 12.0f);
    for (const auto& p : t.points) EXPECT_EQ(p.count, 0);
    EXPECT_FLOAT_EQ(readBoundaryImage(std::span(image).first(6), t), 50.0f);
}

TEST_F(BoundaryFile, BadImagesFailClearlyAndLeaveTheResetTable) {
    auto image = boundaryImage(monitor(), 12.0f);
    for (std::int32_t first : {21, 0, -20, 5312}) {
        auto wrong = image;
        std::memcpy(wrong.data(), &first, 4);
        SegmentTable t = sphere(30.0f);
        try {
            readBoundary(platform::IniFile(gbdText(imageLines(wrong), "119")), t);
            ADD_FAILURE() << first;
        } catch (const AssertionError& e) {
            EXPECT_STREQ(e.what(), "GAMUT NVAL WRONG SIZE (Drivers/Gamut/usegment, line 629)");
        }
        expectReset(t);
    }
    // The second integer is not checked.
    auto second = image;
    std::int32_t v = 99;
    std::memcpy(second.data() + 4, &v, 4);
    SegmentTable t;
    EXPECT_FLOAT_EQ(readBoundaryImage(second, t), 12.0f);

    // Text that is not base64.
    auto lines = imageLines(image);
    lines[50][7] = '*';
    t = sphere(30.0f);
    EXPECT_THROW(readBoundary(platform::IniFile(gbdText(lines, "119")), t), platform::Base64Error);
    expectReset(t);

    // Too short for the first integer.
    EXPECT_THROW(readBoundary(platform::IniFile("[GBD]\r\nCOUNT=1\r\n0=AAA=\r\n"), t), AssertionError);
}

TEST_F(BoundaryFile, ValuesThatAreNotFiniteAreNeverStored) {
    auto image = boundaryImage(monitor(), 12.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity(),
                huge = 3.4e38f;
    std::memcpy(image.data() + 8, &nan, 4);               // black lightness
    std::memcpy(image.data() + 20, &nan, 4);              // point 0's hue
    std::memcpy(image.data() + 20 + 12 + 8, &inf, 4);     // point 1's radius
    std::memcpy(image.data() + 20 + 24 + 8, &huge, 4);    // point 2's radius: J, a, b would overflow
    SegmentTable t;
    EXPECT_FLOAT_EQ(readBoundaryImage(image, t), 50.0f);
    EXPECT_TRUE(allFinite(t));
    EXPECT_EQ(t.points[0].count, 0);
    EXPECT_EQ(t.points[1].count, 0);
    EXPECT_EQ(t.points[3].count, 1);
}

TEST(AssertionErrorText, MessageSourceAndLine) {
    EXPECT_STREQ(AssertionError("Assertion failure", "Drivers/Gamut/usegment", 1035).what(),
                 "Assertion failure (Drivers/Gamut/usegment, line 1035)");
}

// ---- the monitor boundary -----------------------------------------------------------

TEST(MonitorBoundary, BuiltAtEngineStart) {
    ColourEngine engine;
    const GamutBoundaries& g = engine.gamut;
    EXPECT_NEAR(g.monitorBlackJ, engine.conversions.monitorBlack.J, 1e-5);
    EXPECT_NEAR(g.monitorBlackJ, 4.8, 0.3);
    EXPECT_EQ(g.destinationBlackJ, 50.0f);   // the printer's black is not the monitor's business
    EXPECT_TRUE(allFinite(g.monitor));
    int filled = 0;
    for (const auto& p : g.monitor.points) filled += p.count > 0;
    EXPECT_GT(filled, 400);
    for (const SegmentTable* t : {&g.printer, &g.adjustedMonitor})
        for (const auto& p : t->points) {
            EXPECT_EQ(p.count, 0);
            EXPECT_EQ(p.J, 50.0f);
        }

    // The cube's corners lie on the boundary: the ray through each meets it about where it is.
    for (Rgb8 rgb : {Rgb8{255, 0, 0}, Rgb8{0, 255, 0}, Rgb8{0, 0, 255}, Rgb8{0, 255, 255}, Rgb8{255, 0, 255},
                     Rgb8{255, 255, 0}}) {
        const Jab c = neutraliseMonitorBlack(engine.conversions, rgbToJab(engine.conversions, rgb));
        const Spherical s = toSpherical(c.J, c.a, c.b);
        const double own = std::hypot(std::hypot(c.a, c.b), c.J - 50.0);
        const double d = boundaryDistanceAlongRay(g.monitor, s.hue, s.elevation, s.radius, 50.0, g.monitorBlackJ);
        EXPECT_NEAR(d, own, 0.08 * own) << int(rgb.R) << "," << int(rgb.G) << "," << int(rgb.B);
        EXPECT_NEAR(radialBoundaryDistance(g.monitor, s.hue, s.elevation, s.radius, g.monitorBlackJ, 50.0), own,
                    0.08 * own);
    }

    // Rebuilding gives the same table.
    const SegmentTable first = g.monitor;
    buildMonitorBoundary(engine);
    EXPECT_EQ(std::memcmp(&first, &engine.gamut.monitor, sizeof first), 0);
}

}  // namespace
}  // namespace quendra::colour
