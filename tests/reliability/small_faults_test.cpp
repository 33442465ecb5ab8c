// Sizes and modes no job or picture can have are refused at the boundary, before any
// arithmetic on them or any row is asked for.
#include <gtest/gtest.h>

#include <climits>

#include "colour/image_preview_fixture.h"
#include "boundary/boundary.h"
#include "plugin/job.h"
#include "plugin/job_fixture.h"
#include "plugin/plugin_fixture.h"

namespace quendra::test {
namespace {

TEST(GmaData, NegativeSizesGiveNothing) {
    PluginWorld world;
    plugin::Driver& d = world.driver;
    d.settings.ProfileName.assign(writePreviewProfile(world.dir.path()).string());
    plugin::loadProfile(d);
    ASSERT_NE(plugin::getGmaData(d, 1, 40, 30), nullptr);
    // INT_MIN × INT_MIN × 3 is beyond 64 signed bits.
    for (auto [w, h] : {std::pair{INT_MIN, INT_MIN}, std::pair{-1, -1}, std::pair{-40, 30}, std::pair{40, INT_MIN},
                        std::pair{INT_MIN, -3}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        EXPECT_EQ(plugin::getGmaData(d, 1, w, h), nullptr);
        EXPECT_EQ(plugin::getGmaData(d, 2, w, h), nullptr);
    }
}

TEST(PrepareJob, OnlyTheColourModesOfAJob) {
    for (int mode : {-1, 0, 3, 4, 6, 255}) {
        SCOPED_TRACE(mode);
        JobWorld w;
        EXPECT_TRUE(plugin::preparePrintJob(w.driver, 8, 4, 8, 4, mode, "mode"));
        EXPECT_EQ(w.driver.printJob.engine, nullptr);
    }
    for (int mode : {1, 2, 5}) {
        SCOPED_TRACE(mode);
        JobWorld w;
        w.driver.settings.Gma.method = 2;   // the plain tables, without asking
        EXPECT_FALSE(plugin::preparePrintJob(w.driver, 8, 4, 8, 4, mode, "mode"));
    }
}

}  // namespace
}  // namespace quendra::test
