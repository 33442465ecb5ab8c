#pragma once
// The folders the driver works in, as one seam: the host program directory, the
// "Windows directory" (CORVANELOG.INI), the per-user temporary folder and the cache
// of separation tables. Each is found when it is asked for, so that a folder that
// cannot be had (a temporary folder that belongs to someone else) fails only what
// needs it, and not the start of the driver.

#include <filesystem>
#include <functional>

namespace quendra::platform {

class Folders {
public:
    using Source = std::function<std::filesystem::path()>;

    // No folder: each accessor throws std::runtime_error naming the folder.
    Folders() = default;
    Folders(Source hostProgram, Source windows, Source temporary, Source cache);

    // Folders that are what they are given (tests, hosts that bring their own).
    static Folders fixed(std::filesystem::path hostProgram, std::filesystem::path windows,
                         std::filesystem::path temporary, std::filesystem::path cache);

    std::filesystem::path hostProgram() const { return ask(hostProgram_, "host program"); }
    std::filesystem::path windows() const { return ask(windows_, "Windows"); }
    std::filesystem::path temporary() const { return ask(temporary_, "temporary"); }
    std::filesystem::path cache() const { return ask(cache_, "cache"); }

private:
    static std::filesystem::path ask(const Source& source, const char* which);

    Source hostProgram_, windows_, temporary_, cache_;
};

}  // namespace quendra::platform
