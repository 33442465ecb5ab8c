#pragma once
// A host bitmap handle is a pointer to a platform::Bitmap on the heap, made and
// freed through the Quendra_Bitmap_* functions of the public header.

#include "platform/bitmap.h"
#include "quendra/plugin.h"

namespace quendra::plugin {

inline platform::Bitmap* fromHandle(Quendra_BitmapHandle h) { return reinterpret_cast<platform::Bitmap*>(h); }
inline Quendra_BitmapHandle toHandle(platform::Bitmap* b) { return reinterpret_cast<Quendra_BitmapHandle>(b); }

// The largest bitmap a handle may hold: 65535 pixels a side, 1 GiB of pixels.
constexpr int kMaxBitmapSide = 65535;
constexpr long long kMaxBitmapBytes = 1LL << 30;

// nullptr for a depth other than 24 or 32 bits, a side below 1 or above the limits.
Quendra_BitmapHandle createBitmapHandle(int width, int height, int bitsPerPixel);

}  // namespace quendra::plugin
