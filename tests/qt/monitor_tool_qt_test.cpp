// The Monitor Calibration Tool as Qt widgets: the Gamma toggle grows the window to the
// gamma match, whose boxes show the core's pictures, and a gamma bar moved by the user
// writes its gamma. The driver's headers come first: Qt's keyword macros would rewrite them.
#include "platform/tick_clock.h"
#include "plugin/driver.h"
#include "plugin/forms/monitor_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>

#include "qt/qt_support.h"
#include "support/test_support.h"

using namespace quendra;

TEST(MonitorToolQt, GammaToggleShowsTheCoresPatternsAndABarWritesItsGamma) {
    test::ensureQt();
    test::TempDir dir;
    auto ui = std::make_shared<platform::ScriptedUi>();
    plugin::Driver driver{plugin::Services{std::make_shared<platform::Registry>(dir / "registry"),
                                           std::make_shared<platform::ManualTickClock>(1000), ui, nullptr,
                                           platform::Folders::fixed(dir.path(), dir.path(), dir.path(), dir.path())}};
    plugin::Tfmonitor form(driver, {});
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Monitor Calibration Tool");
    const int closedHeight = window.height();
    auto* gamma = test::widget<QToolButton>(window, "GammaButton");
    ASSERT_NE(gamma, nullptr);
    QTest::mouseClick(gamma, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window.height() - closedHeight, plugin::kMonitorFormGammaHeight - plugin::kMonitorFormHeight);
    ASSERT_TRUE(window.widgetOf("StripesG")->isVisible());
    EXPECT_EQ(test::pictureDifference(window.widgetOf("StripesG"), form["StripesG"].picture), "");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("SolidG"), plugin::renderGammaSolid(1, 186, 80, 80)), "");

    auto* bar = test::widget<QScrollBar>(window, "ScrollGammaG");
    ASSERT_NE(bar, nullptr);
    bar->setValue(150);
    QApplication::processEvents();
    EXPECT_EQ(test::widget<QLineEdit>(window, "EditGG")->text().toStdString(), "1.30628");
    EXPECT_EQ(test::pictureDifference(window.widgetOf("SolidG"), plugin::renderGammaSolid(1, 150, 80, 80)), "");

    QTest::mouseClick(gamma, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window.height(), closedHeight);
}
