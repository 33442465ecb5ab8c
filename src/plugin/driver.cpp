#include "plugin/driver.h"

#include <cstdlib>
#include <string_view>

#include "platform/paths.h"
#include "platform/ui/backend.h"

namespace quendra::plugin {

namespace {

std::unique_ptr<Driver>& slot() {
    static std::unique_ptr<Driver> driver;
    return driver;
}

// $QUENDRA_SCREEN_THREADS when it is a count of 1 ... 64, else 0 (the processors available).
int screenThreadsFromEnvironment() {
    const char* v = std::getenv("QUENDRA_SCREEN_THREADS");
    if (!v || !*v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return *end == '\0' && n >= 1 && n <= 64 ? static_cast<int>(n) : 0;
}

}  // namespace

platform::Folders Services::systemFolders() {
    return platform::Folders(platform::hostProgramDir, platform::windowsDir, platform::tempDir,
                             [] { return separation::cacheFolder(platform::tempDir()); });
}

Services Services::system() {
    return {std::make_shared<platform::Registry>(platform::Registry::defaultRoot()),
            std::make_shared<platform::SystemTickClock>(),
            platform::ui::makeSystemUi(),
            platform::makeCupsSpooler(),
            systemFolders(),
            screenThreadsFromEnvironment()};
}

Driver::Driver(Services services) : services_(std::move(services)) {}

Driver& Driver::instance() {
    auto& d = slot();
    if (!d) d = std::make_unique<Driver>(Services::system());
    return *d;
}

void Driver::setInstance(std::unique_ptr<Driver> driver) { slot() = std::move(driver); }

}  // namespace quendra::plugin
