#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/ui.h"
#include "model/records.h"
#include "separation/separation_tables.h"

namespace quendra::separation {

namespace {

constexpr std::string_view kCacheFolderName = "Corvane";
constexpr std::string_view kCachePrefix = "~FR#";
constexpr std::string_view kCacheSuffix = ".tmp";
constexpr std::string_view kFlushedText = " cached LUT files where deleted.";

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void readFailed(const std::filesystem::path& file, int err) {
    throw platform::FileError("Cannot read " + file.string() + ": " + std::strerror(err));
}

std::uint32_t feed(std::uint32_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = h * 131u + p[i];
    return h;
}

bool newer(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isCacheFileName(std::string_view name) {
    return name.size() >= kCachePrefix.size() + kCacheSuffix.size() &&
           equalsIgnoringCase(name.substr(0, kCachePrefix.size()), kCachePrefix) &&
           equalsIgnoringCase(name.substr(name.size() - kCacheSuffix.size()), kCacheSuffix);
}

// The cache folder is this user's alone: made 0700, and an existing one must be a real
// folder of ours (a link or another user's folder could read or plant tables).
void makePrivateFolder(const std::filesystem::path& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0) return;
    if (errno != EEXIST)
        throw std::runtime_error("Cannot create the cache folder " + dir.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw std::runtime_error("Cannot inspect the cache folder " + dir.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw std::runtime_error("The cache folder " + dir.string() + " is not a folder (a link or a file is in its place)");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error("The cache folder " + dir.string() + " belongs to another user");
    if ((st.st_mode & 077) && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("Cannot make the cache folder " + dir.string() + " private: " + std::strerror(errno));
}

}  // namespace

std::uint32_t cacheKey(const plugin::DriverSettings& settings, int colourMode, int channels) {
    std::uint32_t h = static_cast<std::uint32_t>(10 * channels + colourMode + (colourMode == 2 ? 1 : 0));
    const std::string_view name = settings.ProfileName.view();
    h = feed(h, name.data(), name.size());
    h = feed(h, &settings.Gma, sizeof settings.Gma);
    h = feed(h, &settings.Ucr, sizeof settings.Ucr);
    return h;
}

std::string cacheFileBaseName(std::uint32_t key) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", key);
    return std::string(kCachePrefix) + hex + std::string(kCacheSuffix);
}

std::filesystem::path cacheFolder(const std::filesystem::path& temporaryFolder) {
    return temporaryFolder / kCacheFolderName;
}

std::filesystem::path cacheFileName(const std::filesystem::path& dir, std::uint32_t key) {
    makePrivateFolder(dir);
    platform::removeStaleTemporaries(dir);
    return dir / cacheFileBaseName(key);
}

bool readCacheFile(const std::filesystem::path& file, SeparationTables& tables,
                   std::span<const std::filesystem::path> sources) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) return false;
        readFailed(file, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) readFailed(file, errno);
    // A torn or foreign file would print full ink in the cells it lacks: build instead.
    const std::span<std::uint8_t> bytes = tables.bytes();
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != bytes.size()) return false;
    // A recompiled profile or lookup table makes older tables stale.
    for (const auto& source : sources) {
        struct stat src {};
        if (::stat(source.c_str(), &src) == 0 && newer(src.st_mtim, st.st_mtim)) return false;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            readFailed(file, errno);
        }
        if (r == 0) return false;   // cut short while we read it
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool saveCacheFile(const std::filesystem::path& file, const SeparationTables& tables,
                   const std::filesystem::path& spaceFolder) {
    struct statvfs vfs {};
    if (::statvfs(spaceFolder.c_str(), &vfs) != 0) return false;
    const std::uint64_t available = std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
    if (available <= kCacheFreeSpaceNeeded) return false;
    try {
        platform::writeFileAtomically(file, tables.bytes());
    } catch (const platform::FileError&) {
        return false;
    }
    return true;
}

int flushCache(platform::Ui& ui, const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec))) return 0;
    std::vector<std::filesystem::path> matches;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (isCacheFileName(it->path().filename().string()) &&
            it->symlink_status(typeEc).type() != std::filesystem::file_type::directory)
            matches.push_back(it->path());
    }
    const int count = static_cast<int>(matches.size());
    for (const auto& file : matches) {
        std::error_code removeEc;
        std::filesystem::remove(file, removeEc);
    }
    ui.showMessage(std::to_string(count) + std::string(kFlushedText));
    return count;
}

}  // namespace quendra::separation
