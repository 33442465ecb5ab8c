/*
 * Drives the black-generation editor through real Qt widgets and through the plug-in's exported C
 * functions. The form edits the engine's workingUcr while it is open, so that block is checked
 * during an edit as well as after accept and cancel. One test takes a scripted run as its
 * reference and expects the widget run to end with the same bytes. The plug-in tests prepare the
 * environment, load the library, then compare the settings record read before and after
 * choose(12).
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "gamut_tools/forms/black_generation_form.h"
#include "platform/ui/script.h"
#include "qt/qt_support.h"
#include "quendra/plugin.h"
#include "support/test_support.h"

using namespace quendra;

namespace {

constexpr plugin::UcrSettings kOpened{0.2, 0.4, 0.6, 0.8, 800, 1};

// Selecting the old text makes the keystrokes replace it; without that, 0.35 would be inserted
// into the number already shown.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

}  // namespace

TEST(BlackGenerationQt, ClickingThroughGivesTheScriptedOutcome) {
    test::ensureQt();
    colour::ColourEngine scriptedEngine;
    scriptedEngine.workingUcr = kOpened;
    platform::ui::ScriptUi ui(platform::ui::parseActions(
        "set EditX1 text 0.35\nselect PresetMode Light BG (small CMY)\nset EditY2 text 0.45\nclick AcceptButton"));
    ASSERT_TRUE(gamut_tools::editBlackGeneration(ui, scriptedEngine));

    colour::ColourEngine engine;
    engine.workingUcr = kOpened;
    gamut_tools::Tfblackgeneration form(engine);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    typeInto(test::widget<QLineEdit>(window, "EditX1"), "0.35");
    auto* presets = test::widget<QComboBox>(window, "PresetMode");
    ASSERT_NE(presets, nullptr);
    // Setting the index from code would not emit activated, so the signal is sent directly, as a
    // user's choice would do. Index 3 has to be the preset the script picks by name.
    emit presets->activated(3);
    // Y2 is typed after the preset, which reloads the edits, so it survives; the 0.35 typed into
    // X1 before it does not.
    typeInto(test::widget<QLineEdit>(window, "EditY2"), "0.45");
    EXPECT_EQ(test::widget<QLineEdit>(window, "EditX1")->text(), "0.60");   // the preset reloaded the edits
    QTest::mouseClick(test::widget<QPushButton>(window, "AcceptButton"), Qt::LeftButton);
    EXPECT_EQ(form.modalResult, platform::ModalResult::OK);
    EXPECT_EQ(std::memcmp(&engine.workingUcr, &scriptedEngine.workingUcr, sizeof engine.workingUcr), 0);

    // The graph on the screen is the core's picture, pixel for pixel.
    EXPECT_EQ(test::pictureDifference(window.widgetOf("PaintBox1"), form["PaintBox1"].picture), "");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("Legend"), form["Legend"].picture), "");
}

TEST(BlackGenerationQt, ClosingTheWindowIsCancel) {
    test::ensureQt();
    colour::ColourEngine engine;
    engine.workingUcr = kOpened;
    gamut_tools::Tfblackgeneration form(engine);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    typeInto(test::widget<QLineEdit>(window, "EditX2"), "0.9");
    // The edit reaches the engine before any button is pressed, so cancelling has to put the old
    // value back, not just skip a write.
    EXPECT_EQ(engine.workingUcr.X2, 0.9);
    window.close();
    EXPECT_EQ(form.modalResult, platform::ModalResult::Cancel);
    EXPECT_EQ(engine.workingUcr.X2, kOpened.X2);
}

// Choose_Plugin_Data(12) through the plug-in's C interface, as a host calls it.
class PluginSelector12 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"home", "windows", "tmp"}) std::filesystem::create_directories(dir / sub);
        setenv("QUENDRA_HOME", (dir / "home").c_str(), 1);
        setenv("QUENDRA_WINDIR", (dir / "windows").c_str(), 1);
        setenv("QUENDRA_REGISTRY", (dir / "registry").c_str(), 1);
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    }
    // Kept apart from SetUp so that a test can first create the Qt application or choose another
    // interface. Initialize_Plugin runs before the other exported functions are used.
    void load() {
        lib = dlopen(QUENDRA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        test::symbol<void (*)()>(lib, "Initialize_Plugin")();
        choose = test::symbol<uint8_t (*)(int32_t)>(lib, "Choose_Plugin_Data");
        getData = test::symbol<int32_t (*)(void*)>(lib, "Get_Plugin_Data");
    }
    void TearDown() override {
        if (lib) dlclose(lib);
    }
    plugin::DriverSettings record() {
        plugin::DriverSettings s{};
        getData(&s);
        return s;
    }
    test::TempDir dir;
    void* lib = nullptr;
    uint8_t (*choose)(int32_t) = nullptr;
    int32_t (*getData)(void*) = nullptr;
};

TEST_F(PluginSelector12, AcceptOnTheOffscreenPlatformCopiesTheBlockBack) {
    test::ensureQt();   // the host's application: the plug-in uses it
    load();
    const plugin::DriverSettings before = record();
    // choose(12) does not return until the modal dialog ends, so the clicks are queued beforehand
    // and run inside the dialog's own event loop.
    QTimer::singleShot(50, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>("EditY2");
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, "0.25");
        QTest::mouseClick(dialog->findChild<QPushButton*>("AcceptButton"), Qt::LeftButton);
    });
    EXPECT_EQ(choose(12), 1);
    const plugin::DriverSettings after = record();
    EXPECT_EQ(after.Ucr.Y2, 0.25);
    EXPECT_EQ(after.Ucr.X1, before.Ucr.X1);

    QTimer::singleShot(50, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>("EditY2");
        edit->selectAll();
        QTest::keyClicks(edit, "0.75");
        dialog->close();
    });
    EXPECT_EQ(choose(12), 0);
    // Closing gives 0 and the block keeps the 0.25 accepted earlier, not the 0.75 typed into the
    // closed dialog.
    EXPECT_EQ(record().Ucr.Y2, 0.25);
}

TEST_F(PluginSelector12, WithoutADisplayTheAnswerIsFalse) {
    test::ScopedEnv terminal("QUENDRA_UI", "terminal");
    // QUENDRA_UI is set before loading, and this test creates no Qt application. The refusal shows
    // as a 0 result and one line on stderr.
    load();
    const plugin::DriverSettings before = record();
    testing::internal::CaptureStderr();
    EXPECT_EQ(choose(12), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The black-generation editor needs a display (DISPLAY or WAYLAND_DISPLAY)\n");
    const plugin::DriverSettings after = record();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}
