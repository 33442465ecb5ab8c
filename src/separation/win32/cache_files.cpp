// The cache's file system calls on Windows. The cache folder is in the user's own
// temporary folder, which Windows keeps private.
#include "separation/cache_files.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/win32/win32_error.h"

namespace quendra::separation::cache_files {

namespace {

// Opens for reading without following a link (a link is then opened itself, and told apart).
HANDLE openForReading(const std::filesystem::path& p) {
    // Sharing allows other readers only: while the handle is open, nobody else can open the file
    // for writing or deletion. OPEN_EXISTING means a missing file is reported and not created.
    return CreateFileW(p.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// False with ERROR_HANDLE_EOF as the last error when the file ends first.
bool readAllOf(HANDLE h, std::uint8_t* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        DWORD r = 0;
        // ReadFile takes a 32-bit length, so large reads go in pieces of at most 16 MiB: 40 MiB is
        // read as 16, 16 and 8. Fewer bytes than asked for is no error; the loop goes on from got.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 24));
        if (!ReadFile(h, p + got, chunk, &r, nullptr)) return false;
        // At the end of a file ReadFile succeeds with zero bytes and sets no error. The code set
        // here lets Reader::readAll tell a short file from a failed read.
        if (r == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        got += r;
    }
    return true;
}

std::string errorText(DWORD code) {
    std::string text = platform::win32::errorText(code);
    // The text is put inside a longer message, so a closing line break is dropped.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Joins the two 32-bit halves into one number that can be compared directly: high 1 and low 5 give
// 4294967301.
std::int64_t ticks(const FILETIME& t) {
    return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
}

}  // namespace

// Only the two "not found" codes count as Missing. Any other failure, such as denied access, gives
// Other, so callers do not take an unreadable place for a free one. The attributes are those of a
// link itself, not of its target.
Slot slotOf(const std::filesystem::path& p) {
    const DWORD attributes = GetFileAttributesW(p.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Slot::Missing : Slot::Other;
    }
    return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE) ? Slot::Other
                                                                                                         : Slot::File;
}

// A folder of its own, never a file or a link in its place.
void makePrivateFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    // The error is not acted on here: the attributes below decide whether a usable folder is
    // there, and ec only supplies the reason for the message.
    std::filesystem::create_directories(dir, ec);
    const DWORD attributes = GetFileAttributesW(dir.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("Cannot create the cache folder " + dir.string() + ": " + ec.message());
    // A link to a folder carries the directory attribute too, so the second test is needed to
    // refuse it.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw std::runtime_error("The cache folder " + dir.string() + " is not a folder (a link or a file is in its place)");
}

// The file must be exactly as long as out; a longer one is refused just like a shorter one. After
// false, out may be partly overwritten.
bool readExactFile(const std::filesystem::path& p, std::span<std::uint8_t> out) {
    if (slotOf(p) != Slot::File) return false;
    const HANDLE h = openForReading(p);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // The order counts: the size is compared before any byte is read, and the handle is closed
    // below whatever the outcome.
    const bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) &&
                    size.QuadPart == static_cast<LONGLONG>(out.size()) && readAllOf(h, out.data(), out.size());
    CloseHandle(h);
    return ok;
}

std::optional<std::uint64_t> availableBytes(const std::filesystem::path& folder) {
    // This is the space open to the calling user, which a quota can make smaller than the free
    // space of the disk.
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.wstring().c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

bool removeFile(const std::filesystem::path& p) {
    // A file that is already gone counts as removed, so a first save, with no check yet, can go
    // on.
    return DeleteFileW(p.wstring().c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// -1 stands for "nothing opened", the same value as INVALID_HANDLE_VALUE.
Reader::~Reader() {
    if (handle_ != -1) CloseHandle(asHandle(handle_));
}

Reader::Opened Reader::open(const std::filesystem::path& p) {
    const HANDLE h = openForReading(p);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Opened::Missing;
        error_ = errorText(code);
        return Opened::Failed;
    }
    // Stored before the tests that follow, so the destructor closes the handle after Failed and
    // Blocked as well. Use a Reader for one open: a second would overwrite the handle.
    handle_ = reinterpret_cast<std::intptr_t>(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        error_ = errorText(GetLastError());
        return Opened::Failed;
    }
    if (GetFileType(h) != FILE_TYPE_DISK || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return Opened::Blocked;
    // Size and time are taken from the open handle and set only on the way to Yes, so size and
    // olderThan have meaning only after that result.
    size_ = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    written_ = ticks(info.ftLastWriteTime);
    return Opened::Yes;
}

// A source whose time cannot be read does not make the tables stale, nor does one with exactly the
// same time.
bool Reader::olderThan(const std::filesystem::path& source) const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(source.wstring().c_str(), GetFileExInfoStandard, &data) &&
           ticks(data.ftLastWriteTime) > written_;
}

Reader::Read Reader::readAll(std::span<std::uint8_t> out) {
    if (readAllOf(asHandle(handle_), out.data(), out.size())) return Read::Complete;
    // Must follow the failed read directly, since another Windows call could replace the code.
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return Read::Short;
    error_ = errorText(code);
    return Read::Failed;
}

}  // namespace quendra::separation::cache_files
