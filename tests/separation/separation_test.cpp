// Row colour separation: cells through the profile and without one, the direct
// separation of colour-mode-5 pixels, and spot colours inserted into built tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/ink_curves.h"
#include "colour/ulut.h"
#include "colour/usegment.h"
#include "platform/ini_file.h"
#include "plugin/plugin_fixture.h"
#include "plugin/activation.h"
#include "separation/separation.h"
#include "separation/separation_tables.h"
#include "separation/table_profile.h"

namespace quendra::separation {
namespace {

using PV = PlaneValues;
constexpr plugin::UcrSettings kNoBlackGeneration{1.0, 0.5, 1.0, 0.0, 1020, 1};

// An engine with identity curves and lightness tables (loaded, so black folding acts).
std::unique_ptr<colour::ColourEngine> identityEngine(plugin::UcrSettings ucr = kNoBlackGeneration) {
    auto e = std::make_unique<colour::ColourEngine>();
    colour::loadCurves(e->inkCurves, platform::IniFile(""), 0.0);
    e->workingUcr = ucr;
    return e;
}

// A valid lookup table whose every cell holds the same six amounts.
void constantLookupTable(colour::ColourEngine& e, std::array<std::uint8_t, 6> ink) {
    std::vector<std::uint8_t> bytes(colour::kLutFileSize, 0);
    const std::int32_t format = colour::kLutFormat;
    std::memcpy(bytes.data(), &format, 4);
    for (std::size_t c = 0; c < colour::kLutCellCount; ++c)
        std::memcpy(bytes.data() + colour::kLutHeaderSize + c * colour::kLutCellSize, ink.data(), 6);
    colour::readLookupTable(e.lookupTable, bytes);
}

std::vector<std::uint8_t> cellOf(const SeparationTables& t, int i, int j, int k) {
    std::vector<std::uint8_t> v;
    for (int n = 0; n < t.channels(); ++n) v.push_back(t.table(n)[cellIndex(i, j, k)]);
    return v;
}

TEST(PlainSeparation, WhiteBlackAndPrimaries) {
    auto e = identityEngine(plugin::UcrSettings{0.0, 0.5, 1.0, 1.0, 1020, 1});
    EXPECT_EQ(separateColourPlain(*e, 255, 255, 255), (PV{255, 255, 255, 255, 255, 255, 255, 255}));
    // Black is black ink only: no black generation when every component is 0.
    EXPECT_EQ(separateColourPlain(*e, 0, 0, 0), (PV{0, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(separateColourPlain(*e, 255, 0, 0), (PV{255, 255, 0, 0, 255, 255, 255, 255}));
    // (128, 64, 0): K = 127, C = 0, M = 127, Y = 255 as amounts before black generation.
    auto noBg = identityEngine();
    EXPECT_EQ(separateColourPlain(*noBg, 128, 64, 0), (PV{128, 255, 128, 0, 255, 255, 255, 255}));
}

TEST(PlainSeparation, CurvesActOnPlaneValuesAndRedBlueStayPaper) {
    auto e = identityEngine();
    for (int v = 0; v < 256; ++v) {
        e->inkCurves.curve[colour::kBlackCurve][v] = static_cast<std::uint8_t>(v / 2);
        e->inkCurves.curve[colour::kRedCurve][v] = 7;
        e->inkCurves.curve[colour::kOrangeCurve][v] = 9;
    }
    SeparationTables t;
    t.allocate(8);
    separateCellPlain(*e, t, 64, 64, 64, 255, 255, 255);
    // Black's curve sees the plane value 255; orange's curve sees 255 too; red and blue are not curved.
    EXPECT_EQ(cellOf(t, 64, 64, 64), (std::vector<std::uint8_t>{127, 255, 255, 255, 9, 255, 255, 255}));
}

TEST(ProfileSeparation, OrderOfLookupBlackGenerationLimitAndCurves) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 6> ink;
        plugin::UcrSettings ucr;
        int channels;
        std::vector<std::uint8_t> cell;
    };
    const Case cases[] = {
        {"amounts inverted", {0, 100, 50, 0, 20, 10}, kNoBlackGeneration, 6, {255, 155, 205, 255, 235, 245}},
        {"four tables take K C M Y", {30, 100, 50, 0, 20, 10}, kNoBlackGeneration, 4, {225, 155, 205, 255}},
        {"eight tables: red and blue print nothing", {0, 0, 0, 0, 0, 0}, kNoBlackGeneration, 8,
         {255, 255, 255, 255, 255, 255, 255, 255}},
        // 5 x 255 = 1275 over the budget 1020: each of the five to 204 (51 as plane value).
        {"ink limit covers the fifth and sixth ink", {0, 255, 255, 255, 255, 255}, kNoBlackGeneration, 6,
         {255, 51, 51, 51, 51, 51}},
        {"ink limit budget is MaxInk - K", {255, 255, 255, 255, 0, 0}, {1.0, 0.5, 1.0, 0.0, 255, 1}, 4,
         {0, 255, 255, 255}},
        // Total black generation: K = 128 moves into C, M, Y entirely.
        {"black generation", {128, 0, 0, 0, 0, 0}, {0.0, 0.5, 0.0, 1.0, 1020, 1}, 4, {255, 127, 127, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = identityEngine(c.ucr);
        constantLookupTable(*e, c.ink);
        SeparationTables t;
        t.allocate(c.channels);
        separateCell(*e, t, 10, 20, 30, 40, 80, 120, false);
        EXPECT_EQ(cellOf(t, 10, 20, 30), c.cell);
        EXPECT_EQ(cellOf(t, 10, 20, 31), std::vector<std::uint8_t>(std::size_t(c.channels), 0)) << "only the one cell";
    }
}

TEST(ProfileSeparation, WithoutAValidLookupTableNoInk) {
    auto e = identityEngine();
    EXPECT_EQ(separateColour(*e, 0, 0, 0, false), (PV{255, 255, 255, 255, 255, 255, 255, 255}));
    constantLookupTable(*e, {200, 200, 200, 200, 200, 200});
    e->lookupTable.valid = false;   // the header's format number was not 567
    EXPECT_EQ(separateColour(*e, 50, 0, 0, true), (PV{255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(DirectSeparation, ModesAndInkMasks) {
    struct Case {
        const char* what;
        int c0, c1, c2, tag;
        PV planes;
    };
    const Case cases[] = {
        {"black only", 200, 0, 0, 1, {55, 255, 255, 255, 255, 255, 255, 255}},
        {"bit 7 is not part of the mode", 200, 0, 0, 128 + 1, {55, 255, 255, 255, 255, 255, 255, 255}},
        {"cyan, magenta, yellow", 10, 20, 30, 0, {255, 245, 235, 225, 255, 255, 255, 255}},
        {"combination entry 3 is C, M, Y", 10, 20, 30, 64 + 3, {255, 245, 235, 225, 255, 255, 255, 255}},
        {"combination entry 0 is K, C, M", 10, 20, 30, 64 + 0, {245, 235, 225, 255, 255, 255, 255, 255}},
        // Six bits: the first two and the last get values, the bits between nothing.
        {"mask of six bits", 10, 20, 30, 0x3F, {245, 235, 255, 255, 255, 225, 255, 255}},
        {"mask of two bits drops the third value", 10, 20, 30, 0x30, {255, 255, 255, 255, 245, 235, 255, 255}},
        {"empty combination entry", 10, 20, 30, 64 + 56, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"combination with red and blue", 10, 20, 30, 64 + 55, {255, 255, 255, 255, 255, 245, 235, 225}},
    };
    auto e = identityEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(separatePixelDirect(*e, c.c0, c.c1, c.c2, c.tag), c.planes);
    }
}

TEST(DirectSeparation, BlackGenerationLimitAndCurvesActOnDirectInk) {
    // Total black generation: a mask's black moves into C, M, Y; black only keeps its black.
    auto e = identityEngine(plugin::UcrSettings{0.0, 0.5, 0.0, 1.0, 1020, 1});
    EXPECT_EQ(separatePixelDirect(*e, 10, 20, 30, 0x3F), (PV{255, 226, 245, 245, 255, 225, 255, 255}));
    EXPECT_EQ(separatePixelDirect(*e, 100, 0, 0, 1), (PV{155, 255, 255, 255, 255, 255, 255, 255}));

    auto limited = identityEngine(plugin::UcrSettings{1.0, 0.5, 1.0, 0.0, 255, 1});
    EXPECT_EQ(separatePixelDirect(*limited, 200, 200, 200, 0), (PV{255, 170, 170, 170, 255, 255, 255, 255}));
    EXPECT_EQ(separateInkAmounts(*limited, 0, 100, 100, 100, 100, 100), (PV{255, 204, 204, 204, 204, 204, 255, 255}));

    // Every channel goes through its own curve once, also red and blue of a mask.
    for (int v = 0; v < 256; ++v) {
        e->inkCurves.curve[colour::kBlackCurve][v] = static_cast<std::uint8_t>(255 - v);
        e->inkCurves.curve[colour::kBlueCurve][v] = static_cast<std::uint8_t>(v / 2);
    }
    EXPECT_EQ(separatePixelDirect(*e, 200, 0, 0, 1), (PV{200, 255, 255, 255, 255, 255, 255, 127}));
}

TEST(DirectSeparation, CombinationEntry63IsAnAssertion) {
    auto e = identityEngine();
    try {
        separatePixelDirect(*e, 1, 2, 3, 64 + 63);
        FAIL() << "no error";
    } catch (const colour::AssertionError& err) {
        EXPECT_STREQ(err.what(), "z=63, Spot Color? (Drivers/upluginform, line 1645)");
    }
    EXPECT_NO_THROW(separatePixelDirect(*e, 1, 2, 3, 63));   // the mask 63 itself is six inks
}

TEST(DirectSeparation, SetCellDirectFillsTheTablesThereAre) {
    auto e = identityEngine();
    for (int channels : {4, 6, 8}) {
        SeparationTables t;
        t.allocate(channels);
        setCellDirect(*e, t, 1, 2, 3, 10, 20, 30, 64 + 55);   // G, R, B
        const std::vector<std::uint8_t> all{255, 255, 255, 255, 255, 245, 235, 225};
        EXPECT_EQ(cellOf(t, 1, 2, 3), std::vector<std::uint8_t>(all.begin(), all.begin() + channels));
    }
}

// ---- Spot colours ----

struct SpotWorld : test::PluginWorld {
    SpotWorld() {
        test::writeSampleProfile(home / "Profiles", "Sample.icc");
        driver.settings.ProfileName.assign("Sample.icc");
        colour::setGmaDefaults(driver.settings.Gma);
        driver.settings.Gma.disabled = 0;
        driver.colour.workingUcr = kNoBlackGeneration;
    }
    // The colour's plane values with the profile's table and no gamut mapping.
    PV expected(int l, int a, int b) {
        auto e = std::make_unique<colour::ColourEngine>();
        SeparationState s;
        activateProfile(*e, s, (home / "Profiles" / "Sample.icc").string(), true, 0.0);
        e->gma.active.disabled = 1;
        e->workingUcr = kNoBlackGeneration;
        return separateColour(*e, l, a, b, true);
    }
    int writtenCells() const {
        int n = 0;
        for (std::uint8_t v : driver.separation.tables.bytes()) n += v != 0;
        return n;
    }
};

TEST(SpotColour, BeforeTheTablesExistNothingHappens) {
    SpotWorld w;
    plugin::insertSpotColor(w.driver, {10, 10, 10, 2, 50, 0, 0});
    EXPECT_FALSE(w.driver.separation.profileActive);
    EXPECT_EQ(w.driver.settings.Gma.disabled, 0);
    w.driver.settings.Gma.disabled = 1;
    plugin::insertSpotColor(w.driver, {10, 10, 10, 2, 50, 0, 0});
    EXPECT_EQ(w.driver.settings.Gma.disabled, 1);
}

TEST(SpotColour, CubeOfHostColoursBecomesTheColour) {
    SpotWorld w;
    w.driver.separation.tables.allocate(4);
    const PV v = w.expected(60, 40, -20);
    ASSERT_NE(v, (PV{255, 255, 255, 255, 255, 255, 255, 255})) << "the colour prints some ink";

    // 3 ... 7 on each axis reaches nodes 1 and 2: eight cells.
    plugin::insertSpotColor(w.driver, {5, 5, 5, 2, 60, 40, -20});
    EXPECT_EQ(w.writtenCells(), 8 * 4);
    for (int i : {1, 2})
        for (int j : {1, 2})
            for (int k : {1, 2}) EXPECT_EQ(cellOf(w.driver.separation.tables, i, j, k), std::vector<std::uint8_t>(v.begin(), v.begin() + 4));

    // Afterwards: the flag is back, the profile active without its lookup table.
    EXPECT_EQ(w.driver.settings.Gma.disabled, 0);
    EXPECT_EQ(w.driver.colour.gma.active.disabled, 0);
    EXPECT_TRUE(w.driver.separation.profileActive);
    EXPECT_FALSE(w.driver.colour.lookupTable.present());
}

TEST(SpotColour, EdgesOfTheHostRange) {
    struct Case {
        int c1, spread, cells;
    };
    // 254 with Spread 0 is node (254 + 2) div 4 = 64; 300 +- 2 lies outside 0 ... 255;
    // a negative spread reaches nothing.
    const Case cases[] = {{254, 0, 1}, {300, 2, 0}, {10, -1, 0}, {0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c1);
        SpotWorld w;
        w.driver.separation.tables.allocate(4);
        plugin::insertSpotColor(w.driver, {c.c1, 100, 100, c.spread, 30, 0, 0});
        EXPECT_EQ(w.writtenCells(), c.cells * 4);
        if (c.c1 == 254) {
            EXPECT_NE(w.driver.separation.tables.table(0)[cellIndex(64, 25, 25)], 0);
        }
    }
}

}  // namespace
}  // namespace quendra::separation
