#pragma once
// A picture shown at another size: every target pixel takes the source pixel under
// its centre (a stretch, as a window shows a picture at half its size).

#include "platform/bitmap.h"

namespace quendra::profiles {

platform::Bitmap scalePicture(const platform::Bitmap& source, int width, int height);

}  // namespace quendra::profiles
