// The Windows build has no Qt: the driver's windows have no module there, so the forms
// are not shown (their selectors give false) and no screenshot can be made.
#include "platform/ui/window_module.h"

namespace quendra::platform::ui {

const WindowModuleLoad& loadWindowModule() {
    static const WindowModuleLoad none{nullptr, "the Windows build has no Qt windows to render", false};
    return none;
}

}  // namespace quendra::platform::ui
