/*
 * Checks how the program's folders follow from environment variables and their fallbacks, how
 * strictly the private temporary folder is verified, and how the millisecond clocks count and
 * wrap. Overrides are set per block, and folders are made inside a fresh temporary one, so the
 * user's real folders are not touched.
 */
#include "platform/paths.h"
#include "platform/tick_clock.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quendra::platform;
using quendra::test::ScopedEnv;
using quendra::test::TempDir;

TEST(Paths, FoldersFromTheEnvironment) {
    TempDir dir;
    {
        ScopedEnv h("QUENDRA_HOME", "/opt/host");
        EXPECT_EQ(hostProgramDir(), "/opt/host");
    }
    {
        ScopedEnv h("QUENDRA_HOME", "");
        // An empty variable counts as unset, and the fallback is the folder of the running
        // executable, read here independently through /proc.
        EXPECT_EQ(hostProgramDir(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    }
    {
        ScopedEnv w("QUENDRA_WINDIR", (dir / "win/dows").string());
        // Neither level exists beforehand, so asking for the folder must create the whole path.
        EXPECT_EQ(windowsDir(), dir / "win/dows");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "win/dows"));
    }
    ScopedEnv w("QUENDRA_WINDIR", "");
    ScopedEnv s("XDG_STATE_HOME", (dir / "state").string());
    EXPECT_EQ(windowsDir(), dir / "state/corvane");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "state/corvane"));
    {
        ScopedEnv t("TMPDIR", "/var/tmp/mine");
        EXPECT_EQ(tempDir(), "/var/tmp/mine");
    }
    EXPECT_EQ(withTrailingSeparator("/a/b"), "/a/b/");
    EXPECT_EQ(withTrailingSeparator("/a/b/"), "/a/b/");
    // An empty path stays empty, because adding a separator would turn it into the root folder.
    EXPECT_EQ(withTrailingSeparator(""), "");
}

TEST(Paths, PrivateTempDirIsCreatedAndChecked) {
    TempDir dir;
    // The effective user id is part of the name, so users sharing one temporary folder do not
    // collide.
    const auto expected = dir / ("corvane-" + std::to_string(geteuid()));
    EXPECT_EQ(privateTempDir(dir.path()), expected);
    struct stat st {};
    // lstat does not follow links, so this describes the entry itself.
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(privateTempDir(dir.path()), expected);        // an existing good one is used

    // Expects an exception whose text names the offending folder; a plain return counts as a
    // failure.
    auto refused = [&](const char* why) {
        try {
            privateTempDir(dir.path());
            ADD_FAILURE() << why;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(expected.string()), std::string::npos) << e.what();
        }
    };
    ::chmod(expected.c_str(), 0750);
    refused("open to the group");
    ::chmod(expected.c_str(), 0701);
    refused("open to others");
    ::chmod(expected.c_str(), 0700);

    // The link's target still has mode 0700, so only the link itself can be the reason for
    // refusing.
    std::filesystem::rename(expected, dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", expected);
    refused("a link to a private folder");
    std::filesystem::remove(expected);
    { std::ofstream(expected.string()) << "x"; }
    refused("a file");
    // Another user's folder is not refused but replaced for the run: tests/reliability.
}

TEST(TickClock, SystemClockIsMonotonicMilliseconds) {
    SystemTickClock clock;
    const std::uint32_t a = clock.now();
    usleep(20000);
    const std::uint32_t b = clock.now();
    // The sleep is 20 ms; the lower bound leaves room for coarse ticks and the upper one for a
    // busy machine. Unsigned subtraction stays right even if the counter wraps between the two
    // readings.
    EXPECT_GE(static_cast<std::uint32_t>(b - a), 15u);
    EXPECT_LT(static_cast<std::uint32_t>(b - a), 5000u);
    ManualTickClock manual(0xFFFFFFF0u);
    manual.advance(0x20);
    EXPECT_EQ(manual.now(), 0x10u);                          // wraps like the Windows tick count
}
