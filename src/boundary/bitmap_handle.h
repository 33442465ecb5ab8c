#pragma once
// A host bitmap handle is a pointer to a platform::Bitmap on the heap, made and
// freed through the Quendra_Bitmap_* functions of the public header.

#include <memory>
#include <optional>

#include "platform/bitmap.h"
#include "quendra/plugin.h"

namespace quendra::plugin {

inline platform::Bitmap* fromHandle(Quendra_BitmapHandle h) { return reinterpret_cast<platform::Bitmap*>(h); }
inline Quendra_BitmapHandle toHandle(platform::Bitmap* b) { return reinterpret_cast<Quendra_BitmapHandle>(b); }

// The host's bitmap for the length of one export call. On Linux the handle is the
// bitmap itself; on Windows it is a GDI bitmap whose pixels are copied in (throws
// std::invalid_argument for a handle that is no bitmap). A nil handle is no bitmap.
class HostBitmap {
public:
    explicit HostBitmap(Quendra_BitmapHandle handle);
    platform::Bitmap* get() { return bitmap_; }

private:
    std::optional<platform::Bitmap> copy_;
    platform::Bitmap* bitmap_ = nullptr;
};

// A bitmap the driver made, handed to the host, who owns it from now on (a bitmap
// handle on Linux, a DIB section on Windows); nil stays nil.
Quendra_BitmapHandle handOver(std::unique_ptr<platform::Bitmap> bitmap);

// The largest bitmap a handle may hold: 65535 pixels a side, 1 GiB of pixels.
constexpr int kMaxBitmapSide = 65535;
constexpr long long kMaxBitmapBytes = 1LL << 30;

// nullptr for a depth other than 24 or 32 bits, a side below 1 or above the limits.
Quendra_BitmapHandle createBitmapHandle(int width, int height, int bitsPerPixel);

}  // namespace quendra::plugin
