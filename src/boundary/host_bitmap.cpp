/*
 * Turns host handles into bitmaps, and releases owned bitmaps to the host as handles.
 */
#include "boundary/bitmap_handle.h"

namespace quendra::plugin {

HostBitmap::HostBitmap(Quendra_BitmapHandle handle) : bitmap_(fromHandle(handle)) {}

Quendra_BitmapHandle handOver(std::unique_ptr<platform::Bitmap> bitmap) { return toHandle(bitmap.release()); }

}  // namespace quendra::plugin
