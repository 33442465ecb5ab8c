#pragma once
// The one interface through which core code talks to the user: message boxes,
// input boxes, file dialogs, progress, the busy cursor, "process messages".
// Backends: the terminal (TerminalUi), a scripted one for tests (ScriptedUi),
// and later the Qt windows. New services are added here as virtual functions
// with a safe default in this base class, so every backend keeps working.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rgb.h"

namespace quendra::platform {

enum class MsgType { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message box, combinable as a set.
enum MsgButton : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
    mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9, mbHelp = 1u << 10,
};
using MsgButtons = unsigned;
constexpr MsgButtons mbYesNo = mbYes | mbNo;
constexpr MsgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr MsgButtons mbOKCancel = mbOK | mbCancel;
constexpr MsgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

enum class ModalResult { None, OK, Cancel, Abort, Retry, Ignore, Yes, No, All, NoToAll, YesToAll };

// The answer a question gets when nobody can be asked: the one that changes nothing
// (No, Cancel, Abort, ... in that order of preference), else OK.
ModalResult safeDefault(MsgButtons buttons);
ModalResult resultOf(MsgButton button);

struct FileFilter {
    std::string description;   // "Profiles (*.icc)"
    std::string pattern;       // "*.icc"
};

// What a progress window shows; position runs from 0 to max.
struct ProgressInfo {
    std::string caption;
    std::string text;
    int position = 0;
    int max = 100;
};

// What the spool window ("Spooling Print File") shows while a print file goes to a printer.
struct SpoolWindowState {
    std::string printer;          // the printer's name
    std::string fileName;         // the file name without its folder
    std::string fileSize;         // "0.04 Mb"
    std::string dataSent;         // "0.02 Mb"
    std::int64_t size = 0;        // the same in bytes
    std::int64_t sent = 0;
    int percent = 0;              // the progress bar, 0 ... 100
    bool abortVisible = false;    // Abort is shown while the transfer runs
    bool animating = false;       // the busy animation: data is flowing
    bool errorShown = false;      // the error picture after a failed write
};

// What the user did in the spool window since the last look.
enum class SpoolRequest { None, Abort, Close };

namespace ui {
class Form;
}

// What the print status window ("Printer Status...") shows while a job prints. The
// job computes every text and figure; a backend only shows them.
struct PrintStatusState {
    std::string printerName, printerDescription;   // Label4 and label_printername, Label6 and label_printerdesc
    std::string jobName, stage, pageNumber;
    std::string elapsed, remaining, totalTime;      // "1:05"
    std::string sent, totalSize;                    // "1024.00 Kb", "1.00 Mb"
    std::string jobSize, resolution, scanline;      // "8.00 x 4.00 in.", "300 x 300 dpi.", "120 / 1200"
    std::string speed, throughput;                  // "... sq.in/sec. ... sq.m/hr.", "... in/sec. ... m/hr."
    std::string statusBar;
    int progress = 0;                               // ProgressBar1 and the two gauges, 0 ... 100
    bool animating = false;                         // the busy animation: the job is running
    bool errorShown = false;                        // the error picture: a write failed
    std::string errorText;                          // why it failed, the system's words (no line break)
    bool paused = false;                            // Pause is down
    std::array<bool, 8> inkButtons{};               // separation buttons Black ... Blue enabled
    int separationChannel = 0;                      // the separation shown, 0 = Black ... 7 = Blue
    std::array<int, 8> inkGauges{};                 // ink coverage gauges by channel
    std::array<std::string, 8> inkPercent;          // their labels, "12 %"
    std::string separationPercent;                  // Label18
    const Bitmap* preview = nullptr;                // imagePreview: the growing colour preview
    const Bitmap* separation = nullptr;             // imagesep: one ink separation
    const Bitmap* graph = nullptr;                  // imagegraph: ink usage
    std::string queueEntry;                         // the printer list entry of the job's printer (Queue)
};

// The separation view chosen in the status window: a separation button, "Grayscale",
// "Include Paper".
struct StatusViewChoice {
    int separation = 0;
    bool grayscale = false;
    bool includePaper = false;
};

// What the user did in the print status window since the last look.
enum class StatusRequest { None, Abort, Close };

class Ui {
public:
    virtual ~Ui() = default;

    // Texts use "\r" for line breaks, as the driver's messages are written.
    virtual ModalResult messageDlg(std::string_view text, MsgType type, MsgButtons buttons) = 0;
    virtual void showMessage(std::string_view text) { messageDlg(text, MsgType::Custom, mbOK); }
    // false when cancelled; value holds the default text on entry and the answer on exit.
    virtual bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) = 0;

    virtual std::optional<std::string> openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                                      std::string_view initialDir) {
        (void)title; (void)filters; (void)initialDir;
        return std::nullopt;
    }
    virtual std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                                      std::string_view initialName) {
        (void)title; (void)filters; (void)initialName;
        return std::nullopt;
    }

    // A folder, and a colour; none when cancelled (and where nobody can be asked).
    virtual std::optional<std::string> folderDialog(std::string_view title, std::string_view initialDir) {
        (void)title; (void)initialDir;
        return std::nullopt;
    }
    virtual std::optional<Rgb> colourDialog(std::string_view title, Rgb initial) {
        (void)title; (void)initial;
        return std::nullopt;
    }

    virtual void beep() {}
    virtual void processMessages() {}

    // The clipboard: text, or a picture (24 or 32 bits per pixel). Nothing by default.
    virtual void setClipboardText(std::string_view text) { (void)text; }
    virtual void setClipboardBitmap(const Bitmap& bitmap) { (void)bitmap; }
    // The picture on the clipboard at 24 bits per pixel; none when it holds no picture.
    virtual std::optional<Bitmap> clipboardBitmap() { return std::nullopt; }
    virtual void setBusyCursor(bool busy) { (void)busy; }

    // The progress window for long preparations ("Building Lookup Tables...").
    virtual void showProgress(const ProgressInfo& info) { (void)info; }
    virtual void hideProgress() {}

    // The spool window, shown while a print file is sent (its Pause button holds the
    // transfer; Abort and closing the window are requests the transfer acts on).
    virtual void showSpoolWindow(const SpoolWindowState& state) { (void)state; }
    virtual void updateSpoolWindow(const SpoolWindowState& state) { (void)state; }
    virtual void hideSpoolWindow() {}
    // Pause is down; the transfer waits (calling waitSpoolPaused) until it is released.
    virtual bool spoolPaused() { return false; }
    virtual void releaseSpoolPause() {}
    // One wait while paused: let input arrive without spinning.
    virtual void waitSpoolPaused() { processMessages(); }
    // The next request (Abort pressed, window closed), or None.
    virtual SpoolRequest takeSpoolRequest() { return SpoolRequest::None; }

    // The print status window, from the opening of the printer to its closing. Pause
    // holds the job (calling waitStatusPaused) until it is released; Abort and closing
    // the window are requests the job acts on, asking askStatusAbort.
    virtual void showStatusWindow(const PrintStatusState& state) { (void)state; }
    virtual void updateStatusWindow(const PrintStatusState& state) { (void)state; }
    virtual void hideStatusWindow() {}
    virtual bool statusPaused() { return false; }
    virtual void releaseStatusPause() {}
    virtual void waitStatusPaused() { processMessages(); }
    virtual StatusRequest takeStatusRequest() { return StatusRequest::None; }
    // A new choice of the separation view since the last look, or none.
    virtual std::optional<StatusViewChoice> takeStatusViewChoice() { return std::nullopt; }
    // The Abort question of the status window.
    virtual ModalResult askStatusAbort(std::string_view text) {
        return messageDlg(text, MsgType::Confirmation, mbYes | mbNo);
    }

    // The windows of the control model (platform/ui/form.h). A modal form runs until it
    // has a modal result. Without a display the window says so in one line on stderr
    // ("The settings dialog needs a display (DISPLAY or WAYLAND_DISPLAY)") and the
    // result is Cancel, nothing changed.
    virtual ModalResult showModal(ui::Form& form);
    // A modeless form, shown until hideForm; its input arrives in processMessages.
    virtual void showForm(ui::Form& form) { (void)form; }
    virtual void hideForm(ui::Form& form) { (void)form; }
    virtual bool hasDisplay() const { return false; }
    // The screen's work area (where windows are placed), in pixels.
    virtual std::pair<int, int> workArea() const { return {1280, 1024}; }
    // Starts a program from an argument vector (never a shell) without waiting for it;
    // false when it could not be started.
    virtual bool startProgram(const std::vector<std::string>& argv);
};

// The terminal: messages on stderr; questions answered at the terminal when standard
// input is one, from queued command-line answers, or by their safe default.
class TerminalUi : public Ui {
public:
    TerminalUi();

    bool assumeYes = false;                 // every confirmation is answered Yes, at a terminal too
    bool assumeAbortYes;                    // the status window's Abort question is answered Yes, at a terminal too
                                            // (from the start: QUENDRA_ASSUME_YES of platform/environment.h)
    std::deque<std::string> answers;        // input-box answers, in order
    std::deque<std::string> files;          // file-dialog choices, in order
    bool interactive;                       // standard input and error are a terminal
    bool liveProgress;                      // standard error is a terminal: the progress line is redrawn in place

    ModalResult messageDlg(std::string_view text, MsgType type, MsgButtons buttons) override;
    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override;
    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialDir) override;
    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialName) override;
    void beep() override;
    void showProgress(const ProgressInfo& info) override;
    void hideProgress() override;
    // There is no clipboard at a terminal: the text goes to standard output; a picture is dropped.
    void setClipboardText(std::string_view text) override;

    // The spool window as a progress line on stderr; Ctrl+C asks to abort, a second one
    // ends the program as usual (ui_spool.cpp).
    void showSpoolWindow(const SpoolWindowState& state) override;
    void updateSpoolWindow(const SpoolWindowState& state) override;
    void hideSpoolWindow() override;
    SpoolRequest takeSpoolRequest() override;

    // The status window as one live line on stderr (ui_status.cpp). At a terminal, p
    // or the space bar toggles Pause and a asks to abort; Ctrl+C asks to abort anywhere
    // and a second one ends the program as usual. The Abort question is answered Yes
    // with assumeAbortYes set (QUENDRA_ASSUME_YES), at a terminal too; else, without a
    // terminal to ask at, it takes its safe answer No (and a second Ctrl+C ends the program).
    void showStatusWindow(const PrintStatusState& state) override;
    void updateStatusWindow(const PrintStatusState& state) override;
    void hideStatusWindow() override;
    bool statusPaused() override;
    void releaseStatusPause() override;
    void waitStatusPaused() override;
    StatusRequest takeStatusRequest() override;
    ModalResult askStatusAbort(std::string_view text) override;

private:
    void drawStatusLine(const PrintStatusState& state, bool final);
    void pollStatusKeys(int timeoutMs);
    PrintStatusState statusState_;
    bool statusShown_ = false, statusPaused_ = false, statusAbortKey_ = false;
    std::size_t statusLineWidth_ = 0;
    std::string statusLoggedLine_;
    void drawSpoolLine(const SpoolWindowState& state, bool final);
    SpoolWindowState spoolState_;
    bool spoolShown_ = false;
    int spoolDecile_ = -1, spoolPercent_ = -1;
    std::size_t spoolLineWidth_ = 0;
    bool progressShown_ = false;
    std::string lastCaption_, lastLine_;
};

// For tests: answers are queued in advance; everything asked or shown is recorded.
class ScriptedUi : public Ui {
public:
    struct Message {
        std::string text;
        MsgType type;
        MsgButtons buttons;
        ModalResult answer;
    };
    struct Input {
        std::string caption, prompt, defaultText;
    };

    std::deque<ModalResult> replies;                 // answers to messageDlg; empty -> safe default
    std::deque<std::optional<std::string>> inputs;   // answers to inputQuery; nullopt -> cancel; empty -> cancel
    std::deque<std::optional<std::string>> fileChoices;

    std::vector<Message> messages;
    std::vector<Input> questions;
    std::vector<ProgressInfo> progress;
    std::vector<std::string> fileDialogs;            // titles of the open and save dialogs shown
    int beeps = 0;
    int progressHidden = 0;

    ModalResult messageDlg(std::string_view text, MsgType type, MsgButtons buttons) override;
    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override;
    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialDir) override;
    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialName) override;
    void beep() override { ++beeps; }
    std::vector<std::string> clipboardTexts;         // every text put on the clipboard
    int clipboardBitmaps = 0;                        // pictures put on it
    std::optional<Bitmap> clipboard;                 // the picture on it: the last one put there
    void setClipboardText(std::string_view text) override { clipboardTexts.emplace_back(text); }
    void setClipboardBitmap(const Bitmap& bitmap) override {
        clipboard = bitmap.converted(24);
        ++clipboardBitmaps;
    }
    std::optional<Bitmap> clipboardBitmap() override { return clipboard; }
    void showProgress(const ProgressInfo& info) override { progress.push_back(info); }
    void hideProgress() override { ++progressHidden; }

    // The spool window: every state shown, in order; requests are taken one per look
    // (None entries let looks pass); Pause stays down for spoolPausedLooks looks.
    std::vector<SpoolWindowState> spoolStates;
    int spoolShown = 0, spoolHidden = 0, spoolPauseReleased = 0;
    std::deque<SpoolRequest> spoolRequests;
    int spoolPausedLooks = 0;

    void showSpoolWindow(const SpoolWindowState& state) override;
    void updateSpoolWindow(const SpoolWindowState& state) override;
    void hideSpoolWindow() override;
    bool spoolPaused() override;
    void releaseSpoolPause() override;
    void waitSpoolPaused() override {}
    SpoolRequest takeSpoolRequest() override;

    // The status window: every state shown, in order; requests and Pause as for the spool
    // window (the Abort question is a message and takes its answer from replies).
    std::vector<PrintStatusState> statusStates;
    int statusShown = 0, statusHidden = 0, statusPauseReleased = 0;
    std::deque<StatusRequest> statusRequests;
    int statusPausedLooks = 0;

    void showStatusWindow(const PrintStatusState& state) override;
    void updateStatusWindow(const PrintStatusState& state) override;
    void hideStatusWindow() override;
    bool statusPaused() override;
    void releaseStatusPause() override;
    void waitStatusPaused() override {}
    StatusRequest takeStatusRequest() override;
};

}  // namespace quendra::platform
