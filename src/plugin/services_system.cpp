#include "plugin/driver.h"

#include <cstdlib>
#include <string_view>

#include "platform/paths.h"
#include "plugin/system_backends.h"

namespace quendra::plugin {

namespace {

// QUENDRA_SCREEN_THREADS in the environment when it is a count of 1 ... 64, else 0 (the processors available).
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

// The current user's registry, the system clock, the platform's messages and spooler,
// and the system's folders.
Services Services::system() {
    return {std::make_shared<platform::Registry>(platform::Registry::defaultRoot()),
            std::make_shared<platform::SystemTickClock>(),
            systemUi(),
            systemSpooler(),
            systemFolders(),
            screenThreadsFromEnvironment()};
}

}  // namespace quendra::plugin
