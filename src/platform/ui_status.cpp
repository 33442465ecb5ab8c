// The print status window of the terminal.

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

std::size_t terminalColumns() {
    struct winsize ws {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col;
    return 0;
}

void say(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

// "12.00 Kb" of the status figures (1024 a step) as people read sizes: "12.0 kB",
// "3.4 MB", "1.2 GB"; a text that is no such size stays as it is.
std::string readableSize(const std::string& figure) {
    char* end = nullptr;
    double v = std::strtod(figure.c_str(), &end);
    if (end == figure.c_str()) return figure;
    while (*end == ' ') ++end;
    const std::string unit = end;
    if (unit == "Kb") v *= 1024.0;
    else if (unit == "Mb") v *= 1024.0 * 1024.0;
    else if (unit == "Gb") v *= 1024.0 * 1024.0 * 1024.0;
    else if (unit != "bytes" && unit != "b") return figure;
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
    if (v < 1024) return std::to_string(static_cast<long long>(v)) + " bytes";
    v /= 1024;
    int k = 0;
    while (v >= 1024 && k < 3) v /= 1024, ++k;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[k]);
    return buf;
}

// "m:ss" as seconds; -1 for anything else.
long secondsOf(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return -1;
    char* end = nullptr;
    const long m = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + colon) return -1;
    const long sec = std::strtol(text.c_str() + colon + 1, &end, 10);
    return *end == '\0' ? m * 60 + sec : -1;
}

// The time left from the time so far and the share done, so that it counts down as the
// job goes on; the status figure where that cannot be had.
std::string timeLeft(const PrintStatusState& s) {
    const long elapsed = secondsOf(s.elapsed);
    if (elapsed < 0 || s.progress <= 0) return s.remaining;
    const long left = s.progress >= 100 ? 0 : (elapsed * (100 - s.progress) + s.progress / 2) / s.progress;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", left / 60, left % 60);
    return buf;
}

}  // namespace

void TerminalUi::drawStatusLine(const PrintStatusState& s, bool final) {
    std::string line = s.stage + "  page " + s.pageNumber + "  row " + s.scanline + "  " + progressBar(s.progress) +
                       " " + std::to_string(s.progress) + "%  " + s.elapsed + " elapsed, " + timeLeft(s) +
                       " left  " + readableSize(s.sent) + " of " + readableSize(s.totalSize);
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
        // Into a log: no bar redrawn line after line, only where the job ended.
        if (!final || line == statusLoggedLine_) return;
        statusLoggedLine_ = line;
        say(line + "\n");
    }
}

void TerminalUi::showStatusWindow(const PrintStatusState& state) {
    statusShown_ = true;
    statusPaused_ = false;
    statusAbortKey_ = false;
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
    if (assumeAbortYes) {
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

}  // namespace quendra::platform
