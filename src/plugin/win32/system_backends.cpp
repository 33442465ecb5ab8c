// On Windows: the system's message boxes and the Windows spooler.
#include "plugin/system_backends.h"

#include "platform/win32/windows_platform.h"

namespace quendra::plugin {

std::shared_ptr<platform::Ui> systemUi() { return platform::makeWindowsUi(); }
std::shared_ptr<platform::Spooler> systemSpooler() { return platform::makeWindowsSpooler(); }

}  // namespace quendra::plugin
