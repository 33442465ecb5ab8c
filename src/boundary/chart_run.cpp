/*
 * Runs one named chart for a host that shows no settings dialog, with the questions answered from
 * lists filled beforehand. runChart builds a UI that uses up those answers, joins it to the
 * driver's own windows when there is a display, and puts it in the driver's services before the
 * job context is taken from the driver. Finished pictures come back through callbacks, which
 * number the jobs and pass display versions on to the caller. The driver's earlier UI is put back
 * when the run ends, by return or by exception.
 */
#include "boundary/chart_run.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "charts/charts.h"
#include "output/forms/windowed_ui.h"
#include "platform/ui.h"
#include "plugin/driver.h"

namespace quendra::plugin {

namespace {

using platform::ModalResult;

// Written by length, so a percent sign in a question is never read as a format. The flush makes
// the line visible before a long job step starts.
void say(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

// Replaces character by character and keeps the length, so a CR LF pair becomes two spaces.
std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// The terminal, with the given answers taken first: input boxes in order, file dialogs
// only from the list (none left: cancelled), and with yes every question that offers Yes
// answered Yes (OK where OK / Cancel is asked).
class AnsweringUi : public platform::TerminalUi {
public:
    bool yes = false;
    // Used up from the front whatever the caption of the box, so the answers must be listed in the
    // order in which the chart asks.
    std::deque<std::string> inputAnswers;
    std::deque<std::string> fileAnswers;

    ModalResult messageDlg(std::string_view text, platform::MsgType type, platform::MsgButtons buttons) override {
        // Abort / Retry is never answered for the user: Retry could repeat a failure for ever.
        if (yes && !(buttons & platform::mbAbort)) {
            // Yes is tested before OK, so a Yes / No / Cancel box gets Yes. A box with OK alone
            // matches neither test and goes to the terminal.
            if (buttons & platform::mbYes) {
                say(oneLine(text) + " [Yes]\n");
                return ModalResult::Yes;
            }
            if ((buttons & platform::mbOK) && (buttons & platform::mbCancel)) {
                say(oneLine(text) + " [OK]\n");
                return ModalResult::OK;
            }
        }
        return TerminalUi::messageDlg(text, type, buttons);
    }
    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override {
        // Once the list is used up the terminal asks. An empty string in the list still counts as
        // an answer and replaces the value the caller had put in the box.
        if (inputAnswers.empty()) return TerminalUi::inputQuery(caption, prompt, value);
        value = inputAnswers.front();
        inputAnswers.pop_front();
        say(oneLine(caption) + ": " + oneLine(prompt) + " " + value + "\n");
        return true;
    }
    // Open and save dialogs draw on the same list. The filters and the starting folder are
    // ignored, so a given path is returned without any check here.
    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<platform::FileFilter>&,
                                              std::string_view) override {
        return nextFile(title);
    }
    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<platform::FileFilter>&,
                                              std::string_view) override {
        return nextFile(title);
    }

private:
    // Unlike an input box, an empty list does not fall back to the terminal: the caller gets
    // nullopt, the same as a user's cancel.
    std::optional<std::string> nextFile(std::string_view title) {
        if (fileAnswers.empty()) {
            say(oneLine(title) + ": cancelled (no --file given)\n");
            return std::nullopt;
        }
        // Copied before the pop, which destroys the element that front() refers to.
        std::string f = fileAnswers.front();
        fileAnswers.pop_front();
        say(oneLine(title) + ": " + f + "\n");
        return f;
    }
};

// Questions, files and the terminal lines to one backend; windows, clipboard and the
// message loop to the other.
class SplitUi final : public platform::Ui {
public:
    // Both backends must be non-null, since the forwarding methods use them without a test.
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
    // The state, pause and requests of the spool window stay with one backend, so a wait or a
    // release acts on the same pause that spoolPaused reports.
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

    // Both backends are pumped; leaving one out would let its pending events wait for as long as
    // the job runs.
    void processMessages() override {
        w_->processMessages();
        q_->processMessages();
    }
    void setClipboardText(std::string_view text) override { q_->setClipboardText(text); }
    void setClipboardBitmap(const platform::Bitmap& bitmap) override { w_->setClipboardBitmap(bitmap); }
    std::optional<platform::Bitmap> clipboardBitmap() override { return w_->clipboardBitmap(); }
    void setBusyCursor(bool busy) override { w_->setBusyCursor(busy); }
    ModalResult showModal(platform::ui::Form& form) override { return w_->showModal(form); }
    void showForm(platform::ui::Form& form) override { w_->showForm(form); }
    void hideForm(platform::ui::Form& form) override { w_->hideForm(form); }
    // Constant because runChart builds this class only when the driver's own UI has reported a
    // display.
    bool hasDisplay() const override { return true; }
    std::pair<int, int> workArea() const override { return w_->workArea(); }
    bool startProgram(const std::vector<std::string>& argv) override { return w_->startProgram(argv); }

private:
    std::shared_ptr<platform::Ui> q_, w_;
};


// The driver's Ui replaced for the run, and given back however the run ends.
class UiForRun {
public:
    // The old pointer is saved in the initialiser list, before the body overwrites it. A null
    // replacement leaves the driver's UI in place.
    UiForRun(Driver& driver, std::shared_ptr<platform::Ui> ui) : driver_(driver), kept_(driver.services().ui) {
        if (ui) driver_.services().ui = std::move(ui);
    }
    ~UiForRun() { driver_.services().ui = kept_; }
    // A copy would put the old UI back at the end of its own life, possibly in the middle of the
    // run.
    UiForRun(const UiForRun&) = delete;
    UiForRun& operator=(const UiForRun&) = delete;

private:
    Driver& driver_;
    std::shared_ptr<platform::Ui> kept_;
};

}  // namespace

std::int32_t runChart(Driver& driver, std::string_view name, const ChartAnswers& answers,
                      const ChartPrinted& printed) {
    // The lookup comes before anything in the driver is touched, so an unknown name returns with
    // its state unchanged.
    const charts::ChartCommand* command = charts::findChartCommand(name);
    if (!command) return kNoSuchChart;

    // The questions go to the given answers and the terminal; with a display, the job's
    // windows go to the driver's own windows beside the terminal lines.
    const std::shared_ptr<platform::Ui> own = driver.services().ui;
    auto answering = std::make_shared<AnsweringUi>();
    // The new terminal UI starts with its own defaults, so the abort setting is carried over from
    // the driver's. The cast gives null, and nothing is copied, when the driver has no UI or one
    // of another kind.
    if (const auto* terminal = dynamic_cast<const platform::TerminalUi*>(own.get()))
        answering->assumeAbortYes = terminal->assumeAbortYes;
    answering->yes = answers.yes;
    answering->inputAnswers.assign(answers.inputs.begin(), answers.inputs.end());
    answering->fileAnswers.assign(answers.files.begin(), answers.files.end());
    std::shared_ptr<platform::Ui> ui = answering;
    // Without a display the answering UI serves alone. Otherwise the split UI sits inside
    // WindowedUi, which therefore reaches the terminal and the driver's windows through one
    // object.
    if (own && own->hasDisplay())
        ui = std::make_shared<output::WindowedUi>(std::make_shared<SplitUi>(answering, own));
    const UiForRun forRun(driver, ui);

    // Shared by reference among the three callbacks, so single charts, page pairs and ready-made
    // displays are numbered in one sequence. It counts even when the caller passed no function for
    // the pictures.
    int job = 0;
    charts::ChartRun run{plugin::jobContext(driver),
                         [&](const platform::Bitmap& chart) {
                             ++job;
                             if (printed) printed(job, 0, charts::chartDisplay(chart));
                         },
                         [&](const platform::Bitmap& a, const platform::Bitmap& b) {
                             // A pair is one job with three pictures: if it comes after one single
                             // chart, all three carry job 2, with parts 0, 1 and 2.
                             ++job;
                             if (!printed) return;
                             printed(job, 0, charts::inkPagesDisplay(a, b));
                             // Stands in for the page left out, in the size of the first page:
                             // part 1 combines a with it, part 2 combines it with b.
                             const platform::Bitmap white(a.width(), a.height(), 24);
                             printed(job, 1, charts::inkPagesDisplay(a, white));
                             printed(job, 2, charts::inkPagesDisplay(white, b));
                         }};
    run.request = answers.request;
    // This picture is already in display form, so it is passed on without the conversion the other
    // two callbacks make.
    run.onPrintedDisplay = [&](const platform::Bitmap& display) {
        ++job;
        if (printed) printed(job, 0, display);
    };
    // Stopping takes precedence over failed jobs: a run with one failed job that is then cancelled
    // returns 1, while the same run carried to its end returns 2.
    if (!charts::runChartCommand(*command, run)) return kChartStopped;
    return run.jobsFailed > 0 ? kChartJobFailed : kChartDone;
}

}  // namespace quendra::plugin
