/*
 * Turns bitmaps into PNG files and back, using two libpng interfaces. Fast saving goes through the
 * row-by-row writer, where compression level and filter can be set; other saving and all loading
 * use the simplified png_image calls. Both ways of saving encode fully in memory before the file
 * is written, so an encoding error leaves the target path untouched.
 */
#include "platform/bitmap.h"

#include "platform/atomic_file.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace quendra::platform {

namespace {

// Owns the libpng write state and collects the output in bytes. libpng keeps a pointer to this
// object for its callbacks, so the object must stay at one address while it is in use.
struct FastPngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> bytes;
    char message[200] = "";

    // libpng requires that an error handler does not return. The text is copied into the fixed
    // buffer first, cut to 199 characters if longer, and the jump then lands in encode().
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
        // The constructor cannot report failure, so a null struct or info from it is turned into a
        // message here.
        if (!png || !info) {
            std::snprintf(message, sizeof message, "out of memory");
            return false;
        }
        // An error in any libpng call below comes back here with a nonzero value, message already
        // filled. The jump target must be set before those calls.
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_write_fn(png, this, onWrite, onFlush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(bmp.width()), static_cast<png_uint_32>(bmp.height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(png, info);
        // The header promises three samples in red, green, blue order. These settings make libpng
        // swap the bitmap's blue and red and, for 32-bit rows, drop the byte after each colour.
        png_set_bgr(png);
        if (bmp.bytesPerPixel() == 4) png_set_filler(png, 0, PNG_FILLER_AFTER);
        // A starting guess of a quarter byte per pixel; onWrite grows the vector when the picture
        // needs more.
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
    // With a null buffer libpng only computes the size needed, which the second call then receives
    // as its capacity.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), stride, nullptr))
        throw std::runtime_error("Cannot encode " + path + ": " + image.message);
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), stride, nullptr))
        throw std::runtime_error("Cannot encode " + path + ": " + image.message);
    // The second call sets size to the bytes really written, so the rest is cut off before saving.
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
    // Checked from the header, before pixel memory is allocated. libpng still holds read state at
    // this point, so it is released before throwing.
    if (!Bitmap::sizeFits(image.width, image.height)) {
        png_image_free(&image);
        throw std::runtime_error("Cannot read " + path + ": the picture is too large");
    }
    image.format = PNG_FORMAT_BGR;
    Bitmap bmp(static_cast<int>(image.width), static_cast<int>(image.height), 24);
    const png_color white{255, 255, 255};   // transparent parts show on white, like paper
    // The output format has no alpha channel, so libpng blends onto the given background. The
    // bitmap's padded stride is passed so rows land where scanLine expects them.
    if (!png_image_finish_read(&image, &white, bmp.data(), static_cast<png_int_32>(bmp.stride()), nullptr))
        throw std::runtime_error("Cannot read " + path + ": " + image.message);
    return bmp;
}

}  // namespace quendra::platform
