/*
 * Checks the TFPREVIEWGMA window in two ways: the same picks and scroll moves made by script and
 * by widgets must give identical records, and the status text must fit a narrow window. Both tests
 * start from a fresh engine holding a profile and the test picture, load its active record into
 * the form and then show the Qt window. The widget steps keep the script's order, since ScrollBar2
 * changes the anchor selected at that moment.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <cstring>
#include <filesystem>
#include <memory>

#include "colour/colour_engine.h"
#include "platform/ui/script.h"
#include "profiles/gma_preview/forms/preview_gma_form.h"
#include "qt/qt_support.h"

using namespace quendra;

namespace {

std::unique_ptr<colour::ColourEngine> engineWithPreview() {
    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(
        *engine, std::filesystem::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc");
    const platform::Bitmap picture = profiles::gma_preview::testPicture();
    colour::setPreviewFromHostBitmap(*engine, &picture);
    return engine;
}

}  // namespace

TEST(GmaPreviewQt, PickingAndDraggingOnTheWidgetsTuneTheRecordAsTheScriptDoes) {
    test::ensureQt();
    auto scriptedEngine = engineWithPreview();
    // A copy, as showGmaPreview tunes the record passed to it; the result of the widget run is
    // read from its engine's active record instead.
    colour::GmaRecord scripted = scriptedEngine->gma.active;
    platform::ui::ScriptUi ui(platform::ui::parseActions(
        "mouse p down 213 37\nclick dcolor\nscroll ScrollBar2 40\nscroll sccontrast 70\nclick Button1\n"));
    ASSERT_TRUE(profiles::gma_preview::showGmaPreview(*scriptedEngine, ui, scripted));

    auto engine = engineWithPreview();
    platform::ScriptedUi quiet;
    profiles::gma_preview::TFPREVIEWGMA form(*engine, quiet);
    form.loadRecord(engine->gma.active, false);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    // The pure red patch of the test picture, centred in the 367 x 375 box.
    QTest::mouseClick(window.widgetOf("p"), Qt::LeftButton, {}, QPoint(213, 37));
    EXPECT_EQ(form.probe().colour, (colour::Rgb8{255, 0, 0}));
    QTest::mouseClick(test::widget<QToolButton>(window, "dcolor"), Qt::LeftButton);
    // setValue emits the bar's change signal, so the form reacts as it would to a drag. The
    // positions are hundredths: 40 and 70 end up as 0.40 and 0.70 in the record.
    test::widget<QScrollBar>(window, "ScrollBar2")->setValue(40);
    test::widget<QScrollBar>(window, "sccontrast")->setValue(70);
    EXPECT_EQ(test::pictureDifference(window.widgetOf("P8"), form["P8"].picture), "");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("p"), form["p"].picture), "");
    QTest::mouseClick(test::widget<QPushButton>(window, "Button1"), Qt::LeftButton);
    EXPECT_EQ(form.modalResult, platform::ModalResult::OK);
    EXPECT_EQ(std::memcmp(&engine->gma.active, &scripted, sizeof scripted), 0);
    EXPECT_DOUBLE_EQ(engine->gma.active.global[colour::kContrast], 0.70);
    EXPECT_DOUBLE_EQ(engine->gma.active.anchors[form.selectedAnchor()].H[0], 0.40);
}

// A profile name too long for the narrow window is shortened in its middle; the readout
// below it stays whole, and the bar's hint holds the whole text.
TEST(GmaPreviewQt, TheStatusLinesFitTheNarrowWindow) {
    test::ensureQt();
    auto engine = engineWithPreview();
    test::TempDir dir;
    // 20 + 60 + 8 = 88 characters with a recognisable end, so the check on _end.icc shows that the
    // cut left the tail.
    const std::string longName = "Quendra_CMYK_Normal_" + std::string(60, 'x') + "_end.icc";
    std::filesystem::copy_file(engine->gma.profile, dir / longName);
    // The long name is set before the form is built and shown, so the first status text already
    // has to cope with it.
    engine->gma.profile = dir / longName;
    platform::ScriptedUi quiet;
    profiles::gma_preview::TFPREVIEWGMA form(*engine, quiet);
    form.loadRecord(engine->gma.active, false);
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    form.FormShow();
    ASSERT_EQ(form.clientWidth, 445);

    auto* bar = test::widget<QLabel>(window, "StatusBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), 445);
    const QStringList lines = bar->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QFontMetrics metrics(bar->font());
    // Widths are measured in the bar's own font against the area inside its margins, so a line
    // that would be clipped on screen fails here.
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), bar->contentsRect().width());
    EXPECT_TRUE(lines[0].startsWith("Intent: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("_end.icc")) << lines[0].toStdString();
    EXPECT_EQ(lines[1].toStdString(), form.probe().status);
    EXPECT_NE(bar->toolTip().toStdString().find(longName), std::string::npos);
}
