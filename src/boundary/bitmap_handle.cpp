/*
 * Makes the heap bitmaps that hosts hold by handle, turning bad sizes and failed allocations into
 * a null handle instead of an exception.
 */
#include "boundary/bitmap_handle.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace quendra::plugin {

Quendra_BitmapHandle createBitmapHandle(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
    // Rows round up to 4 bytes: 5 pixels at 24 bits take 15, so 16.
    const long long stride = (static_cast<long long>(width) * (bitsPerPixel / 8) + 3) / 4 * 4;
    if (stride * height > kMaxBitmapBytes) return nullptr;
    try {
        return toHandle(new platform::Bitmap(width, height, bitsPerPixel));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
}

}  // namespace quendra::plugin
