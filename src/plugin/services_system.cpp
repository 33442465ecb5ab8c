#include "plugin/driver.h"

#include <cstdlib>
#include <string_view>

#include "platform/environment.h"
#include "platform/paths.h"
#include "plugin/system_backends.h"

namespace quendra::plugin {

namespace {

std::string variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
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

platform::Environment Services::readEnvironment() {
    platform::Environment e;
    e.quendraUi = variable("QUENDRA_UI");
    e.display = variable("DISPLAY");
    e.waylandDisplay = variable("WAYLAND_DISPLAY");
    e.qpaPlatform = variable("QT_QPA_PLATFORM");
    const std::string yes = variable("QUENDRA_ASSUME_YES");
    e.assumeYes = !yes.empty() && yes != "0";
    e.maxImageBytes = variable("QUENDRA_MAX_IMAGE_BYTES");
    e.spoolTimeout = variable("QUENDRA_SPOOL_TIMEOUT");
    e.cupsServer = variable("CUPS_SERVER");
    return e;
}

// The current user's registry, the system clock, the platform's messages and spooler,
// and the system's folders.
Services Services::system() {
    platform::setEnvironment(readEnvironment());
    return {std::make_shared<platform::Registry>(platform::Registry::defaultRoot()),
            std::make_shared<platform::SystemTickClock>(),
            systemUi(),
            systemSpooler(),
            systemFolders(),
            screenThreadsFromEnvironment()};
}

}  // namespace quendra::plugin
