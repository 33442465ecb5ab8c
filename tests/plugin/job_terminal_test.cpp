// The status window of a job on the terminal: one status line, written into a log
// once per tenth of the job, and Ctrl+C asking the Abort question.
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

TEST(TerminalStatus, OneLineATenthIntoALog) {
    platform::TerminalUi ui = logUi();
    ::testing::internal::CaptureStderr();
    ui.showStatusWindow(runningState(30));
    ui.updateStatusWindow(runningState(35));   // the same tenth: nothing new
    auto error = runningState(52);
    error.errorShown = true;
    ui.updateStatusWindow(error);
    ui.hideStatusWindow();
    std::string out = ::testing::internal::GetCapturedStderr();
    const std::string first =
        "Printing...  page 1  row 3 / 10  [######--------------] 30%  0:05 elapsed, 1:05 left  12.00 Kb of 40.00 Kb"
        "  0.01 in/sec. 0.36 m/hr.\n";
    const std::string second =
        "Printing...  page 1  row 3 / 10  [##########----------] 52%  0:05 elapsed, 1:05 left  12.00 Kb of 40.00 Kb"
        "  0.01 in/sec. 0.36 m/hr.  (write error)\n";
    EXPECT_EQ(out, first + second) << "the last line is not written twice";

    // Closing writes the last state when the log does not show it yet.
    ::testing::internal::CaptureStderr();
    ui.showStatusWindow(runningState(30));
    ui.updateStatusWindow(runningState(35));
    ui.hideStatusWindow();
    out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, first + std::string(first).replace(first.find("[######---"), 26, "[#######-------------] 35%"));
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
