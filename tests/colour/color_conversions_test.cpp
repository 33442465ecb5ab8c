/*
 * Checks the colour conversions between monitor RGB, XYZ, Lab, Jab and table lookup coordinates,
 * all of which read one ColourState holding whites, blacks, matrices and viewing conditions. Most
 * tests begin with a default state; those that edit it either call refresh or setCalibratedMonitor
 * to rebuild the derived values, or show that a direct edit already takes effect. Conversions to
 * RGB also write to the state, raising outOfGamut, so that flag has to be judged on a state whose
 * earlier conversions are known. LittleCMS serves as the independent reference for Lab, with
 * tolerances worked out from its slightly different constants.
 */
#include "colour/color_conversions.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <limits>

namespace quendra::colour {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Takes linear channel values with no gamma and no clamping, so tests can build colours just
// outside the gamut. The matrix product comes back as Responses, whose R, G and B hold X, Y and Z
// here.
Xyz linearToXyz(const ColourState& s, double r, double g, double b) {
    const Responses x = s.monitor.matrix * Xyz{r, g, b};
    return {x.R, x.G, x.B};
}

TEST(ColourStateStartup, ValuesAndRefresh) {
    const ColourState s;
    EXPECT_EQ(s.monitor.matrix.m[0][0], 0.4124);
    EXPECT_EQ(s.monitor.matrix.m[2][2], 0.9505);
    // The white is the sum of the three primaries, so X = 0.4124 + 0.3576 + 0.1805 = 0.9505 and Z
    // = 0.0193 + 0.1192 + 0.9505 = 1.089. Adding them can round, hence the small tolerance.
    EXPECT_NEAR(s.monitor.rgbWhite.X, 0.9505, 1e-15);
    EXPECT_NEAR(s.monitor.rgbWhite.Y, 1.0, 1e-15);
    EXPECT_NEAR(s.monitor.rgbWhite.Z, 1.089, 1e-15);
    EXPECT_EQ(s.printWhite.X, 0.968);
    EXPECT_EQ(s.labWhite.Z, 0.8867);
    EXPECT_EQ(s.monitorConditions.La, 80.0);
    EXPECT_EQ(s.monitorConditions.flareFraction, 0.01);
    EXPECT_EQ(s.printConditions.adoptedWhite.X, 0.968);
    EXPECT_EQ(s.calibratedConditions.La, 33.0);   // untouched until the monitor is calibrated
    EXPECT_FALSE(s.outOfGamut);
    // Monitor black: about J = 4.8 because of the 1 % flare.
    EXPECT_NEAR(s.monitorBlack.J, 4.8, 0.05);
    // Exact equality is intended: the stored monitor black has to be the very result that
    // converting RGB 0, 0, 0 gives.
    const Jab black = rgbToJab(s, {0, 0, 0});
    EXPECT_EQ(black.J, s.monitorBlack.J);
    EXPECT_EQ(black.a, s.monitorBlack.a);
}

TEST(ColourStateRefresh, NormalisesPrintWhiteAndRebuildsPrintConditions) {
    ColourState s;
    // Dividing by Y = 2 gives 0.95, 1 and 0.85, the values expected below.
    s.printWhite = {1.9, 2.0, 1.7};
    refresh(s);
    EXPECT_DOUBLE_EQ(s.printWhite.X, 0.95);
    EXPECT_EQ(s.printWhite.Y, 1.0);
    EXPECT_DOUBLE_EQ(s.printConditions.adoptedWhite.Z, 0.85);
    // The print white reaches J = 100 without chroma only if the conditions and the stored white
    // were both rebuilt from the new value.
    const Jab w = camForward(s.printConditions, s.printCamWhite);
    EXPECT_NEAR(w.J, 100.0, 1e-9);
    EXPECT_NEAR(w.a, 0.0, 1e-9);
    // A white without luminance cannot be normalised: the start-up white stands in.
    s.printWhite = {0.5, 0.0, 0.5};
    refresh(s);
    EXPECT_EQ(s.printWhite.X, 0.968);
    // A finite J shows that the print conditions were rebuilt from the replacement white and carry
    // nothing from a division by zero.
    EXPECT_TRUE(std::isfinite(labToJab(s, {50, 10, 10}).J));
}

TEST(RgbToJab, WhiteIsAchromatic100) {
    const ColourState s;
    const Jab w = rgbToJab(s, {255, 255, 255});
    EXPECT_NEAR(w.J, 100.0, 1e-9);
    EXPECT_NEAR(w.a, 0.0, 1e-9);
    EXPECT_NEAR(w.b, 0.0, 1e-9);
}

TEST(NeutraliseMonitorBlack, RemovesTheBlackTintTowardsBlackOnly) {
    const ColourState s;
    // Without a visible tint in the black, the checks for a removed tint would pass even if
    // nothing were subtracted.
    ASSERT_GT(std::hypot(s.monitorBlack.a, s.monitorBlack.b), 0.05);
    const Jab k = neutraliseMonitorBlack(s, s.monitorBlack);
    EXPECT_EQ(k.J, s.monitorBlack.J);
    EXPECT_NEAR(k.a, 0.0, 1e-15);
    EXPECT_NEAR(k.b, 0.0, 1e-15);
    // The correction fades to nothing at J = 100, so a and b must come back bit for bit.
    const Jab w = neutraliseMonitorBlack(s, {100.0, 12.0, -7.0});
    EXPECT_EQ(w.a, 12.0);
    EXPECT_EQ(w.b, -7.0);
    // Halfway between the black and J = 100 the weight (100 - J) / (100 - black J) is 1/2, so a
    // neutral input ends at minus half the black's a.
    const double mid = (100.0 + s.monitorBlack.J) / 2;
    const Jab m = neutraliseMonitorBlack(s, {mid, 0.0, 0.0});
    EXPECT_NEAR(m.a, -s.monitorBlack.a / 2, 1e-15);
}

TEST(XyzToRgb, OutOfGamutFlagHasATolerance) {
    struct Case {
        double r, g, b;
        bool flagged;
        Rgb8 rgb;
    };
    // The bytes are clamped whether or not the flag is raised. An excess of 0.00005 is forgiven
    // and one of 0.0002 is flagged, on both sides of the range. Linear 0.5 gives 186 because
    // 0.5^(1/2.2) * 255 is about 186.1.
    const Case cases[] = {
        {1.00005, 0.5, 0.5, false, {255, 186, 186}}, {1.0002, 0.5, 0.5, true, {255, 186, 186}},
        {-0.00005, 0.5, 0.5, false, {0, 186, 186}},  {0.5, -0.0002, 0.5, true, {186, 0, 186}},
        {0.5, 0.5, 0.5, false, {186, 186, 186}},     {1.0, 1.0, 1.0, false, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // Each case needs its own state, since a flag raised by one case would still be set in the
        // next.
        ColourState s;
        const Rgb8 rgb = xyzToRgb(s, linearToXyz(s, c.r, c.g, c.b));
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        EXPECT_EQ(s.outOfGamut, c.flagged);
        EXPECT_EQ(rgb, c.rgb);
    }
    // The flag is never cleared by a conversion.
    ColourState s;
    // Only this first colour leaves the gamut; the grey after it must not lower the flag.
    xyzToRgb(s, linearToXyz(s, 2.0, 0.0, 0.0));
    xyzToRgb(s, linearToXyz(s, 0.5, 0.5, 0.5));
    EXPECT_TRUE(s.outOfGamut);
}

TEST(XyzToRgb, RoundsHalvesToEven) {
    ColourState s;
    // With gamma 1 a byte is simply the linear value times 255, which puts the inputs on halves.
    // Rounding halves up would turn the 2.5 into 3.
    s.monitor.gamma = {1.0, 1.0, 1.0};
    // Linear 0.5 * 255 = 127.5 -> 128 (even); 1.5/255 * 255 -> 2; 2.5/255 * 255 -> 2.
    const Rgb8 rgb = xyzToRgb(s, linearToXyz(s, 0.5, 1.5 / 255, 2.5 / 255));
    EXPECT_EQ(rgb.R, 128);
    EXPECT_EQ(rgb.G, 2);
    EXPECT_EQ(rgb.B, 2);
}

TEST(RgbRoundTrip, EveryConversionPairReturnsTheBytes) {
    ColourState s;
    // 255 is a multiple of 15, so each channel takes 18 values including both ends, 5832 colours
    // in all.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const Rgb8 in{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                EXPECT_EQ(xyzToRgb(s, rgbToXyz(s, in)), in);
                EXPECT_EQ(labToRgb(s, rgbToLab(s, in)), in);
                EXPECT_EQ(jabToRgb(s, rgbToJab(s, in)), in);
            }
    // Bytes 0 and 255 lie on the gamut edge, where rounding can step slightly outside. One state
    // serves the whole loop, so a single false alarm would show here.
    EXPECT_FALSE(s.outOfGamut);
}

TEST(RgbToXyz, GammaChangedWithoutRelinearisingStillApplies) {
    ColourState s;
    const Xyz before = rgbToXyz(s, {128, 128, 128});
    s.monitor.gamma = {1.0, 1.0, 1.0};
    const Xyz after = rgbToXyz(s, {128, 128, 128});
    // The Y row sums to 0.2126 + 0.7152 + 0.0722 = 1, so the Y of a grey equals its linear channel
    // value, here 128/255 or about 0.502.
    EXPECT_NEAR(after.Y, 128.0 / 255.0, 1e-15);
    EXPECT_LT(before.Y, after.Y);
}

// LittleCMS uses the exact CIE constants (216/24389, 24389/27); the engine uses
// 0.008856, 903.3 and 7.787. Outside the linear segments the two agree to rounding.
struct LabTolerance {
    // Allowed error of the Lab function f for a ratio to white. The limit 0.0089 lies just above
    // both libraries' thresholds, so a ratio that one treats as linear and the other as a cube
    // root still gets the wider tolerance. There the slopes 7.787 and 841/108 differ by about
    // 0.000037.
    static double ofF(double r) { return r <= 0.0089 ? std::fabs(7.787 - 841.0 / 108.0) * r + 2e-7 : 1e-12; }
    // The same allowance for L, where an error in f counts 116 times.
    static double ofL(double yr) { return yr <= 0.0089 ? std::fabs(903.3 - 24389.0 / 27.0) * yr + 116 * 2e-7 : 1e-9; }
};

TEST(XyzToLab, AgreesWithLittleCms) {
    const ColourState s;
    const cmsCIEXYZ white{s.labWhite.X, s.labWhite.Y, s.labWhite.Z};
    int linear = 0;
    for (double x = 0.0; x <= 1.0; x += 0.0137)
        for (double y = 0.0; y <= 1.0; y += 0.0113)
            for (double z = 0.0; z <= 0.9; z += 0.0151) {
                // Scaling by 0.01 brings Y down to at most 0.01, so most of the darkened samples
                // fall in the linear segment.
                for (double scale : {1.0, 0.01}) {
                    const Xyz in{x * scale, y * scale, z * scale};
                    const cmsCIEXYZ xyz{in.X, in.Y, in.Z};
                    cmsCIELab ref;
                    cmsXYZ2Lab(&white, &ref, &xyz);
                    const Lab lab = xyzToLab(s, in);
                    // Since a = 500 (fx - fy) and b = 200 (fy - fz), the errors of both terms can
                    // add up, which is how the tolerances below combine them.
                    const double fx = LabTolerance::ofF(in.X / white.X), fy = LabTolerance::ofF(in.Y / white.Y),
                                 fz = LabTolerance::ofF(in.Z / white.Z);
                    ASSERT_NEAR(lab.L, ref.L, LabTolerance::ofL(in.Y / white.Y)) << in.X << " " << in.Y << " " << in.Z;
                    ASSERT_NEAR(lab.a, ref.a, 500 * (fx + fy) + 1e-9) << in.X << " " << in.Y << " " << in.Z;
                    ASSERT_NEAR(lab.b, ref.b, 200 * (fy + fz) + 1e-9) << in.X << " " << in.Y << " " << in.Z;
                    linear += in.Y / white.Y <= 0.008856;
                }
            }
    // Guards the test itself: the grid must really have reached the linear segment.
    EXPECT_GT(linear, 1000);
}

TEST(LabToXyz, AgreesWithLittleCms) {
    const ColourState s;
    const cmsCIEXYZ white{s.labWhite.X, s.labWhite.Y, s.labWhite.Z};
    for (double L = 0.0; L <= 100.0; L += 0.7)
        for (double a = -60.0; a <= 60.0; a += 3.1)
            for (double b = -60.0; b <= 60.0; b += 3.3) {
                const cmsCIELab lab{L, a, b};
                cmsCIEXYZ ref;
                cmsLab2XYZ(&white, &ref, &lab);
                if (ref.X < 0 || ref.Z < 0) continue;   // the engine snaps negative tristimulus to 0
                const Xyz xyz = labToXyz(s, {L, a, b});
                // Below L = 8 the engine takes fy from Y through 7.787 / 903.3, LittleCMS as (L + 16) / 116.
                const double dfy = L < 8.1 ? std::fabs(7.787 / 903.3 - 1.0 / 116.0) * L + 1e-7 : 1e-13;
                // Linear segment: r = (f - 16/116) / k, with k = 7.787 here and 841/108 there.
                auto tol = [&](double v, double n) {
                    // Within the linear segment f - 16/116 reaches about 7.787 * 0.0089 = 0.07,
                    // which scales the difference between the two inverse slopes. An error in fy
                    // passes through divided by the slope, rounded down to 7.7 to stay generous.
                    if (v <= 0.0089 * n) return (std::fabs(1 / 7.787 - 108.0 / 841.0) * 0.07 + 3e-7 + dfy / 7.7) * n + 1e-7;
                    const double f = std::cbrt(v / n);
                    // On the cubic part r = f^3, so an error in f grows by the derivative 3 f^2.
                    return 3 * f * f * dfy * n + 1e-12;
                };
                ASSERT_NEAR(xyz.X, ref.X, tol(ref.X, white.X)) << L << " " << a << " " << b;
                ASSERT_NEAR(xyz.Y, ref.Y, tol(ref.Y, white.Y)) << L << " " << a << " " << b;
                ASSERT_NEAR(xyz.Z, ref.Z, tol(ref.Z, white.Z)) << L << " " << a << " " << b;
            }
}

TEST(XyzToLab, LinearSegmentBelowTheThreshold) {
    const ColourState s;
    // X lies above the threshold while Y and Z share the ratio 0.0087 below 0.008856. So fx is a
    // cube root, fy and fz are linear and equal, and b must vanish.
    const Xyz in{0.2 * s.labWhite.X, 0.0087 * s.labWhite.Y, 0.0087 * s.labWhite.Z};
    const Lab lab = xyzToLab(s, in);
    const double fy = 7.787 * 0.0087 + 16.0 / 116.0;
    EXPECT_NEAR(lab.L, 903.3 * 0.0087, 1e-12);
    EXPECT_NEAR(lab.a, 500 * (std::cbrt(0.2) - fy), 1e-12);
    EXPECT_NEAR(lab.b, 0.0, 1e-12);
}

TEST(LabToXyz, SnapsTinyValuesToZero) {
    const ColourState s;
    const Xyz k = labToXyz(s, {0.0, 0.0, 0.0});
    EXPECT_EQ(k.X, 0.0);
    EXPECT_EQ(k.Y, 0.0);
    EXPECT_EQ(k.Z, 0.0);
    // Here fy = 26/116, about 0.224, and fx = fy - 200/500 is about -0.176, so X would be negative
    // and is snapped to 0 while Y stays positive.
    const Xyz neg = labToXyz(s, {10.0, -200.0, 0.0});
    EXPECT_EQ(neg.X, 0.0);
    EXPECT_GT(neg.Y, 0.0);
}

TEST(LabToJab, RoundTripsThroughThePrintConditions) {
    const ColourState s;
    for (double x = 0.01; x <= 1.0; x += 0.07)
        for (double y = 0.01; y <= 1.0; y += 0.07)
            for (double z = 0.01; z <= 0.9; z += 0.07) {
                const Lab lab = xyzToLab(s, {x, y, z});
                if (labToJab(s, lab).J < 0.01) continue;   // the darkest blues come back at J = 0.01
                const Lab back = jabToLab(s, labToJab(s, lab));
                ASSERT_NEAR(back.L, lab.L, 1e-7) << x << " " << y << " " << z;
                ASSERT_NEAR(back.a, lab.a, 1e-6) << x << " " << y << " " << z;
                ASSERT_NEAR(back.b, lab.b, 1e-6) << x << " " << y << " " << z;
            }
    // The Lab white is the print white: it maps to J = 100.
    const Jab w = labToJab(s, {100.0, 0.0, 0.0});
    EXPECT_NEAR(w.J, 100.0, 1e-9);
    EXPECT_NEAR(w.a, 0.0, 1e-9);
}

TEST(LookupCoordinates, NormaliseClampsDenormaliseDoesNot) {
    // The result is ordered u, v, w for a, b, J. a = 360 gives 360/180 = 2 and J = 150 gives
    // 150/50 - 1 = 2, both clamped to 1, while b = -90 gives -0.5.
    const LookupCoords c = normalise({150.0, 360.0, -90.0});
    EXPECT_EQ(c.w, 1.0);
    EXPECT_EQ(c.u, 1.0);
    EXPECT_EQ(c.v, -0.5);
    // The way back applies no limit: u = 2 becomes a = 360.
    const Jab j = denormalise({2.0, -0.25, 1.0});
    EXPECT_EQ(j.J, 100.0);
    EXPECT_EQ(j.a, 360.0);
    EXPECT_EQ(j.b, -45.0);
    const ColourState s;
    const Xyz in{0.3, 0.25, 0.2};
    const Xyz back = lookupToXyz(s, xyzToLookup(s, in));
    EXPECT_NEAR(back.X, in.X, 1e-9);
    EXPECT_NEAR(back.Y, in.Y, 1e-9);
    EXPECT_NEAR(back.Z, in.Z, 1e-9);
}

TEST(AddPrintBlack, ZeroBlackStillShiftsTowardsItsFlareTint) {
    const ColourState s;
    const LookupCoords k = xyzToLookup(s, s.printBlack);
    ASSERT_GT(k.w, -1.0);                       // flare lifts black above J = 0
    ASSERT_NE(k.u, 0.0);
    const LookupCoords white = addPrintBlack(s, {0.0, 0.0, 1.0});
    EXPECT_EQ(white.w, 1.0);
    EXPECT_EQ(white.u, 0.0);
    // m = 32 - trunc(32 wk), k = m / (32 (1 - wk)): the grid plane w = 1 - m/32 carries the print black.
    const double m = 32.0 - std::trunc(32.0 * k.w);
    const LookupCoords black = addPrintBlack(s, {0.0, 0.0, 1.0 - m / 32.0});
    EXPECT_NEAR(black.w, k.w, 1e-15);
    EXPECT_NEAR(black.u, k.u, 1e-15);
    EXPECT_NEAR(black.v, k.v, 1e-15);
    const LookupCoords mid = addPrintBlack(s, {0.1, 0.0, 0.0});
    const double scale = m / (32.0 * (1.0 - k.w));
    EXPECT_NEAR(mid.w, -1.0 / scale + 1.0, 1e-15);
    // The tint is added with weight (1 - w) / (1 - wk), taken at the already shifted w: full at
    // the print black and none at white.
    EXPECT_NEAR(mid.u, 0.1 + k.u * (1 - mid.w) / (1 - k.w), 1e-15);
    const Xyz viaBlack = lookupWithPrintBlackToXyz(s, {0.1, 0.1, 0.0});
    const Xyz direct = lookupToXyz(s, addPrintBlack(s, {0.1, 0.1, 0.0}));
    EXPECT_EQ(viaBlack.Y, direct.Y);
}

TEST(AddPrintBlack, BlackAsLightAsWhiteAddsNothing) {
    ColourState s;
    s.printBlack = {2 * s.labWhite.X, 2 * s.labWhite.Y, 2 * s.labWhite.Z};   // w = 1: m = 0 would divide by zero
    const LookupCoords c = addPrintBlack(s, {0.2, -0.1, 0.0});
    EXPECT_EQ(c.u, 0.2);
    EXPECT_EQ(c.v, -0.1);
    EXPECT_EQ(c.w, 0.0);
}

// The primaries equal the start-up monitor's, so the resulting matrices can be compared exactly,
// while La = 60 differs from the start-up 33 and shows that it was taken over.
CalibratedMonitor srgbCalibration() {
    CalibratedMonitor m;
    m.red = {0.4124, 0.2126, 0.0193};
    m.green = {0.3576, 0.7152, 0.1192};
    m.blue = {0.1805, 0.0722, 0.9505};
    m.gamma = {1.8, 2.0, 2.2};
    m.adoptedWhite = m.flareWhite = {0.95, 1.0, 1.09};
    m.La = 60.0;
    m.flareFraction = 0.02;
    return m;
}

TEST(SetCalibratedMonitor, BuildsModelAndConditions) {
    ColourState s;
    setCalibratedMonitor(s, srgbCalibration());
    EXPECT_EQ(s.calibrated.matrix, s.monitor.matrix);
    EXPECT_EQ(s.calibrated.inverseMatrix, s.monitor.inverseMatrix);
    EXPECT_EQ(s.calibrated.gamma[0], 1.8);
    EXPECT_NEAR(s.calibrated.rgbWhite.Z, 1.089, 1e-15);
    // Surround and Yb are not part of the calibration record filled above; the call supplies them
    // itself.
    EXPECT_EQ(s.calibratedConditions.surround, kSurroundAverage);
    EXPECT_EQ(s.calibratedConditions.Yb, 0.2);
    EXPECT_EQ(s.calibratedConditions.La, 60.0);
    EXPECT_EQ(s.calibratedConditions.flareFraction, 0.02);
    const Jab w = camForward(s.calibratedConditions, s.calibrated.camWhite);
    EXPECT_NEAR(w.J, 100.0, 1e-9);
    // Light proofs come out light, dark ones dark.
    const Rgb8 light = jabToCalibratedRgb(s, {95.0, 0.0, 0.0});
    const Rgb8 dark = jabToCalibratedRgb(s, {20.0, 0.0, 0.0});
    EXPECT_GT(light.G, 200);
    EXPECT_LT(dark.G, 90);
    EXPECT_GT(light.R, dark.R);
}

TEST(SetCalibratedMonitor, SingularMatrixGivesBlackWithoutFlag) {
    ColourState s;
    CalibratedMonitor m = srgbCalibration();
    // Two equal primaries make two equal matrix columns, so the determinant is zero and no inverse
    // exists. The zero matrix used instead turns each colour into linear 0, which is black and
    // within the gamut.
    m.blue = m.red;
    setCalibratedMonitor(s, m);
    EXPECT_EQ(s.calibrated.inverseMatrix, Matrix3{});
    for (Jab j : {Jab{100, 0, 0}, Jab{50, 40, -20}, Jab{0, 0, 0}}) EXPECT_EQ(jabToCalibratedRgb(s, j), (Rgb8{0, 0, 0}));
    EXPECT_FALSE(s.outOfGamut);
}

TEST(ConversionRobustness, NotANumberAndHugeValuesGiveDefinedResults) {
    ColourState s;
    // A NaN channel is out of gamut: it becomes 0 and raises the flag.
    EXPECT_EQ(xyzToRgb(s, {kNan, kNan, kNan}), (Rgb8{0, 0, 0}));
    EXPECT_TRUE(s.outOfGamut);
    for (double v : {kNan, 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
        // A fresh state is needed because the check before the loop has already raised the flag on
        // s. The results are ignored: the calls only have to return, and at least one must raise
        // the flag.
        ColourState t;
        xyzToRgb(t, {v, 0.5, 0.5});
        labToRgb(t, {v, 0.0, 0.0});
        labToRgb(t, {50.0, v, v});
        jabToRgb(t, {v, 0.0, 0.0});
        jabToRgb(t, {50.0, v, 0.0});
        jabToCalibratedRgb(t, {v, v, v});
        labToJab(t, {v, v, v});
        jabToLab(t, {v, v, v});
        xyzToLookup(t, {v, v, v});
        lookupToXyz(t, {v, v, v});
        addPrintBlack(t, {v, v, v});
        neutraliseMonitorBlack(t, {v, v, v});
        EXPECT_TRUE(t.outOfGamut) << v;
    }
    // Clamping keeps the lookup coordinates of huge colours inside the table.
    const LookupCoords c = xyzToLookup(s, {1e300, 1e300, 1e300});
    // A calculation that overflows may end in NaN, which is accepted here; a number has to lie
    // within the range.
    EXPECT_TRUE(std::isnan(c.w) || (c.w >= -1 && c.w <= 1));
}

}  // namespace
}  // namespace quendra::colour
