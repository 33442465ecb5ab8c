// Reading and writing gamut-mapping records in profile sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "model/gma_record.h"
#include "colour/gma_select.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace quendra::colour {
namespace {

// Fills the record with a byte pattern so that a field the code under test forgets to set keeps an
// obviously wrong value. The description is then assigned again to make it a proper text, and the
// flag and the spare value get known contents because the defaults must leave these two alone.
GmaRecord scribbled() {
    GmaRecord rec;
    std::memset(&rec, 0x5A, sizeof rec);
    rec.description.assign("scribbled");
    rec.disabled = 1;
    rec.global[kSpare] = 7.25;
    return rec;
}

TEST(GmaRecord, DefaultsKeepTheDisabledFlagAndTheSpareValue) {
    GmaRecord rec = scribbled();
    setGmaDefaults(rec);
    EXPECT_EQ(rec.description.view(), "UNTITLED");
    EXPECT_EQ(rec.intent, 0);
    EXPECT_EQ(rec.method, 0);
    EXPECT_EQ(rec.disabled, 1);
    EXPECT_EQ(rec.global[kSpare], 7.25);
    EXPECT_EQ(rec.global[kClipping], 0.85);
    EXPECT_EQ(rec.global[kContrast], 0.44);
    EXPECT_EQ(rec.global[kSaturation], 0.5);
    EXPECT_EQ(rec.global[kBrightness], 0.5);
    EXPECT_EQ(rec.global[kGamma], 0.38);

    EXPECT_EQ(rec.anchors[0].name.view(), "Maroon");
    // Hues are given in degrees but stored in radians: 6.97 degrees becomes about 0.1216.
    EXPECT_DOUBLE_EQ(rec.anchors[0].hue, 6.97 * std::numbers::pi / 180);
    EXPECT_EQ(rec.anchors[0].colour, 0x8000FFu);
    EXPECT_EQ(rec.anchors[8].name.view(), "Aqua");
    EXPECT_EQ(rec.anchors[8].colour, 0xFF8000u);  // R 0, G 128, B 255 as 0x00BBGGRR
    EXPECT_EQ(rec.anchors[11].name.view(), "Magenta");
    EXPECT_DOUBLE_EQ(rec.anchors[11].hue * 180 / std::numbers::pi, 336.81);
    for (const auto& a : rec.anchors)
        for (double h : a.H) EXPECT_EQ(h, 0.0);
}

TEST(GmaRecord, AnEmptySectionGivesTheDefaults) {
    GmaRecord rec = scribbled();
    // Starting from the scribbled record shows that the reader applies the defaults itself; a
    // caller need not call setGmaDefaults first. A missing DISSABLED key leaves the flag as it
    // was.
    readGmaRecord(platform::IniFile("[GMA_1]\r\n"), "GMA_1", rec);
    EXPECT_EQ(rec.description.view(), "UNTITLED");
    EXPECT_EQ(rec.intent, 0);
    EXPECT_EQ(rec.method, 0);
    EXPECT_EQ(rec.disabled, 1);
    EXPECT_EQ(rec.global[kSpare], 7.25);
    EXPECT_EQ(rec.global[kGamma], 0.38);
}

TEST(GmaRecord, ReadsTheSectionsKeys) {
    // The lists are uneven on purpose: H#3 is short and has an unreadable item, while H#11 has
    // more items than the ten an anchor holds. The key DISSABLED must keep this spelling to be
    // found.
    const platform::IniFile ini(
        "[GMA_2]\n"
        "DESC=Saturated posters and a description that is much longer than forty characters\n"
        "RI#=2\nM#=1\nDISSABLED=1\n"
        "GMA=0.1,0.9,0.4,0.6,0.55,0.3,0\n"
        "H#3=0.5,x,1\n"
        "H#11=1,2,3,4,5,6,7,8,9,10,11,0\n");
    GmaRecord rec{};
    // The section is asked for in lower case although the text has GMA_2, so the lookup has to
    // ignore case.
    readGmaRecord(ini, "gma_2", rec);
    // The text is cut after 40 characters, which falls right behind the word "that".
    EXPECT_EQ(rec.description.view(), "Saturated posters and a description that");
    EXPECT_EQ(rec.intent, 2);
    EXPECT_EQ(rec.method, 1);
    EXPECT_EQ(rec.disabled, 1);
    const double globals[6] = {0.1, 0.9, 0.4, 0.6, 0.55, 0.3};
    // A complete list also sets the spare value at index 0, here to 0.1. The seventh item, the
    // closing 0, is not stored.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rec.global[i], globals[i]) << i;

    // In an anchor list a bad item counts as 0 and reading goes on, so the 1 after "x" still lands
    // at index 2. The global list is stricter and is refused as a whole.
    const double h3[10] = {0.5, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int r = 0; r < 10; ++r) EXPECT_EQ(rec.anchors[3].H[r], h3[r]) << r;
    // Items eleven and twelve, 11 and 0, are dropped; storing them would run past the ten values
    // of H.
    for (int r = 0; r < 10; ++r) EXPECT_EQ(rec.anchors[11].H[r], r + 1.0) << r;
    EXPECT_EQ(rec.anchors[3].name.view(), "Yellow") << "names, hues and colours always come from the defaults";
}

TEST(GmaRecord, AGlobalListOfFiveItemsKeepsTheDefaults) {
    GmaRecord rec{};
    readGmaRecord(platform::IniFile("[S]\nGMA=1,1,1,1,1\n"), "S", rec);
    // All five items are 1, so a single accepted one would show up in place of 0.85 or 0.38.
    EXPECT_EQ(rec.global[kClipping], 0.85);
    EXPECT_EQ(rec.global[kGamma], 0.38);
}

// A list with an item that is no number is taken as a list too short: no value before
// the bad item is kept beside the defaults after it.
TEST(GmaRecord, AGlobalItemThatIsNoNumberKeepsAllSixDefaults) {
    GmaRecord rec{};
    // 0.25 differs from both the 0.9 in the list and the zero of a fresh record, so it can survive
    // only if the reader neither stores nor resets this element.
    rec.global[0] = 0.25;
    readGmaRecord(platform::IniFile("[S]\nDESC=Mine\nGMA=0.9,0.7,oops,0.6,0.5,0.4,0\nH#2=0.3,0,0,0,0,0,0,0,0,0,0\n"),
                  "S", rec);
    EXPECT_EQ(rec.description.view(), "Mine");
    EXPECT_EQ(rec.global[0], 0.25) << "the spare value keeps its own";
    EXPECT_EQ(rec.global[kClipping], 0.85);
    EXPECT_EQ(rec.global[kContrast], 0.44);
    EXPECT_EQ(rec.anchors[2].H[0], 0.3) << "the rest of the section is read";
}

TEST(GmaRecord, WritesTheStoredLayout) {
    GmaRecord rec{};
    setGmaDefaults(rec);
    rec.description.assign("Logo");
    rec.intent = 5;
    rec.method = 1;
    rec.disabled = 1;
    rec.anchors[0].H[0] = 0.123456;
    platform::IniFile ini;
    writeGmaRecord(ini, "GMA_4", rec);
    EXPECT_EQ(ini.readString("GMA_4", "DESC", ""), "Logo");
    EXPECT_EQ(ini.readString("GMA_4", "RI#", ""), "5");
    EXPECT_EQ(ini.readString("GMA_4", "M#", ""), "1");
    // The six values are written with four decimals in index order, followed by a plain closing 0.
    // Anchor lists have the same shape with ten values, and 0.123456 is rounded to 0.1235.
    EXPECT_EQ(ini.readString("GMA_4", "GMA", ""), "0.0000,0.8500,0.4400,0.5000,0.5000,0.3800,0");
    EXPECT_EQ(ini.readString("GMA_4", "H#0", ""),
              "0.1235,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0");
    EXPECT_TRUE(ini.valueExists("GMA_4", "H#11"));
    // The disabled flag is never written, even when set. Code that saves a record and reads it
    // into a fresh one must carry the flag over itself.
    EXPECT_FALSE(ini.valueExists("GMA_4", "DISSABLED"));
}

TEST(GmaRecord, WriteThenReadKeepsFourDecimalsAndTheDisabledFlag) {
    GmaRecord out{};
    setGmaDefaults(out);
    out.description.assign("Round trip");
    out.global[kSaturation] = 0.612349;
    // The first term runs through negative and positive values; the second lies below the fourth
    // decimal and is mostly lost in writing. For n = 0 and r = 1, -0.59999 is stored as -0.6000.
    for (int n = 0; n < kHueAnchors; ++n)
        for (int r = 0; r < 10; ++r) out.anchors[n].H[r] = (n - 6) * 0.1 + r * 0.00001;
    platform::IniFile ini;
    writeGmaRecord(ini, "GMA_0", out);

    GmaRecord in{};
    // The file holds no flag, so this 1 has to come through the read untouched.
    in.disabled = 1;
    readGmaRecord(platform::IniFile(ini.text()), "GMA_0", in);
    EXPECT_EQ(in.description.view(), "Round trip");
    EXPECT_EQ(in.disabled, 1);
    EXPECT_DOUBLE_EQ(in.global[kSaturation], 0.6123);
    for (int n = 0; n < kHueAnchors; ++n)
        for (int r = 0; r < 10; ++r)
            EXPECT_NEAR(in.anchors[n].H[r], out.anchors[n].H[r], 0.00005) << n << "," << r;
}

TEST(GmaRecord, ADescriptionCannotAddLinesToTheProfile) {
    GmaRecord rec{};
    setGmaDefaults(rec);
    // Each carriage return and line feed is written as a space, hence the two spaces after "Evil"
    // in the expected text. Written as they are, these characters would start a second RI# key and
    // a new section when the profile is read again.
    rec.description.assign("Evil\r\nRI#=5\n[GAM_0]");
    platform::IniFile ini;
    writeGmaRecord(ini, "GMA_0", rec);
    const platform::IniFile reread(ini.text());
    EXPECT_EQ(reread.sections(), std::vector<std::string>{"GMA_0"});
    EXPECT_EQ(reread.readString("GMA_0", "RI#", ""), "0");
    EXPECT_EQ(reread.readString("GMA_0", "DESC", ""), "Evil  RI#=5 [GAM_0]");
}

TEST(GmaSelect, WithoutAProfileTheDefaultsCarryTheIntent) {
    ColourEngine engine;
    GmaRecord rec = scribbled();
    // The defaults set the intent to 0, so the requested 3 has to be put in after them. The flag
    // survives here just as it does in setGmaDefaults.
    selectGmaByIntent(engine, 3, rec);
    EXPECT_EQ(rec.description.view(), "UNTITLED");
    EXPECT_EQ(rec.intent, 3);
    EXPECT_EQ(rec.disabled, 1);
}

}  // namespace
}  // namespace quendra::colour
