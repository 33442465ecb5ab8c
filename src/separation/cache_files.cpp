// The cache's file system calls on Linux.
#include "separation/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quendra::separation::cache_files {

namespace {

// One integer per time lets two file times be compared directly. The seconds are widened to 64
// bits before the multiplication.
std::int64_t nanoseconds(const struct timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// Every read of a whole span, through EINTR; the count read.
ssize_t readFully(int fd, std::uint8_t* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        // A signal interrupted the call before any byte arrived; got is unchanged and the same
        // read is repeated.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // End of file: the count stays below n, which is how callers recognise a short file.
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// O_NONBLOCK: should a FIFO take the file's place, opening it must not wait for a writer.
int openForReading(const std::filesystem::path& p) { return ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); }

}  // namespace

Slot slotOf(const std::filesystem::path& p) {
    struct stat st {};
    // lstat looks at the link itself, so a link counts as Other even when it points to a regular
    // file.
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? Slot::Missing : Slot::Other;
    return S_ISREG(st.st_mode) ? Slot::File : Slot::Other;
}

// The cache folder is this user's alone: made 0700, and an existing one must be a real
// folder of ours (a link or another user's folder could read or plant tables).
void makePrivateFolder(const std::filesystem::path& dir) {
    // Creating first and inspecting only on EEXIST leaves no gap between a test for the folder and
    // its creation.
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
    // 077 masks the rights of group and others: a folder of mode 0750 leaves 050 and is tightened,
    // one of 0700 is left alone. The owner test comes first, as only an own folder is to be
    // changed.
    if ((st.st_mode & 077) && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("Cannot make the cache folder " + dir.string() + " private: " + std::strerror(errno));
}

bool readExactFile(const std::filesystem::path& p, std::span<std::uint8_t> out) {
    const int fd = openForReading(p);
    if (fd < 0) return false;
    struct stat st {};
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read. The size is compared before any read; if reading then fails, out may already be partly
    // overwritten.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(out.size()) &&
                    readFully(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::close(fd);
    return ok;
}

std::optional<std::uint64_t> availableBytes(const std::filesystem::path& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes.
    return std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
}

bool removeFile(const std::filesystem::path& p) { return ::unlink(p.c_str()) == 0 || errno == ENOENT; }

Reader::~Reader() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Reader::Opened Reader::open(const std::filesystem::path& p) {
    const int fd = openForReading(p);
    if (fd < 0) {
        if (errno == ENOENT) return Opened::Missing;
        // With O_NOFOLLOW, a link as the last part of the path fails with ELOOP.
        if (errno == ELOOP) return Opened::Blocked;
        error_ = std::strerror(errno);
        return Opened::Failed;
    }
    // Stored before the checks below, so the destructor closes the descriptor on their early
    // returns too.
    handle_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = std::strerror(errno);
        return Opened::Failed;
    }
    if (!S_ISREG(st.st_mode)) return Opened::Blocked;
    size_ = static_cast<std::uint64_t>(st.st_size);
    written_ = nanoseconds(st.st_mtim);
    return Opened::Yes;
}

// Needs a successful open, which sets written_. Equal times do not count as older, and a source
// that cannot be looked at gives false. stat follows a link here, so the time compared is that of
// the link's target.
bool Reader::olderThan(const std::filesystem::path& source) const {
    struct stat src {};
    return ::stat(source.c_str(), &src) == 0 && nanoseconds(src.st_mtim) > written_;
}

// Reads from the descriptor's current position, which is the start because open reads nothing; a
// second call would carry on where the first stopped.
Reader::Read Reader::readAll(std::span<std::uint8_t> out) {
    const ssize_t got = readFully(static_cast<int>(handle_), out.data(), out.size());
    if (got < 0) {
        error_ = std::strerror(errno);
        return Read::Failed;
    }
    return static_cast<std::size_t>(got) == out.size() ? Read::Complete : Read::Short;
}

}  // namespace quendra::separation::cache_files
