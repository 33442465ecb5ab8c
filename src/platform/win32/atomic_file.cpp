// Replacing a file on Windows: a temporary beside it, written and flushed, then moved
// over the old one in one step (MoveFileEx with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH), so a failed write never leaves a half file where a good one was.
#include "platform/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/win32/win32_error.h"

namespace quendra::platform {

namespace {

// Throws FileError, so no caller goes on after it. The error code comes in as an argument because
// callers delete the temporary first, and that call may change what GetLastError returns.
[[noreturn]] void fail(const std::filesystem::path& path, const char* what, DWORD code) {
    std::string text = win32::errorText(code);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    throw FileError("Cannot write " + path.string() + ": " + what + ": " + text);
}

// Sole owner of a handle. Copying is off because two owners would close the same handle twice;
// INVALID_HANDLE_VALUE means it holds nothing.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE h) {
        close();
        h_ = h;
    }
    // Says whether the system closed the handle without error. The member is cleared either way,
    // so a second call, or the destructor after it, does nothing and returns true.
    bool close() {
        bool ok = true;
        if (valid()) ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// Shared by temporaryName and isTemporaryName: a change to the infix or the suffix length also
// changes which leftovers removeStaleTemporaries recognises.
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kSuffixLength = 8;

// ".NAME.tmp-" and eight letters or digits, beside the file, as on Linux.
std::filesystem::path temporaryName(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The counter makes two calls in the same clock tick differ, also across threads. Uniqueness
    // is not certain here; CREATE_NEW in writeFileAtomically settles it.
    unsigned v = (GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 16) ^ (counter.fetch_add(1) * 40503u);
    std::string suffix;
    // Each round takes one base-36 digit and then stirs the rest: v = 75 gives index 3, 'd', then
    // v = 2 * 69069 + 1 = 138139 gives index 7, 'h'.
    for (std::size_t i = 0; i < kSuffixLength; ++i, v = v / 36 * 69069u + 1u) suffix.push_back(digits[v % 36]);
    // The temporary must share the target's folder so that the final move is a rename within one
    // volume; a bare file name gets ".".
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return dir / ("." + path.filename().string().substr(0, 200) + std::string(kTemporaryInfix) + suffix);
}

}  // namespace

// Any failure up to the move leaves the old file as it was, deletes the temporary if one was made,
// and throws through fail.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                         Durability durability) {
    const bool synced = durability == Durability::Synced;
    // A name of its own: one left by a process that died is passed over.
    std::wstring temp;
    Handle h(INVALID_HANDLE_VALUE);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = temporaryName(path).wstring();
        HANDLE created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            h.reset(created);
            break;
        }
        // Only a name already taken is worth another try; an error such as a missing folder would
        // come back each time.
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!h.valid()) fail(path, "create a temporary file", GetLastError());
    std::size_t done = 0;
    while (done < data.size()) {
        // At most 16 MiB a call, so the size fits a DWORD however large the data is: 40 MiB goes
        // out as 16, 16 and 8.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 24));
        DWORD written = 0;
        // A write of zero bytes counts as a failure, as the loop would otherwise never advance.
        if (!WriteFile(h.get(), data.data() + done, chunk, &written, nullptr) || written == 0) {
            const DWORD code = GetLastError();
            h.close();
            DeleteFileW(temp.c_str());
            fail(path, "write", code);
        }
        done += written;
    }
    // The handle must be closed before the move, since it was opened without sharing. If the flush
    // fails, the handle is still open and the close below releases it; if the close itself failed,
    // that second call does nothing.
    if ((synced && !FlushFileBuffers(h.get())) || !h.close()) {
        const DWORD code = GetLastError();
        h.close();
        DeleteFileW(temp.c_str());
        fail(path, "flush", code);
    }
    const DWORD move = MOVEFILE_REPLACE_EXISTING | (synced ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(temp.c_str(), path.wstring().c_str(), move)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        fail(path, "rename", code);
    }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view text) {
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool isTemporaryName(std::string_view name) {
    // The shortest accepted name has 1 + 5 + 8 = 14 characters. The leading dot is not the infix's
    // own: ".tmp-abcdefgh" has 13 and is refused.
    if (name.size() < 1 + kTemporaryInfix.size() + kSuffixLength || name[0] != '.') return false;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return name.substr(name.size() - kSuffixLength - kTemporaryInfix.size(), kTemporaryInfix.size()) == kTemporaryInfix;
}

// Works in one folder without descending. A file that cannot be examined or removed is passed over
// and not counted, and an error in listing the folder ends the loop with the count so far.
int removeStaleTemporaries(const std::filesystem::path& dir, std::chrono::seconds olderThan) {
    std::error_code ec;
    int removed = 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryName(it->path().filename().string())) continue;
        std::error_code typeEc;
        // Only files: a folder or a link of that name stays.
        if (it->symlink_status(typeEc).type() != std::filesystem::file_type::regular) continue;
        const auto modified = std::filesystem::last_write_time(it->path(), typeEc);
        // A modification time in the future gives a negative age, so with a limit of zero or more
        // such a file stays.
        if (typeEc || now - modified < olderThan) continue;
        if (std::filesystem::remove(it->path(), typeEc)) ++removed;
    }
    return removed;
}

// Fills out only on success; on false it keeps its old content.
bool readFile(const std::filesystem::path& path, std::string& out) {
    Handle h(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return false;
    // A path can also name a device or a pipe, which has no fixed size to read up to.
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER size{};
    // The limit of 2 GiB less one byte also keeps the DWORD cast in the read loop exact.
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    std::string data(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD got = 0;
        if (!ReadFile(h.get(), data.data() + done, static_cast<DWORD>(data.size() - done), &got, nullptr)) return false;
        // The file ended sooner than its size promised; the resize below cuts off the unread zero
        // bytes.
        if (got == 0) break;
        done += got;
    }
    data.resize(done);
    out = std::move(data);
    return true;
}

}  // namespace quendra::platform
