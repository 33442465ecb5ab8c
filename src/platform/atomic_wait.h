#pragma once
// Sleeping until a 32-bit atomic changes, and waking its sleepers: the waits of
// std::atomic, or on Windows the system's lock and condition variable (the MinGW run
// time's std::atomic waits can miss a wake-up and leave a thread asleep for good).

#include <atomic>
#include <cstdint>

namespace quendra::platform {

// Returns once the value is no longer `old` (or spuriously: callers look again).
void waitWhileEqual(const std::atomic<std::int32_t>& value, std::int32_t old);
void waitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t old);
void wakeOne(std::atomic<std::int32_t>& value);
void wakeOne(std::atomic<std::uint32_t>& value);
void wakeAll(std::atomic<std::uint32_t>& value);

}  // namespace quendra::platform
