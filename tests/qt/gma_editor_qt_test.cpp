/*
 * Exercises the Tfmakegma form through its Qt window and checks that the widgets show the pictures
 * the form itself holds. Mouse events sent to the graph change anchors in the form's record, while
 * other steps call the form directly, so both routes act on one state. The long test is a chain:
 * later steps start from the page, tool and record that earlier ones left. Rendered windows are
 * saved as images, but the assertions rest on record values, texts and picture comparisons.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "colour/image_preview.h"
#include "platform/image_io.h"
#include "platform/ini_file.h"
#include "profiles/gma_editor/forms/gma_editor_form.h"
#include "qt/qt_support.h"
#include "support/test_support.h"

using namespace quendra;
namespace fs = std::filesystem;

namespace {

fs::path screenshotDir() {
    const fs::path dir = fs::path(QUENDRA_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    return dir;
}

// Qt reports the button that caused an event separately from those held down, and a move has no
// causing button, hence NoButton for MouseMove. sendEvent delivers at once and does not take
// ownership, so the event can live on the stack.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

// A hover comes first, then the press, a halfway move, the final move and the release with no
// button held. From (27, 75) to (27, 20) the halfway point is (27, 47), by integer division.
void drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoModifier);
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    send(w, QEvent::MouseMove, QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), Qt::LeftButton, modifiers);
    send(w, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    send(w, QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
}

}  // namespace

TEST(GmaEditorQt, DraggingAnAnchorEditsTheRecordAndShowsTheCorePictures) {
    test::ensureQt();
    const fs::path sample = fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc";
    test::TempDir dir;
    const fs::path profile = dir / "copy.icc";
    // The test writes to the profile, so it works on a copy. The table is copied as well, and the
    // profile's entry is redirected to the new name.
    fs::copy_file(sample, profile);
    fs::copy_file(fs::path(sample).replace_extension(".LUT"), dir / "copy.LUT");
    platform::IniFile ini = platform::IniFile::load(profile);
    ini.writeString("Lookup Tables", "CIECAM97LUT", "copy.LUT");
    ini.save();
    colour::ColourEngine engine;
    platform::ScriptedUi ui;
    platform::Bitmap picture;
    if (const auto photo = test::sharedPhoto("coffee.png")) {
        const platform::Bitmap full = platform::loadBitmap(*photo, 24);
        picture = colour::resampleBox(full, 280, full.height() * 280 / full.width());
    } else {
        // Without the photographs beside the checkout: a colour gradient of the same size.
        picture = platform::Bitmap(280, 186, 24);
        for (int y = 0; y < picture.height(); ++y) {
            std::uint8_t* row = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                // Bytes 0 and 2 of a pixel run from 0 to 255 down and across the picture: y = 92
                // gives 92 * 255 / 185 = 126, and the last row and column reach 255.
                row[3 * x] = static_cast<std::uint8_t>(y * 255 / 185);
                row[3 * x + 1] = 90;
                row[3 * x + 2] = static_cast<std::uint8_t>(x * 255 / 279);
            }
        }
    }
    profiles::gma_editor::Tfmakegma form(ui, engine, profile, &picture);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    form.onShow();
    QWidget* graph = window.widgetOf("GraphBox");
    ASSERT_NE(graph, nullptr);
    const auto shot = [&](const char* name) {
        window.render().save(QString::fromStdString((screenshotDir() / ("gma-editor-" + std::string(name) + ".png")).string()));
    };

    // Red sits at 27 degrees; up by 55 pixels is 55/75.
    drag(graph, QPoint(27, 75), QPoint(27, 20));
    // y = 75 is the zero line and 75 pixels are full scale, so ending at 20 gives (75 - 20) / 75,
    // about 0.733. Without Ctrl the other anchors keep their value, checked here on anchor 7.
    EXPECT_NEAR(form.record().anchors[1].H[0], 55.0 / 75.0, 1e-12);
    EXPECT_EQ(form.record().anchors[7].H[0], 0.0);
    EXPECT_EQ(form.currentHue(), 27);
    EXPECT_EQ(form.selectedAnchor(), 1);
    EXPECT_EQ(test::pictureDifference(graph, form["GraphBox"].picture), "");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("SliceBox"), form["SliceBox"].picture), "");
    shot("hue-shift-drag");

    // With Ctrl every anchor takes the value; past the bottom edge it is -1.
    form.key(form["GraphBox"], "F6");
    // Ending at 190 would give (75 - 190) / 75, about -1.53, so this also shows the limit at -1.
    drag(graph, QPoint(198, 75), QPoint(198, 190), Qt::ControlModifier);
    for (const auto& a : form.record().anchors) EXPECT_EQ(a.H[5], -1.0);
    form.scroll(form["HueBar"], 200);
    shot("c-range-ctrl-drag");

    // The target window of "?" with the slice colours painted, and the preview mapped.
    ui.inputs = {std::string("0.80"), std::string("8")};
    form.click("ResetButton");
    form.click("KPointTool");
    form.key(form["GraphBox"], "F3");
    form.setChecked(form["LUTBox"], true);
    form.setChecked(form["DrawPreviewBox"], true);
    form.mouse(form["PreviewBox"], platform::ui::Form::Mouse::Down, 140, 90);
    EXPECT_NE(form["InspectMemo"].text.find("INK     : "), std::string::npos);
    form.setChecked(form["DrawRGBBox"], true);
    shot("target-kpoint-drawrgb");
    form.click("ShowMappedButton");
    shot("target-show-mapped");
    form.key(form["GraphBox"], "F2");
    form.click("H1Tool");
    shot("spread-h1");

    // K Clip (the St preset, not written) and the GBD menu's commands.
    form.click("PresetSt");
    // A right click stores the record in slot 2; a click brings it back.
    auto* slot2 = test::widget<QToolButton>(window, "Slot2");
    ASSERT_NE(slot2, nullptr);
    emit slot2->customContextMenuRequested(QPoint(4, 4));
    // The reset puts method back to 0 between storing and recalling; without it the 1 read
    // afterwards could be left over from the preset instead of coming from slot 2.
    form.click("ResetButton");
    EXPECT_EQ(form.record().method, 0);
    QTest::mouseClick(slot2, Qt::LeftButton);
    EXPECT_EQ(form.record().method, 1);
    form.click("SmoothInkButton");
    form.click("RecalcPolar1");
    form.scroll(form["HueBar"], 250);
    shot("kclip-saturation-smoothed");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("SliceBox"), form["SliceBox"].picture), "");
    window.close();
}

// A right click in the preview pastes the picture on the system clipboard: the paint box
// takes its size and shows it.
TEST(GmaEditorQt, ARightClickInThePreviewPastesTheClipboardPicture) {
    test::ensureQt();
    const fs::path sample = fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc";
    const fs::path photo = test::sharedPhoto("coffee.png").value_or(fs::path(QUENDRA_SOURCE_DIR) / "data" / "demo.png");
    const platform::Bitmap full = platform::loadBitmap(photo, 24);
    const platform::Bitmap picture = colour::resampleBox(full, 240, full.height() * 240 / full.width());
    colour::ColourEngine engine;
    const std::shared_ptr<platform::Ui> ui = platform::qt::makeQtUi();
    ASSERT_NE(ui, nullptr);
    ui->setClipboardBitmap(picture);
    // No starting picture is passed, so what PreviewBox shows after the click has to come from the
    // clipboard. The Ui is declared before the form that uses it and so is destroyed after it.
    profiles::gma_editor::Tfmakegma form(*ui, engine, sample, nullptr);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    form.onShow();
    QWidget* box = window.widgetOf("PreviewBox");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(form["PreviewBox"].bounds.width, picture.width());
    EXPECT_EQ(form["PreviewBox"].bounds.height, picture.height());
    // The engine's preview has to follow as well, not just the box on the form.
    EXPECT_EQ(engine.preview.width, picture.width());
    EXPECT_EQ(test::pictureDifference(box, form["PreviewBox"].picture), "");
    window.render().save(QString::fromStdString((screenshotDir() / "gma-editor-pasted-preview.png").string()));
    window.close();
}
