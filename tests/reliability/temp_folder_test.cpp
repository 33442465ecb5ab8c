// The per-user temporary folder: a name someone else took first gives this run a fresh
// private folder (and says so); what of ours is unsafe to use is refused with the
// folder, the reason and the fix.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/paths.h"
#include "support/test_support.h"

namespace quendra::test {
namespace {

namespace fs = std::filesystem;

TEST(TempFolder, RefusedWithTheReasonAndTheFix) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"open to others", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0777); },
         "open to other users (mode 0777)"},
        {"a link", [](const fs::path& p) { fs::create_directory_symlink("/tmp", p); }, "symbolic link"},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir parent;
        const fs::path folder = parent / ("corvane-" + std::to_string(::geteuid()));
        c.make(folder);
        try {
            platform::privateTempDir(parent.path());
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(folder.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
            EXPECT_NE(what.find("TMPDIR"), std::string::npos) << what;
        }
    }
}

// Needs root: only root can give a folder to another user.
TEST(TempFolder, AnotherUsersFolderGivesAPrivateOneForTheRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir parent;
    const fs::path taken = parent / "corvane-0";
    fs::create_directory(taken);
    ::chmod(taken.c_str(), 0700);
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);

    testing::internal::CaptureStderr();
    const fs::path used = platform::privateTempDir(parent.path());
    const fs::path again = platform::privateTempDir(parent.path());
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_NE(used, taken);
    EXPECT_EQ(again, used);   // one folder for the whole run, told once
    EXPECT_EQ(used.parent_path(), parent.path());
    struct stat st {};
    ASSERT_EQ(::lstat(used.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(said.find(taken.string()), std::string::npos) << said;
    EXPECT_NE(said.find("another user"), std::string::npos) << said;
    EXPECT_NE(said.find(used.string()), std::string::npos) << said;
    EXPECT_NE(said.find("TMPDIR"), std::string::npos) << said;
    EXPECT_EQ(said.find(used.string(), said.find(used.string()) + 1), std::string::npos) << said;
}

}  // namespace
}  // namespace quendra::test
