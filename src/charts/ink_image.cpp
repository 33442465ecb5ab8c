/*
 * Converts between 32-bit charts in memory and the bytes of a BMP file. Decoding checks the header
 * fields and the file's length before it allocates or copies anything, and reports every refusal
 * as InkImageError. Both directions move whole rows unchanged, so the fourth byte of a pixel
 * survives a round trip.
 */
#include "charts/ink_image.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/atomic_file.h"

namespace quendra::charts {

namespace {

constexpr std::size_t kFileHeader = 14;
// 2^28 pixels of 4 bytes are 1 GiB, which bounds the allocation a header can ask for.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Assembles a little-endian value byte by byte, so neither alignment nor the host's byte order
// matters. The top byte is widened to unsigned before its shift to stay clear of the sign bit. The
// caller must make sure that four bytes exist at the offset.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

}  // namespace

platform::Bitmap decodeInkImage(std::span<const std::uint8_t> file) {
    // The minimum of 54 bytes covers every fixed offset read below.
    if (file.size() < kFileHeader + 40 || file[0] != 'B' || file[1] != 'M')
        throw InkImageError("The file is not a Windows bitmap");
    const std::uint32_t dataOffset = u32(file, 10);
    const std::uint32_t infoSize = u32(file, 14);
    // Longer info headers are accepted, since the pixels are found through dataOffset.
    if (infoSize < 40 || kFileHeader + infoSize > file.size()) throw InkImageError("The bitmap header is damaged");
    const auto width = static_cast<std::int32_t>(u32(file, 18));
    const auto rawHeight = static_cast<std::int32_t>(u32(file, 22));
    const std::uint16_t planes = u16(file, 26), bits = u16(file, 28);
    const std::uint32_t compression = u32(file, 30);
    if (planes != 1 || bits != 32 || (compression != 0 && compression != 3))
        throw InkImageError("A saved patch file must be an uncompressed 32-bit bitmap");
    // The smallest 32-bit integer is refused because negating it below would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min())
        throw InkImageError("The bitmap has no pixels");
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
        throw InkImageError("The bitmap is too large");
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Checking the offset first keeps the subtraction from wrapping, and dividing avoids an
    // overflowing product. With rows of 40 bytes, 100 remaining bytes hold 2 rows, so a height of
    // 3 is refused.
    if (dataOffset > file.size() || (file.size() - dataOffset) / rowBytes < static_cast<std::size_t>(height))
        throw InkImageError("The bitmap file is shorter than its pixels");
    platform::Bitmap chart(width, height, 32);
    for (std::int32_t y = 0; y < height; ++y) {
        // A positive height means the bottom row is stored first: with height 3, chart row 0 comes
        // from file row 2.
        const std::int32_t fileRow = topDown ? y : height - 1 - y;
        std::memcpy(chart.scanLine(y), file.data() + dataOffset + static_cast<std::size_t>(fileRow) * rowBytes,
                    rowBytes);
    }
    return chart;
}

platform::Bitmap loadInkImage(const std::filesystem::path& path) {
    std::string data;
    if (!platform::readFile(path, data)) throw InkImageError("Unable to read " + path.string());
    return decodeInkImage(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string encodeInkImage(const platform::Bitmap& chart) {
    if (chart.bitsPerPixel() != 32) throw InkImageError("A saved patch file holds a 32-bit chart");
    // Rows of 4-byte pixels are already multiples of 4, so BMP needs no padding. A 10 x 2 chart
    // has 80 pixel bytes and a 134-byte file.
    const std::size_t rowBytes = static_cast<std::size_t>(chart.width()) * 4;
    const std::size_t pixels = rowBytes * static_cast<std::size_t>(chart.height());
    std::string s;
    s += "BM";
    put32(s, static_cast<std::uint32_t>(kFileHeader + 40 + pixels));
    put32(s, 0);
    put32(s, kFileHeader + 40);
    put32(s, 40);
    put32(s, static_cast<std::uint32_t>(chart.width()));
    // The positive height declares bottom-up rows and must stay in step with the loop that writes
    // them last row first.
    put32(s, static_cast<std::uint32_t>(chart.height()));
    put16(s, 1);
    put16(s, 32);
    put32(s, 0);
    put32(s, static_cast<std::uint32_t>(pixels));
    put32(s, 3937);   // 100 pixels per inch
    put32(s, 3937);
    put32(s, 0);
    put32(s, 0);
    for (int y = chart.height() - 1; y >= 0; --y) s.append(reinterpret_cast<const char*>(chart.scanLine(y)), rowBytes);
    return s;
}

}  // namespace quendra::charts
