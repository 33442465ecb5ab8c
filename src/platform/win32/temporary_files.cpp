// On Windows the driver lives in the host's process and handles none of its signals
// or console events: each writer removes its own temporary when it fails, and the next
// job removes those a killed process left (removeStaleTemporaries). There is nothing
// to register.
#include "platform/temporary_files.h"

namespace quendra::platform {

void installTemporaryFileCleanup() {}
void removeRegisteredTemporaries() noexcept {}

RegisteredTemporary::RegisteredTemporary(const std::filesystem::path&) {}

RegisteredTemporary& RegisteredTemporary::operator=(RegisteredTemporary&& other) noexcept {
    slot_ = other.slot_;
    other.slot_ = -1;
    return *this;
}

void RegisteredTemporary::release() noexcept { slot_ = -1; }

int registeredTemporaryCount() noexcept { return 0; }

}  // namespace quendra::platform
