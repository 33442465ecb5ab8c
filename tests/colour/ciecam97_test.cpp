/*
 * Checks a colour appearance model in both directions, from XYZ to J, a, b and back. A
 * ViewingParameters describes the surroundings, makeViewingConditions turns it into precomputed
 * constants, and camForward and camInverse both work from that result. A round trip therefore
 * holds only when both calls get the same conditions. The tests go from the matrices and constants
 * to known colours, then to round trips over many samples, and end with inputs the model can't
 * represent, where the calls still have to return.
 */
#include "colour/ciecam97.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quendra::colour {
namespace {

// The conditions the engine works under: average surround, 1 % flare at La = 80.
ViewingParameters monitorParameters() {
    // XYZ is scaled so that the white has Y = 1, not 100. The surround and Yb keep their defaults
    // until a test sets them.
    ViewingParameters p;
    p.adoptedWhite = p.flareWhite = {0.95, 1.0, 1.09};
    p.La = 80.0;
    p.flareFraction = 0.01;
    return p;
}

void expectRelativeNear(const Xyz& want, const Xyz& got, double rel) {
    // Relative to the largest component; black (with flare) to an absolute 1e-12.
    const double scale = std::max({std::fabs(want.X), std::fabs(want.Y), std::fabs(want.Z), 1e-6});
    EXPECT_NEAR(got.X, want.X, rel * scale);
    EXPECT_NEAR(got.Y, want.Y, rel * scale);
    EXPECT_NEAR(got.Z, want.Z, rel * scale);
}

TEST(Ciecam97Matrices, ProductsMatchTheirFullPrecisionValues) {
    // Doubles between 1 and 2 lie 2.2e-16 apart, so this allows an error of about one step in the
    // largest entries.
    const double tol = 4e-16;
    EXPECT_NEAR(kCamMHTimesMInverse.m[0][0], 0.6962394300923847, tol);
    EXPECT_NEAR(kCamMHTimesMInverse.m[0][1], 0.2492311682812913, tol);
    EXPECT_NEAR(kCamMHTimesMInverse.m[0][2], 0.0545394016263241, tol);
    EXPECT_NEAR(kCamMTimesMHInverse.m[0][0], 1.7605948990728097, tol);
    EXPECT_NEAR(kCamMTimesMHInverse.m[0][1], -0.7400833814121892, tol);
    EXPECT_NEAR(kCamMTimesMHInverse.m[0][2], -0.0205291236096116, tol);
    EXPECT_NEAR(kCamMInverse.m[0][0], 0.987399914919927, tol);
    EXPECT_NEAR(kCamMInverse.m[0][1], -0.1768250198556842, tol);
    EXPECT_NEAR(kCamMInverse.m[0][2], 0.1894251049357572, tol);

    // Every entry is the exact rational product rounded once to the nearest double.
    struct Case {
        const Matrix3& computed;
        Matrix3 correctlyRounded;
    };
    const Case cases[] = {
        {kCamMHTimesMInverse, {{{0.6962394300923846, 0.24923116828129127, 0.0545394016263241}, {0.3054822636273226, 0.5921282520433845, 0.10238948432929294}, {-0.013968325107251647, 0.027806572501434007, 0.9861617526058176}}}},
        {kCamMTimesMHInverse, {{{1.76059489907281, -0.7400833814121892, -0.020529123609611604}, {-0.9170843265341295, 2.0826033118941054, -0.16550981451671073}, {0.050796467836794146, -0.0692054676442407, 1.0184084918427683}}}},
        {kCamMInverse, {{{0.987399914919927, -0.17682501985568416, 0.18942510493575715}, {0.4504351090445315, 0.4649328977527109, 0.08463199320275756}, {-0.013968325107251647, 0.027806572501434007, 0.9861617526058176}}}},
    };
    // This comparison is exact. A plain double product rounds after each multiplication and
    // addition and can miss the nearest double by a step, so a change in how the matrices are
    // computed can fail here and still pass the tolerances above.
    for (const Case& c : cases) EXPECT_EQ(c.computed, c.correctlyRounded);

    // The first factor is MH times the inverse of M, so multiplying by M gives MH again and the
    // inverse of MH then gives the identity. Another order of factors would not cancel.
    const Matrix3 id = kCamMHTimesMInverse * kCamM * invertMatrix(kCamMH);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(id.m[r][c], r == c ? 1.0 : 0.0, 1e-15);
}

TEST(Ciecam97Matrices, SingularMatrixInvertsToZero) {
    // The second row is twice the first, so the determinant is 0. The result is then the zero
    // matrix instead of infinities from a division by it.
    const Matrix3 singular{{{1, 2, 3}, {2, 4, 6}, {0, 1, 0}}};
    EXPECT_EQ(invertMatrix(singular), Matrix3{});
}

// A fixed code selects c, Nc and F together, and the unknown codes 7 and -1 fall back to average.
// Code 0 derives the surround from r = La / surroundLuminance, where 0.2 already counts as
// average. With both at 0 the ratio would be 0/0, so it is taken as 1.
TEST(Ciecam97Initialise, SurroundCodeSetsParameters) {
    struct Case {
        std::int32_t code;
        double La, surroundLuminance;
        double c, Nc, F;
    };
    const Case cases[] = {
        {kSurroundDark, 80, 0, 0.525, 0.8, 0.9},      {kSurroundDim, 80, 0, 0.59, 0.95, 0.9},
        {kSurroundAverage, 80, 0, 0.69, 1.0, 1.0},    {kSurroundCutSheet, 80, 0, 0.41, 0.8, 0.9},
        {7, 80, 0, 0.69, 1.0, 1.0},                   {-1, 80, 0, 0.69, 1.0, 1.0},
        // Code 0: from La / surround luminance.
        {kSurroundFromLuminance, 0.5, 100, 0.525, 0.8, 0.9},   // r = 0.005: dark
        {kSurroundFromLuminance, 10, 100, 0.59, 0.95, 0.9},    // r = 0.1: dim
        {kSurroundFromLuminance, 20, 100, 0.69, 1.0, 1.0},     // r = 0.2: average
        {kSurroundFromLuminance, 0, 0, 0.69, 1.0, 1.0},        // La ~ 0 counts as r = 1
    };
    for (const Case& k : cases) {
        ViewingParameters p = monitorParameters();
        p.surround = k.code;
        p.La = k.La;
        p.surroundLuminance = k.surroundLuminance;
        const ViewingConditions vc = makeViewingConditions(p);
        SCOPED_TRACE(testing::Message() << "code " << k.code << " La " << k.La);
        EXPECT_EQ(vc.c, k.c);
        EXPECT_EQ(vc.Nc, k.Nc);
        EXPECT_EQ(vc.F, k.F);
    }
}

// Yb = 0 is raised to 0.005, because n = Yb / Yw is inverted later: Nbb = 0.725 * (1 / 0.005)^0.2,
// which a zero would make infinite. Flare adds 1 % of the white and the sum is divided by 1.01, so
// the white itself stays put: (0.95 + 0.0095) / 1.01 = 0.95.
TEST(Ciecam97Initialise, BackgroundFloorAndFlare) {
    ViewingParameters p = monitorParameters();
    p.Yb = 0.0;
    const ViewingConditions vc = makeViewingConditions(p);
    EXPECT_EQ(vc.Yb, 0.005);
    EXPECT_DOUBLE_EQ(vc.n, 0.005);
    // 1 % of the white's luminance as flare of the white's own chromaticity.
    EXPECT_DOUBLE_EQ(vc.flareScale, 1.0 / 1.01);
    EXPECT_DOUBLE_EQ(vc.inverseFlareScale, 1.01);
    EXPECT_DOUBLE_EQ(vc.scaledFlare.X, 0.0095 / 1.01);
    EXPECT_DOUBLE_EQ(vc.scaledFlare.Z, 0.0109 / 1.01);
    EXPECT_DOUBLE_EQ(vc.Nbb, 0.725 * std::pow(200.0, 0.2));
}

TEST(Ciecam97Forward, AdoptedWhiteIsLightness100WithSmallResidualChroma) {
    const ViewingConditions vc = makeViewingConditions(monitorParameters());
    const Jab w = camForward(vc, {0.95, 1.0, 1.09});
    EXPECT_NEAR(w.J, 100.0, 1e-10);
    // The adopted white gets J = 100 but not exactly a = b = 0, so code must not take it for the
    // neutral point of the model.
    EXPECT_NEAR(w.a, -0.51, 0.005);
    EXPECT_NEAR(w.b, -0.31, 0.005);
    // The achromatic white lies close to the adopted white and has no chroma.
    const Xyz cw = camInverse(vc, {100.0, 0.0, 0.0});
    const Jab back = camForward(vc, cw);
    EXPECT_NEAR(back.J, 100.0, 1e-9);
    EXPECT_NEAR(back.a, 0.0, 1e-9);
    EXPECT_NEAR(back.b, 0.0, 1e-9);
    EXPECT_NEAR(cw.Y, 1.0, 0.001);
    // Keeps the two whites distinct: if they coincided, the residual chroma above would have
    // vanished.
    EXPECT_GT(std::fabs(cw.X - 0.95), 1e-4);
}

// Flare is added to the stimulus before the model is applied, so with 1 % of it even zero light
// has a lightness, here about 4.8.
TEST(Ciecam97Forward, BlackIsZeroWithoutFlareAndLiftedByFlare) {
    ViewingParameters p = monitorParameters();
    p.flareFraction = 0.0;
    const Jab k0 = camForward(makeViewingConditions(p), {0, 0, 0});
    EXPECT_NEAR(k0.J, 0.0, 1e-12);
    const Jab k1 = camForward(makeViewingConditions(monitorParameters()), {0, 0, 0});
    EXPECT_NEAR(k1.J, 4.8, 0.05);
}

TEST(Ciecam97Forward, DimSurroundUsesNc095) {
    ViewingParameters p = monitorParameters();
    const Jab avg = camForward(makeViewingConditions(p), {0.3, 0.2, 0.1});
    p.surround = kSurroundDim;
    const ViewingConditions dim = makeViewingConditions(p);
    EXPECT_EQ(dim.Nc, 0.95);
    const Jab d = camForward(dim, {0.3, 0.2, 0.1});
    EXPECT_NE(d.J, avg.J);
    // The inverse gets the dim conditions that produced d; the average ones would give another
    // XYZ.
    const Xyz back = camInverse(dim, d);
    expectRelativeNear({0.3, 0.2, 0.1}, back, 1e-9);
}

TEST(Ciecam97Eccentricity, PiecewiseLinearClosedOnTheRight) {
    EXPECT_DOUBLE_EQ(camEccentricity(0.0), 0.8565);
    EXPECT_DOUBLE_EQ(camEccentricity(20.14), 0.8);
    EXPECT_DOUBLE_EQ(camEccentricity(90.0), 0.7);
    EXPECT_DOUBLE_EQ(camEccentricity(164.25), 1.0);
    EXPECT_DOUBLE_EQ(camEccentricity(237.53), 1.2);
    EXPECT_DOUBLE_EQ(camEccentricity(360.0), 0.8565);
    EXPECT_DOUBLE_EQ(camEccentricity(55.07), 0.75);
    EXPECT_NEAR(camEccentricity(200.89), 1.1, 1e-12);
    EXPECT_NEAR(camEccentricity(298.765), (1.2 + 0.8565) / 2, 1e-12);
}

// XYZ samples over and beyond the object colours, under every surround and flare setting.
std::vector<Xyz> roundTripSamples() {
    std::vector<Xyz> out;
    for (double x = 0.0; x <= 1.2; x += 0.1)
        for (double y = 0.0; y <= 1.2; y += 0.1)
            for (double z = 0.0; z <= 1.3; z += 0.1) out.push_back({x, y, z});
    for (Xyz v : {Xyz{0.9, 0.05, 0.0}, Xyz{0.01, 0.3, 0.0}, Xyz{0.2, 0.02, 1.2}, Xyz{0.001, 0.001, 0.001},
                  Xyz{1e-4, 2e-4, 1e-4}, Xyz{0.6, 0.1, 0.9}})
        out.push_back(v);
    return out;
}

TEST(Ciecam97RoundTrip, ForwardThenInverseReturnsTheInput) {
    int checked = 0, skipped = 0;
    for (std::int32_t surround : {kSurroundDark, kSurroundDim, kSurroundAverage, kSurroundCutSheet}) {
        for (double flare : {0.0, 0.01}) {
            for (double La : {4.0, 33.0, 80.0, 2000.0}) {
                ViewingParameters p = monitorParameters();
                p.surround = surround;
                p.flareFraction = flare;
                p.La = La;
                const ViewingConditions vc = makeViewingConditions(p);
                for (const Xyz& x : roundTripSamples()) {
                    const Jab jab = camForward(vc, x);
                    ASSERT_TRUE(std::isfinite(jab.J) && std::isfinite(jab.a) && std::isfinite(jab.b));
                    // camInverse raises any J below 0.01 to 0.01, so such colours can't return to
                    // their input and are counted apart.
                    if (jab.J < 0.01) {
                        ++skipped;
                        continue;
                    }
                    const Xyz back = camInverse(vc, jab);
                    SCOPED_TRACE(testing::Message() << "surround " << surround << " flare " << flare << " La " << La
                                                    << " XYZ " << x.X << " " << x.Y << " " << x.Z);
                    expectRelativeNear(x, back, 1e-6);
                    ++checked;
                }
            }
        }
    }
    // Up to 2372 samples under 32 conditions make at most 75904 pairs. The lower bound catches a
    // change that sends most of them to the skip branch, where nothing is compared.
    EXPECT_GT(checked, 50000);
    EXPECT_GT(skipped, 0);  // black without flare and the darkest blues
}

// std::pow returns NaN for a negative base with a fractional exponent, so finite results here
// depend on the sign being handled apart from the magnitude.
TEST(Ciecam97RoundTrip, NegativeConeResponsesStayFinite) {
    const ViewingConditions vc = makeViewingConditions(monitorParameters());
    // Outside the spectrum locus: negative responses in some channels.
    for (Xyz x : {Xyz{-0.05, 0.1, 0.3}, Xyz{0.4, -0.02, 0.0}, Xyz{0.3, 0.1, -0.05}, Xyz{0.1, 0.3, -0.05},
                  Xyz{0.0, 0.0, 0.8}, Xyz{-0.01, -0.01, -0.01}}) {
        SCOPED_TRACE(testing::Message() << x.X << " " << x.Y << " " << x.Z);
        const Jab jab = camForward(vc, x);
        EXPECT_TRUE(std::isfinite(jab.J) && std::isfinite(jab.a) && std::isfinite(jab.b));
        const Xyz back = camInverse(vc, jab);
        EXPECT_TRUE(std::isfinite(back.X) && std::isfinite(back.Y) && std::isfinite(back.Z));
        if (jab.J >= 0.01) expectRelativeNear(x, back, 1e-6);
    }
}

TEST(Ciecam97Inverse, LowLightnessIsFlooredAt001) {
    ViewingParameters p = monitorParameters();
    p.flareFraction = 0.0;
    const ViewingConditions vc = makeViewingConditions(p);
    // Only J is floored, while a and b are used as given. All three lightness values therefore run
    // the same computation as 0.01, which is why the components can be compared exactly.
    const Jab floor{0.01, 3.0, -4.0};
    const Xyz atFloor = camInverse(vc, floor);
    for (double J : {0.0, -5.0, 0.005}) {
        const Xyz x = camInverse(vc, {J, 3.0, -4.0});
        EXPECT_EQ(x.X, atFloor.X);
        EXPECT_EQ(x.Y, atFloor.Y);
        EXPECT_EQ(x.Z, atFloor.Z);
    }
    // A dark saturated blue with negative J comes back at J = 0.01.
    const Jab blue = camForward(vc, {0.002, 0.0, 0.03});
    // The step below shows the floor only if the forward model really yields a negative J, so the
    // test stops here otherwise.
    ASSERT_LT(blue.J, 0.0);
    const Jab back = camForward(vc, camInverse(vc, blue));
    EXPECT_NEAR(back.J, 0.01, 1e-6);
}

// At a = b = 0 the hue has no direction, yet the inverse must not produce chroma or NaN from it. J
// = 120 covers neutrals lighter than the white.
TEST(Ciecam97Inverse, NeutralComesBackNeutral) {
    const ViewingConditions vc = makeViewingConditions(monitorParameters());
    for (double J : {1.0, 20.0, 50.0, 99.0, 120.0}) {
        const Jab back = camForward(vc, camInverse(vc, {J, 0.0, 0.0}));
        EXPECT_NEAR(back.J, J, 1e-9 * J);
        EXPECT_NEAR(back.a, 0.0, 1e-9);
        EXPECT_NEAR(back.b, 0.0, 1e-9);
    }
}

TEST(Ciecam97Robustness, NotANumberAndHugeValuesReturn) {
    const ViewingConditions vc = makeViewingConditions(monitorParameters());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Jab f = camForward(vc, {nan, 0.5, 0.5});
    EXPECT_TRUE(std::isnan(f.J));
    const Xyz i = camInverse(vc, {nan, 10, 10});
    EXPECT_TRUE(std::isnan(i.X));
    // Huge values come back as numbers or NaN, in bounded time.
    for (double v : {1e300, -1e300, inf, -inf}) {
        camForward(vc, {v, v, v});
        camInverse(vc, {v, v, v});
        camInverse(vc, {50, v, 0});
        camInverse(vc, {50, 0, v});
    }
    // The inverse clamps the compressed responses, so huge chroma stays finite.
    const Xyz big = camInverse(vc, {50.0, 1e12, 1e12});
    EXPECT_TRUE(std::isfinite(big.X) && std::isfinite(big.Y) && std::isfinite(big.Z));
}

}  // namespace
}  // namespace quendra::colour
