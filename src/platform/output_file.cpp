#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quendra::platform {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;

// A print file's bytes start on their way to the disk every few megabytes while the job
// goes on, so that the fsync that puts the file in place waits for the last of them only.
constexpr std::size_t kWriteBackStep = std::size_t{4} << 20;

[[noreturn]] void refuse(const fs::path& given, const std::string& why, int err) {
    throw OutputFileError("Cannot write " + given.string() + ": " + why, err);
}

// A socket is written into over a connection to it.
int connectSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    for (int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        const int err = errno;
        ::close(fd);
        errno = err;
        if (err != EPROTOTYPE) return -1;
    }
    return -1;
}

}  // namespace

OutputTarget resolveOutputTarget(const fs::path& given) {
    if (given.empty()) refuse(given, "no file name", EINVAL);
    struct stat st {};
    if (::stat(given.c_str(), &st) == 0) {
        // What the name leads to, links followed (also the kernel's own, such as the
        // /dev/fd/63 of a shell's >(...), which name a pipe rather than a path).
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return {given, OutputKind::Stream};
        if (S_ISREG(st.st_mode)) {
            std::error_code ec;
            const fs::path real = fs::canonical(given, ec);
            if (ec) refuse(given, ec.message(), ec.value());
            return {real, OutputKind::File};
        }
        const char* kind = S_ISDIR(st.st_mode) ? "it is a folder" : S_ISBLK(st.st_mode) ? "it is a block device" : "it is not a file";
        refuse(given,
               std::string(kind) + " (a print file goes into a regular file, a character device, a FIFO or a socket)",
               S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP);
    }
    if (errno != ENOENT) refuse(given, std::strerror(errno), errno);
    // Nothing there yet: a new file, where the name or the end of its links points.
    fs::path path = given;
    for (int links = 0; ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++links) {
        if (links >= kMaxLinks) refuse(given, std::strerror(ELOOP), ELOOP);
        std::error_code ec;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) refuse(given, ec.message(), ec.value());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return {path, OutputKind::File};
}

void OutputFileWriter::open(const fs::path& given) {
    discard();
    target_ = resolveOutputTarget(given);
    if (target_.kind == OutputKind::Stream) {
        struct stat st {};
        const bool socket = ::stat(target_.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        fd_ = socket ? connectSocket(target_.path) : ::open(target_.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) refuse(given, std::strerror(errno), errno);
        return;
    }
    const fs::path dir = target_.path.has_parent_path() ? target_.path.parent_path() : fs::path(".");
    std::string pattern = (dir / ("." + target_.path.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) refuse(given, std::strerror(errno), errno);
    temp_ = pattern;
    sent_ = unsent_ = 0;
    registered_ = RegisteredTemporary(temp_);
    // mkostemp makes 0600; a print file gets the modes of any file the user creates.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

bool OutputFileWriter::write(const void* data, std::size_t length, std::size_t& written) {
    written = 0;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    while (written < length) {
        const ssize_t n = ::write(fd_, p + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    if (target_.kind == OutputKind::File) {
        unsent_ += length;
        if (unsent_ >= kWriteBackStep) {
#if defined(__linux__)
            // Only a start: an error shows at the fsync.
            ::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(unsent_), SYNC_FILE_RANGE_WRITE);
#endif
            sent_ += unsent_;
            unsent_ = 0;
        }
    }
    return true;
}

bool OutputFileWriter::commit() {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    int err = 0;
    if (target_.kind == OutputKind::File && ::fsync(fd_) != 0) err = errno;
    if (::close(fd_) != 0 && !err) err = errno;
    fd_ = -1;
    if (!err && target_.kind == OutputKind::File && std::rename(temp_.c_str(), target_.path.c_str()) != 0) err = errno;
    if (err) {
        discard();
        errno = err;
        return false;
    }
    temp_.clear();
    registered_.release();
    return true;
}

void OutputFileWriter::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    registered_.release();
}

}  // namespace quendra::platform
