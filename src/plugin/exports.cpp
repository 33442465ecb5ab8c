// The plug-in's exported entry points: thin C wrappers over the process-wide
// instance that never let an exception reach the host. What each one does is in
// boundary.cpp; exports of parts that are not built yet report failure.
#include <exception>
#include <memory>
#include <string>

#include "output/spool_file.h"
#include "platform/short_string.h"
#include "plugin/bitmap_handle.h"
#include "plugin/boundary.h"
#include "plugin/driver.h"
#include "quendra/plugin.h"


namespace {

using quendra::plugin::Driver;

// Runs f on the instance; any exception becomes `failed`.
template <typename R, typename F>
R guarded(R failed, F&& f) noexcept {
    try {
        return f(Driver::instance());
    } catch (...) {
        return failed;
    }
}

template <typename F>
void guarded(F&& f) noexcept {
    try {
        f(Driver::instance());
    } catch (...) {
    }
}

}  // namespace

extern "C" {

QUENDRA_API Quendra_BitmapHandle Quendra_Bitmap_Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
    try {
        return quendra::plugin::createBitmapHandle(width, height, bitsPerPixel);
    } catch (...) {
        return nullptr;
    }
}

QUENDRA_API int32_t Quendra_Bitmap_Width(Quendra_BitmapHandle bitmap) {
    return bitmap ? quendra::plugin::fromHandle(bitmap)->width() : 0;
}

QUENDRA_API int32_t Quendra_Bitmap_Height(Quendra_BitmapHandle bitmap) {
    return bitmap ? quendra::plugin::fromHandle(bitmap)->height() : 0;
}

QUENDRA_API int32_t Quendra_Bitmap_BitsPerPixel(Quendra_BitmapHandle bitmap) {
    return bitmap ? quendra::plugin::fromHandle(bitmap)->bitsPerPixel() : 0;
}

QUENDRA_API uint8_t* Quendra_Bitmap_ScanLine(Quendra_BitmapHandle bitmap, int32_t row) {
    if (!bitmap) return nullptr;
    auto* b = quendra::plugin::fromHandle(bitmap);
    return row >= 0 && row < b->height() ? b->scanLine(row) : nullptr;
}

QUENDRA_API void Quendra_Bitmap_Free(Quendra_BitmapHandle bitmap) { delete quendra::plugin::fromHandle(bitmap); }

QUENDRA_API void Query_Printer(PrinterInfo* info) {
    if (!info) return;
    guarded([&](Driver& d) { quendra::plugin::queryPrinter(d, *info); });
}

QUENDRA_API void Initialize_Plugin(void) {
    guarded([](Driver& d) { quendra::plugin::initializePlugin(d); });
}

// Profiles cannot be activated yet; there are no profile tables to load or free.
QUENDRA_API void Plugin_Load_Profile(void) {}
QUENDRA_API void Plugin_Free_Profile(void) {}

// There is no soft-proof preview yet; the handle stays the host's.
QUENDRA_API void Set_Plugin_Preview(Quendra_BitmapHandle) {}

QUENDRA_API void Finalize_Plugin(void) {}

QUENDRA_API void Set_Plugin_Data(const void* data, int32_t size) {
    guarded([&](Driver& d) { quendra::plugin::setPluginData(d, data, size); });
}

QUENDRA_API int32_t Get_Plugin_Data(void* dest) {
    return guarded(int32_t{QUENDRA_SETTINGS_SIZE},
                   [&](Driver& d) { return quendra::plugin::getPluginData(d, dest); });
}

QUENDRA_API uint8_t Choose_Plugin_Data(int32_t selector) {
    return guarded(uint8_t{0}, [&](Driver& d) -> uint8_t {
        return quendra::plugin::choosePluginData(d, selector) ? 1 : 0;
    });
}

QUENDRA_API uint8_t Set_Plugin_Datatype(int32_t kind, const uint8_t* value) {
    return guarded(uint8_t{0}, [&](Driver& d) -> uint8_t {
        return quendra::plugin::setPluginDatatype(d, kind, quendra::platform::readShortString(value)) ? 1 : 0;
    });
}

QUENDRA_API void Get_Plugin_Datatype(int32_t kind, uint8_t* value) {
    if (!value) return;
    value[0] = 0;
    guarded([&](Driver& d) {
        quendra::platform::writeShortString(value, 255, quendra::plugin::getPluginDatatype(d, kind));
    });
}

// No profile is ever active yet, so there is no gamut diagram and no preview to render.
QUENDRA_API Quendra_BitmapHandle Get_GMA_Data(int32_t, int32_t, int32_t, int32_t) { return nullptr; }

QUENDRA_API void Get_GMA_Desc(int32_t, uint8_t* desc) {
    quendra::platform::writeShortString(desc, 19, quendra::plugin::kGmaDescText);
}

QUENDRA_API void Get_Plugin_Settings(RenderSettings* dest) {
    if (!dest) return;
    guarded([&](Driver& d) { quendra::plugin::getPluginSettings(d, *dest); });
}

// The print path is not built yet: a job cannot be prepared, opened or printed, and
// every export of it says so in its own result code.
QUENDRA_API uint8_t Plugin_Rip_BMP(Quendra_BitmapHandle, int32_t, const Quendra_Point*, uint8_t, const uint8_t*,
                                   const uint8_t*) {
    return 1;
}
QUENDRA_API uint8_t Prepare_PrintJob(int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*) { return 1; }
QUENDRA_API void Finalize_PrintJob(void) {}
QUENDRA_API void Insert_SpotColor(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

QUENDRA_API int32_t Force_InkColor(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

QUENDRA_API int32_t Plugin_SpoolPrintJob(const char* fileName) {
    return guarded(int32_t{0}, [&](Driver& d) {
        return quendra::output::spoolPrintJob(d, fileName ? std::string_view(fileName) : std::string_view());
    });
}

QUENDRA_API int32_t Plugin_OpenPrinter(void) { return 1; }
QUENDRA_API uint8_t Plugin_StartDoc(const uint8_t*) { return 1; }
QUENDRA_API int32_t Plugin_StartPage(int32_t) { return 0; }
QUENDRA_API int32_t Plugin_StartCut(void) { return 0; }
QUENDRA_API int32_t Plugin_EndCut(void) { return 0; }
QUENDRA_API int32_t Plugin_EndPage(void) { return 0; }
QUENDRA_API int32_t Plugin_EndDoc(void) { return 0; }
QUENDRA_API void Plugin_ClosePrinter(void) {}
QUENDRA_API uint8_t Plugin_PrintRow(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t, int32_t,
                                    int32_t) {
    return 1;
}
QUENDRA_API int32_t Plugin_PrintVector(int32_t, double, double) { return 0; }

QUENDRA_API int32_t Plugin_Status(void) {
    return guarded(int32_t{1}, [](Driver& d) { return d.job.Status; });
}

QUENDRA_API int32_t Plugin_CustomEvent(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

}  // extern "C"
