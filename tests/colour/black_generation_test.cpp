/*
 * Exercises the path of a black ink amount on its way to print. blackGenerationCurve turns the
 * lightness of the black, x = 1 - K/255, into the share to replace. ucrStep splits K by that
 * share, and foldBlack moves the replaced part into cyan, magenta and yellow through the lightness
 * tables of an InkCurves. loadCurves has to fill those tables first, as foldBlack and
 * applyInkCurves leave the amounts alone when nothing is loaded. inkLimit is checked on its own
 * against an ink budget.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour/black_generation.h"
#include "colour/colour_engine.h"
#include "colour/ink_curves.h"
#include "platform/ini_file.h"

namespace quendra::colour {
namespace {

using plugin::UcrSettings;

// The first four numbers are X1, Y1, X2 and Y2: nothing is replaced up to lightness X1, the share
// Y2 is replaced from X2 on, and Y1 bends the rise between them.
constexpr UcrSettings kStandard{0.4, 0.5, 0.7, 1.0, 1020, 1};
constexpr UcrSettings kNoBg{1.0, 0.5, 1.0, 0.0, 1020, 1};
// X2 = 0 puts every lightness at or beyond the upper point, so the whole black is replaced.
constexpr UcrSettings kTotalBg{0.0, 0.5, 0.0, 1.0, 1020, 1};

// An empty profile with gamma 0 gives identity curves and identity lightness tables, so expected
// amounts follow from the ink arithmetic alone.
InkCurves identityCurves() {
    InkCurves c;
    loadCurves(c, platform::IniFile(), 0.0);
    return c;
}

// "v0,v1,...,v255" with entry i = f(i).
template <class F>
std::string tableText(F f, std::size_t n = 256) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ',';
        s += std::to_string(f(static_cast<int>(i)));
    }
    return s;
}

TEST(BlackGenerationCurve, ShapeBetweenTheTwoPoints) {
    struct Case {
        UcrSettings ucr;
        double x, expected;
    };
    // The kTotalBg row has X1 = X2 = 0 and x = 0, which meets both end conditions. The upper one
    // must win, or full black would escape total replacement.
    const Case cases[] = {
        {kStandard, 0.0, 0.0},   {kStandard, 0.4, 0.0},  {kStandard, 0.55, 0.5},  // Y1: half-way value
        {kStandard, 0.7, 1.0},   {kStandard, 1.0, 1.0},
        {{0.2, 0.25, 0.6, 0.8, 1020, 1}, 0.4, 0.8 * 0.25},
        {{0.2, 0.25, 0.6, 0.8, 1020, 1}, 0.3, 0.8 * 0.0625},  // gamma 2: (1/4)^2
        {kNoBg, 0.99, 0.0},      {kNoBg, 1.0, 0.0},       {kTotalBg, 0.0, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(blackGenerationCurve(c.ucr, c.x), c.expected, 1e-12) << c.x;

    // Y1 = 0: exponent 999, near 0 until just below X2, Y2 from X2 on.
    const UcrSettings steep{0.2, 0.0, 0.8, 0.9, 1020, 1};
    EXPECT_LT(blackGenerationCurve(steep, 0.7), 1e-60);
    EXPECT_GT(blackGenerationCurve(steep, 0.79999999), 0.0);
    EXPECT_EQ(blackGenerationCurve(steep, 0.8), 0.9);
}

TEST(FoldBlack, CombinesDarknessThroughTheTables) {
    const InkCurves id = identityCurves();
    int c = 0, m = 0, y = 0, k = 128;
    foldBlack(id, c, m, y, k);
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{128, 128, 128, 0}));

    // Multiplicative: 1 - d'/255 = (1 - 100/255)(1 - 128/255): 100 * 127/255 = 49.8 -> 50, + 128.
    c = 100, m = 0, y = 255, k = 128;
    foldBlack(id, c, m, y, k);
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{178, 128, 255, 0}));

    // Real tables: cyan prints darker than its amount, the way back inverts it.
    platform::IniFile profile(
        "[Black Generation]\r\nCR_TO_L=" + tableText([](int i) { return i / 2; }) +
        "\r\nL_TO_CR=" + tableText([](int i) { return std::min(255, i * 2); }) +
        "\r\nL_TO_KR=" + tableText([](int i) { return i == 255 ? 200 : i; }) + "\r\n");
    InkCurves t;
    loadCurves(t, profile, 0.0);
    c = 55, m = 0, y = 0, k = 0;   // darkness of cyan: 255 - (200 / 2) = 155
    foldBlack(t, c, m, y, k);
    // Darkness 155 leaves lightness 100, L_TO_CR holds 200 there, and 255 - 200 = 55 is the cyan
    // that went in.
    EXPECT_EQ(c, 255 - 2 * (255 - 155));
    EXPECT_EQ(k, 55);   // the black table's answer for no remaining black
}

TEST(FoldBlack, ReleasedTablesAndBadAmounts) {
    InkCurves released;
    int c = 10, m = 20, y = 30, k = 128;
    foldBlack(released, c, m, y, k);
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{10, 20, 30, 128}));

    const InkCurves id = identityCurves();
    // One amount outside 0..255 clears all four, not just the bad one. The amounts index 256-entry
    // tables, so the range has to be checked before any lookup.
    for (auto amounts : {std::array{256, 0, 0, 0}, std::array{0, -1, 0, 0}, std::array{0, 0, 0, 300}}) {
        auto [c2, m2, y2, k2] = amounts;
        foldBlack(id, c2, m2, y2, k2);
        EXPECT_EQ((std::array{c2, m2, y2, k2}), (std::array{0, 0, 0, 0}));
    }
}

TEST(UcrStep, Presets) {
    const InkCurves id = identityCurves();
    for (int k0 : {0, 1, 64, 128, 200, 254, 255}) {
        for (int c0 : {0, 77, 255}) {
            int c = c0, m = 10, y = 240, k = k0;
            ucrStep(kNoBg, id, c, m, y, k);
            EXPECT_EQ((std::array{c, m, y, k}), (std::array{c0, 10, 240, k0})) << "no BG, K " << k0;

            c = c0, m = 10, y = 240, k = k0;
            ucrStep(kTotalBg, id, c, m, y, k);
            int ec = c0, em = 10, ey = 240, ek = k0;
            foldBlack(id, ec, em, ey, ek);
            EXPECT_EQ((std::array{c, m, y, k}), (std::array{ec, em, ey, 0})) << "total BG, K " << k0;
        }
    }
    // Standard: a dark black (x = 0.2 <= X1) stays black; a light one is replaced completely.
    int c = 0, m = 0, y = 0, k = 204;
    ucrStep(kStandard, id, c, m, y, k);
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{0, 0, 0, 204}));
    c = m = y = 0, k = 51;   // x = 0.8 >= X2
    ucrStep(kStandard, id, c, m, y, k);
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{51, 51, 51, 0}));
}

// The kept black is scaled by 255 / (255 - b) because folded and kept parts combine
// multiplicatively. With b = 38 the paper still returns 217/255 of its light, and 105 of black
// over that leaves 217 * 150 / 255 = 127.6, close to the 255 - 128 = 127 of the original black.
TEST(UcrStep, SplitsBlackBetweenKeptAndFolded) {
    // x = 0.5 in the middle of a linear curve (Y1 = 0.5): f = 0.5 * 0.6 = 0.3, b = Round(0.3 * 128) = 38,
    // kept = (128 - 38) * 255 div 217 = 105.
    const UcrSettings linear{0.25, 0.5, 0.75, 0.6, 1020, 1};
    int c = 0, m = 0, y = 0, k = 128;
    ucrStep(linear, identityCurves(), c, m, y, k);
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{38, 38, 38, 105}));

    // With the tables released the folded black comes back as black.
    InkCurves released;
    c = m = y = 0, k = 128;
    ucrStep(linear, released, c, m, y, k);
    // foldBlack leaves the 38 in its black amount when no tables are loaded, and adding it to the
    // kept 105 gives 143.
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{0, 0, 0, 143}));

    // A curve beyond 1 or NaN never leaves the ink range.
    for (const UcrSettings odd : {UcrSettings{0.0, 0.5, 0.0, 3.0, 1020, 1}, UcrSettings{0.0, 0.5, 0.0, NAN, 1020, 1},
                                  UcrSettings{0.1, -2.0, 0.9, 1.0, 1020, 1}}) {
        // Y2 = 3 asks for 300 units of replaced black where only 100 exist, and converting NaN to
        // int is undefined in C++, so the share has to be bounded before it becomes an amount.
        c = m = y = 10, k = 100;
        ucrStep(odd, identityCurves(), c, m, y, k);
        for (int v : {c, m, y, k}) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 255);
        }
    }
}

TEST(UcrStep, EngineUsesItsWorkingBlockAndTables) {
    ColourEngine engine;
    engine.workingUcr = kTotalBg;
    engine.inkCurves = identityCurves();
    int c = 0, m = 0, y = 0, k = 128;
    ucrStep(engine, c, m, y, k);
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{128, 128, 128, 0}));
}

TEST(UcrStep, TheReplacedBlackTableGivesTheSameAmounts) {
    const InkCurves curves = identityCurves();
    for (const UcrSettings ucr : {kStandard, kNoBg, kTotalBg, UcrSettings{0.0, 0.5, 1.0, 1.0, 1020, 1},
                                  UcrSettings{0.2, 0.8, 0.9, 0.7, 900, 1}, UcrSettings{0.0, 0.5, 0.0, NAN, 1020, 1}}) {
        // The table is built from the settings alone; the ink curves still go into each ucrStep
        // call.
        const ReplacedBlack table(ucr);
        // Every black amount, and a few outside the range the table holds.
        for (int k0 = -3; k0 <= 258; ++k0) {
            int c = 40, m = 90, y = 200, k = k0;
            ucrStep(ucr, curves, c, m, y, k);
            int tc = 40, tm = 90, ty = 200, tk = k0;
            ucrStep(table, curves, tc, tm, ty, tk);
            ASSERT_EQ((std::array{tc, tm, ty, tk}), (std::array{c, m, y, k})) << ucr.X1 << " " << ucr.Y1 << " k " << k0;
        }
    }
}

// The coloured inks share MaxInk - k and are scaled by budget / sum only when their sum exceeds
// it. In the first row 255 * 1020 / 1275 = 204; in the fourth a budget of 200 for a sum of 300
// gives 100 * 200 / 300, cut to 66.
TEST(InkLimit, ScalesTheColouredInksToTheBudget) {
    struct Case {
        int maxInk, k;
        std::array<int, 5> in, out;
    };
    const Case cases[] = {
        {1020, 0, {255, 255, 255, 255, 255}, {204, 204, 204, 204, 204}},
        {255, 255, {255, 255, 255, 255, 255}, {0, 0, 0, 0, 0}},
        {300, 0, {100, 100, 100, 0, 0}, {100, 100, 100, 0, 0}},     // at the budget: unchanged
        {300, 100, {100, 100, 100, 0, 0}, {66, 66, 66, 0, 0}},      // div truncates
        {200, 255, {10, 20, 30, 40, 50}, {0, 0, 0, 0, 0}},          // limit below the black: no budget
    };
    for (const auto& t : cases) {
        auto v = t.in;
        inkLimit({0, 0, 0, 0, t.maxInk, 1}, v[0], v[1], v[2], t.k, v[3], v[4]);
        EXPECT_EQ(v, t.out) << t.maxInk << " " << t.k;
    }
}

TEST(LoadCurves, GammaOrProfileCurves) {
    const std::string ramp = tableText([](int i) { return 255 - i; });
    platform::IniFile profile("[Curves]\r\nBlack=" + ramp + "\r\nCyan=" + ramp + "\r\n[Black Generation]\r\nKR_TO_L=" +
                              ramp + "\r\n");
    InkCurves t;
    // Gamma 0 means no gamma, which lets [Curves] apply; magenta has no key there and gets the
    // identity.
    loadCurves(t, profile, 0.0);
    EXPECT_TRUE(t.loaded);
    EXPECT_EQ(t.curve[kBlackCurve][10], 245);
    EXPECT_EQ(t.curve[kCyanCurve][10], 245);
    EXPECT_EQ(t.curve[kMagentaCurve], identityTable());
    EXPECT_EQ(t.lightness[KR_TO_L][10], 245);

    // A gamma replaces every curve and ignores [Curves]; the lightness tables are still read.
    loadCurves(t, profile, 2.2);
    // The same object is loaded a second time, so the 245s of the first load must be overwritten.
    // Entry 128 becomes 255 * (128/255)^2.2, rounded to 56, while 0 and 255 stay fixed.
    for (int ink = 0; ink < 8; ++ink) {
        EXPECT_EQ(t.curve[ink][128], std::lround(255.0 * std::pow(128.0 / 255.0, 2.2)));
        EXPECT_EQ(t.curve[ink][0], 0);
        EXPECT_EQ(t.curve[ink][255], 255);
    }
    EXPECT_EQ(t.lightness[KR_TO_L][10], 245);
    EXPECT_EQ(gammaCurve(1.0), identityTable());
    // Taken literally, a power of 0 would map every entry to 255, so 0 has to be handled apart.
    EXPECT_EQ(gammaCurve(0.0), identityTable());
}

// A wrong item count leaves the table as it was, while an unreadable item among 256 resets the
// whole table to the identity. Entry 10 then reads 10 although its own text was good.
TEST(LoadCurves, MalformedValuesFollowTheirDefaults) {
    const ByteTable built = gammaCurve(1.0);
    struct Case {
        std::string value;
        int entry10;   // -1: the table as it was
    };
    const Case cases[] = {
        {tableText([](int i) { return 255 - i; }, 255), -1},
        {tableText([](int i) { return 255 - i; }, 257), -1},
        {tableText([](int i) { return 255 - i; }) + ",", -1},
        {"", -1},
        {tableText([](int i) { return i == 200 ? 0 : 255 - i; }).replace(0, 3, "2.5"), 10},   // not an integer
        {tableText([](int i) { return i == 7 ? 0 : 255 - i; }).replace(0, 3, "x"), 10},
        {tableText([](int i) { return i == 10 ? 300 : 255 - i; }), 44},                        // low 8 bits
        {tableText([](int i) { return i == 10 ? -1 : 255 - i; }), 255},
        {tableText([](int i) { return 255 - i; }).replace(0, 3, " 255 "), 245},                // blanks are fine
    };
    for (const auto& c : cases) {
        // Entry 10 starts at about 50, unlike the 10 of the identity and the 245 of the ramp, so
        // an untouched table can be told from both.
        ByteTable t = gammaCurve(0.5);   // something that is not the identity
        const ByteTable before = t;
        readTableValue(c.value, t);
        if (c.entry10 < 0) {
            EXPECT_EQ(t, before) << c.value.substr(0, 20);
        } else {
            EXPECT_EQ(t[10], c.entry10) << c.value.substr(0, 20);
        }
    }
    ByteTable t = gammaCurve(0.5);
    readTableValue("1,2,x", t);   // wrong count wins: unchanged
    EXPECT_EQ(t, gammaCurve(0.5));

    // Within a load: a 255-item curve keeps what step 1 built, a bad item gives the identity.
    platform::IniFile profile("[Curves]\r\nBlack=" + tableText([](int i) { return 255 - i; }, 255) +
                              "\r\nCyan=" + tableText([](int) { return 9; }).replace(0, 1, "q") + "\r\n");
    InkCurves curves;
    loadCurves(curves, profile, 0.0);
    EXPECT_EQ(curves.curve[kBlackCurve], built);
    EXPECT_EQ(curves.curve[kCyanCurve], identityTable());
}

// Each curve is constant at ten times its index, so an output value tells which curve was used,
// whatever the input.
TEST(ApplyInkCurves, EachInkThroughItsOwnCurve) {
    std::string text = "[Curves]\r\n";
    for (int ink = 0; ink < 8; ++ink)
        text += std::string(kInkCurveKeys[ink]) + "=" + tableText([ink](int) { return ink * 10; }) + "\r\n";
    InkCurves curves;
    loadCurves(curves, platform::IniFile(text), 0.0);
    int c = 1, m = 2, y = 3, k = 4, o = 5, g = 6, r = 7, b = 8;
    applyInkCurves(curves, c, m, y, k, o, g, r, b);
    // Black uses curve 0 but is the fourth argument, so the array is listed in curve order, not in
    // argument order.
    EXPECT_EQ((std::array{k, c, m, y, o, g, r, b}), (std::array{0, 10, 20, 30, 40, 50, 60, 70}));

    releaseCurves(curves);
    EXPECT_FALSE(curves.loaded);
    c = 1, m = 2, y = 3, k = 4, o = 5, g = 6, r = 7, b = 8;
    applyInkCurves(curves, c, m, y, k, o, g, r, b);
    EXPECT_EQ((std::array{c, m, y, k, o, g, r, b}), (std::array{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(UcrSettingsEquality, MaxInkIsNotCompared) {
    UcrSettings a = kStandard, b = kStandard;
    b.MaxInk = 300;
    EXPECT_TRUE(sameBlackGeneration(a, b));
    b.Mode = 0;
    EXPECT_FALSE(sameBlackGeneration(a, b));
    b = kStandard;
    b.Y1 = 0.51;
    EXPECT_FALSE(sameBlackGeneration(a, b));
}

}  // namespace
}  // namespace quendra::colour
