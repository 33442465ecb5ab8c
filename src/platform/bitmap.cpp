/*
 * Allocates and transforms pixel buffers whose rows are padded to 4 bytes. The sizing constructor
 * checks depth and size before it allocates, and conversion builds its result through that
 * constructor. Pixel loops go through scanLine row by row, so the padding is never treated as
 * pixels.
 */
#include "platform/bitmap.h"

#include <cstring>
#include <vector>

namespace quendra::platform {

namespace {

// Keeps every size, offset and stride of a bitmap within 32-bit arithmetic, as the
// host's bitmap handle and the Windows build use it.
constexpr long long maxSide = 1 << 20;
constexpr long long maxBytes = 0x7FFFFFFFLL;

// Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels at 24 bits are 15
// bytes, 15 + 3 = 18, giving 16.
std::size_t strideFor(int width, int bpp) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp / 8) + 3) & ~static_cast<std::size_t>(3);
}

}  // namespace

bool Bitmap::sizeFits(long long width, long long height) {
    // The side limits are tested first, so the product stays below about 2^42 and cannot overflow
    // long long.
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
           ((width * 4 + 3) & ~3LL) * height <= maxBytes;
}

Bitmap::Bitmap(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        throw std::invalid_argument("Bitmap: " + std::to_string(bitsPerPixel) + " bits per pixel is not supported");
    if (!sizeFits(width, height))
        throw std::invalid_argument("Bitmap: size " + std::to_string(width) + " x " + std::to_string(height) +
                                    " is out of range");
    width_ = width;
    height_ = height;
    bpp_ = bitsPerPixel;
    stride_ = strideFor(width, bitsPerPixel);
    pixels_.assign(stride_ * static_cast<std::size_t>(height), 0);
}

Bitmap Bitmap::converted(int bitsPerPixel) const {
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        throw std::invalid_argument("Bitmap: " + std::to_string(bitsPerPixel) + " bits per pixel is not supported");
    // The sizing constructor rejects zero sides, so an empty result is default-made and given only
    // the depth.
    if (empty()) {
        Bitmap out;
        out.bpp_ = bitsPerPixel;
        return out;
    }
    if (bitsPerPixel == bpp_) return *this;
    Bitmap out(width_, height_, bitsPerPixel);
    const int from = bytesPerPixel(), to = out.bytesPerPixel();
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* s = scanLine(y);
        std::uint8_t* d = out.scanLine(y);
        // Only colour bytes are copied; a fourth byte keeps the constructor's 0.
        for (int x = 0; x < width_; ++x, s += from, d += to) std::memcpy(d, s, 3);
    }
    return out;
}

void Bitmap::fill(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    const int n = bytesPerPixel();
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* d = scanLine(y);
        for (int x = 0; x < width_; ++x, d += n) {
            d[0] = b;
            d[1] = g;
            d[2] = r;
            if (n == 4) d[3] = 0;
        }
    }
}

}  // namespace quendra::platform
