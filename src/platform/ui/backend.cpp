/*
 * Decides whether the user is addressed through Qt windows or the terminal, and puts off making
 * the windows until they are needed. A factory registered with setQtUiFactory is what makes Qt
 * possible, so it has to be set before makeSystemUi is called. That function asks systemBackend,
 * which hands the environment's settings to chooseBackend, and returns either a TerminalUi or a
 * DeferredUi. The latter calls the factory on its first forwarded call and passes that call and
 * later ones to the same object.
 */
#include "platform/ui/backend.h"

#include <cstdlib>
#include <string_view>

#include "platform/environment.h"

namespace quendra::platform::ui {

namespace {
// While this is null, makeSystemUi returns the terminal whatever the environment asks for.
UiFactory installedQt = nullptr;

// Treats a null pointer and an empty string alike, as not set.
bool set(const char* v) { return v && *v; }

// The Qt windows, made when the driver first asks its interface for anything: a process
// that never opens a window never loads them. Where they cannot be made, the terminal.
class DeferredUi : public Ui {
public:
    // The factory must not be null, because ui() calls it without a test; makeSystemUi checks it
    // beforehand.
    explicit DeferredUi(UiFactory factory) : factory_(factory) {}

    ModalResult messageDlg(std::string_view text, MsgType type, MsgButtons buttons) override {
        return ui().messageDlg(text, type, buttons);
    }
    // Forwarded although Ui has a body for it: the inherited one would go straight to messageDlg
    // and pass by a backend's own showMessage. The same holds for askStatusAbort and the two
    // paused waits.
    void showMessage(std::string_view text) override { ui().showMessage(text); }
    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override {
        return ui().inputQuery(caption, prompt, value);
    }
    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialDir) override {
        return ui().openFileDialog(title, filters, initialDir);
    }
    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialName) override {
        return ui().saveFileDialog(title, filters, initialName);
    }
    std::optional<std::string> folderDialog(std::string_view title, std::string_view initialDir) override {
        return ui().folderDialog(title, initialDir);
    }
    std::optional<Rgb> colourDialog(std::string_view title, Rgb initial) override {
        return ui().colourDialog(title, initial);
    }
    void beep() override { ui().beep(); }
    void processMessages() override { ui().processMessages(); }
    void setClipboardText(std::string_view text) override { ui().setClipboardText(text); }
    void setClipboardBitmap(const Bitmap& bitmap) override { ui().setClipboardBitmap(bitmap); }
    void setBusyCursor(bool busy) override { ui().setBusyCursor(busy); }
    void showProgress(const ProgressInfo& info) override { ui().showProgress(info); }
    void hideProgress() override { ui().hideProgress(); }
    void showSpoolWindow(const SpoolWindowState& state) override { ui().showSpoolWindow(state); }
    void updateSpoolWindow(const SpoolWindowState& state) override { ui().updateSpoolWindow(state); }
    void hideSpoolWindow() override { ui().hideSpoolWindow(); }
    bool spoolPaused() override { return ui().spoolPaused(); }
    void releaseSpoolPause() override { ui().releaseSpoolPause(); }
    void waitSpoolPaused() override { ui().waitSpoolPaused(); }
    SpoolRequest takeSpoolRequest() override { return ui().takeSpoolRequest(); }
    void showStatusWindow(const PrintStatusState& state) override { ui().showStatusWindow(state); }
    void updateStatusWindow(const PrintStatusState& state) override { ui().updateStatusWindow(state); }
    void hideStatusWindow() override { ui().hideStatusWindow(); }
    bool statusPaused() override { return ui().statusPaused(); }
    void releaseStatusPause() override { ui().releaseStatusPause(); }
    void waitStatusPaused() override { ui().waitStatusPaused(); }
    StatusRequest takeStatusRequest() override { return ui().takeStatusRequest(); }
    std::optional<StatusViewChoice> takeStatusViewChoice() override { return ui().takeStatusViewChoice(); }
    ModalResult askStatusAbort(std::string_view text) override { return ui().askStatusAbort(text); }
    // The member function ui() does not hide the namespace in ui::Form, since a name before :: is
    // looked up among namespaces and types, not functions.
    ModalResult showModal(ui::Form& form) override { return ui().showModal(form); }
    void showForm(ui::Form& form) override { ui().showForm(form); }
    void hideForm(ui::Form& form) override { ui().hideForm(form); }
    // Even this query makes the backend, as the answer depends on whether the windows or the
    // terminal came out of the factory step.
    bool hasDisplay() const override { return ui().hasDisplay(); }
    std::pair<int, int> workArea() const override { return ui().workArea(); }
    bool startProgram(const std::vector<std::string>& argv) override { return ui().startProgram(argv); }

private:
    // Const so that hasDisplay and workArea can use it, which is why made_ is mutable.
    Ui& ui() const {
        if (!made_) {
            made_ = factory_();
            // A factory that returns null is not tried again: the terminal takes its place in
            // made_ and stays for the life of this object.
            if (!made_) made_ = std::make_shared<TerminalUi>();
        }
        return *made_;
    }
    UiFactory factory_;
    mutable std::shared_ptr<Ui> made_;
};

}  // namespace

Backend chooseBackend(const char* quendraUi, const char* display, const char* waylandDisplay,
                      const char* qpaPlatform) {
    // The test also guards the string_view, which must not be built from a null pointer.
    if (set(quendraUi)) {
        const std::string_view forced(quendraUi);
        if (forced == "qt") return Backend::Qt;
        if (forced == "terminal") return Backend::Terminal;
    }
    // Reached as well when quendraUi holds some other word. The comparison is exact, so "QT"
    // forces nothing and the display settings decide; one of the three is enough for Qt.
    return set(display) || set(waylandDisplay) || set(qpaPlatform) ? Backend::Qt : Backend::Terminal;
}

Backend systemBackend() {
    const Environment& e = environment();
    // The pointers refer to the strings inside e, which outlives the call, so nothing is copied.
    const auto value = [](const std::string& v) { return v.empty() ? nullptr : v.c_str(); };
    return chooseBackend(value(e.quendraUi), value(e.display), value(e.waylandDisplay), value(e.qpaPlatform));
}

// Affects later makeSystemUi calls only; a DeferredUi already made keeps its own copy of the
// pointer.
void setQtUiFactory(UiFactory factory) { installedQt = factory; }
UiFactory qtUiFactory() { return installedQt; }

std::shared_ptr<Ui> makeSystemUi() {
    // Both conditions are needed: with "qt" forced but no factory installed, the result is still
    // the terminal. The factory is not called here, so a failure to make the windows shows up at
    // first use.
    if (installedQt && systemBackend() == Backend::Qt) return std::make_shared<DeferredUi>(installedQt);
    return std::make_shared<TerminalUi>();
}

}  // namespace quendra::platform::ui
