#pragma once
// An 8-bit colour: red, green, blue. Pictures that carry other values in the same
// three bytes (L*a*b* bytes, ink amounts) use it too; the names then mean bytes 2, 1, 0
// of a bitmap pixel (red is the third byte in memory, as in a Windows DIB).

#include <cstdint>

namespace quendra::platform {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace quendra::platform
