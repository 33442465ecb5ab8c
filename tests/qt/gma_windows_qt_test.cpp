// The GMA tools' windows on Qt: real mouse input reaches the same handlers, and what the
// widgets show is the core's picture.
#include <gtest/gtest.h>

// The driver's headers before Qt's, whose "slots" keyword would take a member's name.
#include "platform/ui/script.h"
#include "profiles/gma_windows/forms/colour_chart_form.h"
#include "profiles/gma_windows/forms/colour_graph_form.h"
#include "profiles/gma_windows/forms/gma_window_holder_form.h"
#include "profiles/gma_windows_fixture.h"

#include <QTest>

#include <filesystem>

#include "qt/qt_support.h"

using namespace quendra;

TEST(GmaWindowsQt, ClicksOnTheHolderPickAndItsPanelIsThePicture) {
    test::ensureQt();
    test::GmaWorld world;
    profiles::GmaWindowList list;
    // Captions run from V0, so the third window is V2. The list is filled and tiled before the
    // form is built, because the click below takes its position from the tiled windows.
    for (const colour::GmaRecord& r : test::variants(3)) list.add(world.driver.colour, r);
    list.tile();
    std::vector<std::string> picked;
    list.onPick = [&](const profiles::GmaWindow& w) { picked.push_back(w.caption); };
    platform::ui::ScriptUi ui;
    profiles::TGmaWindowHolder holder(ui, world.driver.colour, list, world.home, world.profile);
    platform::qt::FormWindow window(holder, nullptr);
    window.show();
    QWidget* panel = window.widgetOf("Panel1");
    ASSERT_NE(panel, nullptr);
    // An empty string means that every pixel of the core's bitmap was found in the widget;
    // otherwise the text names the first pixel that differs.
    EXPECT_EQ(test::pictureDifference(panel, holder["Panel1"].picture), "");
    // The third window's picture, below its top panel.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(list.windows()[2].x + 10, profiles::kGmaWindowTopPanel + 5));
    // Comparing the whole vector also proves that one click makes exactly one pick.
    EXPECT_EQ(picked, std::vector<std::string>{"V2"});
    EXPECT_EQ(holder["StatusBar1"].items.back(), "V2");
}

// Dragging the holder's edge reaches the form: the panel takes the new width and the
// windows are tiled into it.
TEST(GmaWindowsQt, ResizingTheHolderTilesItsWindowsIntoTheNewWidth) {
    test::ensureQt();
    test::GmaWorld world;
    profiles::GmaWindowList list;
    for (const colour::GmaRecord& r : test::variants(3)) list.add(world.driver.colour, r);
    list.tile();
    // The third window must start in the first row; without this its later place in the second row
    // would not prove that the resize tiled anything.
    ASSERT_EQ(list.windows()[2].y, 0);
    platform::ui::ScriptUi ui;
    profiles::TGmaWindowHolder holder(ui, world.driver.colour, list, world.home, world.profile);
    platform::qt::FormWindow window(holder, nullptr);
    window.show();
    // The Qt window is taller than the form's client area by this much. It is added to the new
    // height so that exactly 360 is left for the client.
    const int menu = window.height() - holder.clientHeight;
    // Room for two windows side by side and 10 to spare, so the third has to wrap.
    const int narrow = list.windows()[0].width() + list.windows()[1].width() + 10;
    window.resize(narrow, 360 + menu);
    QApplication::processEvents();
    EXPECT_EQ(holder.clientWidth, narrow);
    EXPECT_EQ(holder.clientHeight, 360);
    EXPECT_EQ(holder["Panel1"].bounds.width, narrow);
    EXPECT_EQ(window.widgetOf("Panel1")->width(), narrow);
    EXPECT_EQ(list.windows()[2].x, 0);
    // The second row starts one window height down. The test takes the third window's own height
    // for it, which holds while the windows are equally tall.
    EXPECT_EQ(list.windows()[2].y, list.windows()[2].height());
    EXPECT_EQ(test::pictureDifference(window.widgetOf("Panel1"), holder["Panel1"].picture), "");
    const std::filesystem::path shots = std::filesystem::path(QUENDRA_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    window.render().save(QString::fromStdString((shots / "gma-window-holder-resized.png").string()));
}

// Takes the chart and the graph in one test: a mouse click changes the first, a direct call the
// second, and in both the widget has to repaint from the form's new picture.
TEST(GmaWindowsQt, TheHueStripFollowsTheMouseAndTheGraphIsThePicture) {
    test::ensureQt();
    test::GmaWorld world;
    platform::ui::ScriptUi ui;
    profiles::TColourChart chart(ui, world.driver.colour, world.home, world.profile, {});
    platform::qt::FormWindow window(chart, nullptr);
    window.show();
    QWidget* strip = window.widgetOf("HueStrip");
    ASSERT_NE(strip, nullptr);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(160, 10));
    // Position 160 gives 181, so the position on the strip is not itself the hue; the exact number
    // and name pin the conversion down.
    EXPECT_EQ(chart.hue(), 181);
    EXPECT_EQ(chart.chartName(), "Cyan (181)");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("ChartView"), chart["ChartView"].picture), "");

    profiles::TColourGraph graph(world.driver.colour);
    platform::qt::FormWindow graphWindow(graph, nullptr);
    graphWindow.show();
    // Called after the window is up, so the comparison covers a picture that changes while it is
    // on screen.
    graph.update(5);
    EXPECT_EQ(test::pictureDifference(graphWindow.widgetOf("Graph"), graph["Graph"].picture), "");
    EXPECT_TRUE(graph.stayOnTop);
}
