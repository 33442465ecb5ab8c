/*
 * Runs the printer settings dialog against a driver whose registry, clock, spooler and user
 * interface are test versions in a temporary folder. Show() copies the driver's settings into the
 * controls; a change in a control goes into the settings either at once or only at Collect(). OK
 * also writes the record to the registry, while Cancel leaves the stored one alone. Most tests
 * script the user's actions and then compare controls, record and store, and others cover presets,
 * run-time switches, the dither preview and unreadable profiles.
 */
#include "settings_ui/forms/settings_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/memory_spooler.h"
#include "platform/tick_clock.h"
#include "platform/ui/script.h"
#include "plugin/presets.h"
#include "plugin/settings.h"
#include "support/test_support.h"

using namespace quendra;
using platform::ui::parseActions;
using platform::ui::ScriptUi;

namespace {

// Declaration order matters: the driver is built from the folder, registry and user interface
// above it, and the form, which refers to the driver, is destroyed before it.
struct Dialog {
    quendra::test::TempDir dir;
    std::shared_ptr<platform::Registry> registry = std::make_shared<platform::Registry>(dir.path() / "registry");
    std::shared_ptr<ScriptUi> ui = std::make_shared<ScriptUi>();
    plugin::Driver driver{plugin::Services{registry, std::make_shared<platform::ManualTickClock>(1000), ui,
                                           std::make_shared<platform::MemorySpooler>(),
                                           platform::Folders::fixed(dir.path(), dir.path(), dir.path() / "tmp",
                                                                    dir.path() / "tmp" / "Corvane")}};
    std::unique_ptr<settings_ui::Tfsettings> form;

    Dialog() {
        plugin::resetSettings(driver.settings, driver.colour);
        // A known starting value. Tests change it to 16 or 30 and recognise the untouched or
        // restored record by the 4.
        driver.settings.NoiseAmount = 4;
    }
    // Replaces any form opened before, so a reference from an earlier call no longer holds.
    settings_ui::Tfsettings& open() {
        form = std::make_unique<settings_ui::Tfsettings>(driver);
        form->Show();
        return *form;
    }
    // The driver shares the ScriptUi pointer, so the new script is assigned into the same object;
    // a new pointer would leave the driver with the old one. Recorded messages, beeps and
    // programs, as well as flags set on the object, are replaced too.
    void run(std::string_view actions) {
        *ui = ScriptUi(parseActions(actions));
        ui->run(*form);
    }
    // The dialog as the host opens it, driven by the actions.
    bool runModal(std::string_view actions, std::string_view page = "") {
        *ui = ScriptUi(parseActions(actions));
        // Unlike run(), this creates the form inside the call, so it is gone on return and only
        // the driver and the registry can be examined.
        return settings_ui::runSettingsDialog(driver, page, {}, {}, {});
    }
};

}  // namespace

TEST(SettingsDialog, ShowFillsThePagesFromTheRecord) {
    Dialog d;
    d.driver.settings.DitherType = 3;
    auto& f = d.open();
    EXPECT_EQ(f.caption, "Printer Settings");
    EXPECT_TRUE(f["Dither3"].checked);
    EXPECT_FALSE(f["Dither0"].checked);
    EXPECT_EQ(f["DitherName"].caption, "Clustered Dot Screen");
    EXPECT_FALSE(f["NoiseDescription"].visible);
    EXPECT_TRUE(f["ScreenPanel"].visible);
    EXPECT_FALSE(f["RipToFile"].checked);
    EXPECT_FALSE(f["FileNameEdit"].enabled);
    EXPECT_EQ(f["RecordLabel"].caption, std::string(d.driver.settings.DriverName.view()) + " Size: 2248");
    EXPECT_EQ(f["NoiseEdit"].text, "4");
    EXPECT_EQ(f["QueueList"].items, (std::vector<std::string>{"Memory A", "Memory B"}));
    EXPECT_EQ(f["GcrIdLabel"].caption, settings_ui::gcrIdText(d.driver.settings.Ucr));
    EXPECT_EQ(f["DitherPreview"].picture.width(), f["DitherPreview"].bounds.width);
    EXPECT_EQ(f["CurvePaintBox"].picture.width(), f["CurvePaintBox"].bounds.width);

    const std::vector<std::string> pages = f["PageControl1"].items;
    EXPECT_EQ(pages, (std::vector<std::string>{"General", "Output", "Profiles", "Dither", "GCR", "Page Size",
                                               "Properties"}));

    // A method outside the list keeps the buttons and behaves as a matrix method.
    d.driver.settings.DitherType = 9;
    f.Show();
    EXPECT_TRUE(f["Dither3"].checked);
    EXPECT_TRUE(f["ScreenPanel"].visible);
}

TEST(SettingsDialog, ShowWritesNothingIntoTheRecord) {
    for (int dither : {0, 2, 5, 7}) {
        Dialog d;
        d.driver.settings.DitherType = dither;
        d.driver.settings.OutputFile = "/tmp/out.prn";
        d.driver.settings.PrinterIndex = 1;
        // A record equal to a preset checks that preset's button, here GcrLight. Show has to
        // recognise it by its values.
        d.driver.settings.Ucr = plugin::kUcrPresets[3];
        const plugin::DriverSettings before = d.driver.settings;
        auto& f = d.open();
        // A second Show on a filled form. Many controls write to the record when they change, so
        // filling them must not set off those writes.
        f.Show();
        EXPECT_EQ(std::memcmp(&before, &d.driver.settings, sizeof before), 0) << dither;
        EXPECT_TRUE(f["RipToFile"].checked);
        EXPECT_EQ(f["QueueList"].text, "Memory B");
        EXPECT_TRUE(f["GcrLight"].checked);
    }
}

TEST(SettingsDialog, ControlsWriteAtOnceOrAtCollect) {
    // Copies the eight angles into a vector, so they can be compared with a list in one step.
    const auto angles = [](const plugin::DriverSettings& s) { return std::vector<double>(s.ScreenAngles, s.ScreenAngles + 8); };
    const struct {
        const char* actions;
        bool atOnce;   // false: only Collect writes it
        std::function<bool(const plugin::DriverSettings&)> written;
    } cases[] = {
        {"set NoiseEdit text 16", true, [](auto& s) { return s.NoiseAmount == 16; }},
        {"click Dither2", true, [](auto& s) { return s.DitherType == 2; }},
        {"select QueueList 1", true, [](auto& s) { return s.PrinterIndex == 1; }},
        {"click GcrTotal", true,
         [](auto& s) {
             const auto& total = plugin::kUcrPresets[0];
             return s.Ucr.X2 == total.X2 && s.Ucr.Y1 == total.Y1 && s.Ucr.Y2 == total.Y2 && s.Ucr.MaxInk == 300;
         }},
        {"click Dither1\nselect ChannelList 1\nset AngleEdit text 30", true,
         [](auto& s) { return s.ScreenAngles[1] == 30.0 && s.ScreenAngles[0] == 0.0; }},
        {"click Dither1\nclick DefaultAnglesButton", true,
         [&](auto& s) { return angles(s) == std::vector<double>{45, 15, 75, 90, 15, 45, 55, 75}; }},
        {"set ProfileEdit text /profiles/other.icc", false, [](auto& s) { return s.ProfileName.view() == "/profiles/other.icc"; }},
        {"check RipToFile on\nset FileNameEdit text /tmp/a.prn", false,
         [](auto& s) { return s.OutputFile.view() == "/tmp/a.prn"; }},
        {"check RipToFile on\nfile /tmp/chosen\nclick FileNameBrowse", false,
         [](auto& s) { return s.OutputFile.view() == "/tmp/chosen.prn"; }},
        {"select PaperList ISO A4", false, [](auto& s) { return s.PageWidth == 210.0f; }},
    };
    for (const auto& c : cases) {
        Dialog d;
        // The starting values are chosen so that no case is already fulfilled: zero angles differ
        // from both 30 and the default set. The limit of 300 stands in the record and in the
        // working UCR, and must survive the choice of a GCR preset.
        d.driver.settings.Ucr.MaxInk = 300;
        d.driver.colour.workingUcr.MaxInk = 300;
        for (double& a : d.driver.settings.ScreenAngles) a = 0;
        d.open();
        d.run(c.actions);
        // Checks both directions: a control that writes at once must have written, and one that
        // waits for Collect must not have. After Collect all of them must hold, so Collect may not
        // undo an earlier write.
        EXPECT_EQ(c.written(d.driver.settings), c.atOnce) << c.actions;
        d.form->Collect();
        EXPECT_TRUE(c.written(d.driver.settings)) << c.actions;
    }
}

TEST(SettingsDialog, RipToFileCheckedWithAnEmptyFieldStoresNoFile) {
    Dialog d;
    d.driver.settings.OutputFile = "/tmp/kept.prn";
    auto& f = d.open();
    d.run("check RipToFile off");
    EXPECT_FALSE(f["FileNameEdit"].enabled);
    // The script sets an empty text. The checked box alone does not bring back the file name
    // stored before.
    d.run("check RipToFile on\nset FileNameEdit text ");
    f.Collect();
    EXPECT_EQ(d.driver.settings.OutputFile.view(), "");
}

TEST(SettingsDialog, DefaultGcrAppliesStandardUnlessItIsChecked) {
    Dialog d;
    // Preset 2 is the one behind GcrStandard, so that button starts checked. The limit of 280 is
    // there to reveal a button that applies the preset again although it is already chosen.
    d.driver.settings.Ucr = plugin::kUcrPresets[2];
    d.driver.settings.Ucr.MaxInk = 280;
    d.open();
    const plugin::DriverSettings before = d.driver.settings;
    d.run("click DefaultGcrButton");
    EXPECT_EQ(std::memcmp(&before, &d.driver.settings, sizeof before), 0);

    // Choosing GcrNone first gives the button something to do. It then takes the curve from the
    // preset but the ink limit from the working UCR.
    d.run("click GcrNone\nclick DefaultGcrButton");
    EXPECT_TRUE((*d.form)["GcrStandard"].checked);
    EXPECT_EQ(d.driver.settings.Ucr.X1, plugin::kUcrPresets[2].X1);
    EXPECT_EQ(d.driver.settings.Ucr.MaxInk, d.driver.colour.workingUcr.MaxInk);
}

TEST(SettingsDialog, OkStoresTheRecordAndCancelLeavesTheStore) {
    for (const bool ok : {true, false}) {
        Dialog d;
        // Stores the record with a noise of 4 first, so the Cancel round has an earlier value to
        // find.
        plugin::saveSettings(*d.registry, d.driver.settings);
        // The default profile does not exist here: the profile check reports a problem and OK asks.
        const bool accepted = d.runModal(std::string("set NoiseEdit text 16\nanswer Yes\n") +
                                         (ok ? "click OKButton" : "click CancelButton"));
        EXPECT_EQ(accepted, ok);
        EXPECT_EQ(d.driver.settings.NoiseAmount, 16);   // written at once, kept in memory either way
        // Reads back into a fresh record, because the driver's own copy holds 16 in both rounds
        // and would say nothing about the store.
        plugin::DriverSettings stored{};
        ASSERT_TRUE(plugin::loadSettings(*d.registry, d.driver.folders(), stored));
        EXPECT_EQ(stored.NoiseAmount, ok ? 16 : 4);
    }
}

TEST(SettingsDialog, OkWithAProblemAsksAndNoKeepsTheDialogOpen) {
    Dialog d;
    d.open();
    d.run("answer No\nclick OKButton");
    ASSERT_EQ(d.ui->messages.size(), 1u);
    // rfind with position 0 matches only at the start of the text, so this compares the opening;
    // the problems found follow it and may vary.
    EXPECT_EQ(d.ui->messages[0].text.rfind(
                  "There is a problem with the current settings, do you wish to continue anyway?\r\r", 0),
              0u);
    EXPECT_FALSE(d.form->closed());
}

TEST(SettingsDialog, OpensOnThePageAskedFor) {
    // A page can be asked for by its control name or by its caption: `TabSize` and `Page Size`
    // both give index 5. An empty name opens the first page.
    for (const auto& [page, index] : {std::pair{"", 0}, {"TabSize", 5}, {"Page Size", 5}, {"TabDither", 3}}) {
        Dialog d;
        int shown = -1;
        *d.ui = ScriptUi(parseActions("click CancelButton"));
        // Set after the new script is assigned, since that assignment replaces the callback as
        // well. For the same reason the dialog is opened directly here: runModal() would assign
        // once more. The page must be read in the callback because the form does not outlive the
        // call.
        d.ui->onModalEnd = [&](platform::ui::Form& f) { shown = f["PageControl1"].itemIndex; };
        settings_ui::runSettingsDialog(d.driver, page, {}, {}, {});
        EXPECT_EQ(shown, index) << page;
    }
}

TEST(SettingsDialog, PresetsStoreAndSelect) {
    Dialog d;
    auto& f = d.open();
    // The preset is stored with a noise of 4 and the record then moves on to 30, so selecting the
    // preset shows whether it was really loaded. Slashes, backslashes and dots in the name must
    // come back unchanged and not act as parts of a path.
    d.run("answer Name with \\ and / and ..\nclick StoreButton\nset NoiseEdit text 30");
    EXPECT_EQ(f["PresetList"].items, (std::vector<std::string>{"Name with \\ and / and .."}));
    EXPECT_EQ(d.driver.settings.NoiseAmount, 30);
    d.run("select PresetList 0");
    EXPECT_EQ(d.driver.settings.NoiseAmount, 4);
    EXPECT_EQ(f["NoiseEdit"].text, "4");
    d.run("answer Yes\nclick RemoveButton");
    EXPECT_TRUE(f["PresetList"].items.empty());
    EXPECT_TRUE(plugin::loadPresetList(*d.registry).names.empty());
}

TEST(SettingsDialog, AdvancedSwitchesStartUncheckedAndSetTheRunTimeSwitches) {
    Dialog d;
    // The switch is on in the driver, yet its menu entry opens unchecked: the entries do not
    // mirror the driver's state.
    d.driver.separation.switches.disableGma = true;
    auto& f = d.open();
    EXPECT_FALSE(f["DisableGMA1"].checked);
    d.run("menu Use Default Profile\nmenu Disable Cached LUT");
    EXPECT_TRUE(d.driver.separation.switches.useDefaultProfile);
    EXPECT_TRUE(d.driver.separation.switches.disableCachedLut);
    d.run("menu Use Default Profile");
    EXPECT_FALSE(d.driver.separation.switches.useDefaultProfile);

    // The order counts: `seven` is not a number and must leave the 7 set by the row before it.
    // Negative numbers are accepted.
    for (const auto& [answer, mode] : {std::pair{"7", 7}, {"seven", 7}, {"-2", -2}}) {
        d.run(std::string("answer ") + answer + "\nmenu Set DebugPrintMode");
        EXPECT_EQ(d.driver.printJob.debugPrintMode, mode) << answer;
    }
}

TEST(SettingsDialog, DitherPreviewOfWhiteStaysWhite) {
    separation::ScreeningState screening;
    separation::makeNoiseTable(screening, 0);
    platform::Bitmap white(40, 30, 24);
    // Fills by stride, so any padding at the ends of the rows is set too. The loop below reads
    // only the three bytes of each pixel.
    std::memset(white.data(), 255, white.stride() * 30);
    const double angles[8]{45, 15, 75, 90, 15, 45, 55, 75};
    for (bool single : {false, true}) {
        const platform::Bitmap out = settings_ui::ditherPreview(screening, 0, angles, white, single);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width() * 3; ++x) ASSERT_EQ(out.scanLine(y)[x], 255) << x << "," << y;
    }
    // Black gets a dot everywhere.
    platform::Bitmap black(40, 30, 24);
    const platform::Bitmap dots = settings_ui::ditherPreview(screening, 1, angles, black, false);
    // With three bytes per pixel, byte 30 is the first byte of pixel 10 in that row.
    EXPECT_EQ(dots.scanLine(10)[30], 0);
}

TEST(SettingsDialog, AProfileThatCannotBeReadShowsTheCheckNotACrash) {
    // An empty file, a section structure with values that do not parse, and bytes that are no text
    // at all. Opening the form must report a problem in each case and still draw a gamut picture
    // of the usual width.
    for (const char* content : {"", "[GBD]\nSeg_0=not numbers at all\n[Profile Info]\nXRes=abc\n", "\x01\x02\xff"}) {
        Dialog d;
        const auto file = d.dir / "broken.icc";
        std::ofstream(file, std::ios::binary) << content;
        d.driver.settings.ProfileName = file.string();
        auto& f = d.open();
        EXPECT_FALSE(f["ProblemText"].caption.empty()) << content;
        EXPECT_EQ(f["GamutPicture"].picture.width(), 150);
    }
}

TEST(SettingsDialog, QueueButtonsStartTheDesktopsToolOrSayTheQueueIsNotAvailable) {
    const struct {
        const char* button;
        bool starts;
        const char* message;   // "" = none
    } cases[] = {
        {"ActivateQueueButton", true, ""},
        {"ActivateQueueButton", false, "Queue for Printer Memory B is not available"},
        {"QueuePropertiesButton", false, "\"Printer Properties\" for Memory B are not available"},
    };
    for (const auto& c : cases) {
        Dialog d;
        d.open();
        d.run("select QueueList 1");
        // Must follow run(), which replaces the ScriptUi and this flag with it. The button is then
        // clicked on the form directly, without a new script.
        d.ui->programsStart = c.starts;
        d.form->click(c.button);
        // The attempt is recorded even when the program does not start, so the arguments can be
        // checked in the failing cases too.
        ASSERT_EQ(d.ui->programs.size(), 1u) << c.button;
        EXPECT_EQ(d.ui->programs[0].back(), "Memory B");   // the name is one argument, never a command line
        ASSERT_EQ(d.ui->messages.size(), c.message[0] ? 1u : 0u) << c.button;
        if (c.message[0]) {
            EXPECT_EQ(d.ui->messages[0].text, c.message);
        }
    }
}

TEST(SettingsDialog, ModeButtonsApplyThePrintModeAndShowAgain) {
    Dialog d;
    auto& f = d.open();
    d.run("click DraftMode");
    EXPECT_EQ(d.ui->beeps, 1);
    EXPECT_EQ(d.driver.settings.XResolution, 150);
    EXPECT_EQ(f["XDpiEdit"].text, "150");   // the Properties page shows it at once
}
