// The spool window of the terminal.

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/terminal_window.h"
#include "platform/ui.h"

namespace quendra::platform {

namespace {

// Ctrl+C while the spool window is up: the first press becomes an Abort request (which
// the transfer confirms), a second one ends the program as usual.
InterruptCatcher interrupts;

void onInterrupt(int sig) { interrupts.onInterrupt(sig); }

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
    interrupts.install(onInterrupt);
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
    interrupts.remove();
    drawSpoolLine(spoolState_, true);
}

SpoolRequest TerminalUi::takeSpoolRequest() {
    return interrupts.takePress() ? SpoolRequest::Abort : SpoolRequest::None;
}

}  // namespace quendra::platform
