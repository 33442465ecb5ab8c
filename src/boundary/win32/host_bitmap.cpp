// The host's bitmaps on Windows are GDI bitmaps.
#include "boundary/bitmap_handle.h"
#include "platform/win32/windows_platform.h"

namespace quendra::plugin {

HostBitmap::HostBitmap(Quendra_BitmapHandle handle) {
    if (!handle) return;
    copy_ = platform::bitmapFromHbitmap(handle);
    bitmap_ = &*copy_;
}

Quendra_BitmapHandle handOver(std::unique_ptr<platform::Bitmap> bitmap) {
    if (!bitmap) return nullptr;
    return static_cast<Quendra_BitmapHandle>(platform::hbitmapFromBitmap(*bitmap));
}

}  // namespace quendra::plugin
