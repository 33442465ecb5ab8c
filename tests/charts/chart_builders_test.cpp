// The chart builders, checked on the pixels of the bitmaps they return.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "charts/charts.h"
#include "charts/test_prints.h"

namespace {

using quendra::charts::Patch;
using quendra::platform::Bitmap;
namespace charts = quendra::charts;

using Px = std::array<int, 4>;

Px at(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

constexpr Px kWhite{0, 0, 0, 1};
constexpr Px kBlack{255, 0, 0, 1};

// Unit 6: s = 36, a patch every 42 columns from column 36, separators 7 columns wide.
constexpr int kS = 36;
int patchColumn(int j) { return kS + 42 * j; }
int expectedV(int step) { return static_cast<int>(std::nearbyint(255.0 * step / 32)); }  // halves to even

TEST(RampChart, Unit6GeometryStepsAndSeparators) {
    const Bitmap chart = charts::rampChart({}, 6, 4);
    ASSERT_EQ(chart.bitsPerPixel(), 32);
    EXPECT_EQ(chart.width(), 709);
    EXPECT_EQ(chart.height(), 960);

    // No text: the first ramp starts at s div 2; its second strip u + 1 rows below the first.
    const int first = 18, second = first + kS + 1 + 6;
    EXPECT_EQ(at(chart, patchColumn(0), first - 1), kWhite);
    EXPECT_EQ(at(chart, patchColumn(0) - 1, first), kWhite);
    EXPECT_EQ(at(chart, patchColumn(0), first), kBlack);
    EXPECT_EQ(at(chart, patchColumn(0), first + kS), kBlack);          // s + 1 rows
    EXPECT_EQ(at(chart, patchColumn(0), first + kS + 1), kWhite);
    EXPECT_EQ(at(chart, patchColumn(0), second), (Px{127, 0, 0, 1}));  // 127.5 rounds to the even 128

    for (int strip = 0; strip < 2; ++strip) {
        const int y = strip == 0 ? first : second;
        for (int j = 0; j < 16; ++j) {
            const int step = j + 16 * strip, v = expectedV(step);
            SCOPED_TRACE("step " + std::to_string(step));
            EXPECT_EQ(at(chart, patchColumn(j), y), (Px{255 - v, 0, 0, 1}));
            EXPECT_EQ(at(chart, patchColumn(j) + kS - 1, y), (Px{255 - v, 0, 0, 1}));
            // The separator after the step: black once the patches get light.
            const Px sep = v > 200 ? kBlack : kWhite;
            for (int x = patchColumn(j) + kS; x < patchColumn(j + 1); ++x) EXPECT_EQ(at(chart, x, y), sep) << x;
        }
    }
    EXPECT_EQ(expectedV(25), 199);
    EXPECT_EQ(at(chart, patchColumn(9) + kS, second), kWhite);    // step 25
    EXPECT_EQ(at(chart, patchColumn(10) + kS, second), kBlack);   // step 26, v = 207
    // The last separator ends on the last column.
    EXPECT_EQ(at(chart, 708, second), kBlack);
    EXPECT_EQ(at(chart, 708, first), kWhite);

    // Ramps 1 ... 3 are cyan, magenta and yellow amounts, a whole ramp (s) apart.
    const int ramp1 = second + kS + 1 + kS;
    EXPECT_EQ(at(chart, patchColumn(0), ramp1 - 1), kWhite);
    EXPECT_EQ(at(chart, patchColumn(0), ramp1), (Px{255, 0, 0, 0}));
    EXPECT_EQ(at(chart, patchColumn(0), ramp1 + 116), (Px{0, 255, 0, 0}));
    EXPECT_EQ(at(chart, patchColumn(0), ramp1 + 232), (Px{0, 0, 255, 0}));
}

TEST(RampChart, MoreThanFourRampsCloseUpAndStopAtTheBottom) {
    const Bitmap chart = charts::rampChart({}, 6, 12);
    // Ramps 98 rows apart; orange and green through tag 50, ramps after green white.
    EXPECT_EQ(at(chart, patchColumn(0), 18 + 4 * 98), (Px{0, 255, 0, 50}));
    EXPECT_EQ(at(chart, patchColumn(0), 18 + 5 * 98), (Px{0, 0, 255, 50}));
    EXPECT_EQ(at(chart, patchColumn(0), 18 + 6 * 98), kWhite);
    // Ramp 8 is the last whose strips fit (y + 3s within 960); below it nothing is drawn.
    for (int y = 18 + 9 * 98; y < chart.height(); ++y) ASSERT_EQ(at(chart, patchColumn(15) + kS, y), kWhite) << y;
}

TEST(RampChart, TextBlockSitsAboveTheRamps) {
    Bitmap probe = charts::whiteChart(709, 960);
    const int block = charts::drawTextBlock(probe, {"CORVANE Test File", " ", "Created: 1/2/03"}, kS);
    ASSERT_GT(block, 3 * 10);
    ASSERT_LT(block, 3 * 30);

    const Bitmap chart = charts::rampChart({"CORVANE Test File", " ", "Created: 1/2/03"}, 6, 4);
    int inked = 0;
    for (int y = 0; y < block; ++y) {
        for (int x = 0; x < chart.width(); ++x) {
            const Px p = at(chart, x, y);
            ASSERT_EQ(p[1], 0);
            ASSERT_EQ(p[2], 0);
            ASSERT_EQ(p[3], 1);
            if (p[0] > 0) {
                ++inked;
                ASSERT_GE(x, kS) << "text starts at x = s";
            }
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(at(chart, patchColumn(0), block + 17), kWhite);
    EXPECT_EQ(at(chart, patchColumn(0), block + 18), kBlack);
}

TEST(SingleRamp, CutToSixtyPercentKeepsTheFirstStripAndPartOfTheSecond) {
    const Bitmap ramp = charts::singleRamp(0);  // unit 0 means 6
    EXPECT_EQ(ramp.width(), 709);
    EXPECT_EQ(ramp.height(), 114);
    const Bitmap cut = charts::cutChart(ramp, 60);
    ASSERT_EQ(cut.height(), 68);
    ASSERT_EQ(cut.width(), 709);
    EXPECT_EQ(at(cut, patchColumn(0), 0), kBlack);
    EXPECT_EQ(at(cut, patchColumn(0), 36), kBlack);
    for (int y = 37; y <= 42; ++y) EXPECT_EQ(at(cut, patchColumn(0), y), kWhite) << y;
    for (int y = 43; y <= 67; ++y) EXPECT_EQ(at(cut, patchColumn(0), y), (Px{127, 0, 0, 1})) << y;  // 25 rows
    EXPECT_EQ(at(cut, 708, 67), kBlack);
}

int patchRow(int r) { return kS + (2 * kS + 1) * r; }

TEST(PatchChart, KindsFillTheirGrids) {
    const Bitmap k20 = charts::patchChart({}, 6, 9, 20);
    EXPECT_EQ(k20.width(), 793);
    EXPECT_EQ(k20.height(), 1080);
    // All 216 patches in 12 full rows: the last is N = 215 = (5, 5, 5) * 51.
    EXPECT_EQ(at(k20, patchColumn(0), patchRow(0)), (Px{0, 0, 0, 9}));
    EXPECT_EQ(at(k20, patchColumn(1), patchRow(0)), (Px{51, 0, 0, 9}));
    EXPECT_EQ(at(k20, patchColumn(6), patchRow(1)), (Px{0, 51 * 4, 0, 9}));    // N = 24
    EXPECT_EQ(at(k20, patchColumn(17), patchRow(11)), (Px{255, 255, 255, 9}));
    EXPECT_EQ(at(k20, patchColumn(17), patchRow(11) + kS), (Px{255, 255, 255, 9}));
    EXPECT_EQ(at(k20, patchColumn(17), patchRow(11) + kS + 1), kWhite);
    EXPECT_EQ(at(k20, patchColumn(17), patchRow(12)), kWhite);

    const Bitmap k10 = charts::patchChart({}, 6, 9, 10);
    EXPECT_EQ(k10.width(), 667);
    EXPECT_EQ(at(k10, patchColumn(4), patchRow(8)), (Px{255, 255, 255, 9}));  // N = 124
    for (int j = 5; j < 15; ++j) EXPECT_EQ(at(k10, patchColumn(j), patchRow(8)), (Px{0, 0, 0, 9})) << j;
    EXPECT_EQ(at(k10, patchColumn(3), patchRow(1)), (Px{191, 191, 0, 9}));    // N = 18: levels 3, 3, 0 of 5

    const Bitmap k0 = charts::patchChart({}, 6, 5, 0);
    EXPECT_EQ(k0.width(), 709);
    EXPECT_EQ(at(k0, patchColumn(1), patchRow(4)), (Px{212, 191, 191, 5}));   // 212.5 rounds to 212
    EXPECT_EQ(at(k0, patchColumn(15), patchRow(3)), (Px{255, 255, 255, 5}));
    EXPECT_EQ(at(k0, patchColumn(6), patchRow(2)), (Px{170, 85, 170, 5}));
    EXPECT_EQ(at(k0, patchColumn(6), patchRow(6)), (Px{234, 212, 234, 5}));
    // Only the separator after patch 0 of each row is black.
    for (int x = patchColumn(0) + kS; x < patchColumn(1); ++x) EXPECT_EQ(at(k0, x, patchRow(7)), kBlack) << x;
    EXPECT_EQ(at(k0, patchColumn(1) + kS, patchRow(7)), kWhite);

    EXPECT_THROW(charts::patchChart({}, 6, 5, 7), std::invalid_argument);
}

TEST(CombinationChart, TestColourFillsEveryPatch) {
    std::vector<Patch> table;
    for (int i = 0; i < 15; ++i) table.push_back({static_cast<std::uint8_t>(10 + i), 1, 2, static_cast<std::uint8_t>(i)});
    const int y = 18;
    struct Case {
        int testColour;
        std::function<Px(int)> patch;
    };
    const Case cases[] = {
        {0, [](int j) { return j < 15 ? Px{10 + j, 1, 2, j} : Px{0, 0, 0, 0}; }},
        {3, [](int) { return Px{13, 1, 2, 3}; }},
        {15, [](int) { return Px{0, 0, 0, 0}; }},   // above the last index: blank
    };
    for (const Case& c : cases) {
        const Bitmap chart = charts::combinationChart({}, 6, 14, table, c.testColour);
        EXPECT_EQ(chart.width(), 709);
        EXPECT_EQ(chart.height(), 960);
        for (int j = 0; j < 16; ++j) {
            EXPECT_EQ(at(chart, patchColumn(j), y), c.patch(j)) << c.testColour << " " << j;
            EXPECT_EQ(at(chart, patchColumn(j) + kS - 1, y + kS), c.patch(j));
            EXPECT_EQ(at(chart, patchColumn(j) + kS, y), kWhite);   // no separators
        }
        EXPECT_EQ(at(chart, patchColumn(0), y + kS + 1), kWhite);  // one row only
    }
}

TEST(Combinations, TablesOfTheTestPrints) {
    EXPECT_EQ(charts::primaryCombinations(4).size(), 15u);
    const auto six = charts::primaryCombinations(6);
    ASSERT_EQ(six.size(), 42u);
    EXPECT_EQ((Px{six[0].c0, six[0].c1, six[0].c2, six[0].tag}), (Px{0, 0, 0, 0}));
    EXPECT_EQ((Px{six[3].c0, six[3].c1, six[3].c2, six[3].tag}), (Px{255, 255, 0, 3}));
    EXPECT_EQ((Px{six[41].c0, six[41].c1, six[41].c2, six[41].tag}), (Px{255, 255, 255, 56}));

    std::vector<std::string> listing;
    const auto all = charts::allInkCombinations(&listing);
    ASSERT_EQ(all.size(), 93u);
    ASSERT_EQ(listing.size(), 93u);
    // Red alone: the first combination holding red is entry 20, K + C + R.
    const Patch red = all[42];
    EXPECT_EQ((Px{red.c0, red.c1, red.c2, red.tag}), (Px{0, 0, 255, 84}));
    EXPECT_EQ(listing[42], "42  R\t\t 0,0,255 [84] =67 -extra");
    EXPECT_EQ(listing[1], "1  K\t\t 255,0,0 [7]");
    EXPECT_EQ(listing[0], "0  \t\t 0,0,0 [7]");
    // Orange and green still fit a tag: M + O + G is mask 52.
    EXPECT_EQ(listing[40], "40  MOG\t\t 255,255,255 [52]");
    const Patch last = all[92];   // G + R + B: entry 55
    EXPECT_EQ((Px{last.c0, last.c1, last.c2, last.tag}), (Px{255, 255, 255, 64 + 55}));
}

TEST(ChartDisplay, InksOnWhite) {
    Bitmap chart = charts::whiteChart(5, 1);
    charts::setChartPixel(chart, 1, 0, {255, 0, 0, 1});     // black
    charts::setChartPixel(chart, 2, 0, {255, 0, 0, 0});     // cyan
    charts::setChartPixel(chart, 3, 0, {0, 0, 255, 84});    // red through combination entry 20
    charts::setChartPixel(chart, 4, 0, {0, 0, 0, 64 + 63}); // no combination: nothing
    const Bitmap shown = charts::chartDisplay(chart);
    ASSERT_EQ(shown.bitsPerPixel(), 24);
    const auto rgb = [&](int x) {
        const std::uint8_t* p = shown.scanLine(0) + 3 * x;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    EXPECT_EQ(rgb(0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgb(1), (std::array<int, 3>{0, 0, 0}));
    EXPECT_LT(rgb(2)[0], 50);
    EXPECT_GT(rgb(2)[2], 200);
    EXPECT_GT(rgb(3)[0], 200);
    EXPECT_LT(rgb(3)[1], 60);
    EXPECT_EQ(rgb(4), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace
