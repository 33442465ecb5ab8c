// Sleeping on an atomic with the system's own lock and condition variable (Windows
// Vista and later; WaitOnAddress would need Windows 8). One pair serves every atomic:
// a sleeper rechecks its value under the lock, and a waker, having changed the value,
// passes through the lock before it wakes all sleepers, so no wake-up is lost.
#include "platform/atomic_wait.h"

#include <windows.h>

namespace quendra::platform {

namespace {

SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;

template <typename T>
void waitOn(const std::atomic<T>& value, T old) {
    AcquireSRWLockExclusive(&lock);
    while (value.load(std::memory_order_acquire) == old) SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&lock);
}

void wake() {
    AcquireSRWLockExclusive(&lock);
    ReleaseSRWLockExclusive(&lock);
    WakeAllConditionVariable(&changed);
}

}  // namespace

void waitWhileEqual(const std::atomic<std::int32_t>& value, std::int32_t old) { waitOn(value, old); }
void waitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t old) { waitOn(value, old); }
void wakeOne(std::atomic<std::int32_t>&) { wake(); }
void wakeOne(std::atomic<std::uint32_t>&) { wake(); }
void wakeAll(std::atomic<std::uint32_t>&) { wake(); }

}  // namespace quendra::platform
