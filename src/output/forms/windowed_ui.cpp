/*
 * Wraps another backend and adds real windows to its progress, spool and status calls. Each call
 * is passed to the inner backend first; the matching form is then created on the first show,
 * refreshed by later calls and destroyed on hide, so a null pointer means that the window is not
 * up. Requests are taken from the form's queue before the backend is asked for its own.
 */
#include "output/forms/windowed_ui.h"

#include <thread>

namespace quendra::output {

void WindowedUi::showProgress(const platform::ProgressInfo& info) {
    inner_->showProgress(info);
    if (!progress_) {
        progress_ = std::make_unique<Tfprogress>();
        // Filled before it is shown, so the window does not first appear with its default texts.
        progress_->showInfo(info);
        inner_->showForm(*progress_);
    } else {
        progress_->showInfo(info);
    }
    // Lets the window repaint and react while the caller is busy with its own work.
    inner_->processMessages();
}

void WindowedUi::hideProgress() {
    inner_->hideProgress();
    if (!progress_) return;
    // The backend has to let go of the form while it still exists, so hiding comes before the
    // reset.
    inner_->hideForm(*progress_);
    progress_.reset();
}

void WindowedUi::showSpoolWindow(const platform::SpoolWindowState& state) {
    inner_->showSpoolWindow(state);
    if (!spool_) {
        spool_ = std::make_unique<Tfspoolfile>();
        spool_->showState(state);
        inner_->showForm(*spool_);
    }
    spool_->showState(state);
    inner_->processMessages();
}

void WindowedUi::updateSpoolWindow(const platform::SpoolWindowState& state) {
    inner_->updateSpoolWindow(state);
    if (spool_) spool_->showState(state);
}

void WindowedUi::hideSpoolWindow() {
    inner_->hideSpoolWindow();
    if (!spool_) return;
    inner_->hideForm(*spool_);
    spool_.reset();
}

void WindowedUi::waitSpoolPaused() {
    inner_->waitSpoolPaused();
    inner_->processMessages();
    // Keeps a caller that polls during a pause from using a whole processor core.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

platform::SpoolRequest WindowedUi::takeSpoolRequest() {
    if (!spool_ || spool_->requests.empty()) return inner_->takeSpoolRequest();
    // Copied before the pop, which destroys the element. One request is handed out per call,
    // oldest first.
    const auto r = spool_->requests.front();
    spool_->requests.pop_front();
    return r;
}

void WindowedUi::showStatusWindow(const platform::PrintStatusState& state) {
    inner_->showStatusWindow(state);
    // A second show leaves the existing window as it is; refreshing is left to updateStatusWindow.
    if (status_) return;
    status_ = std::make_unique<Tprintstatusform>(*inner_);
    status_->showState(state);
    lastStatusRepaint_ = Clock::now();
    ++statusRepaints;
    inner_->showForm(*status_);
}

void WindowedUi::updateStatusWindow(const platform::PrintStatusState& state) {
    inner_->updateStatusWindow(state);
    if (!status_) return;
    // Pause and errors show at once; the figures and pictures at most every 100 ms.
    const auto now = Clock::now();
    // Compared with the controls themselves, so a Pause click the job has not reported yet also
    // counts as a change.
    const bool flagsChanged = state.paused != status_->paused() || state.errorShown != status_->find("imageError")->visible;
    // The job refreshes every 250 ms, after a write error on every row: the window keeps to its interval.
    if (!flagsChanged && now - lastStatusRepaint_ < kRepaintInterval) return;
    lastStatusRepaint_ = now;
    ++statusRepaints;
    status_->showState(state);
}

void WindowedUi::hideStatusWindow() {
    inner_->hideStatusWindow();
    if (!status_) return;
    inner_->hideForm(*status_);
    // Requests and a view choice not yet fetched go with the form.
    status_.reset();
}

void WindowedUi::waitStatusPaused() {
    inner_->waitStatusPaused();
    inner_->processMessages();
}

platform::StatusRequest WindowedUi::takeStatusRequest() {
    if (!status_ || status_->requests.empty()) return inner_->takeStatusRequest();
    const auto r = status_->requests.front();
    status_->requests.pop_front();
    return r;
}

std::optional<platform::StatusViewChoice> WindowedUi::takeStatusViewChoice() {
    if (!status_ || !status_->viewChoice) return std::nullopt;
    // Copied before the reset, so each choice is delivered once.
    auto v = status_->viewChoice;
    status_->viewChoice.reset();
    return v;
}

}  // namespace quendra::output
