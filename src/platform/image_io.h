#pragma once
// Reading picture files: PNG, JPEG, TIFF and PPM/PGM (binary or text), recognised by
// their first bytes, whatever their name.
//
// Every picture comes out as 8-bit samples, three per pixel, rows top-down:
// - R, G, B in sRGB. A picture with an embedded ICC profile is converted to sRGB
//   first (perceptual intent); grey is expanded to three equal samples; 16-bit
//   samples are rounded to 8 bits; an alpha channel is composited onto white paper.
// - or, for a CIELab TIFF, L*a*b* bytes: round(L*·2.55), a* + 128, b* + 128 (lab = true).
// A file that cannot be read — missing, truncated, damaged, too large, or in a layout
// this reader does not handle (CMYK without a profile, more than 16 bits, ...) —
// raises ImageError with the file name and the reason. Nothing is guessed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace quendra::platform {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ImageFormat { Png, Jpeg, Tiff, Pnm };

struct ImageInfo {
    int width = 0, height = 0;
    ImageFormat format = ImageFormat::Png;
    bool lab = false;            // samples are L*a*b* bytes, not RGB
    bool colourManaged = false;  // an embedded ICC profile was applied
    double dpiX = 0, dpiY = 0;   // 0 when the file gives no resolution
};

// The memory one picture may take: QUENDRA_MAX_IMAGE_BYTES of the installed environment
// (platform/environment.h; a number of bytes), else
// 1 GiB. Throws ImageError for a value that is not a positive number.
std::uint64_t maxImageBytes();

struct ImageLimits {
    std::uint64_t maxPixels = std::uint64_t{1} << 28;  // about 268 million pixels (800 MB of RGB)
    int maxSide = 1 << 20;
    // What a reader holds at once (an interlaced PNG's frame, a TIFF band of tiles, a
    // whole picture for readImage), whatever the header claims beyond it.
    std::uint64_t maxBytes = maxImageBytes();
};

// A whole picture in memory.
struct Image {
    int width = 0, height = 0;
    bool lab = false;
    double dpiX = 0, dpiY = 0;
    std::vector<std::uint8_t> samples;  // width · 3 bytes per row, no padding

    Image() = default;
    Image(int w, int h);  // white; throws std::invalid_argument for a negative size

    std::uint8_t* row(int y) { return samples.data() + static_cast<std::size_t>(y) * width * 3; }
    const std::uint8_t* row(int y) const { return samples.data() + static_cast<std::size_t>(y) * width * 3; }
    bool empty() const { return width == 0 || height == 0; }
};

// Reads a picture row by row, so that a long print needs one row of memory, not the
// whole picture (interlaced PNGs hold the rows their passes reached, at three bytes a
// pixel; tiled TIFFs one band of tiles). The file is opened and read once, so a FIFO or
// /dev/stdin works (a TIFF, which must be read out of order, is refused there).
class ImageReader {
public:
    explicit ImageReader(const std::filesystem::path& path, const ImageLimits& limits = {});
    ~ImageReader();
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    const ImageInfo& info() const { return info_; }
    int nextRow() const { return nextRow_; }
    // The next row, top-down, into width · 3 bytes. Throws ImageError (a damaged or
    // truncated file), std::logic_error past the last row or for a short buffer.
    void readRow(std::span<std::uint8_t> out);

    struct Decoder;

private:
    void readFrame();
    void convertPixels(std::uint8_t* raw, std::size_t pixels, std::uint8_t* out) const;

    std::filesystem::path path_;
    ImageInfo info_;
    int nextRow_ = 0;
    std::unique_ptr<Decoder> decoder_;
    std::vector<std::uint8_t> raw_;
    std::vector<std::vector<std::uint8_t>> frame_;   // interlaced: rows as passes fill them
    std::vector<std::uint8_t> converted_;
    struct ColourTransform;
    std::unique_ptr<ColourTransform> transform_;
};

Image readImage(const std::filesystem::path& path, const ImageLimits& limits = {});

// A picture file as a bitmap (24 or 32 bits per pixel, bytes blue, green, red).
Bitmap loadBitmap(const std::filesystem::path& path, int bitsPerPixel = 24, const ImageLimits& limits = {});
// The same for a file that must be a PNG (ImageError otherwise).
Bitmap loadPng(const std::filesystem::path& path, int bitsPerPixel = 24);

Bitmap toBitmap(const Image& image, int bitsPerPixel = 24);
Image toImage(const Bitmap& bitmap);

// Writes an RGB picture as PNG, with its resolution in the pHYs chunk when it has one.
// The file is replaced atomically; throws ImageError.
void writePng(const Image& image, const std::filesystem::path& path);

}  // namespace quendra::platform
