// The CUPS spooler against a real print server: the private one that
// scripts/cups-test-server.sh starts (ctest does, as a fixture), whose raw queues
// write every job into a file. Without it those tests skip. Documents with an output
// file need no server at all.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/spool_file.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "support/test_support.h"

// Checks jobs end to end. A test notes the newest job id of a queue, sends a file through
// spoolFile or the command line program, waits until a later job has ended and only then compares
// the server's output file with the data, since the server may still be writing it when the sender
// returns. Child processes inherit this process's environment and so reach the same server.
// Documents with an output file are driven directly through a PrinterConnection instead.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using quendra::platform::ippError;
using quendra::platform::makeCupsSpooler;
using quendra::platform::ScriptedUi;
using quendra::test::readFileText;

// The folder of the private server, when one is running.
std::optional<fs::path> privateServer() {
    const char* server = std::getenv("CUPS_SERVER");
    if (!server || server[0] != '/') return std::nullopt;
    fs::path socket(server);
    std::error_code ec;
    // The etc/cupsd.conf beside the socket marks a private server; a socket without it does not
    // qualify, even if a server listens there. With ec, a file system error counts as absent
    // instead of throwing.
    if (!fs::is_socket(socket, ec) || !fs::exists(socket.parent_path() / "etc" / "cupsd.conf", ec)) return std::nullopt;
    return socket.parent_path();
}

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test body
// itself. It expands to several statements, so it cannot follow an unbraced if.
#define REQUIRE_PRIVATE_SERVER(dir)                                                                  \
    auto dir##_ = privateServer();                                                                   \
    if (!dir##_) GTEST_SKIP() << "no private CUPS server (scripts/cups-test-server.sh start DIR)";  \
    const fs::path dir = *dir##_

// A print stream's worth of every byte value: NUL, ESC, CR, LF, 0xFF and all between,
// with an escape sequence in front as a real job has.
std::string everyByte() {
    // The literal is split before E because a hex escape takes in all hex digits that follow, and
    // \x1bE would not fit a char.
    std::string s = "\x1b%-12345X\x1b" "E";
    // Each round starts one value later, so neighbouring blocks of 256 bytes differ and a lost or
    // swapped one shows. With 11 bytes in front and 7 behind, the result has 11 + 300 * 256 + 7 =
    // 76818 bytes.
    for (int round = 0; round < 300; ++round)
        for (int b = 0; b < 256; ++b) s += static_cast<char>((b + round) & 0xFF);
    s += std::string(3, '\0') + "\x1b%0B";
    return s;
}

::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were expected, first difference at offset " << i;
}

// The position serves as the printer index of spoolFile and of the settings. A name not found
// gives -2, since -1 would select the default printer.
int indexOf(quendra::platform::Spooler& spooler, const std::string& name) {
    auto list = spooler.printers();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -2;
}

struct Http {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                30000, nullptr);
    ~Http() { httpClose(http); }
};

// Taken before sending, this id is the mark for waitForJob, as CUPS numbers its jobs upwards.
// Finished jobs and those of other users count too. An empty queue or a failed query (n is -1)
// gives 0.
int newestJob(const std::string& queue) {
    Http c;
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(c.http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < n; ++i) newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return newest;
}

// Waits for the first job after `after` on the queue to end; its final state.
ipp_jstate_t waitForJob(const std::string& queue, int after) {
    for (int tries = 0; tries < 400; ++tries) {
        Http c;
        cups_job_t* jobs = nullptr;
        int n = cupsGetJobs2(c.http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
        // From IPP_JSTATE_CANCELED on, the job has ended: canceled, aborted or completed. An
        // aborted job therefore ends the wait at once, and the caller sees its state.
        std::optional<ipp_jstate_t> state;
        for (int i = 0; i < n; ++i)
            if (jobs[i].id > after && jobs[i].state >= IPP_JSTATE_CANCELED) state = jobs[i].state;
        cupsFreeJobs(n, jobs);
        if (state) return *state;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Reached after 400 looks 50 ms apart, about 20 seconds. It is not the state of an ended job,
    // so a timeout fails the caller's comparison.
    return IPP_JSTATE_PENDING;
}

// Finds the program through PATH, waits for it and gives its exit code, or -1 if it could not
// start or was ended by a signal. The output file is truncated by each run, so it holds the text
// of the last command only.
int run(std::vector<std::string> args, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to follow the open of descriptor 1: the actions run in order, and stderr is to join the
    // output file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CupsSpooler, ListsTheDestinationsWithTheDefault) {
    REQUIRE_PRIVATE_SERVER(dir);
    auto spooler = makeCupsSpooler();
    // Another test adds and deletes a queue meanwhile: everything is read from one list.
    auto list = spooler->printers();
    auto raw = std::find_if(list.begin(), list.end(), [](auto& p) { return p.name == "QuendraRaw"; });
    ASSERT_NE(raw, list.end());
    EXPECT_TRUE(raw->isDefault);
    EXPECT_EQ(raw->device, "QuendraRaw");
    EXPECT_EQ(raw->port, "file://" + (dir / "out" / "QuendraRaw.prn").string());
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& p) { return p.isDefault; }), 1);
    auto byDefault = spooler->printerAt(-1);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->name, "QuendraRaw");
    EXPECT_EQ(spooler->lastError(), 0u);

    EXPECT_FALSE(spooler->openPrinter("NoSuchQueue"));
    EXPECT_EQ(spooler->lastError(), ippError(IPP_STATUS_ERROR_NOT_FOUND));
    EXPECT_EQ(spooler->errorText(spooler->lastError()), "The printer or class does not exist.\n");
}

TEST(CupsSpooler, EveryByteReachesTheQueueUnchanged) {
    REQUIRE_PRIVATE_SERVER(dir);
    quendra::test::TempDir tmp;
    const auto data = everyByte();
    const auto file = (tmp / "every-byte.prn").string();
    std::ofstream(file, std::ios::binary) << data;

    auto spooler = makeCupsSpooler();
    ScriptedUi ui;
    const int before = newestJob("QuendraRaw");
    // -1: the default printer, QuendraRaw.
    ASSERT_EQ(quendra::output::spoolFile(*spooler, ui, file, -1), 1);
    for (auto& m : ui.messages) ADD_FAILURE() << m.text;
    ASSERT_EQ(waitForJob("QuendraRaw", before), IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(sameBytes(readFileText(dir / "out" / "QuendraRaw.prn"), data));
}

TEST(CupsSpooler, TheCommandLineSpoolsToANamedPrinterAndToThatOfTheSettings) {
    REQUIRE_PRIVATE_SERVER(dir);
    quendra::test::TempDir tmp;
    quendra::test::ScopedEnv registry("QUENDRA_REGISTRY", (tmp / "registry").string());
    quendra::test::ScopedEnv windows("QUENDRA_WINDIR", (tmp / "windows").string());
    const auto data = everyByte();
    const auto file = (tmp / "every-byte.prn").string();
    std::ofstream(file, std::ios::binary) << data;
    const auto out = (tmp / "out.txt").string();

    int before = newestJob("QuendraCli");
    ASSERT_EQ(run({QUENDRA_CLI_PATH, "spool", file, "--printer", "QuendraCli"}, out), 0) << readFileText(out);
    ASSERT_EQ(waitForJob("QuendraCli", before), IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(sameBytes(readFileText(dir / "out" / "QuendraCli.prn"), data));
    EXPECT_NE(readFileText(out).find("100%"), std::string::npos) << readFileText(out);

    // The printer of the settings record, chosen by its index.
    fs::remove(dir / "out" / "QuendraCli.prn");
    auto spooler = makeCupsSpooler();
    const int index = indexOf(*spooler, "QuendraCli");
    ASSERT_EQ(run({QUENDRA_CLI_PATH, "settings", "set", "printer-index", std::to_string(index)}, out), 0);
    // A fresh mark is needed: with the old one, waitForJob would find the first job, already
    // completed, and return before the second has arrived.
    before = newestJob("QuendraCli");
    ASSERT_EQ(run({QUENDRA_CLI_PATH, "spool", file}, out), 0) << readFileText(out);
    ASSERT_EQ(waitForJob("QuendraCli", before), IPP_JSTATE_COMPLETED);
    // The output file was removed before this run, so these bytes cannot be left over from the
    // first job.
    EXPECT_TRUE(sameBytes(readFileText(dir / "out" / "QuendraCli.prn"), data));

    // The list shows the indices the settings use.
    ASSERT_EQ(run({QUENDRA_CLI_PATH, "printers"}, out), 0);
    EXPECT_NE(readFileText(out).find(std::to_string(index) + "  QuendraCli"), std::string::npos) << readFileText(out);

    // A missing file prints nothing and says why.
    ASSERT_EQ(run({QUENDRA_CLI_PATH, "spool", (tmp / "missing.prn").string(), "-p", "QuendraCli"}, out), 1);
    EXPECT_NE(readFileText(out).find("Unable to Print!"), std::string::npos) << readFileText(out);
    EXPECT_NE(readFileText(out).find("No such file or directory"), std::string::npos);
    EXPECT_EQ(run({QUENDRA_CLI_PATH, "spool", file, "-p", "NoSuchQueue"}, out), 2);
}

// Deletes the queue while its job is on the way.
class DeletingUi : public ScriptedUi {
public:
    explicit DeletingUi(std::string queue) : queue_(std::move(queue)) {}
    // Counts the calls spoolFile makes while it works and deletes the queue on the third, once
    // only. run waits for lpadmin, so the queue is gone before the transfer goes on.
    void processMessages() override {
        if (++looks_ == 3) deleted = run({"lpadmin", "-x", queue_}) == 0;
    }
    bool deleted = false;

private:
    std::string queue_;
    int looks_ = 0;
};

TEST(CupsSpooler, AQueueDeletedDuringTheTransferIsReported) {
    REQUIRE_PRIVATE_SERVER(dir);
    const std::string queue = "QuendraGone";
    // The test has a queue of its own, so deleting it does not disturb tests that use the others.
    // -E after -p enables the queue and lets it accept jobs.
    ASSERT_EQ(run({"lpadmin", "-p", queue, "-E", "-v", "file://" + (dir / "out" / "QuendraGone.prn").string(), "-P",
                   (dir / "etc" / "raw-passthru.ppd").string()}),
              0);
    quendra::test::TempDir tmp;
    const auto file = (tmp / "job.prn").string();
    // Two copies make 153636 bytes, enough for several chunks, so the transfer is still going on
    // when the queue disappears.
    std::ofstream(file, std::ios::binary) << everyByte() << everyByte();

    auto spooler = makeCupsSpooler();
    DeletingUi ui(queue);
    const int index = indexOf(*spooler, queue);
    ASSERT_GE(index, 0);
    EXPECT_EQ(quendra::output::spoolFile(*spooler, ui, file, index), 0) << "the file did not reach the printer";
    // Without this check a transfer that failed for another reason could pass for the deleted
    // queue.
    ASSERT_TRUE(ui.deleted);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text.rfind("Printing Error:", 0), 0u) << ui.messages.back().text;
    EXPECT_EQ(ui.spoolHidden, 1);
    EXPECT_EQ(indexOf(*spooler, queue), -2);
}

TEST(CupsSpooler, NoPrintServerIsUnableToPrint) {
    quendra::test::TempDir tmp;
    const auto socket = (tmp / "no-server.sock").string();
    auto spooler = makeCupsSpooler(socket);
    EXPECT_TRUE(spooler->printers().empty());
    // An empty list alone could also mean a server without queues; the error code tells the two
    // apart.
    EXPECT_EQ(spooler->lastError(), ippError(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE));

    const auto file = (tmp / "job.prn").string();
    std::ofstream(file) << "data";
    ScriptedUi ui;
    EXPECT_EQ(quendra::output::spoolFile(*spooler, ui, file, -1), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unable to Print!\r\rUnable to connect to the print server \"" + socket + "\".\n");
}

// An output file is replaced only by a document that ended well; no server is needed.
TEST(CupsSpooler, AnOutputFileIsReplacedOnlyByAFinishedDocument) {
    quendra::test::TempDir tmp;
    auto spooler = makeCupsSpooler((tmp / "no-server.sock").string());
    const auto target = tmp / "job.prn";
    std::ofstream(target) << "the good file";
    const std::string data = everyByte();
    auto filesIn = [&] {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // Leaves the document open, with its page ended but endDoc still to come, so that each caller
    // chooses how it finishes. `written` counts one call and is not a running total: after the
    // second write it is 76818 - 1000 = 75818. A failing ASSERT leaves only this lambda, not the
    // test.
    auto write = [&](quendra::platform::PrinterConnection& c) {
        std::size_t written = 0;
        ASSERT_TRUE(c.startDoc("Corvane", target.string(), "RAW"));
        ASSERT_TRUE(c.startPage());
        ASSERT_TRUE(c.write(data.data(), 1000, written));
        ASSERT_TRUE(c.write(data.data() + 1000, data.size() - 1000, written));
        EXPECT_EQ(written, data.size() - 1000);
        ASSERT_TRUE(c.endPage());
    };

    {   // Closed before its end: the old file stays, and no temporary is left.
        auto c = spooler->openPrinter("");
        ASSERT_TRUE(c);
        write(*c);
        // All data has been written by now, yet the target is unchanged: only endDoc may put the
        // new document in its place.
        EXPECT_EQ(readFileText(target), "the good file");
        c->close();
        EXPECT_EQ(readFileText(target), "the good file");
        EXPECT_EQ(filesIn(), std::vector<std::string>{"job.prn"});
    }
    {   // Ended: the new document takes its place.
        auto c = spooler->openPrinter("");
        write(*c);
        ASSERT_TRUE(c->endDoc());
        c->close();
        EXPECT_TRUE(sameBytes(readFileText(target), data));
        EXPECT_EQ(filesIn(), std::vector<std::string>{"job.prn"});
    }
    {   // A folder that does not exist, and a document without an output file on no printer.
        auto c = spooler->openPrinter("");
        EXPECT_FALSE(c->startDoc("Corvane", (tmp / "no" / "such.prn").string(), "RAW"));
        // File errors arrive as plain errno values, errors of the print server as ippError codes.
        EXPECT_EQ(spooler->lastError(), static_cast<std::uint32_t>(ENOENT));
        EXPECT_FALSE(c->startDoc("Corvane", "", "RAW"));
        EXPECT_EQ(spooler->lastError(), ippError(IPP_STATUS_ERROR_NOT_FOUND));
    }
}

TEST(CupsSpooler, AFailedWriteKeepsTheOldOutputFile) {
    quendra::test::TempDir tmp;
    auto spooler = makeCupsSpooler((tmp / "no-server.sock").string());
    const auto target = tmp / "job.prn";
    std::ofstream(target) << "the good file";
    // In a child whose files may not grow past 100 bytes: a disk that fills up mid-document.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ ends a process that writes past its limit. Ignored, it lets the write
        // fail with EFBIG, which the spooler can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto c = spooler->openPrinter("");
        std::size_t written = 0;
        const std::string data(1000, 'x');
        const bool started = c->startDoc("Corvane", target.string(), "RAW");
        const bool failed = !c->write(data.data(), data.size(), written);
        // After the failed write endDoc has to fail as well, or the first 100 of the 1000 bytes
        // would replace the good file.
        const bool ended = c->endDoc();
        // The child folds its checks into the exit code, because gtest failures recorded here
        // would not reach the parent. _exit runs no destructors, so the child's copy of tmp does
        // not delete the folder the parent is about to look at.
        _exit(started && failed && written == 100 && !ended && spooler->lastError() == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFileText(target), "the good file");
    // Only job.prn may remain. The child left without closing the connection, so the temporary has
    // to be gone by the time endDoc returns.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

}  // namespace
