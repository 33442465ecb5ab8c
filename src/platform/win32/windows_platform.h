#pragma once
// The Windows forms of the platform services that the plug-in instance is made with,
// and the host's bitmaps (GDI HBITMAPs) as the driver's bitmaps. No Windows type
// appears here: handles travel as void*.

#include <memory>

#include "platform/bitmap.h"
#include "platform/spooler.h"
#include "platform/ui.h"

namespace quendra::platform {

// The Windows spooler (winspool).
std::shared_ptr<Spooler> makeWindowsSpooler();

// Message boxes of the system (MessageBox) with the driver's texts, icons and buttons,
// owned by the active window of the host's thread. The driver's own windows (the
// dialogs, the status, progress and spool windows) have no Windows form yet: they are
// not shown. With QUENDRA_UI=stderr in the environment (tests, services without a
// desktop) messages go to standard error and each question takes its safe answer.
std::shared_ptr<Ui> makeWindowsUi();

// The pixels of a host bitmap (any GDI bitmap: a DIB section or a device bitmap) as a
// 24- or 32-bit bitmap (32 when the host's has 32 bits per pixel, else 24). Throws
// std::invalid_argument for a handle that is no bitmap.
Bitmap bitmapFromHbitmap(void* hbitmap);
// A new DIB section of the bitmap's size, depth and pixels, top-down; nullptr when the
// system cannot make one. The caller owns it (DeleteObject).
void* hbitmapFromBitmap(const Bitmap& bitmap);

}  // namespace quendra::platform
