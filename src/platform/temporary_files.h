#pragma once
// Every file written under a temporary name and renamed into place registers that name
// here, so that a program ended by SIGTERM, SIGHUP or Ctrl+C leaves none of them behind.
// The handlers are installed once, where those signals still have their default action
// (a host that handles them itself keeps its handlers); SIGXFSZ is ignored so that a
// file size limit (ulimit -f) is a write error the writer reports, not a kill.

#include <chrono>
#include <filesystem>

namespace quendra::platform {

// Installs the handlers (idempotent, thread-safe). Registration does it too.
void installTemporaryFileCleanup();

// Removes every registered temporary now. Async-signal-safe: for a signal handler of
// the caller's own that ends the program.
void removeRegisteredTemporaries() noexcept;

// A registered temporary name for as long as the object lives. It does not remove the
// file itself: the writer does (or renames it), then the registration ends.
class RegisteredTemporary {
public:
    RegisteredTemporary() = default;
    explicit RegisteredTemporary(const std::filesystem::path& path);
    ~RegisteredTemporary() { release(); }
    RegisteredTemporary(RegisteredTemporary&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    RegisteredTemporary& operator=(RegisteredTemporary&& other) noexcept;
    RegisteredTemporary(const RegisteredTemporary&) = delete;
    RegisteredTemporary& operator=(const RegisteredTemporary&) = delete;

    // Ends the registration (after the rename, or after the writer removed the file).
    void release() noexcept;

private:
    int slot_ = -1;
};

// How many names are registered now; for tests.
int registeredTemporaryCount() noexcept;

}  // namespace quendra::platform
