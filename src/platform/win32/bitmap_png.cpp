// PNG files on Windows: the DLL has no PNG library, so writing one is refused with an
// error that says so (nothing is written). Only the driver's windows write PNG files,
// and they are not shown on Windows.
#include "platform/atomic_file.h"
#include "platform/bitmap.h"

namespace quendra::platform {

void savePng(const Bitmap&, const std::string& path, PngCompression) {
    throw FileError(path + ": PNG files cannot be written here");
}

}  // namespace quendra::platform
