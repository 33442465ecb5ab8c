// The separation-table cache: file names, key, check and layout. The file system calls
// are cache_files.h's, one form per platform.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "model/records.h"
#include "separation/cache_files.h"
#include "separation/separation_tables.h"

namespace quendra::separation {

namespace {

constexpr std::string_view kCacheFolderName = "Corvane";
// The prefix and suffix frame the eight hex digits of the key, and flushCache recognises files by
// these two parts alone, so a change here leaves files under the old names behind.
constexpr std::string_view kCachePrefix = "~FR#";
constexpr std::string_view kCacheSuffix = ".tmp";
constexpr std::string_view kCheckSuffix = ".sum";
// Eight characters with no terminating zero, so sizeof gives exactly the bytes encodeCheck writes.
// Changing any of them makes readCheck refuse existing checks, and the tables are then built
// again.
constexpr char kCheckMagic[8] = {'Q', 'F', 'R', 'S', 'U', 'M', '0', '1'};
constexpr std::string_view kFlushedText = " cached LUT files where deleted.";

using cache_files::Slot;
using cache_files::slotOf;

[[noreturn]] void readFailed(const std::filesystem::path& file, const std::string& reason) {
    throw platform::FileError("Cannot read " + file.string() + ": " + reason);
}

// Polynomial hash, one byte at a time, wrapping at 32 bits. It starts from the h passed in, so
// calls can be chained and their order matters. From h = 43, the byte 'A' (65) gives 43 * 131 + 65
// = 5698.
std::uint32_t feed(std::uint32_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = h * 131u + p[i];
    return h;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for a negative char, which a file name outside
    // ASCII can contain.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isCacheFileName(std::string_view name, std::string_view suffix = kCacheSuffix) {
    // The length test comes first: it keeps the subtraction below from wrapping and the prefix and
    // suffix from sharing characters. What lies between them is not looked at, so "~FR#.tmp"
    // already matches.
    return name.size() >= kCachePrefix.size() + suffix.size() &&
           equalsIgnoringCase(name.substr(0, kCachePrefix.size()), kCachePrefix) &&
           equalsIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

// ---- The 64-bit hash of the checks: XXH64's scheme (four lanes of 8 bytes, then an
// avalanche), fast enough that checking 1.6 MB of tables costs a fraction of reading them.

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ull;

// r must lie between 1 and 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

// Copied rather than read through a cast pointer, because p may have any alignment. The bytes are
// taken in the machine's own order.
std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr std::uint64_t round64(std::uint64_t acc, std::uint64_t input) { return rotl(acc + input * kP2, 31) * kP1; }

constexpr std::uint64_t mergeLane(std::uint64_t h, std::uint64_t lane) { return (h ^ round64(0, lane)) * kP1 + kP4; }

// Takes 32-byte blocks through the four lanes, then the rest in steps of 8, 4 and 1 bytes. For 45
// bytes that is one block, one 8-byte step, one 4-byte step and one single byte. All arithmetic
// wraps at 64 bits, and empty data is valid: it goes straight from the seed to the final mixing.
std::uint64_t hash64(std::span<const std::uint8_t> data, std::uint64_t seed) {
    const std::uint8_t* p = data.data();
    const std::uint8_t* const end = p + data.size();
    std::uint64_t h;
    if (data.size() >= 32) {
        // Each lane starts from a different value, so equal words in different lanes do not evolve
        // alike.
        std::uint64_t v1 = seed + kP1 + kP2, v2 = seed + kP2, v3 = seed, v4 = seed - kP1;
        for (; end - p >= 32; p += 32) {
            v1 = round64(v1, load64(p));
            v2 = round64(v2, load64(p + 8));
            v3 = round64(v3, load64(p + 16));
            v4 = round64(v4, load64(p + 24));
        }
        // The different rotations keep the lanes distinguishable in the sum; each lane is then
        // merged once more, in a fixed order.
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        h = mergeLane(mergeLane(mergeLane(mergeLane(h, v1), v2), v3), v4);
    } else {
        // Below 32 bytes no lane has run, so the seed alone starts the hash.
        h = seed + kP5;
    }
    h += data.size();
    for (; end - p >= 8; p += 8) h = rotl(h ^ round64(0, load64(p)), 27) * kP1 + kP4;
    // At most 7 bytes are left after the 8-byte steps, so a single 4-byte step is enough and at
    // most 3 bytes remain for the loop.
    if (end - p >= 4) {
        h = rotl(h ^ (load32(p) * kP1), 23) * kP2 + kP3;
        p += 4;
    }
    for (; p < end; ++p) h = rotl(h ^ (*p * kP5), 11) * kP1;
    // The shifts carry high bits down into low ones and the multiplications carry them up again,
    // so the last bytes read also reach the whole result.
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

// ---- Cache slots and checks

void put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void put64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// Layout: magic at 0, key at 8, tables' size at 12, input hash at 16, tables' hash at 24. The
// first 24 bytes say what the check is for and the last 8 what the tables must hash to. readCheck
// relies on this split, so the offsets must change in both places.
std::array<std::uint8_t, kCacheCheckSize> encodeCheck(const CacheIdentity& id, std::size_t size,
                                                      std::uint64_t tablesHash) {
    std::array<std::uint8_t, kCacheCheckSize> c{};
    std::memcpy(c.data(), kCheckMagic, sizeof kCheckMagic);
    put32(c.data() + 8, id.key);
    put32(c.data() + 12, static_cast<std::uint32_t>(size));
    put64(c.data() + 16, id.inputHash);
    put64(c.data() + 24, tablesHash);
    return c;
}

// The tables' hash a check holds, when the check is a regular file written for this
// identity and this size of tables; anything else (unreadable included) is no check.
std::optional<std::uint64_t> readCheck(const std::filesystem::path& check, const CacheIdentity& id,
                                       std::size_t size) {
    std::array<std::uint8_t, kCacheCheckSize> c{};
    // A file of another length fails here, so the comparison below sees a completely filled array.
    if (!cache_files::readExactFile(check, c)) return std::nullopt;
    // The expected bytes come from the same encoder, with 0 standing in for the unknown tables'
    // hash. Only the first 24 bytes are compared, so that 0 never counts.
    const auto want = encodeCheck(id, size, 0);
    if (std::memcmp(c.data(), want.data(), 24) != 0) return std::nullopt;
    std::uint64_t tablesHash;
    std::memcpy(&tablesHash, c.data() + 24, 8);
    return tablesHash;
}

}  // namespace

// Gives the 32 bits that name the file. Mode 2 is raised by one: with 4 channels, modes 2 and 3
// both start from 43. Different settings can therefore share a key and a file, and the input hash
// of cacheIdentity tells them apart.
std::uint32_t cacheKey(const plugin::DriverSettings& settings, int colourMode, int channels) {
    std::uint32_t h = static_cast<std::uint32_t>(10 * channels + colourMode + (colourMode == 2 ? 1 : 0));
    const std::string_view name = settings.ProfileName.view();
    h = feed(h, name.data(), name.size());
    // The raw bytes of the fields go in, so the key depends on their size and layout in memory as
    // well as on their values.
    h = feed(h, &settings.Gma, sizeof settings.Gma);
    h = feed(h, &settings.Ucr, sizeof settings.Ucr);
    return h;
}

// Lays the same inputs end to end in a byte vector and hashes them to 64 bits, beside the 32-bit
// key. The order and width of the fields are part of the result: changing either makes checks
// already on disk fail.
CacheIdentity cacheIdentity(const plugin::DriverSettings& settings, int colourMode, int channels) {
    std::vector<std::uint8_t> inputs;
    const auto add = [&inputs](const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        inputs.insert(inputs.end(), p, p + n);
    };
    // The mode goes in unshifted, unlike in cacheKey, so modes 2 and 3 differ here.
    const std::int32_t head[2] = {channels, colourMode};
    add(head, sizeof head);
    const std::string_view name = settings.ProfileName.view();
    // The length byte marks where the name stops and the bytes of the settings begin.
    const auto length = static_cast<std::uint8_t>(name.size());
    add(&length, 1);
    add(name.data(), name.size());
    add(&settings.Gma, sizeof settings.Gma);
    add(&settings.Ucr, sizeof settings.Ucr);
    return {cacheKey(settings, colourMode, channels), hash64(inputs, 0)};
}

// Swaps only the extension, so the pair shares a folder and a stem: "~FR#0000002B.tmp" has its
// check in "~FR#0000002B.sum".
std::filesystem::path cacheCheckFileName(const std::filesystem::path& cacheFile) {
    std::filesystem::path check = cacheFile;
    check.replace_extension(kCheckSuffix);
    return check;
}

// The input hash is the seed, which ties the result to the settings as well as to the table bytes.
// Saving and reading must both come through here to agree.
std::uint64_t cacheTablesHash(const CacheIdentity& id, std::span<const std::uint8_t> tables) {
    return hash64(tables, id.inputHash);
}

// Eight digits and the terminating zero fill the nine characters. Key 43 is padded to
// "~FR#0000002B.tmp".
std::string cacheFileBaseName(std::uint32_t key) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", key);
    return std::string(kCachePrefix) + hex + std::string(kCacheSuffix);
}

std::filesystem::path cacheFolder(const std::filesystem::path& temporaryFolder) {
    return temporaryFolder / kCacheFolderName;
}

// More than a name lookup: it creates the folder and clears stale temporaries from it before it
// returns the path. The cache file itself need not exist.
std::filesystem::path cacheFileName(const std::filesystem::path& dir, std::uint32_t key) {
    cache_files::makePrivateFolder(dir);
    platform::removeStaleTemporaries(dir);
    return dir / cacheFileBaseName(key);
}

// Goes from cheap tests to costly ones: what is in the two places, size, age, check, and last the
// content. Returning without loaded set means the tables must be built; slotBlocked adds that
// something other than a plain file is in the way. A failure to open or read throws FileError.
CacheRead readCacheFile(const std::filesystem::path& file, const CacheIdentity& id, SeparationTables& tables,
                        std::span<const std::filesystem::path> sources) {
    CacheRead result;
    const std::filesystem::path check = cacheCheckFileName(file);
    // Both places are looked at before anything is opened, because a table file is of use only
    // together with its check.
    const Slot fileSlot = slotOf(file), checkSlot = slotOf(check);
    if (fileSlot == Slot::Other || checkSlot == Slot::Other) {
        result.slotBlocked = true;
        return result;
    }
    if (fileSlot == Slot::Missing) return result;
    // Something else may take the file's place after the look above: the open tells again.
    cache_files::Reader reader;
    switch (reader.open(file)) {
        case cache_files::Reader::Opened::Yes: break;
        case cache_files::Reader::Opened::Missing: return result;
        case cache_files::Reader::Opened::Blocked: result.slotBlocked = true; return result;
        case cache_files::Reader::Opened::Failed: readFailed(file, reader.error());
    }
    const std::span<std::uint8_t> bytes = tables.bytes();
    if (reader.size() != bytes.size()) return result;
    // A recompiled profile or lookup table makes older tables stale.
    for (const auto& source : sources)
        if (reader.olderThan(source)) return result;
    // saveCacheFile removes the check first and writes it last, so tables without one may come
    // from a save that did not finish.
    if (checkSlot == Slot::Missing) return result;
    // Read before the tables, so a check for other settings is refused while the caller's tables
    // are still untouched.
    const std::optional<std::uint64_t> expected = readCheck(check, id, bytes.size());
    if (!expected) return result;

    // readAll writes straight into the caller's tables. Once it has started, each failure must
    // clear them, or part of a refused file would stay behind.
    const auto unusable = [&] {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        return result;
    };
    switch (reader.readAll(bytes)) {
        case cache_files::Reader::Read::Complete: break;
        case cache_files::Reader::Read::Short: return unusable();   // cut short while we read it
        // Cleared first, because readFailed throws and does not come back.
        case cache_files::Reader::Read::Failed: unusable(); readFailed(file, reader.error());
    }
    if (cacheTablesHash(id, bytes) != *expected) return unusable();
    result.loaded = true;
    result.tablesHash = *expected;
    return result;
}

// Returns false when the tables were not stored, including when a write throws FileError. The
// order is the rule to keep: old check away, new tables written, new check last. Stopped in
// between, the save leaves no check, and readCacheFile then refuses the tables.
bool saveCacheFile(const std::filesystem::path& file, const CacheIdentity& id, const SeparationTables& tables,
                   const std::filesystem::path& spaceFolder) {
    const std::optional<std::uint64_t> available = cache_files::availableBytes(spaceFolder);
    // The free space must exceed the limit; exactly kCacheFreeSpaceNeeded bytes is not enough.
    if (!available || *available <= kCacheFreeSpaceNeeded) return false;
    const std::filesystem::path check = cacheCheckFileName(file);
    if (slotOf(file) == Slot::Other || slotOf(check) == Slot::Other) return false;
    const std::span<const std::uint8_t> bytes = tables.bytes();
    const auto sum = encodeCheck(id, bytes.size(), cacheTablesHash(id, bytes));
    // The old check must not stand beside new tables. If it cannot be removed, nothing is written
    // and the old pair stays as it was.
    if (!cache_files::removeFile(check)) return false;
    try {
        // Both files are checked when read (the check holds the tables' hash), so a crash that
        // leaves either empty or cut short costs a build, never wrong tables: four fsyncs a
        // cold print (6 ms, more when the disk is busy) are not worth making them durable.
        platform::writeFileAtomically(file, bytes, platform::Durability::Unsynced);
        platform::writeFileAtomically(check, std::span<const std::uint8_t>(sum), platform::Durability::Unsynced);
    } catch (const platform::FileError&) {
        return false;
    }
    return true;
}

// Collects the paths first and removes them afterwards, so the folder does not change under the
// iterator. The count covers the table files found, not their checks, and is both shown and
// returned.
int flushCache(platform::Ui& ui, const std::filesystem::path& dir) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link in the folder's place is left alone. In
    // that case, or with no folder at all, no message is shown.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec))) return 0;
    std::vector<std::filesystem::path> matches, checks;
    // The error_code forms keep the walk from throwing; an error ends it, and what was found so
    // far is still removed.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        const std::string name = it->path().filename().string();
        if (it->symlink_status(typeEc).type() == std::filesystem::file_type::directory) continue;
        if (isCacheFileName(name)) matches.push_back(it->path());
        else if (isCacheFileName(name, kCheckSuffix)) checks.push_back(it->path());
    }
    const int count = static_cast<int>(matches.size());
    for (const auto& file : matches) {
        std::error_code removeEc;
        std::filesystem::remove(file, removeEc);
    }
    for (const auto& file : checks) {
        std::error_code removeEc;
        std::filesystem::remove(file, removeEc);
    }
    ui.showMessage(std::to_string(count) + std::string(kFlushedText));
    return count;
}

}  // namespace quendra::separation
