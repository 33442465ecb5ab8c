// The Monitor Calibration Tool driven as a user drives it: what it shows, the gamma
// match, the bars and buttons, the list of setups, Add, Apply, Reset and Cancel.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "platform/atomic_file.h"
#include "platform/ui/script.h"
#include "plugin/forms/monitor_form.h"
#include "plugin_fixture.h"

using namespace quendra;
using platform::ModalResult;
using plugin::Tfmonitor;

namespace {

// The lists below are compared with this text byte for byte, so it keeps its \r\n line ends and
// its first comment line. [MON_3] has values but no DESC and so is not listed, which makes list
// positions and section numbers differ from there on: "Four" is entry 3 but section 4. Its level
// of 3000 lies above the limit of 2000, to show the clamping.
constexpr const char* kList =
    "; my monitors\r\n"
    "[MON_0]\r\nDESC=Current\r\n"
    "[MON_1]\r\nDESC=One\r\nRG=1.8\r\n"
    "[MON_2]\r\nDESC=Two\r\nRG=2.0\r\n"
    "[MON_3]\r\nRG=2.1\r\n"
    "[MON_4]\r\nDESC=Four\r\nRG=2.4\r\nPALETTELEVEL=3000\r\n";

// A driver whose host program folder (with capitals, for the status bar) holds the list.
struct MonitorWorld {
    // Members are built in this order: home needs world.dir, and the driver comes last so that it
    // is destroyed before the folders and the registry it was given.
    test::PluginWorld world;
    // This folder takes the place of the fixture's own home folder when the driver gets its
    // Folders. The capitals and the space in its name matter to the status bar and to the xdg-open
    // test.
    std::filesystem::path home = test::PluginWorld::made(world.dir / "Host Program");
    std::shared_ptr<platform::ui::ScriptUi> ui = std::make_shared<platform::ui::ScriptUi>();
    std::unique_ptr<plugin::Driver> driver;

    // A null list leaves Monitors.ini out altogether, which is not the same as an empty file.
    explicit MonitorWorld(const char* list = kList) {
        if (list) std::ofstream(home / "Monitors.ini", std::ios::binary) << list;
        ui->strict = false;
        // Built here and not in a member initializer, because the driver reads [MON_0] while it is
        // constructed: the file must be written and closed by then.
        driver = std::make_unique<plugin::Driver>(plugin::Services{
            world.registry, world.clock, ui, nullptr,
            platform::Folders::fixed(home, world.windir, world.tmp, world.tmp / "cache")});
    }
    std::string file() const {
        std::string s;
        platform::readFile(home / "Monitors.ini", s);
        return s;
    }
};

}  // namespace

// [MON_0] in the list has nothing but a description, so the figures shown are the defaults of the
// record. The bars hold whole numbers derived from them: brightness 80 gives 10 * ln 80 = 43.8, so
// 44; flare 0.01 is counted in thousandths, so 10; gamma 2.2 gives 255 * 0.5^(1/2.2) = 186.08, so
// 186.
TEST(MonitorTool, ShowsTheRecordWithFiveDecimalsSumsBarsAndThePath) {
    MonitorWorld w;
    Tfmonitor f(*w.driver, {});
    EXPECT_EQ(f.caption, "Monitor Calibration Tool");
    EXPECT_EQ(f["EditRX"].text, "0.41240");
    EXPECT_EQ(f["EditRG"].text, "2.20000");
    EXPECT_EQ(f["EditFB"].text, "80.00000");
    EXPECT_EQ(f["EditPALETTELEVEL"].text, "1500.00000");
    EXPECT_EQ(f["SumX"].caption, "0.95050");
    EXPECT_EQ(f["SumZ"].caption, "1.08900");
    EXPECT_EQ(f["ScrollFB"].position, 44);
    EXPECT_EQ(f["ScrollFR"].position, 10);
    EXPECT_EQ(f["ScrollGammaG"].position, 186);
    EXPECT_EQ(f["LevelG"].caption, "186");
    std::string lower = (w.home / "Monitors.ini").string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can have for bytes above 127.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(f["StatusBar1"].text, lower);
    EXPECT_NE(lower.find("host program/monitors.ini"), std::string::npos);
    // Four names for five sections: [MON_3] is skipped for want of a DESC.
    EXPECT_EQ(f["MonitorList"].items, (std::vector<std::string>{"Current", "One", "Two", "Four"}));
    EXPECT_EQ(f["MonitorList"].itemIndex, 0);

    // The Gamma toggle opens and closes the gamma match.
    EXPECT_FALSE(f["GammaPanel"].visible);
    f.click("GammaButton");
    EXPECT_EQ(f.clientHeight, 600);
    EXPECT_TRUE(f["GammaPanel"].visible);
    f.click("GammaButton");
    EXPECT_EQ(f.clientHeight, 385);
}

TEST(MonitorTool, BarsShowTheirValuesAndReleasingAppliesThem) {
    MonitorWorld w;
    Tfmonitor f(*w.driver, {});
    // Moving the field-brightness bar to 44 shows e^4.4, no decimals.
    f["ScrollFB"].position = 44;
    // The handler is called directly, since the line above merely assigns the position. e^4.4 is
    // 81.45, shown as 81: opening the form put the bar at 44 for a brightness of 80, so going
    // through the bar does not give back the exact value.
    f.FieldBrightnessChange();
    EXPECT_EQ(f["EditFB"].text, "81");
    // The gamma bar released at 186 gives the gamma that matches the stripes there.
    f.scroll(f["ScrollGammaR"], 186);
    // ln 0.5 / ln(186 / 255) = 2.19686. The bar holds whole levels, so the 2.2 that put it at 186
    // does not come back exactly.
    EXPECT_EQ(f["EditRG"].text, "2.19686");
    f.scroll(f["ScrollGammaB"], 100);
    EXPECT_EQ(f["LevelB"].caption, "100");
    // Byte 0 of a pixel is blue, as rows are stored in the order blue, green, red.
    EXPECT_EQ(f["SolidB"].picture.scanLine(0)[0], 100);

    // Releasing the flare bar runs Preview: the record and the engine follow the fields.
    int previews = 0;
    // A second form on the same driver, this time with a callback that counts the previews. It
    // starts from the record, so its brightness bar stands at 44 again, whatever was done to the
    // bars of f.
    Tfmonitor g(*w.driver, [&] { ++previews; });
    // 20 thousandths are a flare of 0.02. The checks below look at the record and at the engine's
    // conversion separately, because Preview has to update both.
    g.scroll(g["ScrollFR"], 20);
    EXPECT_EQ(previews, 1);
    EXPECT_DOUBLE_EQ(w.driver->monitor.record.flareRatio, 0.02);
    EXPECT_DOUBLE_EQ(w.driver->colour.conversions.calibrated.flareFraction, 0.02);
    // Contrast: two steps up, a beep and a Preview; not past the bar's end.
    g.click("ContrastUp");
    EXPECT_EQ(g["ScrollFB"].position, 46);
    EXPECT_EQ(w.ui->beeps, 1);
    EXPECT_EQ(previews, 2);
    // Two steps from here would end at max - 1, still on the bar, yet the button already refuses:
    // it stops a little before the end.
    g["ScrollFB"].position = g["ScrollFB"].max - 3;
    g.click("ContrastUp");
    EXPECT_EQ(g["ScrollFB"].position, g["ScrollFB"].max - 3);
    g["ScrollFR"].position = 1;
    g.click("SaturationDown");
    EXPECT_EQ(g["ScrollFR"].position, 1);
    // Still the one beep of the first press, so neither refused press made a sound.
    EXPECT_EQ(w.ui->beeps, 1);
}

// Two kinds of bad input are kept apart here. A palette level out of range, or one that is no
// number, is replaced by a usable level and Preview succeeds; a value the conversion cannot use
// makes Preview fail and change nothing.
TEST(MonitorTool, PaletteLevelsAreKeptInRangeAndBadFieldsAreRefused) {
    MonitorWorld w;
    Tfmonitor f(*w.driver, {});
    const struct {
        const char* typed;
        int level;
    } cases[] = {{"3000", 2000}, {"100", 500}, {"not a number", 500}, {"1234.4", 1234}};
    // The rows share one form and one record, so a row starts from the level the row before it
    // left.
    for (const auto& c : cases) {
        f.typeText(f["EditPALETTELEVEL"], c.typed);
        ASSERT_TRUE(f.Preview()) << c.typed;
        EXPECT_EQ(w.driver->monitor.record.paletteLevel, c.level) << c.typed;
        EXPECT_EQ(w.driver->colour.preview.paletteLevel, c.level) << c.typed;
    }
    // Choosing from the palette list fills in the field, in the same five decimals as a value read
    // from the record.
    f.select(f["PaletteList"], 1);
    EXPECT_EQ(f["EditPALETTELEVEL"].text, "500.00000");

    // Primaries on one line (blue = red), a zero white, a gamma that is no number: refused
    // with a message, the record and the engine as they were.
    const plugin::MonitorRecord before = w.driver->monitor.record;
    // Taken after the palette cases, so that the comparisons below see nothing but the effect of
    // the refused edits.
    const colour::Matrix3 matrix = w.driver->colour.conversions.calibrated.matrix;
    // The edits of a row are typed together before one Preview. The first row gives blue the
    // coordinates of red, so two primaries coincide and the matrix has no inverse.
    const std::vector<std::vector<std::pair<const char*, const char*>>> bad{
        {{"EditBX", "0.41240"}, {"EditBY", "0.21260"}, {"EditBZ", "0.01930"}},
        {{"EditWX", "0"}, {"EditWY", "0"}, {"EditWZ", "0"}},
        {{"EditGG", "two"}},
    };
    for (const auto& edits : bad) {
        // A new form per row fills its fields from the unchanged record; otherwise the bad text of
        // one row would still be there in the next.
        Tfmonitor g(*w.driver, {});
        for (const auto& [edit, text] : edits) g.typeText(g[edit], text);
        // Counting first shows that the refusal adds exactly one message, and that back() below is
        // that message and not an older one.
        const std::size_t messages = w.ui->messages.size();
        EXPECT_FALSE(g.Preview()) << edits.front().first;
        ASSERT_EQ(w.ui->messages.size(), messages + 1);
        EXPECT_NE(w.ui->messages.back().text.find("not changed"), std::string::npos);
        EXPECT_DOUBLE_EQ(w.driver->monitor.record.blue.X, before.blue.X);
        EXPECT_DOUBLE_EQ(w.driver->monitor.record.white.Y, before.white.Y);
        EXPECT_EQ(w.driver->colour.conversions.calibrated.matrix, matrix);
        // Apply stores nothing then.
        w.ui->replies.push_back(ModalResult::Yes);
        // With a Yes waiting, it cannot be a No that keeps the file as it was: the refusal itself
        // has to stop Apply.
        g.click("ApplyButton");
        EXPECT_FALSE(g.closed());
        EXPECT_EQ(w.file(), kList);
    }
}

// Choosing a setup loads its section into the record, the fields and the engine at once, without
// Preview or Apply.
TEST(MonitorTool, TheListReadsTheSectionOfEachEntry) {
    MonitorWorld w;
    Tfmonitor f(*w.driver, {});
    f.select(f["MonitorList"], 3);   // "Four": [MON_4], though [MON_3] comes before it
    EXPECT_DOUBLE_EQ(w.driver->monitor.record.redGamma, 2.4);
    EXPECT_EQ(f["EditRG"].text, "2.40000");
    // The section says 3000; the engine gets the upper limit.
    EXPECT_EQ(w.driver->colour.preview.paletteLevel, 2000);
    EXPECT_DOUBLE_EQ(w.driver->colour.conversions.calibrated.gamma[0], 2.4);
}

// New or replaced depends on the name entered: "Studio" is not in the list and gets a free
// section, while "Four", the name of the selected entry, goes back to the section it came from.
TEST(MonitorTool, AddCurrentToListWritesANewSetupOrTheChosenOne) {
    MonitorWorld w;
    {
        Tfmonitor f(*w.driver, {});
        // Nothing selected but the first: "Untitled5" proposed; the new setup takes the first
        // section without a description, [MON_3], and never a listed one.
        f.typeText(f["EditRG"], "1.9");
        w.ui->inputs.push_back("Studio");
        f.click("AddButton");
        // An ASSERT, because the checks after it call back(), which is undefined on an empty
        // vector.
        ASSERT_FALSE(w.ui->questions.empty());
        EXPECT_EQ(w.ui->questions.back().caption, "Add Settings to List");
        EXPECT_EQ(w.ui->questions.back().prompt, "Please enter a Description for this Monitor");
        EXPECT_EQ(w.ui->questions.back().defaultText, "Untitled5");
        // Loaded from disk again, so this checks what was written and not what the form holds.
        const platform::IniFile ini = platform::IniFile::load(w.home / "Monitors.ini");
        EXPECT_EQ(ini.readString("MON_3", "DESC", ""), "Studio");
        EXPECT_EQ(ini.readString("MON_3", "RG", ""), "1.9");
        EXPECT_EQ(ini.readString("MON_4", "DESC", ""), "Four");
        EXPECT_NE(w.file().find("; my monitors"), std::string::npos);
        EXPECT_EQ(f["MonitorList"].items, (std::vector<std::string>{"Current", "One", "Two", "Studio", "Four"}));
        // The list follows the section numbers, so Studio in [MON_3] comes before Four. The new
        // entry becomes the selected one, and Four moves from 3 to 4, the index chosen below.
        EXPECT_EQ(f["MonitorList"].itemIndex, 3);

        // The selected entry's name again: that section is replaced.
        f.select(f["MonitorList"], 4);
        f.typeText(f["EditGG"], "2.3");
        w.ui->inputs.push_back("Four");
        f.click("AddButton");
        EXPECT_EQ(w.ui->questions.back().defaultText, "Four");
        EXPECT_EQ(platform::IniFile::load(w.home / "Monitors.ini").readString("MON_4", "GG", ""), "2.3");
        EXPECT_EQ(f["MonitorList"].items.size(), 5u);

        // An empty answer or Cancel: nothing.
        const std::string kept = w.file();
        // The empty string is an answer without text; nullopt, further down, is the question
        // cancelled. Both have to leave the file alone.
        w.ui->inputs.push_back("");
        f.click("AddButton");
        w.ui->inputs.push_back(std::nullopt);
        f.click("AddButton");
        EXPECT_EQ(w.file(), kept);
    }
}

// The two blocks give the two ways out. The first form is gone before the second opens, so the
// second starts from the record that Cancel put back.
TEST(MonitorTool, ApplyRecordsMON0AndCancelPutsTheRecordBack) {
    MonitorWorld w;
    const colour::Matrix3 matrix = w.driver->colour.conversions.calibrated.matrix;
    {
        Tfmonitor f(*w.driver, {});
        f.typeText(f["EditRX"], "0.5");
        w.ui->replies.push_back(ModalResult::No);
        f.click("ApplyButton");
        EXPECT_EQ(w.ui->messages.back().text, "Record changes to Settings?");
        // A No answers the question about recording and does not close the form; the edit can
        // still be applied or cancelled.
        EXPECT_FALSE(f.closed());
        EXPECT_EQ(w.file(), kList);
        f.click("CancelButton");
        EXPECT_EQ(f.modalResult, ModalResult::Cancel);
        EXPECT_DOUBLE_EQ(w.driver->monitor.record.red.X, 0.4124);
        // The engine has to go back along with the record, or later conversions would use a
        // monitor the user gave up.
        EXPECT_EQ(w.driver->colour.conversions.calibrated.matrix, matrix);
    }
    {
        Tfmonitor f(*w.driver, {});
        f.typeText(f["EditRX"], "0.5");
        w.ui->replies.push_back(ModalResult::Yes);
        f.click("ApplyButton");
        EXPECT_EQ(f.modalResult, ModalResult::OK);
        const platform::IniFile ini = platform::IniFile::load(w.home / "Monitors.ini");
        EXPECT_EQ(ini.readString("MON_0", "DESC", ""), "Current");
        EXPECT_EQ(ini.readString("MON_0", "RX", ""), "0.5");
        EXPECT_EQ(ini.readString("MON_4", "DESC", ""), "Four");
        // The matrix takes the primaries as typed, without scaling them to the white: element
        // [0][0] is red X itself.
        EXPECT_DOUBLE_EQ(w.driver->colour.conversions.calibrated.matrix.m[0][0], 0.5);
    }
}

TEST(MonitorTool, OpenedModallyEditsTheListWithoutAShellAndKeepsNothingUnapplied) {
    MonitorWorld w;
    w.ui = std::make_shared<platform::ui::ScriptUi>(platform::ui::parseActions(
        "set EditRG text 1.5\nscroll ScrollFR 30\nclick EditListButton\nclick CancelButton\n"));
    // The driver still holds the pointer it was constructed with, so replacing w.ui alone would
    // leave the script unused.
    w.driver->services().ui = w.ui;
    // Releasing the flare bar runs Preview, so gamma 1.5 and flare 0.03 are already in use when
    // Cancel comes. False means nothing was applied.
    EXPECT_FALSE(plugin::showMonitorTool(*w.driver, {}));
    ASSERT_EQ(w.ui->programs.size(), 1u);
    // Program and path are separate arguments, so the space in "Host Program" needs no quoting.
    EXPECT_EQ(w.ui->programs[0], (std::vector<std::string>{"xdg-open", (w.home / "Monitors.ini").string()}));
    EXPECT_DOUBLE_EQ(w.driver->monitor.record.redGamma, 2.2);
    EXPECT_DOUBLE_EQ(w.driver->monitor.record.flareRatio, 0.01);
    EXPECT_EQ(w.file(), kList);

    // Closed without Apply or Cancel: the record it opened with, too.
    w.ui = std::make_shared<platform::ui::ScriptUi>(platform::ui::parseActions("scroll ScrollFR 30\nclose\n"));
    w.driver->services().ui = w.ui;
    EXPECT_FALSE(plugin::showMonitorTool(*w.driver, {}));
    EXPECT_DOUBLE_EQ(w.driver->monitor.record.flareRatio, 0.01);
    EXPECT_DOUBLE_EQ(w.driver->colour.conversions.calibrated.flareFraction, 0.01);
}

// Without a file the form still opens with usable values; its list is empty because no section
// exists to name.
TEST(MonitorTool, AMissingListShowsTheDefaultsInUse) {
    MonitorWorld w(nullptr);
    Tfmonitor f(*w.driver, {});
    EXPECT_EQ(f["EditWZ"].text, "1.08900");
    EXPECT_TRUE(f["MonitorList"].items.empty());
    // Apply makes the file.
    w.ui->replies.push_back(ModalResult::Yes);
    f.click("ApplyButton");
    EXPECT_EQ(platform::IniFile::load(w.home / "Monitors.ini").readString("MON_0", "DESC", ""), "Current");
}
