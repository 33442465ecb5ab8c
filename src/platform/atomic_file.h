#pragma once
// Replacing a file so that a crash or a failed write never leaves a half file
// where a good one was: write a private temporary beside it, fsync, rename.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quendra::platform {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the new file is on the disk before the call returns (fsync of the file and of its
// folder). A file that checks itself when read, such as a cache, can do without: after a crash
// it may be found empty or cut short, and is then made again.
enum class Durability { Synced, Unsynced };

// Throws FileError (with the system's reason) and leaves the old file intact on failure.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                         Durability durability = Durability::Synced);
void writeFileAtomically(const std::filesystem::path& path, std::string_view text);

// Whether a file name is one of the temporaries writeFileAtomically makes (".NAME.tmp-"
// and eight letters or digits).
bool isTemporaryName(std::string_view name);

// Removes the temporaries of writeFileAtomically in dir that a program ended without
// cleaning up (killed, or the machine went down): regular files of this user older than
// olderThan. Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& dir,
                           std::chrono::seconds olderThan = std::chrono::hours(24));

// Whole-file read; std::nullopt-like failure is reported by returning false.
bool readFile(const std::filesystem::path& path, std::string& out);

}  // namespace quendra::platform
