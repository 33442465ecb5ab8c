// What the exports do at the boundary, on an instance of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "model/gma_record.h"
#include "platform/ini_file.h"
#include "boundary/boundary.h"
#include "plugin/job_record.h"
#include "plugin/settings.h"
#include "plugin/plugin_fixture.h"

namespace quendra::plugin {
namespace {

// Each test gets a new world, already initialised, so it starts on the defaults. s is the driver's
// own record and not a copy: a test writes settings through it and sees at once what a call
// changed. It must stay declared after w, which it refers into.
struct Boundary : ::testing::Test {
    test::PluginWorld w;
    DriverSettings& s = w.driver.settings;
    void SetUp() override { initializePlugin(w.driver); }
};

// Compares raw bytes, padding included, so a stray write between the fields also counts as a
// change.
bool sameRecord(const DriverSettings& a, const DriverSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// All the inputs carry a changed XResolution, so a record taken by mistake, even in part, would
// differ from the one saved before the loop.
TEST_F(Boundary, SetPluginDataRejectsBadInputWithoutChange) {
    DriverSettings other = s;
    other.XResolution = 720;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&other);

    DriverSettings lower = other;
    // Only the characters change; the length byte stays 11, so this case fails on letter case
    // alone.
    std::memcpy(lower.DriverName.text, "quendra_pro", 11);
    DriverSettings shorter = other;
    shorter.DriverName.length = 10;  // "Quendra_Pr"
    DriverSettings longer = other;
    longer.DriverName.length = 12;
    longer.DriverName.text[11] = ' ';
    // Larger than the record, so that the size 2249 is backed by real bytes and is refused for its
    // value alone. Its start is a valid record.
    std::vector<std::uint8_t> big(3000, 0);
    std::memcpy(big.data(), &other, sizeof other);

    struct Case {
        const char* what;
        const void* data;
        std::int32_t size;
    };
    const Case cases[] = {
        {"nil data", nullptr, 2248},
        {"size 0", bytes, 0},
        {"negative size", bytes, -5},
        {"size above the record", big.data(), 2249},
        {"lower-case signature", &lower, 2248},
        {"signature one short", &shorter, 2248},
        {"signature one long", &longer, 2248},
    };
    const DriverSettings before = s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setPluginData(w.driver, c.data, c.size);
        EXPECT_TRUE(sameRecord(s, before));
    }
}

TEST_F(Boundary, SetPluginDataTakesAValidRecordOrItsStart) {
    DriverSettings other = s;
    other.RollWidthIndex = 5;     // inside the first 100 bytes
    other.XResolution = 720;      // beyond them
    // A size below 2248 copies just that many bytes: the roll index changes, while the resolution
    // further on keeps its default of 300.
    setPluginData(w.driver, &other, 100);
    EXPECT_EQ(s.RollWidthIndex, 5);
    EXPECT_EQ(s.XResolution, 300);

    setPluginData(w.driver, &other, 2248);
    EXPECT_TRUE(sameRecord(s, other));

    DriverSettings out{};
    EXPECT_EQ(getPluginData(w.driver, &out), 2248);
    EXPECT_TRUE(sameRecord(out, other));
    EXPECT_EQ(getPluginData(w.driver, nullptr), 2248);
}

// The second world is never initialised, so its record is still all zeros. A signed record is
// accepted there too: the check looks at the incoming bytes and not at what is already stored.
TEST_F(Boundary, SetPluginDataOnTheLoadedAllZeroRecordNeedsTheSignature) {
    test::PluginWorld fresh;
    DriverSettings zeros{};
    setPluginData(fresh.driver, &zeros, 2248);
    EXPECT_TRUE(sameRecord(fresh.driver.settings, zeros));
    setPluginData(fresh.driver, &s, 2248);
    EXPECT_TRUE(sameRecord(fresh.driver.settings, s));
}

TEST_F(Boundary, DataKinds) {
    struct Case {
        std::int32_t kind;
        std::string set;
        bool accepted;
        std::string get;    // what Get gives afterwards
    };
    // The order of the rows matters, as they all work on one record. After a refused value Get
    // returns what an earlier row left: "600.5" is refused for kind 17 and the 600 from the row
    // before stays. Kinds 21 and 23 can be set but read back as empty, and unknown kinds are
    // accepted without effect.
    const Case cases[] = {
        {10, "Glossy.icc", true, "Glossy.icc"},
        {14, "/tmp/job.prn", true, "/tmp/job.prn"},
        {15, "3", true, "3"},
        {15, "-1", true, "-1"},
        {15, "", false, "-1"},
        {17, "abc", false, "300"},
        {17, "600", true, "600"},
        {17, "600.5", false, "600"},
        {18, "1200", true, "1200"},
        {18, "99999999999", false, "1200"},
        {19, "812.6", true, "813"},
        {19, "812.5", true, "812"},     // halves to even
        {19, "-3.5", true, "-4"},
        {19, "wide", false, "-4"},
        {19, "1e40", false, "-4"},
        {20, "250.4", true, "250"},
        {20, "nan", false, "250"},
        {21, "3", true, ""},
        {21, "three", false, ""},
        {23, "123456", true, ""},
        {23, "window", false, ""},
        {99, "anything", true, ""},
        {0, "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " <- '" + c.set + "'");
        EXPECT_EQ(setPluginDatatype(w.driver, c.kind, c.set), c.accepted);
        EXPECT_EQ(getPluginDatatype(w.driver, c.kind), c.get);
    }
    // What the last accepted rows left behind: -4 comes from "-3.5", since "wide" and "1e40" were
    // refused after it. The kinds that cannot be read back are checked here in the record itself.
    EXPECT_EQ(s.PageWidth, -4.0f);
    EXPECT_EQ(s.PageHeight, 250.0f);
    EXPECT_EQ(w.driver.hostWindow, 123456);
    EXPECT_EQ(s.Gma.intent, 3);
    EXPECT_EQ(s.Gma.description.view(), "UNTITLED");
}

TEST_F(Boundary, StringKindsAreClampedToTheirField) {
    // The length of a stored string is a single byte, so 255 characters are the most it can hold;
    // the other 45 are dropped and the call still succeeds.
    const std::string longText(300, 'x');
    EXPECT_TRUE(setPluginDatatype(w.driver, 10, longText));
    EXPECT_EQ(s.ProfileName.length, 255);
    EXPECT_EQ(getPluginDatatype(w.driver, 10), std::string(255, 'x'));
    EXPECT_EQ(s.padding290[0], 0) << "the next field is untouched";
}

TEST_F(Boundary, QueryPrinterReportsRollOrSheet) {
    PrinterInfo info;
    // The fill pattern makes a field that the call leaves unwritten show up as a wrong value
    // instead of a chance zero.
    std::memset(&info, 0xCC, sizeof info);
    queryPrinter(w.driver, info);
    EXPECT_EQ(info.Version, 100);
    EXPECT_EQ(info.Model[0], 11);
    EXPECT_EQ(std::memcmp(info.Model + 1, "Quendra Pro", 11), 0);
    EXPECT_EQ(info.Description[0], 30);
    EXPECT_EQ(std::memcmp(info.Description + 1, "Talmer Quendra Pro Driver V2.0", 30), 0);
    EXPECT_EQ(std::memcmp(info.DriverName, "\x0bQuendra_Pro", 12), 0);
    EXPECT_EQ(std::memcmp(info.DriverName2, "\x0bQuendra_Pro", 12), 0);
    EXPECT_EQ(info.Reserved1, 5);
    EXPECT_EQ(info.Reserved2, 215);
    // The default is roll media: the width comes from the roll index, and the length is 0 because
    // a roll has no fixed one.
    EXPECT_EQ(info.MediaWidth, 1045.0);
    EXPECT_EQ(info.MediaLength, 0.0);
    EXPECT_EQ(info.XResolution, 300);
    EXPECT_EQ(info.YResolution, 300);
    EXPECT_EQ(info.SettingsSize, 2248);

    s.RollWidthIndex = 5;
    queryPrinter(w.driver, info);
    EXPECT_EQ(info.MediaWidth, 1502.0);

    // With sheet media the page size of the record is reported instead, and the roll index set
    // above no longer counts.
    s.RollMedia = 0;
    s.PageWidth = 1500.0f;
    s.PageHeight = 2000.5f;
    s.XResolution = 720;  // the report's resolution does not follow the settings
    queryPrinter(w.driver, info);
    EXPECT_EQ(info.MediaWidth, 1500.0);
    EXPECT_EQ(info.MediaLength, 2000.5);
    EXPECT_EQ(info.XResolution, 300);

    s.RollMedia = 1;
    s.RollWidthIndex = 17;  // a damaged record: no width rather than a stray read
    queryPrinter(w.driver, info);
    EXPECT_EQ(info.MediaWidth, 0.0);
}

// In the all-zero record RollMedia is 0, so the sheet branch is taken and reports the zero page
// size.
TEST_F(Boundary, QueryPrinterBeforeInitializeReportsACustomPageOfZero) {
    test::PluginWorld fresh;
    PrinterInfo info;
    queryPrinter(fresh.driver, info);
    EXPECT_EQ(info.MediaWidth, 0.0);
    EXPECT_EQ(info.MediaLength, 0.0);
    EXPECT_EQ(info.SettingsSize, 2248);
}

TEST_F(Boundary, GetPluginSettingsInitialisesTheJobRecord) {
    s.InkSet = 3;
    s.DotMode = 4;
    s.DitherType = 2;
    s.NoiseAmount = 9;
    s.XResolution = 600;
    s.YResolution = 1200;
    s.PrinterIndex = 2;
    s.OutputFile.assign("/tmp/out.prn");
    for (int i = 0; i < 8; ++i) s.ScreenAngles[i] = 5.0 * i;
    // Leftovers of an earlier job: the status and source width must be cleared by the call, the
    // page counter must survive it.
    w.driver.job.Status = 1;
    w.driver.job.SourceWidth = 77;
    w.driver.job.PageCounter = 3;
    w.clock->set(123456);

    RenderSettings r;
    std::memset(&r, 0xCC, sizeof r);
    getPluginSettings(w.driver, r);
    // The call resets the driver's own job record and hands out the same bytes, so the host and
    // the driver start from one state.
    EXPECT_EQ(std::memcmp(&r, &w.driver.job, sizeof r), 0);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.PageStartTicks, 123456u);
    EXPECT_EQ(r.StageText[0], 24);
    EXPECT_EQ(std::memcmp(r.StageText + 1, "Initializing Printjob...", 24), 0);
    // The resolution is multiplied by 210 across and 297 down, here 126000 and 356400.
    EXPECT_EQ(r.XResolution210, 600 * 210);
    EXPECT_EQ(r.YResolution297, 1200 * 297);
    EXPECT_EQ(r.SourceWidth, 0);
    EXPECT_EQ(r.Reserved568, 1);
    EXPECT_EQ(r.Reserved569, 0);
    EXPECT_EQ(r.Reserved588, 4);
    EXPECT_EQ(r.InkSet, 3);
    // Derived from the settings: ink set 3 gives 6 channels, dot mode 4 gives 2 bits per pixel,
    // and dither type 2 is not error diffusion.
    EXPECT_EQ(r.Channels, 6);
    EXPECT_EQ(r.ColourMode, 1);
    EXPECT_EQ(r.DotMode, 4);
    EXPECT_EQ(r.BitsPerPixel, 2);
    EXPECT_EQ(r.ErrorDiffusion, 0);
    EXPECT_EQ(r.NoiseAmount, 9);
    EXPECT_EQ(r.DitherType, 2);
    EXPECT_EQ(r.ScreenAngles[7], 35.0);
    EXPECT_EQ(r.PageCounter, 3) << "pages of the document are not the job record's to reset";
    EXPECT_EQ(r.PageTotal, 1);
    EXPECT_EQ(r.PrinterIndex, 2);
    EXPECT_EQ(std::memcmp(r.OutputFile, "\x0c/tmp/out.prn", 13), 0);

    // The other side of the derived values: ink set 2 gives 4 channels, dot mode 6 gives 1 bit,
    // and dither type 0 turns error diffusion on.
    s.InkSet = 2;
    s.DotMode = 6;
    s.DitherType = 0;
    getPluginSettings(w.driver, r);
    EXPECT_EQ(r.Channels, 4);
    EXPECT_EQ(r.BitsPerPixel, 1);
    EXPECT_EQ(r.ErrorDiffusion, 1);
}

TEST_F(Boundary, ChooseDefaultGmaReadsTheProfilesGam0Section) {
    std::filesystem::create_directories(w.home / "Profiles");
    platform::IniFile profile;
    profile.writeString("GAM_0", "DESC", "Glossy default");
    profile.writeString("GAM_0", "RI#", "2");
    // A decoy whose section name differs only in the order of its letters; reading it would give
    // the wrong description.
    profile.writeString("GMA_0", "DESC", "not this one");
    profile.saveAs(w.home / "Profiles" / "Glossy.icc");

    // Set beforehand to show that loading a profile's defaults replaces the description and intent
    // but keeps this switch.
    s.Gma.disabled = 1;
    EXPECT_TRUE(setPluginDatatype(w.driver, 10, "Glossy.icc"));
    EXPECT_TRUE(choosePluginData(w.driver, 25));
    EXPECT_EQ(s.Gma.description.view(), "Glossy default");
    EXPECT_EQ(s.Gma.intent, 2);
    EXPECT_EQ(s.Gma.disabled, 1);

    // A missing profile is no failure: the selector still returns true and the description and
    // intent go back to their defaults.
    EXPECT_TRUE(setPluginDatatype(w.driver, 10, (w.dir / "missing.icc").string()));
    EXPECT_TRUE(choosePluginData(w.driver, 25));
    EXPECT_EQ(s.Gma.description.view(), "UNTITLED");
    EXPECT_EQ(s.Gma.intent, 0);
}

// Includes the selectors that the settings dialog's header gives to windows and editors (1, 11,
// 12, 22, 24). In this world they report that nothing was chosen, change no byte and show no
// message.
TEST_F(Boundary, SelectorsWithoutAnActionChooseNothing) {
    const DriverSettings before = s;
    for (int selector : {2, 0, -1, 1, 11, 12, 22, 24, 26, 1000}) {
        SCOPED_TRACE(selector);
        EXPECT_FALSE(choosePluginData(w.driver, selector));
        EXPECT_TRUE(sameRecord(s, before));
    }
    EXPECT_TRUE(w.ui->messages.empty());
}

}  // namespace
}  // namespace quendra::plugin
