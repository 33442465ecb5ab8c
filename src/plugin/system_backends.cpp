// On Linux: the Qt windows with a display, else the terminal; the CUPS spooler.
#include "plugin/system_backends.h"

#include "platform/ui/backend.h"

namespace quendra::plugin {

std::shared_ptr<platform::Ui> systemUi() { return platform::ui::makeSystemUi(); }
std::shared_ptr<platform::Spooler> systemSpooler() { return platform::makeCupsSpooler(); }

}  // namespace quendra::plugin
