#pragma once
// Saved patch files (*.INK): a chart kept as a Windows bitmap file (BMP) whose 32-bit
// pixels are chart pixels (channel 0, channel 1, channel 2, tag in memory order).

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/bitmap.h"

namespace quendra::charts {

class InkImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an uncompressed 32-bit BMP file (bottom-up or top-down) into a 32-bit chart,
// every byte as stored. Throws InkImageError for anything else, a damaged header or a
// file shorter than its pixels.
platform::Bitmap loadInkImage(const std::filesystem::path& path);
platform::Bitmap decodeInkImage(std::span<const std::uint8_t> file);

// The file bytes of a 32-bit chart (bottom-up rows, as Windows writes them).
std::string encodeInkImage(const platform::Bitmap& chart);

}  // namespace quendra::charts
