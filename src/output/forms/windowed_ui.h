#pragma once
// The print status, progress and spool windows as forms on a backend that shows forms
// (Qt, or the scripted one of `quendra dialog`): every other service goes to that
// backend unchanged, and the windows go there too (the terminal line of the Qt backend
// stays beside the window, with its Ctrl+C). The status window repaints at most every 100 ms however fast the
// job reports, so the window never slows a print.

#include <chrono>
#include <memory>

#include "output/forms/output_forms.h"
#include "platform/ui.h"

namespace quendra::output {

class WindowedUi : public platform::Ui {
public:
    explicit WindowedUi(std::shared_ptr<platform::Ui> inner) : inner_(std::move(inner)) {}
    platform::Ui& inner() { return *inner_; }

    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRepaintInterval{100};

    // Forwarded.
    platform::ModalResult messageDlg(std::string_view text, platform::MsgType type,
                                     platform::MsgButtons buttons) override {
        return inner_->messageDlg(text, type, buttons);
    }
    void showMessage(std::string_view text) override { inner_->showMessage(text); }
    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override {
        return inner_->inputQuery(caption, prompt, value);
    }
    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<platform::FileFilter>& filters,
                                              std::string_view initialDir) override {
        return inner_->openFileDialog(title, filters, initialDir);
    }
    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<platform::FileFilter>& filters,
                                              std::string_view initialName) override {
        return inner_->saveFileDialog(title, filters, initialName);
    }
    void beep() override { inner_->beep(); }
    void processMessages() override { inner_->processMessages(); }
    void setClipboardText(std::string_view text) override { inner_->setClipboardText(text); }
    void setClipboardBitmap(const platform::Bitmap& bitmap) override { inner_->setClipboardBitmap(bitmap); }
    std::optional<platform::Bitmap> clipboardBitmap() override { return inner_->clipboardBitmap(); }
    void setBusyCursor(bool busy) override { inner_->setBusyCursor(busy); }
    platform::ModalResult showModal(platform::ui::Form& form) override { return inner_->showModal(form); }
    void showForm(platform::ui::Form& form) override { inner_->showForm(form); }
    void hideForm(platform::ui::Form& form) override { inner_->hideForm(form); }
    bool hasDisplay() const override { return inner_->hasDisplay(); }
    std::pair<int, int> workArea() const override { return inner_->workArea(); }
    bool startProgram(const std::vector<std::string>& argv) override { return inner_->startProgram(argv); }

    // The progress window.
    void showProgress(const platform::ProgressInfo& info) override;
    void hideProgress() override;

    // The spool window.
    void showSpoolWindow(const platform::SpoolWindowState& state) override;
    void updateSpoolWindow(const platform::SpoolWindowState& state) override;
    void hideSpoolWindow() override;
    bool spoolPaused() override { return (spool_ && spool_->paused()) || inner_->spoolPaused(); }
    void releaseSpoolPause() override {
        if (spool_) spool_->releasePause();
        inner_->releaseSpoolPause();
    }
    void waitSpoolPaused() override;
    platform::SpoolRequest takeSpoolRequest() override;

    // The print status window.
    void showStatusWindow(const platform::PrintStatusState& state) override;
    void updateStatusWindow(const platform::PrintStatusState& state) override;
    void hideStatusWindow() override;
    bool statusPaused() override { return (status_ && status_->paused()) || inner_->statusPaused(); }
    void releaseStatusPause() override {
        if (status_) status_->releasePause();
        inner_->releaseStatusPause();
    }
    void waitStatusPaused() override;
    platform::StatusRequest takeStatusRequest() override;
    std::optional<platform::StatusViewChoice> takeStatusViewChoice() override;
    platform::ModalResult askStatusAbort(std::string_view text) override { return inner_->askStatusAbort(text); }

    // The windows while they are up (tests, screenshots).
    Tprintstatusform* statusForm() { return status_.get(); }
    Tfspoolfile* spoolForm() { return spool_.get(); }
    Tfprogress* progressForm() { return progress_.get(); }
    int statusRepaints = 0;   // how often the status window was brought up to date

private:
    std::shared_ptr<platform::Ui> inner_;
    std::unique_ptr<Tprintstatusform> status_;
    std::unique_ptr<Tfspoolfile> spool_;
    std::unique_ptr<Tfprogress> progress_;
    Clock::time_point lastStatusRepaint_{};
};

}  // namespace quendra::output
