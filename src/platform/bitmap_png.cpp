#include "platform/bitmap.h"

#include "platform/atomic_file.h"

#include <png.h>

namespace quendra::platform {

void savePng(const Bitmap& bmp, const std::string& path) {
    if (bmp.empty()) throw std::runtime_error("Cannot save an empty picture to " + path);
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
    if (!Bitmap::sizeFits(image.width, image.height)) {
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
