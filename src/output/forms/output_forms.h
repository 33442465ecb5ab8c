#pragma once
// The windows of printing: the print status window (`Tprintstatusform`), the table
// builder's progress window (`Tfprogress`) and the spool window (`Tfspoolfile`). The job
// and the transfer compute everything they show (platform::PrintStatusState,
// SpoolWindowState, ProgressInfo); these forms only show it and queue what the user did.

#include <deque>
#include <optional>

#include "platform/bitmap.h"
#include "platform/ui.h"
#include "platform/ui/form.h"

namespace quendra::output {

// The growing stack of cubes after `steps` steps (0 ... 64) on a w x h picture.
platform::Bitmap renderProgressCubes(int steps, int width, int height);

class Tprintstatusform : public platform::ui::Form {
public:
    explicit Tprintstatusform(platform::Ui& ui);

    // Shows the job's texts, figures and pictures.
    void showState(const platform::PrintStatusState& state);

    std::deque<platform::StatusRequest> requests;
    std::optional<platform::StatusViewChoice> viewChoice;
    bool paused() const { return (*this)["dpause"].down; }
    void releasePause();

    // Event handlers.
    void dabortClick();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SeparationClick();
    void FormCloseQuery(bool& canClose);

private:
    platform::Ui& ui_;
    std::string queueEntry_;
};

class Tfprogress : public platform::ui::Form {
public:
    Tfprogress();
    void showInfo(const platform::ProgressInfo& info);

private:
    int steps_ = -1;
};

class Tfspoolfile : public platform::ui::Form {
public:
    Tfspoolfile();
    void showState(const platform::SpoolWindowState& state);

    std::deque<platform::SpoolRequest> requests;
    bool paused() const { return (*this)["dpause"].down; }
    void releasePause();
};

// The Queue button: the printer's queue page of the CUPS server (CUPS_SERVER when it
// names a host, else localhost:631); the property sheet with set-printer-options.
std::string printerQueueUrl(std::string_view queue, std::string_view cupsServer, bool properties);
// Opens the page with xdg-open (an argument vector, never a shell); false when it could not start.
bool OpenPrinterQueue(platform::Ui& ui, std::string_view name);
bool OpenPrinterProperties(platform::Ui& ui, std::string_view name);

}  // namespace quendra::output
