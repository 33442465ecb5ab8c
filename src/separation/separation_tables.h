#pragma once
// The per-job separation tables: one 65 x 65 x 65 byte table per separated ink
// channel, built from the current profile at the start of a job and cached on disk,
// keyed by everything that influences them. Also here: activating and releasing a
// profile in the colour engine, and the three run-time switches of the settings
// dialog's Advanced menu (in memory only, off when the driver loads).
//
// Cell (i, j, k) of table n lies at i * 4225 + j * 65 + k and holds the plane value
// of ink channel n (255 = no ink). A cache file holds the tables one after the
// other, table 0 first, and nothing else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/worker_pool.h"

namespace quendra::colour {
struct ColourEngine;
}
namespace quendra::platform {
class Ui;
}
namespace quendra::plugin {
struct DriverSettings;
}

namespace quendra::separation {

inline constexpr int kGridPoints = 65;
inline constexpr std::size_t kTableSize = 274625;   // 65^3
inline constexpr int kTableSlots = 8;
static_assert(kTableSize == std::size_t{kGridPoints} * kGridPoints * kGridPoints);

inline constexpr std::size_t cellIndex(int i, int j, int k) {
    return static_cast<std::size_t>(i) * 4225 + static_cast<std::size_t>(j) * 65 + static_cast<std::size_t>(k);
}

// Eight table slots of which the first `channels()` are allocated (one block, in the
// cache file's layout).
class SeparationTables {
public:
    // Frees the tables, then allocates `channels` zero-filled ones; 0 allocates nothing.
    // Throws std::invalid_argument outside 0 ... 8.
    void allocate(int channels);
    void free();

    bool exist() const { return channels_ > 0; }
    int channels() const { return channels_; }
    // Slot n, or nullptr when it is not allocated.
    std::uint8_t* table(int n) { return n >= 0 && n < channels_ ? storage_.data() + std::size_t(n) * kTableSize : nullptr; }
    const std::uint8_t* table(int n) const {
        return n >= 0 && n < channels_ ? storage_.data() + std::size_t(n) * kTableSize : nullptr;
    }
    // All allocated tables, table 0 first: the cache file's bytes.
    std::span<std::uint8_t> bytes() { return storage_; }
    std::span<const std::uint8_t> bytes() const { return storage_; }

private:
    std::vector<std::uint8_t> storage_;
    int channels_ = 0;
};

// A copy of the tables cell by cell, for reading all the channels of a cell in one load:
// channel n of cell c is byte n (bits 8n ... 8n + 7) of entry c, 4 bytes a cell up to four
// channels, 8 up to eight. Made from the tables as they are; it does not follow later
// changes of them.
class InterleavedTables {
public:
    InterleavedTables() = default;
    explicit InterleavedTables(const SeparationTables& tables);

    // 4 bytes a cell, or nullptr (no tables, or more than four channels).
    const std::uint32_t* cells4() const { return cells4_.empty() ? nullptr : cells4_.data(); }
    // 8 bytes a cell, or nullptr (no tables, or four channels or fewer).
    const std::uint64_t* cells8() const { return cells8_.empty() ? nullptr : cells8_.data(); }

private:
    std::vector<std::uint32_t> cells4_;
    std::vector<std::uint64_t> cells8_;
};

// The Advanced menu's switches; never stored.
struct RunTimeSwitches {
    bool useDefaultProfile = false;   // "Use Default Profile": build with the plain separation
    bool disableGma = false;          // "Disable GMA": mark the settings' GMA record disabled before building
    bool disableCachedLut = false;    // "Disable Cached LUT": neither read nor write cache files
};

// The separation's part of the driver state.
struct SeparationState {
    SeparationTables tables;
    RunTimeSwitches switches;
    // The engine activity flag: true while a profile is activated.
    bool profileActive = false;
    // Threads of a table build: 0 = one per processor this process may use (at most 8),
    // 1 = the calling thread only. The tables are the same byte for byte whatever the count.
    int buildThreads = 0;
    // The build's workers, kept from one build to the next.
    std::unique_ptr<platform::WorkerPool> buildWorkers;
};

// ---- Profiles -------------------------------------------------------------------

// Makes the profile file the colour engine's current profile: releases the lookup table,
// loads the colour data, the ink curves and lightness tables (with the gamma; 0 reads the
// profile's curves) and, when asked, the profile's compiled lookup table; sets the
// activity flag. "" is no profile. Errors of the profile readers propagate.
void activateProfile(colour::ColourEngine& engine, SeparationState& state, const std::filesystem::path& profile,
                     bool withLookupTable, double gamma);
// Frees the lookup table, the curves and lightness tables; clears the activity flag.
void releaseProfile(colour::ColourEngine& engine, SeparationState& state);

// ---- Table build ----------------------------------------------------------------

// What a table build reads and writes.
struct TableBuildRequest {
    // The profile name (the cache key), GMA record and UCR block; under "Disable GMA"
    // the build marks the GMA record disabled.
    plugin::DriverSettings& settings;
    std::filesystem::path profile;        // the file the settings' profile name names
    colour::ColourEngine& engine;
    SeparationState& state;               // the tables, the switches and the thread count
    platform::Ui& ui;                     // the warning and the progress window
    // Where the cache files are, and the folder whose drive must have room for a save:
    // asked for only when the build uses the cache, as finding them may fail.
    std::function<std::filesystem::path()> cacheFolder;
    std::function<std::filesystem::path()> spaceFolder;
    int colourMode = 1;
    int channels = 4;
};

struct BuildOutcome {
    bool tablesAllocated = false;   // false for colour modes above 2 (direct separation)
    bool loadedFromCache = false;
    bool saved = false;             // the cache file was (re)written
    bool cacheUnchanged = false;    // loaded, and the tables went out as they came in: nothing written
    bool cacheSlotBlocked = false;  // not a regular file in the cache's place: left alone, tables in memory
    std::filesystem::path cacheFile;  // empty with "Disable Cached LUT" or without tables
};

// Builds or loads the tables of a job for (colour mode, channels), from the settings
// record's profile, GMA record and UCR block. Shows "No Profile selected!..." when the
// profile is missing and "Building Lookup Tables..." while it builds. Afterwards the
// engine holds the profile without its lookup table, also when an error ends the build
// (the error then propagates).
BuildOutcome buildSeparationTables(const TableBuildRequest& request);

// ---- Cache ----------------------------------------------------------------------

inline constexpr std::uint64_t kCacheFreeSpaceNeeded = 524288000;   // more than 500 MiB free, else no save

// h = h * 131 + byte, from 10 * channels + colour mode (+ 1 in colour mode 2), over the
// profile name's characters, the 1552 bytes of the GMA record and the 40 of the UCR block.
std::uint32_t cacheKey(const plugin::DriverSettings& settings, int colourMode, int channels);
// "~FR#" + the key as 8 upper-case hexadecimal digits + ".tmp".
std::string cacheFileBaseName(std::uint32_t key);
// The per-user cache folder: the temporary folder + "Corvane/" (not created here).
std::filesystem::path cacheFolder(const std::filesystem::path& temporaryFolder);
// The cache file of a key in the cache folder; creates the folder (mode 0700) when it is
// missing. Throws std::runtime_error when it cannot be created or is not a private folder
// of this user.
std::filesystem::path cacheFileName(const std::filesystem::path& cacheFolder, std::uint32_t key);

// Beside each cache file lies its check, "~FR#" + key + ".sum" (32 bytes): the cache key,
// the size of the tables, a 64-bit hash of everything the key is computed from and a
// 64-bit hash of the tables. Tables whose check is missing or does not match are not
// used: a torn, zeroed or foreign file would print wrong inks without a word.
inline constexpr std::size_t kCacheCheckSize = 32;

// What a cache file's tables are built for: the cache key and the hash of its inputs
// (channels, colour mode, profile name, GMA record, UCR block), which tells tables of
// two settings apart even where their 32-bit keys meet.
struct CacheIdentity {
    std::uint32_t key = 0;
    std::uint64_t inputHash = 0;
};
CacheIdentity cacheIdentity(const plugin::DriverSettings& settings, int colourMode, int channels);
// The check file of a cache file: its name with ".sum" for ".tmp".
std::filesystem::path cacheCheckFileName(const std::filesystem::path& cacheFile);
// The 64-bit hash of a set of tables, as their check holds it.
std::uint64_t cacheTablesHash(const CacheIdentity& id, std::span<const std::uint8_t> tables);

struct CacheRead {
    bool loaded = false;            // the tables hold the file's checked bytes
    bool slotBlocked = false;       // the file or its check is something other than a regular file
    std::uint64_t tablesHash = 0;   // when loaded: the hash the check holds
};

// Reads a cache file into the tables when it is usable: a regular file of exactly
// channels x 274,625 bytes, not older than any of `sources` (files that do not exist are
// ignored), with a check that matches the identity and the bytes. Anything else leaves
// the tables zero-filled and not loaded. A link, folder or special file in the place of
// the file or its check is never opened (slotBlocked). Throws platform::FileError when a
// regular cache file cannot be read.
CacheRead readCacheFile(const std::filesystem::path& file, const CacheIdentity& id, SeparationTables& tables,
                        std::span<const std::filesystem::path> sources);
// Replaces the cache file with the tables, then writes their check (each under a
// temporary name, then renamed; the old check goes first, so a crash in between leaves
// tables without a check, which are rebuilt) when the drive of `spaceFolder` has more
// than 500 MiB free and neither place holds anything but a regular file. Returns false
// when it skipped the save (too little room, a slot that is not a file, or the write
// failed: a full disk is not an error of the job).
bool saveCacheFile(const std::filesystem::path& file, const CacheIdentity& id, const SeparationTables& tables,
                   const std::filesystem::path& spaceFolder);

// The settings dialog's "Flush Cache": deletes every "~FR#*.tmp" in the cache folder (and
// the "~FR#*.sum" checks beside them, which are not counted) and shows the count followed
// by " cached LUT files where deleted."; nothing (and no message) when the folder does not
// exist. Returns the count.
int flushCache(platform::Ui& ui, const std::filesystem::path& cacheFolder);

}  // namespace quendra::separation
