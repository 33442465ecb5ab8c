#include "plugin/driver.h"
#include "platform/win32/windows_platform.h"

namespace quendra::plugin {

// The current user's registry, the system clock, message boxes and the Windows spooler.
Services Services::system() {
    return {std::make_shared<platform::Registry>(platform::Registry::defaultRoot()),
            std::make_shared<platform::SystemTickClock>(), platform::makeWindowsUi(), platform::makeWindowsSpooler()};
}

}  // namespace quendra::plugin
