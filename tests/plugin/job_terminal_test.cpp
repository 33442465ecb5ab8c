// The status window of a job on the terminal: one status line, written into a log
// once where the job ended, and Ctrl+C asking the Abort question.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/ui.h"
#include "support/test_support.h"

namespace quendra::test {
namespace {

platform::PrintStatusState runningState(int progress) {
    platform::PrintStatusState s;
    s.stage = "Printing...";
    s.pageNumber = "1";
    s.scanline = "3 / 10";
    s.progress = progress;
    s.elapsed = "0:05";
    s.remaining = "1:05";
    s.sent = "12.00 Kb";
    s.totalSize = "40.00 Kb";
    s.throughput = "0.01 in/sec. 0.36 m/hr.";
    return s;
}

platform::TerminalUi logUi() {
    platform::TerminalUi ui;
    ui.interactive = false;
    ui.liveProgress = false;
    return ui;
}

TEST(TerminalStatus, OneFinalLineIntoALog) {
    platform::TerminalUi ui = logUi();
    ::testing::internal::CaptureStderr();
    ui.showStatusWindow(runningState(30));
    ui.updateStatusWindow(runningState(35));
    auto error = runningState(52);
    error.errorShown = true;
    ui.updateStatusWindow(error);
    ui.hideStatusWindow();
    const std::string out = ::testing::internal::GetCapturedStderr();
    // Where the job stopped; sizes as people read them, the time left from the time so far.
    EXPECT_EQ(out,
              "Printing...  page 1  row 3 / 10  [##########----------] 52%  0:05 elapsed, 0:05 left  12.0 kB of 40.0 kB"
              "  0.01 in/sec. 0.36 m/hr.  (write error)\n");
}

TEST(TerminalStatus, TheTimeLeftCountsDownAndSizesHaveOneDecimal) {
    platform::TerminalUi ui = logUi();
    struct Case {
        int progress;
        std::string elapsed, sent, shown;
    };
    const Case cases[] = {
        {10, "0:09", "512.00 Kb", "0:09 elapsed, 1:21 left  512.0 kB of"},
        {50, "0:45", "1536.00 Kb", "0:45 elapsed, 0:45 left  1.5 MB of"},
        {90, "1:21", "3.25 Mb", "1:21 elapsed, 0:09 left  3.2 MB of"},
        {0, "0:00", "0.50 Kb", "0:00 elapsed, 1:05 left  512 bytes of"},
    };
    for (const Case& c : cases) {
        auto s = runningState(c.progress);
        s.elapsed = c.elapsed;
        s.sent = c.sent;
        ::testing::internal::CaptureStderr();
        ui.showStatusWindow(s);
        ui.hideStatusWindow();
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    }
}

TEST(TerminalStatus, CtrlCAsksTheAbortQuestion) {
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &current), 0);
    if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "Ctrl+C is ignored in this environment";

    platform::TerminalUi ui = logUi();
    ::testing::internal::CaptureStderr();
    ui.showStatusWindow(runningState(0));
    EXPECT_EQ(ui.takeStatusRequest(), platform::StatusRequest::None);
    // Nobody at the terminal to ask: Yes when told to assume it, else the safe answer.
    ui.assumeAbortYes = true;
    std::raise(SIGINT);
    EXPECT_EQ(ui.takeStatusRequest(), platform::StatusRequest::Abort);
    EXPECT_EQ(ui.takeStatusRequest(), platform::StatusRequest::None) << "one request a press";
    EXPECT_EQ(ui.askStatusAbort("Abort Printing?"), platform::ModalResult::Yes);
    ui.assumeAbortYes = false;
    // After an answer a press asks again instead of ending the program. (After the safe
    // No a second press would end it: not tried here.)
    std::raise(SIGINT);
    EXPECT_EQ(ui.takeStatusRequest(), platform::StatusRequest::Abort);
    EXPECT_EQ(ui.askStatusAbort("Abort Printing?"), platform::ModalResult::No);
    EXPECT_FALSE(ui.statusPaused());
    ui.hideStatusWindow();
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Abort Printing?"), std::string::npos);

    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, current.sa_handler) << "the handler is gone with the window";
}

}  // namespace
}  // namespace quendra::test
