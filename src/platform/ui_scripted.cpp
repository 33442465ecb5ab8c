// The spool and status windows of the scripted UI: every state kept for the test to inspect.

#include "platform/ui.h"

namespace quendra::platform {

void ScriptedUi::showSpoolWindow(const SpoolWindowState& state) {
    ++spoolShown;
    spoolStates.push_back(state);
}

// Adds to the same list as the show without counting as one: from empty, one show and two updates
// give spoolShown 1 and three states.
void ScriptedUi::updateSpoolWindow(const SpoolWindowState& state) { spoolStates.push_back(state); }

void ScriptedUi::hideSpoolWindow() { ++spoolHidden; }

// Each true answer uses up one look: from 2, two calls return true and the third false, so a loop
// waiting on it ends.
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

// Drops the looks left, so the next statusPaused() returns false; the call is counted even when no
// pause was left.
void ScriptedUi::releaseStatusPause() {
    ++statusPauseReleased;
    statusPausedLooks = 0;
}

StatusRequest ScriptedUi::takeStatusRequest() {
    if (statusRequests.empty()) return StatusRequest::None;
    // Copied before pop_front destroys the element that front() refers to.
    auto r = statusRequests.front();
    statusRequests.pop_front();
    return r;
}

}  // namespace quendra::platform
