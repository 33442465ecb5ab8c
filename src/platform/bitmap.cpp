#include "platform/bitmap.h"

#include "platform/atomic_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace quendra::platform {

namespace {

// Keeps every size, offset and stride of a bitmap within 32-bit arithmetic, as the
// host's bitmap handle and the Windows build use it.
constexpr long long maxSide = 1 << 20;
constexpr long long maxBytes = 0x7FFFFFFFLL;

std::size_t strideFor(int width, int bpp) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp / 8) + 3) & ~static_cast<std::size_t>(3);
}

bool sizeFits(long long width, long long height) {
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
           ((width * 4 + 3) & ~3LL) * height <= maxBytes;
}

}  // namespace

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

namespace {

struct FastPngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> bytes;
    char message[200] = "";

    static void onError(png_structp p, png_const_charp msg) {
        auto* self = static_cast<FastPngWriter*>(png_get_error_ptr(p));
        std::snprintf(self->message, sizeof self->message, "%s", msg);
        png_longjmp(p, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
    static void onWrite(png_structp p, png_bytep data, png_size_t length) {
        auto* self = static_cast<FastPngWriter*>(png_get_io_ptr(p));
        self->bytes.insert(self->bytes.end(), data, data + length);
    }
    static void onFlush(png_structp) {}

    FastPngWriter() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~FastPngWriter() { png_destroy_write_struct(&png, &info); }

    // A 24- or 32-bit bitmap (blue, green, red[, x]) as an RGB PNG.
    bool encode(const Bitmap& bmp) {
        if (!png || !info) {
            std::snprintf(message, sizeof message, "out of memory");
            return false;
        }
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_write_fn(png, this, onWrite, onFlush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(bmp.width()), static_cast<png_uint_32>(bmp.height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(png, info);
        png_set_bgr(png);
        if (bmp.bytesPerPixel() == 4) png_set_filler(png, 0, PNG_FILLER_AFTER);
        bytes.reserve(static_cast<std::size_t>(bmp.width()) * static_cast<std::size_t>(bmp.height()) / 4 + 1024);
        for (int y = 0; y < bmp.height(); ++y) png_write_row(png, const_cast<png_bytep>(bmp.scanLine(y)));
        png_write_end(png, info);
        return true;
    }
};

}  // namespace

void savePng(const Bitmap& bmp, const std::string& path, PngCompression compression) {
    if (bmp.empty()) throw std::runtime_error("Cannot save an empty picture to " + path);
    if (compression == PngCompression::fast && (bmp.bytesPerPixel() == 3 || bmp.bytesPerPixel() == 4)) {
        FastPngWriter w;
        if (!w.encode(bmp)) throw std::runtime_error("Cannot encode " + path + ": " + w.message);
        writeFileAtomically(path, w.bytes);
        return;
    }
    const Bitmap rgb = bmp.converted(24);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rgb.width());
    image.height = static_cast<png_uint_32>(rgb.height());
    image.format = PNG_FORMAT_BGR;
    const auto stride = static_cast<png_int_32>(rgb.stride());
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), stride, nullptr))
        throw std::runtime_error("Cannot encode " + path + ": " + image.message);
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), stride, nullptr))
        throw std::runtime_error("Cannot encode " + path + ": " + image.message);
    encoded.resize(size);
    writeFileAtomically(path, encoded);
}

Bitmap loadPng(const std::string& path) {
    std::string data;
    if (!readFile(path, data)) throw std::runtime_error("Cannot read " + path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw std::runtime_error("Cannot read " + path + ": " + image.message);
    if (!sizeFits(image.width, image.height)) {
        png_image_free(&image);
        throw std::runtime_error("Cannot read " + path + ": the picture is too large");
    }
    image.format = PNG_FORMAT_BGR;
    Bitmap bmp(static_cast<int>(image.width), static_cast<int>(image.height), 24);
    const png_color white{255, 255, 255};   // transparent parts show on white, like paper
    if (!png_image_finish_read(&image, &white, bmp.data(), static_cast<png_int_32>(bmp.stride()), nullptr))
        throw std::runtime_error("Cannot read " + path + ": " + image.message);
    return bmp;
}

}  // namespace quendra::platform
