// WaitOnAddress and its wakes (Windows 8 and later; Wine has them).
#include "platform/atomic_wait.h"

#include <windows.h>
#include <synchapi.h>

namespace quendra::platform {

namespace {

static_assert(sizeof(std::atomic<std::int32_t>) == 4 && sizeof(std::atomic<std::uint32_t>) == 4);

template <typename T>
void waitOn(const std::atomic<T>& value, T old) {
    if (value.load(std::memory_order_acquire) != old) return;
    WaitOnAddress(const_cast<std::atomic<T>*>(&value), &old, sizeof old, INFINITE);
}

}  // namespace

void waitWhileEqual(const std::atomic<std::int32_t>& value, std::int32_t old) { waitOn(value, old); }
void waitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t old) { waitOn(value, old); }
void wakeOne(std::atomic<std::int32_t>& value) { WakeByAddressSingle(&value); }
void wakeAll(std::atomic<std::uint32_t>& value) { WakeByAddressAll(&value); }

}  // namespace quendra::platform
