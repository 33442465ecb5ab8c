// The terminal's print status and spool windows are a live line on a POSIX terminal;
// a Windows DLL has no terminal of its own, so TerminalUi shows neither there.
#include "platform/ui.h"

namespace quendra::platform {

void TerminalUi::showSpoolWindow(const SpoolWindowState& state) { spoolState_ = state; }
void TerminalUi::updateSpoolWindow(const SpoolWindowState& state) { spoolState_ = state; }
void TerminalUi::hideSpoolWindow() {}
SpoolRequest TerminalUi::takeSpoolRequest() { return SpoolRequest::None; }

void TerminalUi::showStatusWindow(const PrintStatusState& state) { statusState_ = state; }
void TerminalUi::updateStatusWindow(const PrintStatusState& state) { statusState_ = state; }
void TerminalUi::hideStatusWindow() {}
bool TerminalUi::statusPaused() { return false; }
void TerminalUi::releaseStatusPause() {}
void TerminalUi::waitStatusPaused() {}
StatusRequest TerminalUi::takeStatusRequest() { return StatusRequest::None; }
ModalResult TerminalUi::askStatusAbort(std::string_view text) {
    return messageDlg(text, MsgType::Confirmation, mbYes | mbNo);
}

}  // namespace quendra::platform
