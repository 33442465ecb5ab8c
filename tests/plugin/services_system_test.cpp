// The one reader of the process environment.
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "plugin/driver.h"
#include "support/test_support.h"

namespace quendra::plugin {
namespace {

// Each variable gets a value of its own, so one read into the wrong field shows up.
TEST(ServicesSystem, ReadsEveryVariableThePlatformActsOn) {
    const test::ScopedEnv ui("QUENDRA_UI", "terminal"), display("DISPLAY", ":5"), wayland("WAYLAND_DISPLAY", "w-1"),
        qpa("QT_QPA_PLATFORM", "offscreen"), bytes("QUENDRA_MAX_IMAGE_BYTES", "123"),
        timeout("QUENDRA_SPOOL_TIMEOUT", "9"), server("CUPS_SERVER", "print.example:631");
    // A variable that is set but empty counts as no, just like "0".
    const struct {
        const char* yes;
        bool want;
    } answers[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}};
    for (const auto& a : answers) {
        // Must be set before readEnvironment, which returns the values as they stand at the call.
        const test::ScopedEnv yes("QUENDRA_ASSUME_YES", a.yes);
        const platform::Environment e = Services::readEnvironment();
        EXPECT_EQ(e.assumeYes, a.want) << a.yes;
        EXPECT_EQ(e.quendraUi, "terminal");
        EXPECT_EQ(e.display, ":5");
        EXPECT_EQ(e.waylandDisplay, "w-1");
        EXPECT_EQ(e.qpaPlatform, "offscreen");
        // The two limits arrive as text here, not as numbers.
        EXPECT_EQ(e.maxImageBytes, "123");
        EXPECT_EQ(e.spoolTimeout, "9");
        EXPECT_EQ(e.cupsServer, "print.example:631");
    }
}

}  // namespace
}  // namespace quendra::plugin
