// The settings dialog as Qt widgets. The driver's headers come first: Qt's keyword
// macros (slots, signals) would rewrite them.
#include "platform/memory_spooler.h"
#include "platform/tick_clock.h"
#include "plugin/driver.h"
#include "plugin/settings.h"
#include "settings_ui/forms/settings_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

#include "qt/qt_support.h"
#include "support/test_support.h"

using namespace quendra;
namespace fs = std::filesystem;

namespace {

// create_directories accepts a folder that already exists, so this can be called for each picture.
fs::path screenshotDir() {
    const fs::path dir = fs::path(QUENDRA_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    return dir;
}

}  // namespace

// Works through the dialog with real clicks and checks each step twice where it can: in the
// driver's record or switches, and in what the form or its widgets show.
TEST(SettingsDialogQt, ClickingThroughThePagesAndTheAdvancedMenu) {
    test::ensureQt();
    test::TempDir dir;
    auto ui = std::make_shared<platform::ScriptedUi>();
    plugin::Driver driver{plugin::Services{std::make_shared<platform::Registry>(dir / "registry"),
                                           std::make_shared<platform::ManualTickClock>(1000), ui,
                                           std::make_shared<platform::MemorySpooler>(),
                                           platform::Folders::fixed(dir.path(), dir.path(), dir / "tmp", dir / "tmp" / "Corvane")}};
    // The record needs its defaults before the form is built on the driver.
    plugin::resetSettings(driver.settings, driver.colour);
    settings_ui::Tfsettings form(driver);
    // The form is shown before the Qt window wraps it, so the window starts from the state Show
    // leaves.
    form.Show();
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Printer Settings");
    auto* pages = test::widget<QTabWidget>(window, "PageControl1");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 7);
    // One name per page in tab order; the count asserted above keeps the index within this array.
    const char* shots[] = {"general", "output", "profiles", "dither", "gcr", "page-size", "properties"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        // The tab was changed on the widget, so this shows that the change reached the form.
        EXPECT_EQ(form["PageControl1"].itemIndex, i);
        window.render().save(QString::fromStdString((screenshotDir() / ("settings-" + std::string(shots[i]) + ".png")).string()));
    }
    // The page is brought to the front first, since a mouse click needs a visible widget.
    pages->setCurrentIndex(3);
    // A radio button reacts only on its mark and label. The default click point is the widget's
    // centre, which can lie beyond a short label, so the click goes near the left edge.
    QTest::mouseClick(test::widget<QRadioButton>(window, "Dither3"), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(driver.settings.DitherType, 3);
    EXPECT_EQ(test::widget<QLabel>(window, "DitherName")->text(), "Clustered Dot Screen");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("DitherPreview"), form["DitherPreview"].picture), "");

    pages->setCurrentIndex(4);
    QTest::mouseClick(test::widget<QRadioButton>(window, "GcrTotal"), Qt::LeftButton, {}, QPoint(5, 8));
    // The choice lands in the driver's record at once, before any OK.
    EXPECT_EQ(driver.settings.Ucr.X2, plugin::kUcrPresets[0].X2);
    EXPECT_EQ(test::pictureDifference(window.widgetOf("CurvePaintBox"), form["CurvePaintBox"].picture), "");

    // The Profiles page's "Advanced" button drops the same menu down.
    QMenu* advanced = test::widget<QPushButton>(window, "AdvancedButton")->menu();
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->actions().front()->text(), "Use Default Profile");
    // The search takes in the actions of nested menus too; trigger() runs one as choosing it
    // would, without opening the menu.
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == "Disable GMA") action->trigger();
    // The driver's switch and the menu item's check mark have to change together.
    EXPECT_TRUE(driver.separation.switches.disableGma);
    EXPECT_TRUE(form["DisableGMA1"].checked);

    QTest::mouseClick(test::widget<QPushButton>(window, "CancelButton"), Qt::LeftButton);
    // The form is not run modally here, so the result is read straight from it.
    EXPECT_EQ(form.modalResult, platform::ModalResult::Cancel);
}
