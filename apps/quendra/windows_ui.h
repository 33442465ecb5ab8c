#pragma once
// The windows of commands that run the driver in this process (`quendra chart`): the
// command's own answers for the questions, and with a display the printing windows on
// Qt beside the terminal lines.

#include <memory>

#include "platform/ui.h"

namespace quendra::cli {

// `questions` itself without a display or with noWindow.
std::shared_ptr<platform::Ui> withWindows(std::shared_ptr<platform::Ui> questions, bool noWindow);

}  // namespace quendra::cli
