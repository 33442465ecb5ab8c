#include "plugin/driver.h"

namespace quendra::plugin {

Services Services::system() {
    return {std::make_shared<platform::Registry>(platform::Registry::defaultRoot()),
            std::make_shared<platform::SystemTickClock>(), std::make_shared<platform::TerminalUi>(),
            platform::makeCupsSpooler()};
}

}  // namespace quendra::plugin
