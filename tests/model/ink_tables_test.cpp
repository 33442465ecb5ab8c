// The shared ink, print-mode, dot-mode and roll tables.
#include <gtest/gtest.h>

#include <bit>

#include "model/ink_tables.h"
#include "model/records.h"

namespace quendra::plugin {
namespace {

TEST(InkTables, InkSetByNameIsExactAndSkipsTheLastEntries) {
    struct Case {
        std::string_view name;
        int index;
    };
    // Matching is case-sensitive, and an unknown name gives 0, the same result as the first set.
    // RGB also gives 0 although it is the name at index 11, because the search ends before that
    // entry.
    const Case cases[] = {{"CMYK_OrGr_LCLM", 3}, {"cmyk_orgr_lclm", 0}, {"RGB", 0}, {"?", 6},
                          {"MONO", 10},          {"CMYK", 0},          {"", 0},    {"CMYK_OrGr", 1}};
    for (const auto& c : cases) EXPECT_EQ(inkSetByName(c.name), c.index) << c.name;
}

TEST(InkTables, ChannelsAndPlanesPerInkSet) {
    struct Case {
        int inkSet, channels, planes;
    };
    // Planes exceed channels where light inks are added at the printer: set 3 separates into 6
    // channels and prints with 8 planes. The indexes -1 and 13 fall back to 4 and 4.
    const Case cases[] = {{0, 4, 4}, {1, 6, 6}, {2, 4, 6},   {3, 6, 8},  {4, 4, 8},
                          {5, 4, 8}, {6, 4, 4}, {12, 4, 4}, {13, 4, 4}, {-1, 4, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(separationChannels(c.inkSet), c.channels) << c.inkSet;
        EXPECT_EQ(printerPlanes(c.inkSet), c.planes) << c.inkSet;
    }
    EXPECT_EQ(inkSetName(11), "RGB");
    EXPECT_EQ(inkSetDescription(4), "4.   8 Color CMYK+Lc+Lm+Mc+mM");
    EXPECT_EQ(inkSetName(13), "");
    EXPECT_EQ(inkSetName(-1), "");
    // An index can have planes but no description: set 5 prints with 8 planes, yet its text is
    // empty.
    EXPECT_EQ(inkSetDescription(5), "");
}

TEST(InkTables, PrintModes) {
    struct Case {
        std::string_view name;
        int dpi, passes;
    };
    // DRAFT must match exactly; other names, apart from CUSTOM, get the normal mode.
    const Case cases[] = {{"DRAFT", 150, 2}, {"NORMAL", 300, 4}, {"HIRES", 300, 4}, {"", 300, 4},
                          {"draft", 300, 4}, {"PHOTO", 300, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverSettings s{};
        // These starting values differ from every expected result, so a field that applyPrintMode
        // skips is noticed.
        s.XResolution = s.YResolution = 720;
        s.Passes = 8;
        s.DotMode = 5;
        applyPrintMode(s, c.name);
        EXPECT_EQ(s.XResolution, c.dpi);
        EXPECT_EQ(s.YResolution, c.dpi);
        EXPECT_EQ(s.Passes, c.passes);
        EXPECT_EQ(s.DotMode, 0);
    }
    DriverSettings custom{};
    custom.XResolution = 720;
    custom.YResolution = 360;
    custom.Passes = 8;
    custom.DotMode = 5;
    // CUSTOM leaves the caller's values alone, including unequal resolutions.
    applyPrintMode(custom, "CUSTOM");
    EXPECT_EQ(custom.XResolution, 720);
    EXPECT_EQ(custom.YResolution, 360);
    EXPECT_EQ(custom.Passes, 8);
    EXPECT_EQ(custom.DotMode, 5);
}

TEST(InkTables, DotModesAndRollWidths) {
    for (int mode : {3, 4, 5}) EXPECT_EQ(bitsPerPixel(mode), 2) << mode;
    for (int mode : {0, 1, 2, 6, -1}) EXPECT_EQ(bitsPerPixel(mode), 1) << mode;
    EXPECT_EQ(dotModeLabel(3), "3.  V1");
    EXPECT_EQ(dotModeLabel(6), "");

    const float widths[] = {588, 892, 1045, 1248, 1350, 1502};
    // The loop needs kRollWidthCount to be no larger than the six widths listed here. Indexes
    // outside the table give 0 and an empty label instead of reading past it.
    for (int i = 0; i < kRollWidthCount; ++i) EXPECT_EQ(rollWidth(i), widths[i]);
    EXPECT_EQ(rollWidthLabel(2), "42 Inch");
    EXPECT_EQ(rollWidth(6), 0.0f);
    EXPECT_EQ(rollWidth(-1), 0.0f);
    EXPECT_EQ(rollWidthLabel(6), "");
}

TEST(InkTables, ThreeInkCombinations) {
    const auto& t = threeInkCombinations();
    EXPECT_EQ(t[0], 0x07);  // black + cyan + magenta
    EXPECT_EQ(t[1], 0x0B);
    EXPECT_EQ(t[3], 0x0E);  // cyan + magenta + yellow
    EXPECT_EQ(t[54], 0xD0);
    EXPECT_EQ(t[55], 0xE0);  // green + red + blue
    // Each entry is a bit mask of three inks out of eight, and 8 x 7 x 6 / 6 = 56 such masks
    // exist. Three bits each in strictly rising order rules out duplicates, so the table must hold
    // every combination once. The remaining eight places are zero.
    for (int i = 0; i < 56; ++i) {
        EXPECT_EQ(std::popcount(unsigned{t[i]}), 3) << i;
        if (i) {
            EXPECT_LT(t[i - 1], t[i]) << i;
        }
    }
    for (int i = 56; i < 64; ++i) EXPECT_EQ(t[i], 0) << i;
}

}  // namespace
}  // namespace quendra::plugin
