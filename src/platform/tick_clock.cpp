#include "platform/tick_clock.h"

#include <ctime>

namespace quendra::platform {

std::uint32_t SystemTickClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);   // wraps after 49.7 days, like the Windows tick count
}

}  // namespace quendra::platform
