// The spool window of the terminal and of the scripted UI.

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/ui.h"

namespace quendra::platform {

namespace {

// Ctrl+C while the spool window is up: the first press becomes an Abort request (which
// the transfer confirms), a second one ends the program as usual.
volatile std::sig_atomic_t interrupts = 0;
std::sig_atomic_t interruptsTaken = 0;
struct sigaction previousAction;
bool handlerInstalled = false;

void onInterrupt(int sig) {
    if (interrupts) {
        ::sigaction(sig, &previousAction, nullptr);
        ::raise(sig);
        return;
    }
    interrupts = 1;
}

void installInterruptHandler() {
    if (handlerInstalled) return;
    // A program started with Ctrl+C ignored (in the background of a script) keeps it so.
    struct sigaction current {};
    if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    interrupts = 0;
    interruptsTaken = 0;
    handlerInstalled = ::sigaction(SIGINT, &action, &previousAction) == 0;
}

void removeInterruptHandler() {
    if (!handlerInstalled) return;
    ::sigaction(SIGINT, &previousAction, nullptr);
    handlerInstalled = false;
    interrupts = 0;
}

std::string progressBar(int percent) {
    constexpr int width = 20;
    int filled = percent < 0 ? 0 : percent > 100 ? width : percent * width / 100;
    return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]";
}

}  // namespace

void TerminalUi::drawSpoolLine(const SpoolWindowState& state, bool final) {
    std::string line = "Spooling " + state.fileName + " to " + state.printer + "  " + progressBar(state.percent) +
                       " " + std::to_string(state.percent) + "%  " + state.dataSent + " of " + state.fileSize;
    if (liveProgress) {
        std::string shown = "\r" + line;
        if (line.size() < spoolLineWidth_) shown += std::string(spoolLineWidth_ - line.size(), ' ');
        spoolLineWidth_ = line.size();
        if (final) shown += "\n";
        std::fputs(shown.c_str(), stderr);
    } else {
        // Into a log: one line per tenth of the way, and the last one.
        int decile = state.percent / 10;
        if (final ? decile == spoolDecile_ && state.percent == spoolPercent_ : decile == spoolDecile_) return;
        spoolDecile_ = decile;
        spoolPercent_ = state.percent;
        std::fputs((line + "\n").c_str(), stderr);
    }
    std::fflush(stderr);
}

void TerminalUi::showSpoolWindow(const SpoolWindowState& state) {
    spoolShown_ = true;
    spoolDecile_ = -1;
    spoolLineWidth_ = 0;
    spoolState_ = state;
    installInterruptHandler();
    drawSpoolLine(state, false);
}

void TerminalUi::updateSpoolWindow(const SpoolWindowState& state) {
    if (!spoolShown_) showSpoolWindow(state);
    else drawSpoolLine(state, false);
    spoolState_ = state;
}

void TerminalUi::hideSpoolWindow() {
    if (!spoolShown_) return;
    spoolShown_ = false;
    removeInterruptHandler();
    drawSpoolLine(spoolState_, true);
}

SpoolRequest TerminalUi::takeSpoolRequest() {
    if (interrupts == interruptsTaken) return SpoolRequest::None;
    interruptsTaken = interrupts;
    return SpoolRequest::Abort;
}

void ScriptedUi::showSpoolWindow(const SpoolWindowState& state) {
    ++spoolShown;
    spoolStates.push_back(state);
}

void ScriptedUi::updateSpoolWindow(const SpoolWindowState& state) { spoolStates.push_back(state); }

void ScriptedUi::hideSpoolWindow() { ++spoolHidden; }

bool ScriptedUi::spoolPaused() {
    if (spoolPausedLooks <= 0) return false;
    --spoolPausedLooks;
    return true;
}

void ScriptedUi::releaseSpoolPause() {
    ++spoolPauseReleased;
    spoolPausedLooks = 0;
}

SpoolRequest ScriptedUi::takeSpoolRequest() {
    if (spoolRequests.empty()) return SpoolRequest::None;
    auto r = spoolRequests.front();
    spoolRequests.pop_front();
    return r;
}

}  // namespace quendra::platform
