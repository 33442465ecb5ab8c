/*
 * Drives the custom media form with scripted user actions and checks both what its controls show
 * and what reaches the settings record. Show() fills the controls from the record and Collect()
 * reads them back, while some controls write to the record as soon as they change. The tests
 * therefore look at the record before or after Collect(), depending on which path they check. The
 * last tests open the form as a dialog of its own and read the paper list directly.
 */
#include "settings_ui/custom_media.h"
#include "settings_ui/forms/custom_media_form.h"

#include <gtest/gtest.h>

#include "colour/colour_engine.h"
#include "platform/ui/script.h"
#include "plugin/settings.h"

using namespace quendra;
using platform::ui::parseActions;
using platform::ui::ScriptUi;

namespace {

plugin::DriverSettings defaults() {
    plugin::DriverSettings s{};
    colour::ColourEngine engine;
    plugin::resetSettings(s, engine);
    return s;
}

// The form works on `s` and `ui`, so both must be declared, and thus constructed, before it.
struct Media {
    plugin::DriverSettings s = defaults();
    ScriptUi ui;
    settings_ui::Tfcustommedia form{s, ui};
    void run(std::string_view actions) {
        // Assigns into the object the form already uses instead of making another one. Beeps and
        // messages of earlier runs go with the old value.
        ui = ScriptUi(parseActions(actions));
        ui.run(form);
    }
    std::string text(const char* name) { return form[name].text; }
};

}  // namespace

TEST(CustomMedia, PaperSizesInPortraitAndLandscape) {
    const struct {
        const char* actions;
        const char* width;
        const char* height;
    } cases[] = {
        {"select PaperList ISO A3", "297.0", "420.0"},
        {"click LandscapeRadio\nselect PaperList ISO A3", "420.0", "297.0"},
        {"select PaperList ANSI A", "215.9", "279.4"},
        {"select PaperList ANSI A\nclick LandscapeRadio", "279.4", "215.9"},   // the orientation swaps the values
        {"select PaperList ISO A4\nselect PaperList Custom", "210.0", "297.0"},  // Custom does nothing
        {"select PrinterWidthList 36 Inch", "892.0", "0.0"},
        {"select PaperList ISO A3\nclick InchButton", "11.69", "16.54"},
    };
    for (const auto& c : cases) {
        Media m;
        // Each case starts from a sheet, because a roll shows a height of 0.0, as the printer
        // width case does. In inches A3 reads 297 / 25.4 = 11.69 by 420 / 25.4 = 16.54.
        m.form["SheetRadio"].checked = true;
        m.form["RollRadio"].checked = false;
        m.run(c.actions);
        EXPECT_EQ(m.text("PageWidthEdit"), c.width) << c.actions;
        EXPECT_EQ(m.text("PageHeightEdit"), c.height) << c.actions;
    }
    Media roll;
    roll.form.setChecked(roll.form["SheetRadio"], true);
    EXPECT_EQ(roll.form["PageHeightEdit"].colour, (platform::Rgb{255, 255, 255}));
    roll.run("select PrinterWidthList 36 Inch");
    EXPECT_TRUE(roll.form["RollRadio"].checked);
    EXPECT_EQ(roll.form["PageHeightEdit"].colour, (platform::Rgb{240, 240, 240}));
}

TEST(CustomMedia, InchesShowTheSameMillimetresAndCollectKeepsThem) {
    Media m;
    m.run("select PaperList ANSI A\nclick InchButton");
    EXPECT_EQ(m.text("PageWidthEdit"), "8.50");
    m.form.Collect();
    EXPECT_FLOAT_EQ(m.s.PageWidth, 215.9f);   // not 8.50 x 25.4 read back from the text
    // A value typed while inches are shown is taken as inches: 10 x 25.4 = 254.0 mm.
    m.run("set PageWidthEdit text 10\nclick MmButton");
    EXPECT_EQ(m.text("PageWidthEdit"), "254.0");
    m.form.Collect();
    EXPECT_FLOAT_EQ(m.s.PageWidth, 254.0f);
}

TEST(CustomMedia, ShowAndCollectOfValuesOutsideTheLists) {
    Media m;
    // The two fields treat unknown values differently. The ink set has an edit field beside its
    // list, so 7 survives Show and Collect; the dot style has only the list, which falls back to
    // its first entry, and Collect then stores 0.
    m.s.InkSet = 7;
    m.s.DotMode = 9;
    m.form.Show();
    EXPECT_EQ(m.form["InkSetList"].itemIndex, -1);
    EXPECT_EQ(m.text("InksetEdit"), "7");
    EXPECT_EQ(m.form["DotStyleList"].text, "0.  N");
    EXPECT_FALSE(m.form["InkPicture"].picture.width() > 0);   // no picture for set 7
    m.form.Collect();
    EXPECT_EQ(m.s.InkSet, 7);
    EXPECT_EQ(m.s.DotMode, 0);

    m.form["PrinterWidthList"].itemIndex = -1;
    m.form.Collect();
    EXPECT_EQ(m.s.RollWidthIndex, 5);
}

TEST(CustomMedia, PresetsShowAtOnceAndTheInkSetListCollects) {
    Media m;
    m.run("click DraftButton");
    EXPECT_EQ(m.text("XDpiEdit"), "150");
    EXPECT_EQ(m.text("YDpiEdit"), "150");
    EXPECT_EQ(m.text("PassesEdit"), "2");
    EXPECT_EQ(m.form["DotStyleList"].text, "0.  N");
    EXPECT_EQ(m.ui.beeps, 1);

    m.run("select InkSetList 3");
    EXPECT_EQ(m.s.InkSet, 3);
    EXPECT_EQ(m.text("InksetEdit"), "3");
    EXPECT_EQ(m.form["InkPicture"].picture.width(), m.form["InkPicture"].bounds.width);

    m.run("set PassesEdit text 6");
    EXPECT_EQ(m.s.Passes, 6);
    // "Inkset#" only repaints the picture; its value reaches the record at the next Collect.
    m.run("set InksetEdit text 1");
    EXPECT_EQ(m.s.InkSet, 3);
}

TEST(CustomMedia, AFailedReadInstallsThePrintDefaults) {
    Media m;
    // Values other than the defaults in fields the script never touches, which shows that the
    // whole record is replaced and not just the resolution.
    m.s.PrinterIndex = 3;
    m.s.OutputFile.assign("/tmp/x.prn");
    m.s.XResolution = 720;
    m.form.Show();
    m.run("set XDpiEdit text many");   // collects through the settings dialog's Collect and Show
    EXPECT_EQ(m.s.XResolution, 300);
    EXPECT_EQ(m.s.PrinterIndex, -1);
    EXPECT_EQ(m.s.OutputFile.view(), "");
    EXPECT_EQ(m.text("XDpiEdit"), "300");
}

TEST(CustomMedia, OnItsOwnOkStoresAndCancelLeavesTheRecord) {
    for (const bool ok : {true, false}) {
        plugin::DriverSettings s = defaults();
        // Choosing an ink set writes to the form's record at once, so Cancel has something to keep
        // from the caller. Comparing the whole record also catches a change in any other field.
        const plugin::DriverSettings before = s;
        ScriptUi ui(parseActions(std::string("select InkSetList 2\nselect PaperList ISO A4\n") +
                                 (ok ? "click OKButton" : "click CancelButton")));
        EXPECT_EQ(settings_ui::editCustomMedia(ui, s), ok);
        if (ok) {
            EXPECT_EQ(s.InkSet, 2);
            EXPECT_FLOAT_EQ(s.PageWidth, 210.0f);
        } else {
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
        }
    }
}

TEST(CustomMedia, PaperEntriesThatAreNotNumbersFail) {
    // An entry is name, width, height and unit, separated by tabs. A decimal comma must raise an
    // error, not pass as 8.
    EXPECT_THROW(settings_ui::paperSize("Odd\t8,5\t11\ti", false), std::invalid_argument);
    EXPECT_EQ(settings_ui::paperList().size(), 42u);
    EXPECT_EQ(settings_ui::paperList().back(), "Custom");
    EXPECT_EQ(settings_ui::paperName(settings_ui::paperList()[19]), "DIN A4");
}
