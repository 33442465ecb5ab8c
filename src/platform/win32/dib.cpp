// Host bitmaps on Windows are GDI bitmaps. The driver reads their pixels through
// GetDIBits (any bitmap, top-down rows) and hands its own pictures back as DIB
// sections, whose rows are laid out as the driver's bitmaps are.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "platform/win32/windows_platform.h"

namespace quendra::platform {

namespace {

BITMAPINFO topDownInfo(int width, int height, int bpp) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    bmi.bmiHeader.biCompression = BI_RGB;
    return bmi;
}

}  // namespace

Bitmap bitmapFromHbitmap(void* hbitmap) {
    BITMAP info{};
    if (!hbitmap || GetObjectA(static_cast<HBITMAP>(hbitmap), sizeof info, &info) != sizeof info)
        throw std::invalid_argument("The bitmap handle is not a bitmap");
    const int bpp = info.bmBitsPixel == 32 ? 32 : 24;
    Bitmap out(info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight, bpp);
    BITMAPINFO bmi = topDownInfo(out.width(), out.height(), bpp);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, static_cast<HBITMAP>(hbitmap), 0, static_cast<UINT>(out.height()), out.data(),
                               &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    if (rows != out.height()) throw std::invalid_argument("The bitmap's pixels cannot be read");
    return out;
}

void* hbitmapFromBitmap(const Bitmap& bitmap) {
    if (bitmap.empty()) return nullptr;
    BITMAPINFO bmi = topDownInfo(bitmap.width(), bitmap.height(), bitmap.bitsPerPixel());
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!h || !bits) return nullptr;
    // A DIB section's rows are padded to 4 bytes, as the driver's are.
    std::memcpy(bits, bitmap.data(), bitmap.stride() * static_cast<std::size_t>(bitmap.height()));
    GdiFlush();
    return h;
}

}  // namespace quendra::platform
