#pragma once
// The system tick count: a monotonic 32-bit millisecond clock that wraps like
// the Windows one. Tests install a manual clock.

#include <cstdint>

namespace quendra::platform {

class TickClock {
public:
    virtual ~TickClock() = default;
    virtual std::uint32_t now() = 0;
};

class SystemTickClock final : public TickClock {
public:
    std::uint32_t now() override;
};

class ManualTickClock final : public TickClock {
public:
    explicit ManualTickClock(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t now() override { return now_; }
    void set(std::uint32_t t) { now_ = t; }
    void advance(std::uint32_t ms) { now_ += ms; }

private:
    std::uint32_t now_;
};

}  // namespace quendra::platform
