#include "plugin/driver.h"

#include "platform/ui/backend.h"

namespace quendra::plugin {

Services Services::system() {
    return {std::make_shared<platform::Registry>(platform::Registry::defaultRoot()),
            std::make_shared<platform::SystemTickClock>(), platform::ui::makeSystemUi(),
            platform::makeCupsSpooler()};
}

}  // namespace quendra::plugin
