#pragma once
// The Qt 6 Widgets backend: any form of the control model as real widgets, and the Ui
// services with Qt's dialogs. The only folder that includes Qt; this header does not.

#include <memory>
#include <string>

#include "platform/ui.h"
#include "platform/ui/form.h"

namespace quendra::platform::qt {

// Makes the QApplication when the host has none (offscreen when asked or when there is
// nothing else to draw on); false when none can be made.
bool ensureApplication();

// The Qt windows; nullptr when no QApplication can be made. The progress, status and
// spool lines it inherits from the terminal stay until forms take them over.
std::shared_ptr<Ui> makeQtUi();

// Renders the form as it stands (widgets built from its table) into a PNG file.
// Throws std::runtime_error when the file cannot be written.
void saveScreenshot(ui::Form& form, const std::string& pngPath);

}  // namespace quendra::platform::qt
