/*
 * Tests dialogs and job windows at three levels: forms wrapped in a Qt window and clicked in the
 * test itself, a print job sent through the shared library's exports, and whole runs of the
 * command-line program. The form tests compare widgets with the form's own state and pictures, or
 * the edited record with one from a scripted run. The job test keeps the order initialise,
 * prepare, open, document, page, rows, and then closes them in reverse. The command-line tests
 * print with and without the window and compare the output bytes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "output/forms/output_forms.h"
#include "platform/ui/script.h"
#include "plugin/settings.h"
#include "qt/qt_support.h"
#include "quendra/plugin.h"
#include "settings_ui/forms/custom_media_form.h"
#include "settings_ui/forms/help_popup.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

using namespace quendra;
namespace fs = std::filesystem;

namespace {

// A fresh default record on each call. The custom media test needs two equal ones to start from,
// because it compares the results byte for byte.
plugin::DriverSettings defaults() {
    plugin::DriverSettings s{};
    colour::ColourEngine engine;
    plugin::resetSettings(s, engine);
    return s;
}

// Finds a window the test has no pointer to. Hidden windows are skipped and null is returned when
// none matches, so the same search also proves that a window has gone.
QWidget* topLevel(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

fs::path screenshotDir() {
    const fs::path dir = fs::path(QUENDRA_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(CustomMediaQt, ClickingThroughGivesTheScriptedRecord) {
    test::ensureQt();
    plugin::DriverSettings scripted = defaults();
    // The same choices as the clicks below, played as a script, give the expected record.
    platform::ui::ScriptUi script(platform::ui::parseActions(
        "select InkSetList 1\nscroll PageControl1 1\nclick LandscapeRadio\nselect PaperList ISO A3\nclick OKButton"));
    ASSERT_TRUE(settings_ui::editCustomMedia(script, scripted));

    plugin::DriverSettings s = defaults();
    platform::ScriptedUi quiet;
    settings_ui::Tfcustommedia form(s, quiet);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    // Changing the current index from code would not send activated, which Qt keeps for a user's
    // choice, so the signal is emitted by hand.
    emit test::widget<QComboBox>(window, "InkSetList")->activated(1);
    // Near the left edge, where the button's mark is; the widget's centre may lie beyond the label
    // and do nothing.
    QTest::mouseClick(test::widget<QRadioButton>(window, "LandscapeRadio"), Qt::LeftButton, {}, QPoint(5, 8));
    test::widget<QListWidget>(window, "PaperList")->setCurrentRow(6);   // ISO A3
    QTest::mouseClick(test::widget<QPushButton>(window, "OKButton"), Qt::LeftButton);
    ASSERT_EQ(form.modalResult, platform::ModalResult::OK);
    // The test calls this itself after OK, before it reads the record.
    form.Collect();
    // Comparing the whole record also catches a field that only one of the two ways has changed.
    EXPECT_EQ(std::memcmp(&s, &scripted, sizeof s), 0);
    EXPECT_EQ(s.InkSet, 1);
    // A3 is 297 by 420 mm, so a width of 420 needs both the paper and the landscape choice to have
    // arrived.
    EXPECT_FLOAT_EQ(s.PageWidth, 420.0f);
    EXPECT_EQ(test::pictureDifference(window.widgetOf("InkPicture"), form["InkPicture"].picture), "");
}

TEST(HelpPopupQt, ShowsModelessAndClosesWhenItLosesFocus) {
    test::ensureQt();
    test::TempDir dir;
    // A minimal help file with one section. Its title and section name make up the window title
    // expected below, and the Key line becomes the shortcut label.
    std::ofstream(dir / "Quendra_Pro.ini") << "[Dither]\nTitle=Screening\nKey=Page:  Dither\n{\nDots.\n}\n";
    platform::ScriptedUi ui;
    auto popup = settings_ui::createHelpPopup(ui, dir / "Quendra_Pro.ini", "Dither", std::nullopt, dir.path());
    ASSERT_TRUE(popup);
    // The window refers to the popup and is declared after it, so it is destroyed first.
    auto window = std::make_unique<platform::qt::FormWindow>(*popup, nullptr);
    window->show();
    EXPECT_EQ(window->windowTitle(), "Screening  [Dither]");
    EXPECT_EQ(test::widget<QLabel>(*window, "label_Shortcut")->text(), "Page:  Dither");
    EXPECT_FALSE(test::widget<QToolButton>(*window, "dPDFhelp")->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Escape goes to the Qt window, but the check is on the form, which must learn that it was
    // closed.
    EXPECT_TRUE(popup->closed());
}

TEST(SpoolFormQt, PauseAndAbortReachTheTransfer) {
    test::ensureQt();
    output::Tfspoolfile form;
    form.showState({"Quendra", "job.prn", "0.04 Mb", "0.00 Mb", 40000, 0, 0, true, true, false});
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Spooling Print File");
    window.render().save(QString::fromStdString((screenshotDir() / "spool.png").string()));
    QTest::mouseClick(test::widget<QToolButton>(window, "dpause"), Qt::LeftButton);
    // Pausing is a state of the form and does not enter the request queue, which is why the list
    // below holds no entry for it.
    EXPECT_TRUE(form.paused());
    QTest::mouseClick(test::widget<QToolButton>(window, "dabort"), Qt::LeftButton);
    window.close();   // refused while the transfer runs
    EXPECT_FALSE(form.closed());
    // The refused close is still passed on as a request, after the abort and in the order of the
    // clicks.
    EXPECT_EQ(form.requests, (std::deque<platform::SpoolRequest>{platform::SpoolRequest::Abort,
                                                                 platform::SpoolRequest::Close}));
}

TEST(ProgressFormQt, ThePictureIsTheCoresBitmap) {
    test::ensureQt();
    output::Tfprogress form;
    // The state is set before the window exists, so the widget has to take over a picture that is
    // already there.
    form.showInfo({"Progress", "Building Lookup Tables...", 40, 64});
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    EXPECT_EQ(test::pictureDifference(window.widgetOf("PaintBox1"), form["PaintBox1"].picture), "");
    window.render().save(QString::fromStdString((screenshotDir() / "progress.png").string()));
}

// A job through the plug-in's exports on the offscreen platform: the status window is up
// from Plugin_OpenPrinter to Plugin_ClosePrinter and follows the job.
TEST(StatusWindowQt, ShownDuringAJobThroughTheExports) {
    test::ensureQt();
    test::TempDir dir;
    for (const char* sub : {"home", "windows", "tmp"}) fs::create_directories(dir / sub);
    // Set before the library is loaded, so that the plug-in works in the test's folders and not
    // the user's.
    test::ScopedEnv home("QUENDRA_HOME", (dir / "home").string()), win("QUENDRA_WINDIR", (dir / "windows").string()),
        reg("QUENDRA_REGISTRY", (dir / "registry").string()), tmp("TMPDIR", (dir / "tmp").string());
    void* lib = dlopen(QUENDRA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    test::symbol<void (*)()>(lib, "Initialize_Plugin")();
    const auto setKind = test::symbol<uint8_t (*)(int32_t, const uint8_t*)>(lib, "Set_Plugin_Datatype");
    const std::string out = (dir / "job.prn").string();
    // The export takes a string with its length in the first byte: a path of 20 characters gives
    // value[0] = 20 and the text in bytes 1 to 20. One length byte allows 255 characters at most,
    // hence the 256 bytes.
    std::vector<uint8_t> value(256);
    value[0] = static_cast<uint8_t>(out.size());
    std::copy(out.begin(), out.end(), value.begin() + 1);
    // Success is 1 for this export, while the job calls below answer 0.
    ASSERT_EQ(setKind(14, value.data()), 1);
    // The title has the same form, a length of 4 followed by the letters.
    const uint8_t title[] = {4, 'D', 'e', 'm', 'o'};
    // A picture of 200 by 100 printed at 600 by 300, so each source row serves three printed rows.
    ASSERT_EQ(test::symbol<uint8_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*)>(
                  lib, "Prepare_PrintJob")(200, 100, 600, 300, 5, title),
              0);
    ASSERT_EQ(test::symbol<int32_t (*)()>(lib, "Plugin_OpenPrinter")(), 0);
    QWidget* status = topLevel("Printer Status...");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(test::symbol<uint8_t (*)(const uint8_t*)>(lib, "Plugin_StartDoc")(title), 0);
    EXPECT_EQ(test::symbol<int32_t (*)(int32_t)>(lib, "Plugin_StartPage")(1), 0);
    const auto printRow = test::symbol<uint8_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                                   int32_t, int32_t, int32_t)>(lib, "Plugin_PrintRow");
    std::vector<uint8_t> c(200), m(200), y(200), k(200);
    for (int r = 0; r < 300; ++r) {
        // The job refreshes its window at most every 250 ms: let it once in the middle and near the end.
        if (r == 150 || r == 297) QTest::qWait(300);
        // A new source row is due at r = 0, 3, 6 and so on up to 297, a hundred times in all. It
        // is first sent with row number -1; then each printed row is called with its own number
        // and the same buffers, so rows 1 and 2 reuse what was filled at row 0.
        if (r % 3 == 0) {
            for (int x = 0; x < 200; ++x) {
                c[x] = static_cast<uint8_t>(x);
                // The cast keeps the low byte, so magenta starts again after row 255: row 297
                // gives 41.
                m[x] = static_cast<uint8_t>(r);
                y[x] = static_cast<uint8_t>(255 - x);
                k[x] = 0;
            }
            ASSERT_EQ(printRow(c.data(), m.data(), y.data(), k.data(), 200, 600, -1), 0);
        }
        ASSERT_EQ(printRow(c.data(), m.data(), y.data(), k.data(), 200, 600, r), 0);
        if (r == 150) status->grab().save(QString::fromStdString((screenshotDir() / "status_during.png").string()));
    }
    EXPECT_EQ(test::symbol<int32_t (*)()>(lib, "Plugin_EndPage")(), 0);
    EXPECT_EQ(test::symbol<int32_t (*)()>(lib, "Plugin_EndDoc")(), 0);
    // Taken before the printer is closed, as the window does not stay up after that.
    status->grab().save(QString::fromStdString((screenshotDir() / "status_end.png").string()));
    // The wait before row 297 allows one last refresh there. Rows 298 and 299 follow within the
    // 250 ms, so the label stays at 297 although all 300 rows were printed.
    EXPECT_EQ(status->findChild<QLabel*>("label_scanline")->text(), "297 / 300");
    test::symbol<void (*)()>(lib, "Plugin_ClosePrinter")();
    EXPECT_EQ(topLevel("Printer Status..."), nullptr);
    test::symbol<void (*)()>(lib, "Finalize_PrintJob")();
    dlclose(lib);
}

// Both prints run as separate processes, so Qt is set to the offscreen platform through their
// environment and not started in the test.
TEST(StatusWindowQt, APrintWithTheWindowWritesTheBytesOfOneWithout) {
    test::TempDir dir;
    test::CliRun run;
    run.env = test::privateFolders(dir.path());
    run.env["QT_QPA_PLATFORM"] = "offscreen";
    const std::string demo = (test::sourceDir() / "data" / "demo.png").string();
    const auto a = test::runQuendra({"print", demo, "-o", (dir / "window.prn").string(), "--width", "150"}, run);
    ASSERT_EQ(a.status, 0) << a.err;
    const auto b = test::runQuendra({"print", demo, "-o", (dir / "line.prn").string(), "--width", "150", "--no-window"}, run);
    ASSERT_EQ(b.status, 0) << b.err;
    // Compared inside EXPECT_TRUE so that a failure does not dump two binary print files into the
    // log.
    EXPECT_TRUE(test::readFileText(dir / "window.prn") == test::readFileText(dir / "line.prn"));
}

// One button works both ways, so the second click must bring back exactly the first height.
TEST(StatusWindowQt, DetailsMakesTheWindowShortAndTallAgain) {
    test::ensureQt();
    platform::ScriptedUi ui;
    output::Tprintstatusform form(ui);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    EXPECT_EQ(window.height(), 530);
    QTest::mouseClick(test::widget<QToolButton>(window, "SpeedButton2"), Qt::LeftButton);
    EXPECT_EQ(window.height(), 131);
    EXPECT_FALSE(window.widgetOf("PageControl1")->isVisible());
    window.render().save(QString::fromStdString((screenshotDir() / "status_short.png").string()));
    QTest::mouseClick(test::widget<QToolButton>(window, "SpeedButton2"), Qt::LeftButton);
    EXPECT_EQ(window.height(), 530);
}

TEST(StatusWindowQt, AChartWithTheWindowWritesTheBytesOfOneWithout) {
    test::TempDir dir;
    test::CliRun run;
    run.env = test::privateFolders(dir.path());
    run.env["QT_QPA_PLATFORM"] = "offscreen";
    // The chart commands below name no output file; it comes from the settings stored here, which
    // both runs share through the same private folders.
    ASSERT_EQ(test::runQuendra({"settings", "set", "output-file", (dir / "chart.prn").string()}, run).status, 0);
    const auto a = test::runQuendra({"chart", "test-page", "--yes"}, run);
    ASSERT_EQ(a.status, 0) << a.err;
    // Read before the second run, which writes to the same file.
    const std::string withWindow = test::readFileText(dir / "chart.prn");
    const auto b = test::runQuendra({"chart", "test-page", "--yes", "--no-window"}, run);
    ASSERT_EQ(b.status, 0) << b.err;
    // Without this, two empty files would pass as equal.
    EXPECT_FALSE(withWindow.empty());
    EXPECT_TRUE(withWindow == test::readFileText(dir / "chart.prn"));
}
