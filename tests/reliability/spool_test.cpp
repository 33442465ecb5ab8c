// A failed or stuck transfer is never success: a print server killed or stopped in the
// middle of a job, against a private CUPS server of each test's own
// (scripts/cups-test-server.sh). The server is killed or stopped once its spool folder
// holds the first megabytes of the job. Without cupsd the tests skip.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output/spool_file.h"
#include "platform/short_string.h"
#include "platform/spooler.h"
#include "plugin/job_fixture.h"
#include "platform/ui.h"
#include "support/cli_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using quendra::test::CliResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The bytes of a file that is not easy to compress, nor the same twice in a row.
std::string pattern(std::size_t size) {
    std::mt19937 gen(11);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// A private print server with the raw queues QuendraRaw and QuendraCli.
class PrintServer {
public:
    explicit PrintServer(fs::path dir) : dir_(std::move(dir)) {
        if (std::system("command -v cupsd >/dev/null 2>&1 || test -x /usr/sbin/cupsd") != 0) return;
        started_ = std::system((script() + " start " + dir_.string() + " >/dev/null 2>&1").c_str()) == 0 &&
                   fs::exists(dir_ / "cups.sock");
        if (started_) pid_ = std::stoi(quendra::test::readFileText(dir_ / "cupsd.pid"));
    }
    ~PrintServer() {
        resume();
        const std::string stop = script() + " stop " + dir_.string() + " >/dev/null 2>&1";
        [[maybe_unused]] const int ignored = std::system(stop.c_str());
    }
    PrintServer(const PrintServer&) = delete;
    PrintServer& operator=(const PrintServer&) = delete;

    bool started() const { return started_; }
    std::string socket() const { return (dir_ / "cups.sock").string(); }
    fs::path output(const std::string& queue) const { return dir_ / "out" / (queue + ".prn"); }

    void kill() {
        ::kill(pid_, SIGKILL);
        for (int i = 0; i < 200 && alive(); ++i) std::this_thread::sleep_for(10ms);
    }
    void stop() { ::kill(pid_, SIGSTOP); }
    void resume() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }

    // What has arrived of the documents on their way in.
    std::uintmax_t received() const {
        std::uintmax_t total = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(spoolFolder(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) total += it->file_size(ec);
        return total;
    }

    // Every job the server knows of, finished ones included.
    int jobCount() const {
        http_t* http = httpConnect2(socket().c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                    5000, nullptr);
        if (!http) return -1;
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(n, jobs);
        httpClose(http);
        return n;
    }

private:
    static std::string script() { return (quendra::test::sourceDir() / "scripts" / "cups-test-server.sh").string(); }
    bool alive() const {
        if (::kill(pid_, 0) != 0) return false;
        const std::string stat = quendra::test::readFileText("/proc/" + std::to_string(pid_) + "/stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }
    fs::path spoolFolder() const {
        // The script moves the spool folder out of a folder the server's user cannot enter.
        std::string moved = quendra::test::readFileText(dir_ / "spool-dir");
        while (!moved.empty() && (moved.back() == '\n' || moved.back() == '\r')) moved.pop_back();
        return moved.empty() ? dir_ / "spool" : fs::path(moved);
    }

    fs::path dir_;
    bool started_ = false;
    pid_t pid_ = -1;
};

// Does `fault` once the server holds `threshold` bytes of the job, unless the job ended
// first; a server still stopped after `watchdog` is let go, so a transfer that would
// wait for ever ends (and the test fails on its time).
class FaultAt {
public:
    FaultAt(PrintServer& server, std::uintmax_t threshold, std::function<void()> fault)
        : thread_([this, &server, threshold, fault = std::move(fault)] {
              while (!done_ && server.received() < threshold) std::this_thread::sleep_for(5ms);
              if (done_) return;
              fault();
              struckAt_ = server.received();
              struck_ = true;
              const auto deadline = Clock::now() + 40s;
              while (!done_ && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
              server.resume();
          }) {}
    ~FaultAt() { finish(); }
    // The job is over; true when the fault struck during it.
    bool finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return struck_;
    }
    // What the server held when the fault struck (a busy machine may let the job run on
    // past the threshold before this thread gets to it).
    std::uintmax_t struckAt() const { return struckAt_; }

private:
    std::atomic<bool> done_{false}, struck_{false};
    std::atomic<std::uintmax_t> struckAt_{0};
    std::thread thread_;
};

class TransferFailures : public quendra::test::CliTest {
protected:
    TransferFailures() { env["QUENDRA_HOME"] = fs::path(QUENDRA_CLI_PATH).parent_path().string(); }

    fs::path bigFile() {
        const fs::path p = dir / "big.prn";
        std::ofstream(p, std::ios::binary) << pattern(64 << 20);
        return p;
    }
    // A picture of noise that prints as about 100 MB of printer data 1600 mm wide.
    fs::path noisePicture() {
        const fs::path p = dir / "noise.ppm";
        std::ofstream(p, std::ios::binary) << "P6\n600 400\n255\n" << pattern(600 * 400 * 3);
        return p;
    }
};

TEST_F(TransferFailures, AServerKilledOrStoppedMidTransferIsAFailureAndNeverHangs) {
    enum class Fault { Killed, Stopped };
    struct Case {
        const char* what;
        bool print;   // quendra print --printer, else quendra spool
        Fault fault;
        const char* reason;   // what quendra spool says of it
    };
    const Case cases[] = {
        {"spool, server killed", false, Fault::Killed, "The print server closed the connection"},
        {"print, server killed", true, Fault::Killed, ""},
        {"spool, server stopped", false, Fault::Stopped, "The print server has not answered for 1 second."},
        {"print, server stopped", true, Fault::Stopped, ""},
    };
    const fs::path file = bigFile(), picture = noisePicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fault == Fault::Stopped) env["QUENDRA_SPOOL_TIMEOUT"] = "1";
        else env.erase("QUENDRA_SPOOL_TIMEOUT");
        // The fault must strike in the middle of the job; on a busy machine a job may run on
        // past the threshold first, and is then run again on a fresh server.
        std::unique_ptr<PrintServer> server;
        CliResult r;
        Clock::duration took{};
        for (int attempt = 0; attempt < 3; ++attempt) {
            server.reset();
            server = std::make_unique<PrintServer>(dir / "cups");
            if (!server->started()) GTEST_SKIP() << "no private CUPS server (cupsd is not installed)";
            env["CUPS_SERVER"] = server->socket();
            PrintServer& s = *server;
            FaultAt fault(s, 2 << 20, [&] { c.fault == Fault::Killed ? s.kill() : s.stop(); });
            const auto start = Clock::now();
            r = c.print ? run({"print", picture.string(), "--printer", "QuendraRaw", "--width", "1600"})
                        : run({"spool", file.string(), "--printer", "QuendraRaw"});
            took = Clock::now() - start;
            ASSERT_TRUE(fault.finish()) << "the job ended before the fault: " << r.err;
            if (fault.struckAt() < (16u << 20)) break;
        }
        PrintServer& last = *server;

        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_LT(took, 30s) << "a stopped server is given up after the timeout";
        EXPECT_FALSE(contains(r.err, "Success")) << r.err;
        if (c.print) {
            EXPECT_TRUE(contains(r.err, "Print Error Detected!")) << r.err;
        } else {
            EXPECT_TRUE(contains(r.err, "There was a problem with the current print job.")) << r.err;
            EXPECT_TRUE(contains(r.err, std::string("Printing Error:") + c.reason)) << r.err;
        }
        EXPECT_FALSE(contains(r.out, "Printed")) << r.out;

        if (c.fault == Fault::Stopped) {
            // The abandoned job is cancelled (and purged) once the server goes on.
            last.resume();
            int jobs = -1;
            for (int i = 0; i < 100 && jobs != 0; ++i) {
                std::this_thread::sleep_for(50ms);
                jobs = last.jobCount();
            }
            EXPECT_EQ(jobs, 0) << "the job is still on the server";
            EXPECT_FALSE(fs::exists(last.output("QuendraRaw")));
        }
    }
}

// Retry after a stall waits once more: the server that goes on meanwhile gets the whole file.
class ResumingUi : public quendra::platform::ScriptedUi {
public:
    explicit ResumingUi(PrintServer& server) : server_(server) {}
    quendra::platform::ModalResult messageDlg(std::string_view text, quendra::platform::MsgType type,
                                              quendra::platform::MsgButtons buttons) override {
        server_.resume();
        return ScriptedUi::messageDlg(text, type, buttons);
    }

private:
    PrintServer& server_;
};

TEST_F(TransferFailures, RetryAfterAStallWaitsOnAndTheWholeFileArrives) {
    PrintServer server(dir / "cups");
    if (!server.started()) GTEST_SKIP() << "no private CUPS server (cupsd is not installed)";
    const fs::path file = bigFile();
    auto spooler = quendra::platform::makeCupsSpooler(server.socket(), 1.0);
    ResumingUi ui(server);
    ui.replies = {quendra::platform::ModalResult::Retry};

    FaultAt fault(server, 2 << 20, [&] { server.stop(); });
    EXPECT_EQ(quendra::output::spoolFile(*spooler, ui, file.string(), -1), 1);
    ASSERT_TRUE(fault.finish());
    ASSERT_GE(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "There was a problem with the current print job.\rDo you wish to continue?");
    EXPECT_EQ(ui.messages.size(), 1u) << ui.messages.back().text;

    const std::uintmax_t size = fs::file_size(file);
    std::error_code ec;
    for (int i = 0; i < 400 && fs::file_size(server.output("QuendraRaw"), ec) < size; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fs::file_size(server.output("QuendraRaw"), ec), size);
    EXPECT_TRUE(quendra::test::readFileText(server.output("QuendraRaw")) == quendra::test::readFileText(file));
}

// The end of a document is part of the job: a spooler that refuses it makes the job fail
// (Quendra_Job_Error), with the reason, though every row went out.
TEST(DocumentEnd, ADocumentThatCannotBeEndedIsAJobError) {
    struct Case {
        const char* what;
        std::uint32_t failEndDoc;
        bool error;
    };
    const Case cases[] = {{"ended", 0, false}, {"refused at its end", quendra::platform::ippError(0x0406), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quendra::test::JobWorld w;
        w.spooler->failEndDoc = c.failEndDoc;
        quendra::plugin::Driver& d = w.driver;
        ASSERT_FALSE(quendra::plugin::preparePrintJob(d, 8, 8, 8, 8, 5, "job"));
        ASSERT_EQ(quendra::plugin::openPrinter(d), 0);
        quendra::plugin::startDoc(d, "document");
        quendra::plugin::startPage(d, 1);
        const quendra::test::DataRow row = quendra::test::blackRow(std::vector<std::uint8_t>(8, 200));
        for (int r = 0; r < 8; ++r) {
            quendra::plugin::printRow(d, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 8, -1);
            EXPECT_FALSE(
                quendra::plugin::printRow(d, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 8, r));
        }
        quendra::plugin::endPage(d);
        quendra::plugin::endDoc(d);
        EXPECT_FALSE(quendra::plugin::jobError(d));
        quendra::plugin::closePrinter(d);
        EXPECT_EQ(quendra::plugin::jobError(d), c.error);
        std::vector<std::string> texts;
        for (const auto& m : w.ui->messages) texts.push_back(m.text);
        if (c.error) {
            EXPECT_EQ(texts, std::vector<std::string>{"Printing Error:client-error-not-found\n"});
            EXPECT_EQ(quendra::platform::readShortString(d.job.StageText), "Print Error Detected!");
        } else {
            EXPECT_TRUE(texts.empty());
        }
        quendra::plugin::finalizePrintJob(d);
    }
}

}  // namespace
