/*
 * Hands each wait and wake to std::atomic itself; the acquire order lets a woken thread see what
 * was written before a release store of the new value.
 */
#include "platform/atomic_wait.h"

namespace quendra::platform {

void waitWhileEqual(const std::atomic<std::int32_t>& value, std::int32_t old) {
    value.wait(old, std::memory_order_acquire);
}

void waitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    value.wait(old, std::memory_order_acquire);
}

void wakeOne(std::atomic<std::int32_t>& value) { value.notify_one(); }

void wakeOne(std::atomic<std::uint32_t>& value) { value.notify_one(); }

void wakeAll(std::atomic<std::uint32_t>& value) { value.notify_all(); }

}  // namespace quendra::platform
