// The separation-table cache on Windows: the same file names, key and layout as on
// Linux (separation/table_cache.cpp), read and written through the Windows file API.
// The cache folder lies in the user's own temporary folder, which Windows keeps private.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "platform/win32/win32_error.h"
#include "plugin/records.h"
#include "separation/separation_tables.h"

namespace quendra::separation {

namespace {

constexpr std::string_view kCacheFolderName = "Corvane";
constexpr std::string_view kCachePrefix = "~FR#";
constexpr std::string_view kCacheSuffix = ".tmp";
constexpr std::string_view kFlushedText = " cached LUT files where deleted.";

// Owns one Windows handle and closes it on every way out of readCacheFile, including when
// readFailed throws. Copying is disabled because two owners would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so that is the
    // value tested here and in the destructor.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Takes the error code as an argument, so the caller fetches it before the string work here can
// change the thread's last error. It always leaves by throwing.
[[noreturn]] void readFailed(const std::filesystem::path& file, DWORD code) {
    std::string text = platform::win32::errorText(code);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    throw platform::FileError("Cannot read " + file.string() + ": " + text);
}

// Multiplies the running value by 131 and adds the next byte, wrapping at 32 bits. From h = 1, the
// bytes 1 and 2 give 132 and then 132 * 131 + 2 = 17294. With n = 0, h comes back unchanged.
std::uint32_t feed(std::uint32_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = h * 131u + p[i];
    return h;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Case is ignored, as Windows does in file names, and the middle part is free: "~fr#x.TMP"
// matches. The first test requires at least eight characters, so both substr calls stay within the
// name.
bool isCacheFileName(std::string_view name) {
    return name.size() >= kCachePrefix.size() + kCacheSuffix.size() &&
           equalsIgnoringCase(name.substr(0, kCachePrefix.size()), kCachePrefix) &&
           equalsIgnoringCase(name.substr(name.size() - kCacheSuffix.size()), kCacheSuffix);
}

// A folder of its own, never a file or a link in its place.
void makeCacheFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Looks at what is really there, whether or not create_directories reported an error. A folder
    // that already existed passes, and ec is used only for the message.
    const DWORD attributes = GetFileAttributesW(dir.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("Cannot create the cache folder " + dir.string() + ": " + ec.message());
    // A junction or a link to a folder has both attributes, so testing for a directory alone would
    // let it through.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw std::runtime_error("The cache folder " + dir.string() + " is not a folder (a link or a file is in its place)");
}

// Leaves time untouched and returns false when the file cannot be queried; readCacheFile then
// passes over that source.
bool lastWrite(const std::filesystem::path& file, FILETIME& time) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.wstring().c_str(), GetFileExInfoStandard, &data)) return false;
    time = data.ftLastWriteTime;
    return true;
}

}  // namespace

// Starts from a number made of channels and mode, then feeds in the profile name and the two
// settings. With 6 channels, mode 1 starts from 61 and mode 2 from 63. The order of the feeds is
// part of the key: changing it gives the same settings another file name.
std::uint32_t cacheKey(const plugin::DriverSettings& settings, int colourMode, int channels) {
    std::uint32_t h = static_cast<std::uint32_t>(10 * channels + colourMode + (colourMode == 2 ? 1 : 0));
    const std::string_view name = settings.ProfileName.view();
    h = feed(h, name.data(), name.size());
    // The bytes are hashed as they lie in memory, so a change of the field's type can change the
    // key even for equal values.
    h = feed(h, &settings.Gma, sizeof settings.Gma);
    h = feed(h, &settings.Ucr, sizeof settings.Ucr);
    return h;
}

std::string cacheFileBaseName(std::uint32_t key) {
    // Room for eight hex digits and the terminating zero. Key 0xABC is padded to
    // "~FR#00000ABC.tmp", which isCacheFileName recognises again.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", key);
    return std::string(kCachePrefix) + hex + std::string(kCacheSuffix);
}

std::filesystem::path cacheFolder() { return platform::tempDir() / kCacheFolderName; }

// Makes sure of the folder before clearing stale temporaries: makeCacheFolder throws when a link
// or a file is in its place, so the clearing never starts there.
std::filesystem::path cacheFileName(std::uint32_t key) {
    const std::filesystem::path dir = cacheFolder();
    makeCacheFolder(dir);
    platform::removeStaleTemporaries(dir);
    return dir / cacheFileBaseName(key);
}

// True means the tables were filled completely from the file. False asks the caller to build them:
// the file is missing, of another size, not a plain file, older than a source or cut short. Other
// failures to open or read throw FileError.
bool readCacheFile(const std::filesystem::path& file, SeparationTables& tables,
                   std::span<const std::filesystem::path> sources) {
    // A link is opened itself and not its target, so the attribute test below can refuse it.
    // Others may read the file meanwhile but not open it for writing.
    Handle h(CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
        readFailed(file, code);
    }
    // Size, attributes and time all come from the open handle, so they describe the very file that
    // is read below, even if the name is given to another one.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) readFailed(file, GetLastError());
    // A torn or foreign file would print full ink in the cells it lacks: build instead.
    const std::span<std::uint8_t> bytes = tables.bytes();
    // Windows delivers the size in two 32-bit halves; widening the high half before the shift
    // keeps its bits.
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) || size != bytes.size())
        return false;
    // A recompiled profile or lookup table makes older tables stale.
    for (const auto& source : sources) {
        FILETIME written{};
        // A result above 0 means the source was written later. Equal times keep the cached tables.
        if (lastWrite(source, written) && CompareFileTime(&written, &info.ftLastWriteTime) > 0) return false;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        // ReadFile counts in 32 bits, so at most 16 MiB is asked for at a time. It may deliver
        // less, and the loop then asks for the rest.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 24));
        if (!ReadFile(h.get(), bytes.data() + got, chunk, &n, nullptr)) readFailed(file, GetLastError());
        // Zero bytes with success is how ReadFile reports the end of the file.
        if (n == 0) return false;   // cut short while we read it
        got += n;
    }
    return true;
}

// Saving is optional for the caller: too little space, an unknown amount of space or a FileError
// from the write all come back as false.
bool saveCacheFile(const std::filesystem::path& file, const SeparationTables& tables,
                   const std::filesystem::path& spaceFolder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(spaceFolder.wstring().c_str(), &available, nullptr, nullptr)) return false;
    // Exactly kCacheFreeSpaceNeeded bytes does not suffice; there must be more.
    if (available.QuadPart <= kCacheFreeSpaceNeeded) return false;
    try {
        platform::writeFileAtomically(file, tables.bytes());
    } catch (const platform::FileError&) {
        return false;
    }
    return true;
}

int flushCache(platform::Ui& ui) {
    const std::filesystem::path dir = cacheFolder();
    std::error_code ec;
    // Tests the path itself without following a link. Without a real folder it returns 0 and shows
    // no message.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec))) return 0;
    std::vector<std::filesystem::path> matches;
    // The paths are gathered before any removal, so the iterator walks an unchanged folder. An
    // error ends the walk without throwing.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // The name is tested first, so the type is looked up only for names that match. A folder
        // with such a name is left alone.
        if (isCacheFileName(it->path().filename().string()) &&
            it->symlink_status(typeEc).type() != std::filesystem::file_type::directory)
            matches.push_back(it->path());
    }
    // Counts the matching files found, before the removals below, whose errors are not reported.
    const int count = static_cast<int>(matches.size());
    for (const auto& file : matches) {
        std::error_code removeEc;
        std::filesystem::remove(file, removeEc);
    }
    ui.showMessage(std::to_string(count) + std::string(kFlushedText));
    return count;
}

}  // namespace quendra::separation
