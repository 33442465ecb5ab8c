/*
 * Counts Ctrl+C presses in a signal handler for a window to poll, and draws a text progress bar.
 * The handler sets interrupts_, takePress reports that once by comparing it with interruptsTaken_,
 * and forgetPresses clears both.
 */
#include "platform/terminal_window.h"

#include <cstddef>

#include "platform/temporary_files.h"

namespace quendra::platform {

void InterruptCatcher::onInterrupt(int sig) {
    if (interrupts_) {
        if (beforeExit_) beforeExit_();
        removeRegisteredTemporaries();
        ::sigaction(sig, &previousAction_, nullptr);
        ::raise(sig);
        // SIGINT is blocked while its handler runs, so the raised one meets the restored action
        // only after this return.
        return;
    }
    interrupts_ = 1;
}

void InterruptCatcher::install(void (*handler)(int)) {
    if (installed_) return;
    struct sigaction current {};
    if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    // The flags stay without SA_RESTART, so a press can end a blocking read with EINTR.
    sigemptyset(&action.sa_mask);
    interrupts_ = 0;
    interruptsTaken_ = 0;
    installed_ = ::sigaction(SIGINT, &action, &previousAction_) == 0;
}

void InterruptCatcher::remove() {
    if (!installed_) return;
    ::sigaction(SIGINT, &previousAction_, nullptr);
    installed_ = false;
    interrupts_ = 0;
}

bool InterruptCatcher::takePress() {
    if (interrupts_ == interruptsTaken_) return false;
    interruptsTaken_ = interrupts_;
    return true;
}

void InterruptCatcher::forgetPresses() {
    interrupts_ = 0;
    interruptsTaken_ = 0;
}

std::string progressBar(int percent) {
    constexpr int width = 20;
    // Integer division rounds down: 99 gives 19 marks, and only 100 or more fills the bar.
    int filled = percent < 0 ? 0 : percent > 100 ? width : percent * width / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '-') + "]";
}

}  // namespace quendra::platform
