#pragma once
// The file system calls of the separation-table cache, one form per platform
// (cache_files.cpp, win32/cache_files.cpp); names, key, check and layout are in
// table_cache.cpp for both. None of them follows a link.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quendra::separation::cache_files {

enum class Slot { Missing, File, Other };

// What is in a cache slot: nothing, a regular file, or anything else (a link, a
// folder, a device, or what cannot be looked at).
Slot slotOf(const std::filesystem::path& p);

// Creates the cache folder or accepts an existing real folder of this user's (made
// private where the system has owners and modes); throws std::runtime_error otherwise.
void makePrivateFolder(const std::filesystem::path& dir);

// Fills `out` with the whole of a regular file of exactly out.size() bytes; false for
// anything else (missing, another size, not a regular file, unreadable).
bool readExactFile(const std::filesystem::path& p, std::span<std::uint8_t> out);

// The bytes free for this user on the file system of `folder`, or nothing when unknown.
std::optional<std::uint64_t> availableBytes(const std::filesystem::path& folder);

// Removes a file; true when it is gone (or was never there).
bool removeFile(const std::filesystem::path& p);

// A cache file opened for reading.
class Reader {
public:
    enum class Opened { Yes, Missing, Blocked, Failed };

    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens without following a link and without waiting (a FIFO in the file's place is
    // Blocked, as is anything but a regular file). Failed leaves the reason in error().
    Opened open(const std::filesystem::path& p);
    std::uint64_t size() const { return size_; }
    // The source was written after this file.
    bool olderThan(const std::filesystem::path& source) const;
    enum class Read { Complete, Short, Failed };
    // Reads out.size() bytes from the start; Short when the file ends first.
    Read readAll(std::span<std::uint8_t> out);
    const std::string& error() const { return error_; }

private:
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t written_ = 0;   // the file's last write, in the system's units
    std::string error_;
};

}  // namespace quendra::separation::cache_files
