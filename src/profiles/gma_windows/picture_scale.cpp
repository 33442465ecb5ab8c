/*
 * Resamples a bitmap to a new 24-bit one by picking single source pixels, without blending.
 */
#include "profiles/gma_windows/picture_scale.h"

#include <algorithm>

namespace quendra::profiles {

platform::Bitmap scalePicture(const platform::Bitmap& source, int width, int height) {
    platform::Bitmap out(std::max(width, 1), std::max(height, 1), 24);
    if (source.empty()) return out;
    const int bpp = source.bytesPerPixel();
    for (int y = 0; y < out.height(); ++y) {
        // Shrinking 4 rows to 2 takes rows 1 and 3; the minimum keeps the index inside the source.
        const int sy = std::min(source.height() - 1, static_cast<int>((y + 0.5) * source.height() / out.height()));
        for (int x = 0; x < out.width(); ++x) {
            const int sx = std::min(source.width() - 1, static_cast<int>((x + 0.5) * source.width() / out.width()));
            // Copies three bytes whatever the source's pixel size, so a fourth byte is dropped.
            std::copy_n(source.scanLine(sy) + sx * bpp, 3, out.scanLine(y) + x * 3);
        }
    }
    return out;
}

}  // namespace quendra::profiles
