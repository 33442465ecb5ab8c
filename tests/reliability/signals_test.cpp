// A print ended by a signal leaves no temporary file and the old output as it was; a
// file size limit is a write error, not a kill; temporaries a killed run left behind
// in the cache folder are removed by the next one once they are a day old.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "platform/atomic_file.h"
#include "platform/temporary_files.h"
#include "reliability/reliability_fixture.h"
#include "support/cli_fixture.h"

namespace quendra::test {
namespace {

namespace fs = std::filesystem;

class Signals : public CliTest {
protected:
    fs::path picture = dir / "picture.png";
    fs::path output = dir / "out.prn";
    fs::path cache = dir / "tmp" / "Corvane";

    void SetUp() override {
        writeTestPng(picture, 300, 200, false);
        std::ofstream(output) << "old output";
    }

    // Long enough (about 17700 x 11800 printer pixels) that a signal sent once the rows
    // have started lands in the middle of them.
    CliResult longPrint(CliRun how) {
        return run({"print", picture.string(), "-o", output.string(), "--dpi", "300", "--width", "1500", "--yes"},
                   std::move(how));
    }

    void expectNothingLeft() {
        EXPECT_EQ(readFileText(output), "old output");
        EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(temporariesIn(cache), std::vector<std::string>{});
    }
};

TEST_F(Signals, EachEndingSignalMidPrintLeavesNoTemporary) {
    struct Case {
        const char* name;
        int signal, count;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM, 1}, Case{"SIGHUP", SIGHUP, 1}, Case{"second Ctrl+C", SIGINT, 2}}) {
        SCOPED_TRACE(c.name);
        CliRun how;
        how.interruptAt = "Printing...";
        how.interruptSignal = c.signal;
        how.interruptCount = c.count;
        const auto r = longPrint(how);
        EXPECT_EQ(r.status, 128 + c.signal) << r.err;
        expectNothingLeft();
    }
}

TEST_F(Signals, AFileSizeLimitIsAWriteErrorNotAKill) {
    CliRun how;
    how.fileSizeLimit = 200000;
    const auto r = run({"print", picture.string(), "-o", output.string(), "--dpi", "100", "--width", "500", "--yes"},
                       how);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("left as it was"), std::string::npos) << r.err;
    expectNothingLeft();
}

TEST_F(Signals, StaleTemporariesOfTheCacheFolderGoAfterADay) {
    fs::create_directories(cache);
    ::chmod(cache.c_str(), 0700);
    const auto make = [&](const std::string& name, int hoursOld) {
        std::ofstream(cache / name) << "x";
        const timespec when[2] = {{time(nullptr) - hoursOld * 3600, 0}, {time(nullptr) - hoursOld * 3600, 0}};
        ::utimensat(AT_FDCWD, (cache / name).c_str(), when, 0);
    };
    make(".~FR#0CA5296B.tmp.tmp-abcd1234", 30);    // left by a killed run
    make(".~FR#0CA5296B.sum.tmp-zz99aa00", 25);
    make(".~FR#11111111.tmp.tmp-young000", 2);      // maybe another run's, still writing
    make("~FR#22222222.tmp", 30);                   // a cache file, not a temporary
    make(".notes", 30);
    fs::create_symlink("/nonexistent", cache / ".link.tmp-abcdefgh");

    const auto r = run({"print", picture.string(), "-o", output.string(), "--dpi", "20", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(cache / ".~FR#0CA5296B.tmp.tmp-abcd1234"));
    EXPECT_FALSE(fs::exists(cache / ".~FR#0CA5296B.sum.tmp-zz99aa00"));
    EXPECT_TRUE(fs::exists(cache / ".~FR#11111111.tmp.tmp-young000"));
    EXPECT_TRUE(fs::exists(cache / "~FR#22222222.tmp"));
    EXPECT_TRUE(fs::exists(cache / ".notes"));
    EXPECT_TRUE(fs::is_symlink(cache / ".link.tmp-abcdefgh"));
}

// The mechanism itself, in a child of its own: what is registered goes on each ending
// signal, and the signal then ends the program as it would have. (That the plug-in's
// temporaries and quendra's own go together, two modules chained, the cases above show.)
TEST(TemporaryFiles, RemovedOnEveryEndingSignal) {
    TempDir dir;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        const fs::path file = dir / "registered.tmp";
        std::ofstream(file) << "x";
        const pid_t pid = fork();
        if (pid == 0) {
            ::signal(sig, SIG_DFL);
            platform::RegisteredTemporary registered(file);
            ::raise(sig);
            _exit(3);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(TemporaryFiles, AReplacedFileRegistersItsTemporaryOnlyWhileWriting) {
    TempDir dir;
    const int before = platform::registeredTemporaryCount();
    platform::writeFileAtomically(dir / "file", std::string_view("data"));
    EXPECT_EQ(platform::registeredTemporaryCount(), before);
    EXPECT_EQ(readFileText(dir / "file"), "data");
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quendra::test
