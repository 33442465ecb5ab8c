/*
 * Writes new contents to a hidden temporary beside the target and renames it over the target, so a
 * reader opening that name finds the whole old file or the whole new one. A step that fails once
 * the temporary exists removes it and throws FileError with the system's reason. What a killed
 * program leaves behind is found again by its name pattern in a separate sweep, so the maker and
 * the recogniser of names share the same constants. Reading reports failure by its return value
 * instead of throwing.
 */
#include "platform/atomic_file.h"

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/temporary_files.h"

namespace quendra::platform {

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kSuffixLength = 8;

std::string reason(int err) { return std::strerror(err); }

[[noreturn]] void fail(const std::filesystem::path& path, const char* what, int err) {
    throw FileError("Cannot write " + path.string() + ": " + what + ": " + reason(err));
}

// Owns one descriptor and closes it when the scope ends, also when an exception leaves it. Copying
// is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // The number is forgotten even when the system call fails, so the destructor cannot close it a
    // second time. The result is handed back because a close can report a late write error.
    int close() {
        int r = 0;
        if (fd_ >= 0) r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// The generator is per thread and needs no lock; the atomic counter sets calls from different
// threads further apart. Uniqueness is not promised: the exclusive open in writeFileAtomically
// detects a clash and asks for another suffix.
std::string randomSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand gen(static_cast<unsigned>(
        std::random_device{}() ^ static_cast<unsigned>(getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())));
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    unsigned v = gen() ^ (counter.fetch_add(1) * 2654435761u);
    for (std::size_t i = 0; i < kSuffixLength; ++i) {
        s.push_back(digits[v % 36]);
        v = v / 36 ^ static_cast<unsigned>(gen());
    }
    return s;
}

// A write may take only part of the data, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. On failure err holds errno and part of the data may already
// be in the file.
bool writeAll(int fd, const std::uint8_t* p, std::size_t n, int& err) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                         Durability durability) {
    const bool synced = durability == Durability::Synced;
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string name = path.filename().string();
    // A path such as "a/b/" has an empty last part, and "." or ".." names a folder; none of them
    // can be the target of the rename.
    if (name.empty() || name == "." || name == "..") fail(path, "not a file name", EINVAL);

    // The temporary lives in the same folder (so rename is atomic) and is created
    // exclusively, so nothing that already sits there is followed or overwritten.
    std::filesystem::path temp;
    int raw = -1;
    for (int attempt = 0; raw < 0; ++attempt) {
        // Cutting the name to 200 bytes leaves room for the additions: 1 + 200 + 5 + 8 = 214
        // bytes, below the usual limit of 255 for a file name.
        temp = dir / ("." + name.substr(0, 200) + std::string(kTemporaryInfix) + randomSuffix());
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name already taken is worth another try; any other error, such as a missing
        // folder, ends at once.
        if (raw < 0 && (errno != EEXIST || attempt > 100)) fail(path, "cannot create a temporary file", errno);
    }
    RegisteredTemporary registered(temp);
    Fd fd(raw);
    // The error number comes in as a value, read before close and unlink can change errno.
    auto discard = [&](const char* what, int err) {
        fd.close();
        ::unlink(temp.c_str());
        fail(path, what, err);
    };

    // A replaced file keeps its permissions.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The mode given to open is narrowed by the umask, while fchmod sets the bits exactly. It
        // comes before the data is written, so the contents do not sit under wider permissions
        // than the old file had.
        if (::fchmod(fd.get(), st.st_mode & 07777) != 0) discard("cannot set permissions", errno);
    }
    int err = 0;
    if (!writeAll(fd.get(), data.data(), data.size(), err)) discard("write failed", err);
    // Sync and close must both succeed before the rename; otherwise a file with lost data could
    // take the place of the good one.
    if (synced && ::fsync(fd.get()) != 0) discard("fsync failed", errno);
    if (fd.close() != 0) discard("close failed", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        fail(path, "rename failed", err);
    }
    // Released only now, because until the rename succeeds the temporary name still stands for a
    // file on disk.
    registered.release();
    if (!synced) return;
    // Make the rename itself durable.
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view text) {
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool isTemporaryName(std::string_view name) {
    // The shortest accepted name has 1 + 5 + 8 = 14 characters. In ".a.tmp-abcd1234" the suffix
    // starts at index 7 and the infix at index 2.
    if (name.size() < 1 + kTemporaryInfix.size() + kSuffixLength || name[0] != '.') return false;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return name.substr(name.size() - kSuffixLength - kTemporaryInfix.size(), kTemporaryInfix.size()) == kTemporaryInfix;
}

int removeStaleTemporaries(const std::filesystem::path& dir, std::chrono::seconds olderThan) {
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (dirFd.get() < 0) return 0;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and dirFd stays
    // open for the calls relative to the folder.
    DIR* listing = ::fdopendir(::dup(dirFd.get()));
    if (!listing) return 0;
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    while (const dirent* e = ::readdir(listing)) {
        if (!isTemporaryName(e->d_name)) continue;
        struct stat st {};
        // Only files of ours: a folder, a link or another user's file of that name stays.
        if (::fstatat(dirFd.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
        // A young file may belong to a write still in progress in another process. A modification
        // time in the future gives a negative age, so that file stays too.
        if (now - modified < olderThan) continue;
        if (::unlinkat(dirFd.get(), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(listing);
    return removed;
}

bool readFile(const std::filesystem::path& path, std::string& out) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    std::string data;
    // The size is only a hint for the reservation; the loop reads to the end, so a file that grows
    // or reports size 0 is still read whole.
    if (S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(fd.get(), buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        data.append(buf, static_cast<std::size_t>(r));
    }
    // Assigned only after a complete read, so the caller's string is unchanged when false is
    // returned.
    out = std::move(data);
    return true;
}

}  // namespace quendra::platform
