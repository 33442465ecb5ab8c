// Picture files: any bytes either read as a picture or raise ImageError; nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/image_io.h"
#include "scratch.h"

namespace {

// The reader takes a path: every input goes through one file in a private folder.
const std::string& inputPath() {
    static const std::string path = (quendra::fuzz::scratchFolder("fuzz_read_image") / "input").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(inputPath().c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    quendra::platform::ImageLimits limits;
    limits.maxPixels = 1 << 20;  // the bound is tested elsewhere; keep each run small
    try {
        const quendra::platform::Image image = quendra::platform::readImage(inputPath(), limits);
        if (image.samples.size() != static_cast<std::size_t>(image.width) * image.height * 3) std::abort();
    } catch (const quendra::platform::ImageError&) {
    }
    return 0;
}
