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

[[noreturn]] void fail(const std::filesystem::path& path, const char* what, DWORD code) {
    std::string text = win32::errorText(code);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    throw FileError("Cannot write " + path.string() + ": " + what + ": " + text);
}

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
    bool close() {
        bool ok = true;
        if (valid()) ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

std::wstring temporaryName(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.wstring() + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter.fetch_add(1) + 1);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    // A name of its own: one left by a process that died is passed over.
    std::wstring temp;
    Handle h(INVALID_HANDLE_VALUE);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = temporaryName(path);
        HANDLE created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            h.reset(created);
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!h.valid()) fail(path, "create a temporary file", GetLastError());
    std::size_t done = 0;
    while (done < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 24));
        DWORD written = 0;
        if (!WriteFile(h.get(), data.data() + done, chunk, &written, nullptr) || written == 0) {
            const DWORD code = GetLastError();
            h.close();
            DeleteFileW(temp.c_str());
            fail(path, "write", code);
        }
        done += written;
    }
    if (!FlushFileBuffers(h.get()) || !h.close()) {
        const DWORD code = GetLastError();
        h.close();
        DeleteFileW(temp.c_str());
        fail(path, "flush", code);
    }
    if (!MoveFileExW(temp.c_str(), path.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        fail(path, "rename", code);
    }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view text) {
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool readFile(const std::filesystem::path& path, std::string& out) {
    Handle h(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return false;
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    std::string data(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD got = 0;
        if (!ReadFile(h.get(), data.data() + done, static_cast<DWORD>(data.size() - done), &got, nullptr)) return false;
        if (got == 0) break;
        done += got;
    }
    data.resize(done);
    out = std::move(data);
    return true;
}

}  // namespace quendra::platform
