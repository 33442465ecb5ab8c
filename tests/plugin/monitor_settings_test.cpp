// The monitor record and Monitors.ini: tolerant reading, the values refused because the
// monitor conversion cannot use them, the list of setups, storing, and the record the
// driver starts with.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "plugin/monitor_settings.h"
#include "plugin_fixture.h"

using namespace quendra;
using plugin::MonitorRecord;

namespace {

// Binary mode keeps \r\n as written. The stream is a temporary, so the file is flushed and closed
// when the statement ends, before the code under test reads it.
void writeText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Returns the bytes with their line ends, so that a test can show a file was not touched at all.
std::string readText(const std::filesystem::path& p) {
    std::string s;
    platform::readFile(p, s);
    return s;
}

}  // namespace

// One bad or missing key costs no more than its own value: the keys around it are still read. The
// description is cut to twenty characters, which here ends exactly after "longer".
TEST(MonitorRecord, ReadsWhatIsThereAndKeepsTheDefaultsForTheRest) {
    const platform::IniFile ini(
        "[MON_0]\r\nDESC=A description longer than twenty\r\nRX=0.5\r\nGG=abc\r\nFB=\r\nPALETTELEVEL=1200\r\n");
    MonitorRecord r;
    plugin::readMonitorRecord(ini, "MON_0", r);
    EXPECT_EQ(r.description, "A description longer");
    EXPECT_DOUBLE_EQ(r.red.X, 0.5);
    EXPECT_DOUBLE_EQ(r.red.Y, 0.2126);         // missing
    EXPECT_DOUBLE_EQ(r.greenGamma, 2.2);       // not a number
    EXPECT_DOUBLE_EQ(r.fieldBrightness, 80.0); // empty
    EXPECT_EQ(r.paletteLevel, 1200);

    // Written and read back: every key, the other lines kept.
    platform::IniFile out("; kept\r\n[Other]\r\nA=1\r\n");
    // A value that needs four decimals, to show that writing does not round it to the two of the
    // default 0.01.
    r.flareRatio = 0.0125;
    // [MON_3] does not exist in this text yet, so writing has to add the section without
    // disturbing the comment and [Other].
    plugin::writeMonitorRecord(out, "MON_3", r);
    MonitorRecord back;
    plugin::readMonitorRecord(out, "MON_3", back);
    EXPECT_EQ(back.description, r.description);
    EXPECT_DOUBLE_EQ(back.red.X, 0.5);
    EXPECT_DOUBLE_EQ(back.flareRatio, 0.0125);
    EXPECT_NE(out.text().find("; kept"), std::string::npos);
    EXPECT_EQ(out.readString("Other", "A", ""), "1");
}

// The record is checked in one place, monitorRecordProblem, and the second half shows that storing
// and applying both keep to its verdict, each in its own way: storing throws, applying returns
// without a change.
TEST(MonitorRecord, RefusesValuesThatMakeTheConversionSingular) {
    // The lambdas capture nothing and so convert to plain function pointers. The first puts blue
    // halfway between red and green: the three differ, but one is a mix of the other two, and the
    // matrix still has no inverse.
    const struct {
        const char* what;
        void (*change)(MonitorRecord&);
    } cases[] = {
        {"primaries on one line", [](MonitorRecord& r) { r.blue = {(r.red.X + r.green.X) / 2, (r.red.Y + r.green.Y) / 2, (r.red.Z + r.green.Z) / 2}; }},
        {"a zero primary", [](MonitorRecord& r) { r.green = {0, 0, 0}; }},
        {"a zero white", [](MonitorRecord& r) { r.white = {0, 0, 0}; }},
        {"a white without Y", [](MonitorRecord& r) { r.white.Y = 0; }},
        {"a zero gamma", [](MonitorRecord& r) { r.blueGamma = 0; }},
        {"a negative gamma", [](MonitorRecord& r) { r.redGamma = -2.2; }},
        {"no field brightness", [](MonitorRecord& r) { r.fieldBrightness = 0; }},
        {"a negative flare ratio", [](MonitorRecord& r) { r.flareRatio = -0.01; }},
        {"a value that is no number", [](MonitorRecord& r) { r.green.Y = std::nan(""); }},
    };
    // The defaults have to pass, or the cases below would prove nothing. The result tests as true
    // when there is a problem.
    EXPECT_FALSE(plugin::monitorRecordProblem(MonitorRecord{}));
    for (const auto& c : cases) {
        // A fresh default record per case, so that the one change is the sole reason for a
        // refusal.
        MonitorRecord r;
        c.change(r);
        EXPECT_TRUE(plugin::monitorRecordProblem(r)) << c.what;
    }

    // Neither applied nor stored: the engine keeps its monitor, the file its bytes.
    test::TempDir dir;
    const auto file = dir / "Monitors.ini";
    writeText(file, "[MON_0]\r\nDESC=Current\r\n");
    MonitorRecord bad;
    bad.white = {0, 0, 0};
    // The check has to come before the file is opened for writing; the next line shows that its
    // bytes are unchanged.
    EXPECT_THROW(plugin::storeMonitorRecord(file, "MON_0", bad), std::invalid_argument);
    EXPECT_EQ(readText(file), "[MON_0]\r\nDESC=Current\r\n");
    colour::ColourEngine engine;
    const colour::Matrix3 before = engine.conversions.calibrated.matrix;
    // The primaries must differ from the engine's too. With the zero white alone, the matrix could
    // look unchanged even if the record had been applied.
    bad.red = {1, 0, 0};
    plugin::applyMonitorRecord(engine, bad);
    EXPECT_EQ(engine.conversions.calibrated.matrix, before);
}

// Levels are rounded and then held between 500 and 2000: 1499.6 becomes 1500, and 0 becomes 500.
// The gamma match goes from a gamma to the bar level that looks as bright as the stripes, and
// back.
TEST(MonitorRecord, PaletteLevelAndGammaMatchFigures) {
    const struct {
        double level;
        int applied;
    } levels[] = {{3000, 2000}, {100, 500}, {0, 500}, {1499.6, 1500}, {1200, 1200}};
    for (const auto& c : levels) EXPECT_EQ(plugin::clampPaletteLevel(c.level), c.applied) << c.level;
    colour::ColourEngine engine;
    MonitorRecord r;
    r.paletteLevel = 3000;
    plugin::applyMonitorRecord(engine, r);
    // The record may hold 3000; applying it is what brings the level into range for the engine.
    EXPECT_EQ(engine.preview.paletteLevel, 2000);

    // 255 * 0.5^(1/2.2) = 186.08. The way back below starts from the whole number 186, hence
    // 2.19686 and not 2.2.
    EXPECT_EQ(plugin::gammaMatchLevel(2.2), 186);
    EXPECT_EQ(platform::formatFixed(plugin::gammaOfMatchLevel(186), 5), "2.19686");
    EXPECT_EQ(plugin::gammaMatchLevel(1.0), 128);     // 127.5, half to even
    EXPECT_EQ(plugin::gammaMatchLevel(-1.0), 255);    // clamped: 255 * 2
}

// Full and black rows alternate, so from a distance the stripes give half the light of the
// primary; the solid patch beside them is what the user matches to that. Channels count 0 red, 1
// green, 2 blue, while the bytes of a pixel run blue, green, red.
TEST(MonitorRecord, GammaPatchesAreStripesOfThePrimaryBesideASolidLevel) {
    const platform::Bitmap stripes = plugin::renderGammaStripes(1, 4, 4);   // green
    const platform::Bitmap solid = plugin::renderGammaSolid(0, 186, 4, 4);  // red
    for (int y = 0; y < 4; ++y) {
        const std::uint8_t* s = stripes.scanLine(y);
        // Pixel 2 starts at byte 3 * 2, and its green is one further. Even rows are full, odd rows
        // black.
        EXPECT_EQ(s[3 * 2 + 1], y % 2 == 0 ? 255 : 0) << y;
        EXPECT_EQ(s[3 * 2 + 0], 0);
        EXPECT_EQ(s[3 * 2 + 2], 0);
        const std::uint8_t* p = solid.scanLine(y);
        EXPECT_EQ(p[2], 186);
        EXPECT_EQ(p[0] + p[1], 0);
    }
    // A patch without width gives an empty bitmap instead of failing.
    EXPECT_EQ(plugin::renderGammaSolid(0, 10, 0, 4).width(), 0);
}

TEST(MonitorSetups, EachEntryNamesTheSectionItReads) {
    // [MON_3] has no description: the fourth entry is [MON_4]'s.
    const platform::IniFile ini(
        "[MON_0]\r\nDESC=Current\r\n[MON_1]\r\nDESC=One\r\n[MON_2]\r\nDESC=Two\r\n[MON_3]\r\nRX=0.3\r\n"
        "[MON_4]\r\nDESC=Four\r\nRX=0.6\r\n[MON_21]\r\nDESC=Beyond\r\n");
    // [MON_21] has a description as well but lies beyond the sections that are listed, so four
    // entries come back.
    const auto setups = plugin::monitorSetups(ini);
    ASSERT_EQ(setups.size(), 4u);
    EXPECT_EQ(setups[3].description, "Four");
    // The section is kept with the entry because the position does not give it: entry 3 read as
    // [MON_3] would show the RX of 0.3, not the 0.6 of "Four".
    EXPECT_EQ(setups[3].section, 4);
}

TEST(MonitorSettingsAtStart, TheDriverAppliesMON0OfTheHostProgramFolder) {
    test::PluginWorld world;
    writeText(world.home / "Monitors.ini",
              "[MON_0]\r\nDESC=Current\r\nRX=0.4866\r\nRY=0.229\r\nRZ=0\r\nGX=0.2657\r\nGY=0.6917\r\nGZ=0.0451\r\n"
              "BX=0.1982\r\nBY=0.0793\r\nBZ=1.0439\r\nRG=1.8\r\nPALETTELEVEL=100\r\n");
    // The file has to be there before this line, as the driver reads it while it is constructed.
    plugin::Driver d{plugin::Services{world.registry, world.clock, world.ui, nullptr, world.folders}};
    EXPECT_EQ(d.monitor.file, world.home / "Monitors.ini");
    EXPECT_DOUBLE_EQ(d.monitor.record.red.X, 0.4866);
    EXPECT_DOUBLE_EQ(d.colour.conversions.calibrated.matrix.m[0][0], 0.4866);
    EXPECT_DOUBLE_EQ(d.colour.conversions.calibrated.gamma[0], 1.8);
    // The file's 100 is below the lower limit of 500.
    EXPECT_EQ(d.colour.preview.paletteLevel, 500);

    // The preview applies the record in use, also after it changed.
    d.monitor.record.greenGamma = 2.4;
    // Calling an empty function would throw, so its presence is asserted first. Nothing has
    // applied the new green gamma yet; the call must read the driver's record at that moment and
    // not a copy from the start.
    ASSERT_TRUE(d.colour.preview.applyMonitorSettings);
    d.colour.preview.applyMonitorSettings(d.colour);
    EXPECT_DOUBLE_EQ(d.colour.conversions.calibrated.gamma[1], 2.4);

    // A [MON_0] the conversion cannot use, or garbage: the defaults.
    for (const char* text : {"[MON_0]\r\nWX=0\r\nWY=0\r\nWZ=0\r\n", "\x01\x02garbage\r\n[[[\r\nRX=\r\n"}) {
        writeText(world.home / "Monitors.ini", text);
        // Calls the loader directly, so no new driver is needed for the second text.
        const plugin::LoadedMonitor loaded = plugin::loadCurrentMonitor(world.home / "Monitors.ini");
        EXPECT_DOUBLE_EQ(loaded.record.white.X, 0.95) << text;
        // The description shows that the whole default record is used, not a default white among
        // values from the file.
        EXPECT_EQ(loaded.record.description, "Default Monitor");
    }
}

TEST(MonitorSetups, TheShippedSetupsAddUpToTheirWhite) {
    const platform::IniFile ini = platform::IniFile::load(test::sourceDir() / "data" / "Monitors.ini");
    const auto setups = plugin::monitorSetups(ini);
    ASSERT_EQ(setups.size(), 4u);
    EXPECT_EQ(setups[0].description, "Current");
    for (const plugin::MonitorSetup& s : setups) {
        MonitorRecord r;
        // The section comes from the setup and not from the loop position, as the two may differ.
        plugin::readMonitorRecord(ini, plugin::monitorSection(s.section), r);
        EXPECT_FALSE(plugin::monitorRecordProblem(r)) << s.description;
        // R = G = B = 1 is the white, to the four decimals the file gives.
        EXPECT_NEAR(r.red.X + r.green.X + r.blue.X, r.white.X, 2e-4) << s.description;
        // Three primaries and the white, rounded to four decimals, can be off by 0.00005 apiece:
        // 0.0002 together, which is the tolerance.
        EXPECT_NEAR(r.red.Y + r.green.Y + r.blue.Y, r.white.Y, 2e-4) << s.description;
        EXPECT_NEAR(r.red.Z + r.green.Z + r.blue.Z, r.white.Z, 2e-4) << s.description;
    }
}
