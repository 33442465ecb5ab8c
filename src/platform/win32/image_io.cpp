// Picture files on Windows: the DLL has none of the picture libraries the Linux reader
// uses, and none of its exports reads a picture the host has not already handed over as
// a bitmap. The memory limit is the same; a picture file itself is refused with an
// ImageError that says so, never read half-way.
#include "platform/image_io.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace quendra::platform {

std::uint64_t maxImageBytes() {
    constexpr std::uint64_t kDefault = std::uint64_t{1} << 30;
    const char* text = std::getenv("QUENDRA_MAX_IMAGE_BYTES");
    if (!text || !*text) return kDefault;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v == 0 || text[0] == '-')
        throw ImageError(std::string("QUENDRA_MAX_IMAGE_BYTES is not a number of bytes: \"") + text + "\"");
    return v;
}

Bitmap loadBitmap(const std::filesystem::path& path, int, const ImageLimits&) {
    throw ImageError(path.string() + ": picture files cannot be read here");
}

}  // namespace quendra::platform
