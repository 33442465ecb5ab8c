// The print status window of the terminal and of the scripted UI.

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal_window.h"
#include "platform/ui.h"

namespace quendra::platform {

namespace {

// The terminal's settings while keys are read one at a time (no line editing, no echo).
struct termios savedTerminal;
volatile std::sig_atomic_t terminalRaw = 0;

void restoreTerminal() {
    if (!terminalRaw) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalRaw = 0;
}

// Ctrl+C while the status window is up: the first press becomes an Abort request, a
// second one before the question is answered ends the program as usual.
InterruptCatcher interrupts(restoreTerminal);

void onInterrupt(int sig) { interrupts.onInterrupt(sig); }

// Keys are read only from a terminal this process has in the foreground.
bool keysAvailable() { return ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

void enterRawTerminal() {
    if (terminalRaw || !keysAvailable()) return;
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    static bool restoreAtExit = false;
    if (!restoreAtExit) restoreAtExit = std::atexit(restoreTerminal) == 0;
    struct termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminalRaw = 1;
}

// quendra print --yes sets it for the plug-in, whose terminal may sit inside other windows.
bool assumeYesFromEnvironment() {
    const char* v = std::getenv("QUENDRA_ASSUME_YES");
    return v && *v && std::string(v) != "0";
}

std::size_t terminalColumns() {
    struct winsize ws {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col;
    return 0;
}

void say(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void TerminalUi::drawStatusLine(const PrintStatusState& s, bool final) {
    std::string line = s.stage + "  page " + s.pageNumber + "  row " + s.scanline + "  " + progressBar(s.progress) +
                       " " + std::to_string(s.progress) + "%  " + s.elapsed + " elapsed, " + s.remaining +
                       " left  " + s.sent + " of " + s.totalSize;
    if (!s.throughput.empty()) line += "  " + s.throughput;
    if (s.errorShown) line += s.errorText.empty() ? std::string("  (write error)") : "  (write error: " + s.errorText + ")";
    if (s.paused) line += "  PAUSED (p: go on)";
    if (liveProgress) {
        // One terminal line: a wrapped line could not be redrawn in place.
        if (const std::size_t columns = terminalColumns(); columns && line.size() >= columns) line.resize(columns - 1);
        std::string shown = "\r" + line;
        if (line.size() < statusLineWidth_) shown += std::string(statusLineWidth_ - line.size(), ' ');
        statusLineWidth_ = line.size();
        if (final) {
            shown += "\n";
            statusLineWidth_ = 0;
        }
        say(shown);
    } else {
        // Into a log: one line per tenth of the way, and the last one unless it is there already.
        const int decile = s.progress / 10;
        if (final ? line == statusLoggedLine_ : decile == statusDecile_) return;
        statusDecile_ = decile;
        statusLoggedLine_ = line;
        say(line + "\n");
    }
}

void TerminalUi::showStatusWindow(const PrintStatusState& state) {
    statusShown_ = true;
    statusPaused_ = false;
    statusAbortKey_ = false;
    statusDecile_ = -1;
    statusLineWidth_ = 0;
    statusLoggedLine_.clear();
    statusState_ = state;
    interrupts.install(onInterrupt);
    // Keys are read only where questions are asked at the terminal too.
    if (interactive) enterRawTerminal();
    if (terminalRaw) say("Keys: p pauses, a or Ctrl+C aborts\n");
    drawStatusLine(state, false);
}

void TerminalUi::updateStatusWindow(const PrintStatusState& state) {
    if (!statusShown_) return showStatusWindow(state);
    statusState_ = state;
    statusState_.paused = statusPaused_;
    drawStatusLine(statusState_, false);
}

void TerminalUi::hideStatusWindow() {
    if (!statusShown_) return;
    statusShown_ = false;
    statusPaused_ = false;
    restoreTerminal();
    interrupts.remove();
    statusState_.paused = false;
    drawStatusLine(statusState_, true);
}

void TerminalUi::pollStatusKeys(int timeoutMs) {
    if (!terminalRaw) {
        if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
        return;
    }
    struct pollfd fd {STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0 || !(fd.revents & POLLIN)) return;
    char keys[64];
    const ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
    for (ssize_t i = 0; i < n; ++i) {
        switch (keys[i]) {
        case 'p': case 'P': case ' ':
            statusPaused_ = !statusPaused_;
            statusState_.paused = statusPaused_;
            drawStatusLine(statusState_, false);
            break;
        case 'a': case 'A': statusAbortKey_ = true; break;
        default: break;
        }
    }
}

bool TerminalUi::statusPaused() {
    pollStatusKeys(0);
    return statusShown_ && statusPaused_;
}

void TerminalUi::releaseStatusPause() {
    if (!statusPaused_) return;
    statusPaused_ = false;
    statusState_.paused = false;
}

void TerminalUi::waitStatusPaused() { pollStatusKeys(100); }

StatusRequest TerminalUi::takeStatusRequest() {
    pollStatusKeys(0);
    if (statusAbortKey_) {
        statusAbortKey_ = false;
        return StatusRequest::Abort;
    }
    return interrupts.takePress() ? StatusRequest::Abort : StatusRequest::None;
}

ModalResult TerminalUi::askStatusAbort(std::string_view text) {
    // The question gets a line of its own and the terminal its line editing back.
    const bool wasRaw = terminalRaw != 0;
    restoreTerminal();
    if (liveProgress && statusLineWidth_ > 0) say("\n");
    statusLineWidth_ = 0;
    ModalResult answer;
    if (!interactive && (assumeAbortYes || assumeYesFromEnvironment())) {
        say("Confirm: " + std::string(text) + "\n[Yes / No] Yes\n");
        answer = ModalResult::Yes;
    } else {
        answer = messageDlg(text, MsgType::Confirmation, mbYes | mbNo);
    }
    // Answered: the next Ctrl+C asks again. A No that nobody gave (no terminal to ask at)
    // leaves the press counted, so that a second one still ends the program as usual.
    if (interactive || answer == ModalResult::Yes) interrupts.forgetPresses();
    if (wasRaw && statusShown_ && interactive) enterRawTerminal();
    return answer;
}

void ScriptedUi::showStatusWindow(const PrintStatusState& state) {
    ++statusShown;
    statusStates.push_back(state);
}

void ScriptedUi::updateStatusWindow(const PrintStatusState& state) { statusStates.push_back(state); }

void ScriptedUi::hideStatusWindow() { ++statusHidden; }

bool ScriptedUi::statusPaused() {
    if (statusPausedLooks <= 0) return false;
    --statusPausedLooks;
    return true;
}

void ScriptedUi::releaseStatusPause() {
    ++statusPauseReleased;
    statusPausedLooks = 0;
}

StatusRequest ScriptedUi::takeStatusRequest() {
    if (statusRequests.empty()) return StatusRequest::None;
    auto r = statusRequests.front();
    statusRequests.pop_front();
    return r;
}

}  // namespace quendra::platform
