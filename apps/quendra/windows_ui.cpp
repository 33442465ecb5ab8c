/*
 * Joins two user interface backends into one, so that a command keeps its own way of asking and
 * reporting while forms are shown by Qt. withWindows decides whether that is possible: it either
 * returns the caller's object untouched or builds a SplitUi around it and the Qt backend, then
 * wraps that in a WindowedUi. SplitUi holds no state beyond the two pointers; each of its methods
 * forwards to one backend or both, apart from hasDisplay, which answers by itself.
 */
#include "windows_ui.h"

#include "output/forms/windowed_ui.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/backend.h"

namespace quendra::cli {

namespace {

using platform::ModalResult;

// Questions, files and the terminal lines to one backend; windows, clipboard and the
// message loop to the other.
class SplitUi : public platform::Ui {
public:
    // Shares ownership of both backends for its whole life. The methods use the pointers without a
    // test, so neither may be null: withWindows checks the Qt one, and the caller must supply a
    // real questions object.
    SplitUi(std::shared_ptr<platform::Ui> questions, std::shared_ptr<platform::Ui> windows)
        : q_(std::move(questions)), w_(std::move(windows)) {}

    ModalResult messageDlg(std::string_view text, platform::MsgType type, platform::MsgButtons buttons) override {
        return q_->messageDlg(text, type, buttons);
    }
    void showMessage(std::string_view text) override { q_->showMessage(text); }
    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override {
        return q_->inputQuery(caption, prompt, value);
    }
    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<platform::FileFilter>& filters,
                                              std::string_view initialDir) override {
        return q_->openFileDialog(title, filters, initialDir);
    }
    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<platform::FileFilter>& filters,
                                              std::string_view initialName) override {
        return q_->saveFileDialog(title, filters, initialName);
    }
    void beep() override { q_->beep(); }
    void showProgress(const platform::ProgressInfo& info) override { q_->showProgress(info); }
    void hideProgress() override { q_->hideProgress(); }
    // The spool calls, from showing through pausing to taking requests, go to the same backend,
    // because the one that shows the state must also be the one asked about it. The status calls
    // below follow the same rule; moving a single call to w_ would split that state.
    void showSpoolWindow(const platform::SpoolWindowState& s) override { q_->showSpoolWindow(s); }
    void updateSpoolWindow(const platform::SpoolWindowState& s) override { q_->updateSpoolWindow(s); }
    void hideSpoolWindow() override { q_->hideSpoolWindow(); }
    bool spoolPaused() override { return q_->spoolPaused(); }
    void releaseSpoolPause() override { q_->releaseSpoolPause(); }
    void waitSpoolPaused() override { q_->waitSpoolPaused(); }
    platform::SpoolRequest takeSpoolRequest() override { return q_->takeSpoolRequest(); }
    void showStatusWindow(const platform::PrintStatusState& s) override { q_->showStatusWindow(s); }
    void updateStatusWindow(const platform::PrintStatusState& s) override { q_->updateStatusWindow(s); }
    void hideStatusWindow() override { q_->hideStatusWindow(); }
    bool statusPaused() override { return q_->statusPaused(); }
    void releaseStatusPause() override { q_->releaseStatusPause(); }
    void waitStatusPaused() override { q_->waitStatusPaused(); }
    platform::StatusRequest takeStatusRequest() override { return q_->takeStatusRequest(); }
    ModalResult askStatusAbort(std::string_view text) override { return q_->askStatusAbort(text); }

    // Both backends need their turn, since forms live in w_ while questions and progress live in
    // q_.
    void processMessages() override {
        w_->processMessages();
        q_->processMessages();
    }
    void setClipboardText(std::string_view text) override { q_->setClipboardText(text); }
    void setClipboardBitmap(const platform::Bitmap& bitmap) override { w_->setClipboardBitmap(bitmap); }
    void setBusyCursor(bool busy) override { w_->setBusyCursor(busy); }
    ModalResult showModal(platform::ui::Form& form) override { return w_->showModal(form); }
    void showForm(platform::ui::Form& form) override { w_->showForm(form); }
    void hideForm(platform::ui::Form& form) override { w_->hideForm(form); }
    // Constant, because withWindows builds this object only once a Qt backend exists.
    bool hasDisplay() const override { return true; }
    // Taken from the backend that shows the forms, so sizes and positions fit its screen.
    std::pair<int, int> workArea() const override { return w_->workArea(); }
    bool startProgram(const std::vector<std::string>& argv) override { return w_->startProgram(argv); }

private:
    std::shared_ptr<platform::Ui> q_, w_;
};

}  // namespace

std::shared_ptr<platform::Ui> withWindows(std::shared_ptr<platform::Ui> questions, bool noWindow) {
    // noWindow is tested first, so the backend is not even queried when windows are unwanted.
    if (noWindow || platform::ui::systemBackend() != platform::ui::Backend::Qt) return questions;
    auto qt = platform::qt::makeQtUi();
    if (!qt) return questions;
    // questions is moved only here, after the last early return that still hands it back.
    return std::make_shared<output::WindowedUi>(std::make_shared<SplitUi>(std::move(questions), std::move(qt)));
}

}  // namespace quendra::cli
