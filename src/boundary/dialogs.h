#pragma once
// `quendra dialog`: one of the driver's windows opened as a host opens it, shown on the
// system's backend or driven by scripted actions, with its outcome (the modal result,
// the fields of the settings record it changed, the messages it showed).

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/form.h"
#include "plugin/driver.h"

namespace quendra::boundary {

struct DialogRequest {
    std::string name;          // "black-generation", "custom-media", "help", "spool", "status", "progress"
    std::string argument;      // the help topic, the spool file
    std::string actions;       // the text of an actions file; empty with scripted = false
    bool scripted = false;     // drive the window with the actions (also for a screenshot)
    std::string screenshot;    // a PNG of the window after the actions
    bool json = false;
};

struct DialogOutcome {
    int status = 0;            // 0 OK, 1 Cancel, 2 usage error
    std::string text;          // the outcome, or the error message
};

using ScreenshotFunction = void (*)(platform::ui::Form& form, const std::string& pngPath);

// The windows `dialog` opens, with what each takes ("help TOPIC").
std::vector<std::string> dialogNames();

// A window closed with OK that edits the settings record stores the record.
DialogOutcome runDialog(plugin::Driver& driver, const DialogRequest& request, ScreenshotFunction screenshot);

}  // namespace quendra::boundary
