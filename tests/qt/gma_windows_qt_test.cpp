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

#include "qt/qt_support.h"

using namespace quendra;

TEST(GmaWindowsQt, ClicksOnTheHolderPickAndItsPanelIsThePicture) {
    test::ensureQt();
    test::GmaWorld world;
    profiles::GmaWindowList list;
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
    EXPECT_EQ(test::pictureDifference(panel, holder["Panel1"].picture), "");
    // The third window's picture, below its top panel.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(list.windows()[2].x + 10, profiles::kGmaWindowTopPanel + 5));
    EXPECT_EQ(picked, std::vector<std::string>{"V2"});
    EXPECT_EQ(holder["StatusBar1"].items.back(), "V2");
}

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
    EXPECT_EQ(chart.hue(), 181);
    EXPECT_EQ(chart.chartName(), "Cyan (181)");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("ChartView"), chart["ChartView"].picture), "");

    profiles::TColourGraph graph(world.driver.colour);
    platform::qt::FormWindow graphWindow(graph, nullptr);
    graphWindow.show();
    graph.update(5);
    EXPECT_EQ(test::pictureDifference(graphWindow.widgetOf("Graph"), graph["Graph"].picture), "");
    EXPECT_TRUE(graph.stayOnTop);
}
