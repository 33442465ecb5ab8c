// The Windows build has no Qt: the driver's windows have no backend there yet, so the
// forms are not shown (their selectors give false) and no screenshot can be made.
#include "platform/qt/qt_ui.h"

#include <stdexcept>

namespace quendra::platform::qt {

bool ensureApplication() { return false; }

std::shared_ptr<Ui> makeQtUi() { return nullptr; }

void saveScreenshot(ui::Form&, const std::string& pngPath) {
    throw std::runtime_error("Cannot write " + pngPath + ": the Windows build has no Qt windows to render");
}

}  // namespace quendra::platform::qt
