/*
 * Checks a printer model in both directions: ink amounts to Lab with toLab, and Lab back to inks
 * with toDevice. Most colours asked of the inverse are judged by printing its answer forward again
 * and measuring the distance, so the two directions are tested against each other. The tests of
 * the built-in model share one instance through builtin(). The ICC tests open profiles from disk
 * instead, and the one that needs Ghostscript's CMYK profile is skipped where that is not
 * installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "profiles/printer_model.h"
#include "support/test_support.h"

namespace {

using namespace quendra;
using colour::Lab;
using profiles::Cmyk;

const std::filesystem::path kGhostscriptCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const std::filesystem::path kGhostscriptRgb = "/usr/share/color/icc/ghostscript/srgb.icc";

// Plain Euclidean distance in Lab, so differences of 3 in L and 4 in a give 5. The tolerances
// below are in this unit, not in CIEDE2000.
double deltaE(const Lab& x, const Lab& y) { return std::sqrt(std::pow(x.L - y.L, 2) + std::pow(x.a - y.a, 2) + std::pow(x.b - y.b, 2)); }

// The static is built on the first call and owns the model until the program ends, so the returned
// reference stays valid across tests.
const profiles::PrinterModel& builtin() {
    static const auto model = profiles::makeBuiltinModel();
    return *model;
}

TEST(BuiltinPrinterModel, PaperIsTheWhiteOfRelativeColorimetryAndInksDarkenMonotonically) {
    const Lab paper = builtin().toLab(Cmyk{});
    EXPECT_NEAR(paper.L, 100.0, 1e-9);
    EXPECT_NEAR(paper.a, 0.0, 1e-9);
    EXPECT_NEAR(paper.b, 0.0, 1e-9);
    const colour::Xyz white = builtin().paperWhite();
    EXPECT_DOUBLE_EQ(white.Y, 1.0);
    // toLab measures against the paper, which makes paper L = 100. mediaXyz turns such a Lab back
    // into absolute XYZ, so the paper's Lab has to give the paper white again.
    const colour::Xyz media = builtin().mediaXyz(paper);
    EXPECT_NEAR(media.X, white.X, 1e-9);
    EXPECT_NEAR(media.Z, white.Z, 1e-9);

    // Every single-ink ramp gets darker with more ink, and dot gain makes half the ink
    // print more than half way between paper and solid (in luminance).
    for (int ink = 0; ink < 4; ++ink) {
        // Starts above 100 so that step 0, bare paper with L = 100, passes the strict comparison
        // too.
        double previous = 101.0;
        for (int step = 0; step <= 20; ++step) {
            Cmyk x;
            (ink == 0 ? x.c : ink == 1 ? x.m : ink == 2 ? x.y : x.k) = step / 20.0;
            const double L = builtin().toLab(x).L;
            EXPECT_LT(L, previous) << "ink " << ink << " step " << step;
            previous = L;
        }
    }
    // Inverts the cube-root branch of CIE L*: L = 100 gives 1 and L = 50 gives about 0.18.
    const auto luminance = [](double L) { return std::pow((L + 16.0) / 116.0, 3.0); };
    const double half = luminance(builtin().toLab(Cmyk{0, 0, 0, 0.5}).L);
    const double solid = luminance(builtin().toLab(Cmyk{0, 0, 0, 1}).L);
    // Without dot gain, half coverage would reflect the mean of paper (1.0) and solid. The print
    // has to be darker than that mean by at least 0.1.
    EXPECT_LT(half, (1.0 + solid) / 2.0 - 0.1);
}

TEST(BuiltinPrinterModel, InverseReprintsInGamutColoursWithinTheInkLimit) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> amount(0.0, 1.0);
    const double limit = profiles::builtinModelSpec().totalInk;
    std::vector<Lab> targets;
    // Targets are made by printing random inks, so each is a colour the model can reach. Rejected
    // draws are repeated until 300 are kept, and the fixed seed makes a failure repeatable.
    while (targets.size() < 300) {
        Cmyk x{amount(rng), amount(rng), amount(rng), amount(rng)};
        const double total = x.c + x.m + x.y + x.k;
        if (total > limit - 0.2) continue;   // keep clear of the limit: those colours are reachable
        targets.push_back(builtin().toLab(x));
    }
    std::vector<Cmyk> inks(targets.size());
    builtin().toDevice(targets, inks);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Cmyk& x = inks[i];
        EXPECT_LE(x.c + x.m + x.y + x.k, limit + 1e-9);
        EXPECT_LT(deltaE(builtin().toLab(x), targets[i]), 0.5)
            << targets[i].L << " " << targets[i].a << " " << targets[i].b;
        // The batch and the single call agree: each colour is solved on its own.
        const Cmyk one = builtin().toDevice(targets[i]);
        // Exact equality is meant: a batch must not carry a starting point or rounding from one
        // colour over to the next.
        EXPECT_EQ(one.c, x.c);
        EXPECT_EQ(one.k, x.k);
    }
}

TEST(BuiltinPrinterModel, BlackGenerationRuleLeavesLightGreysWithoutBlack) {
    const Cmyk light = builtin().toDevice(Lab{90.0, 0.0, 0.0});
    EXPECT_EQ(light.k, 0.0);
    EXPECT_GT(light.c, 0.0);
    const Cmyk dark = builtin().toDevice(Lab{30.0, 0.0, 0.0});
    EXPECT_GT(dark.k, 0.6);
    const Cmyk saturated = builtin().toDevice(Lab{50.0, 60.0, 30.0});
    EXPECT_LT(saturated.k, 0.05);
    for (const Cmyk& x : {light, dark}) {
        // The reference has the printed colour's own L, which leaves only the a and b cast in the
        // distance.
        const Lab printed = builtin().toLab(x);
        EXPECT_LT(deltaE(printed, Lab{printed.L, 0.0, 0.0}), 0.05);
    }
}

TEST(BuiltinPrinterModel, ColoursOutsideTheGamutGoToTheNearestPrintableColour) {
    const double limit = profiles::builtinModelSpec().totalInk;
    std::vector<Cmyk> grid;
    for (int c = 0; c <= 8; ++c)
        for (int m = 0; m <= 8; ++m)
            for (int y = 0; y <= 8; ++y)
                for (int k = 0; k <= 8; ++k)
                    if (c + m + y + k <= 8 * limit) grid.push_back({c / 8.0, m / 8.0, y / 8.0, k / 8.0});
    std::vector<Lab> printable(grid.size());
    builtin().toLab(grid, printable);

    for (const Lab target : {Lab{50, 120, 0}, Lab{95, -60, 100}, Lab{2, 0, 0}, Lab{30, -80, -80}, Lab{100, 0, 40}}) {
        const Lab got = builtin().toLab(builtin().toDevice(target));
        double nearest = 1e9;
        // Grid colours are printable, so the nearest of them is an upper bound for the true
        // minimum. The inverse must do as well as the grid, with 0.05 of slack.
        for (const Lab& p : printable) nearest = std::min(nearest, deltaE(p, target));
        EXPECT_LE(deltaE(got, target), nearest + 0.05) << target.L << " " << target.a << " " << target.b;
    }
    // Numbers that are no colour print nothing rather than garbage.
    const Cmyk none = builtin().toDevice(Lab{std::nan(""), 0.0, 0.0});
    EXPECT_EQ(none.c + none.m + none.y + none.k, 0.0);
}

TEST(IccPrinterModel, ReadsAPrinterProfileWithLittleCms) {
    if (!std::filesystem::exists(kGhostscriptCmyk)) GTEST_SKIP() << "no " << kGhostscriptCmyk;
    const auto model = profiles::openIccModel(kGhostscriptCmyk);
    EXPECT_FALSE(model->description().empty());
    const Lab paper = model->toLab(Cmyk{});
    EXPECT_NEAR(paper.L, 100.0, 0.01);
    EXPECT_NEAR(paper.a, 0.0, 0.01);
    EXPECT_DOUBLE_EQ(model->paperWhite().Y, 1.0);
    const Lab black = model->toLab(Cmyk{1, 1, 1, 1});
    EXPECT_LT(black.L, 20.0);
    // A mid grey goes through the profile's own separation and prints back closely.
    const Cmyk grey = model->toDevice(Lab{50.0, 0.0, 0.0});
    EXPECT_GT(grey.k, 0.0);
    EXPECT_LT(deltaE(model->toLab(grey), Lab{50.0, 0.0, 0.0}), 1.5);
}

TEST(IccPrinterModel, RefusesFilesThatAreNoCmykOutputProfile) {
    test::TempDir tmp;
    const auto text = tmp / "notes.icc";
    {
        std::FILE* f = std::fopen(text.c_str(), "w");
        std::fputs("this is no ICC profile\n", f);
        std::fclose(f);
    }
    struct Case {
        std::filesystem::path file;
        const char* reason;
    };
    std::vector<Case> cases{{tmp / "missing.icc", "no such file"}, {tmp.path(), "not a regular file"},
                            {text, "not an ICC profile"}};
    if (std::filesystem::exists(kGhostscriptRgb)) cases.push_back({kGhostscriptRgb, "not CMYK"});
    for (const Case& c : cases) {
        try {
            profiles::openIccModel(c.file);
            // A non-fatal failure lets the remaining cases run. An exception other than ModelError
            // is not caught here and fails the test.
            ADD_FAILURE() << c.file << " was accepted";
        } catch (const profiles::ModelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
        }
    }
}

}  // namespace
