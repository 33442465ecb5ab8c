#include "separation/separation_tables.h"

#include <cstdio>

namespace quendra::separation {

std::uint32_t cacheKey(const plugin::DriverSettings&, int colourMode, int channels) {
    return static_cast<std::uint32_t>(10 * channels + colourMode + (colourMode == 2 ? 1 : 0));
}

std::string cacheFileBaseName(std::uint32_t key) {
    char name[32];
    std::snprintf(name, sizeof name, "~FR#%08X.tmp", key);
    return name;
}

std::filesystem::path cacheFolder() { return {}; }
std::filesystem::path cacheFileName(std::uint32_t key) { return cacheFolder() / cacheFileBaseName(key); }
bool readCacheFile(const std::filesystem::path&, SeparationTables&, std::span<const std::filesystem::path>) {
    return false;
}
bool saveCacheFile(const std::filesystem::path&, const SeparationTables&, const std::filesystem::path&) {
    return false;
}
int flushCache(platform::Ui&) { return 0; }

}  // namespace quendra::separation
