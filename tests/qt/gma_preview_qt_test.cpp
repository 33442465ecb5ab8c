#include <gtest/gtest.h>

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
