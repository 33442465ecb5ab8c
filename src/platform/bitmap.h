#pragma once
// A device-independent bitmap: 24 or 32 bits per pixel, rows top-down, each row
// padded to a multiple of 4 bytes, pixel bytes blue, green, red[, unused] as in a
// Windows DIB. This is also what the host's bitmap handle points to.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quendra::platform {

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, int bitsPerPixel);     // zero-filled; throws std::invalid_argument
    // Whether a bitmap of that size can be made: 2^20 pixels a side, 32-bit rows within 2 GiB.
    static bool sizeFits(long long width, long long height);

    int width() const { return width_; }
    int height() const { return height_; }
    int bitsPerPixel() const { return bpp_; }
    int bytesPerPixel() const { return bpp_ / 8; }
    std::size_t stride() const { return stride_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    std::uint8_t* scanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    const std::uint8_t* scanLine(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }

    // The same picture at another depth (32 -> 24 drops the fourth byte, 24 -> 32 sets it to 0).
    Bitmap converted(int bitsPerPixel) const;
    void fill(std::uint8_t b, std::uint8_t g, std::uint8_t r);

private:
    int width_ = 0, height_ = 0, bpp_ = 32;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// PNG files of a bitmap (RGB, 8 bits per sample) and back; both throw std::runtime_error.
// savePng writes atomically; loadPng gives a 24-bit bitmap (transparency shown on white).
// `fast` compresses quickly (zlib level 1, each row's bytes as differences from the pixel
// to the left) for large pictures a program writes for a look, at some size: the pixels
// are the same.
enum class PngCompression { small, fast };
void savePng(const Bitmap& bmp, const std::string& path, PngCompression compression = PngCompression::small);
Bitmap loadPng(const std::string& path);

}  // namespace quendra::platform
