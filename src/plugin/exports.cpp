// The plug-in's exported entry points: thin C wrappers that never let an
// exception reach the host.
#include "quendra/plugin.h"

extern "C" {

QUENDRA_API Quendra_BitmapHandle Quendra_Bitmap_Create(int32_t, int32_t, int32_t) { return nullptr; }
QUENDRA_API int32_t Quendra_Bitmap_Width(Quendra_BitmapHandle) { return 0; }
QUENDRA_API int32_t Quendra_Bitmap_Height(Quendra_BitmapHandle) { return 0; }
QUENDRA_API int32_t Quendra_Bitmap_BitsPerPixel(Quendra_BitmapHandle) { return 0; }
QUENDRA_API uint8_t* Quendra_Bitmap_ScanLine(Quendra_BitmapHandle, int32_t) { return nullptr; }
QUENDRA_API void Quendra_Bitmap_Free(Quendra_BitmapHandle) {}

QUENDRA_API void Query_Printer(PrinterInfo*) {}
QUENDRA_API void Initialize_Plugin(void) {}
QUENDRA_API void Plugin_Load_Profile(void) {}
QUENDRA_API void Plugin_Free_Profile(void) {}
QUENDRA_API void Set_Plugin_Preview(Quendra_BitmapHandle) {}
QUENDRA_API void Finalize_Plugin(void) {}
QUENDRA_API void Set_Plugin_Data(const void*, int32_t) {}
QUENDRA_API int32_t Get_Plugin_Data(void*) { return 2248; }
QUENDRA_API uint8_t Choose_Plugin_Data(int32_t) { return 0; }
QUENDRA_API uint8_t Set_Plugin_Datatype(int32_t, const uint8_t*) { return 1; }
QUENDRA_API void Get_Plugin_Datatype(int32_t, uint8_t* value) { if (value) value[0] = 0; }
QUENDRA_API Quendra_BitmapHandle Get_GMA_Data(int32_t, int32_t, int32_t, int32_t) { return nullptr; }
QUENDRA_API void Get_GMA_Desc(int32_t, uint8_t*) {}
QUENDRA_API void Get_Plugin_Settings(RenderSettings*) {}
QUENDRA_API uint8_t Plugin_Rip_BMP(Quendra_BitmapHandle, int32_t, const Quendra_Point*, uint8_t, const uint8_t*,
                                   const uint8_t*) { return 0; }
QUENDRA_API uint8_t Prepare_PrintJob(int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*) { return 1; }
QUENDRA_API void Finalize_PrintJob(void) {}
QUENDRA_API void Insert_SpotColor(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
QUENDRA_API int32_t Force_InkColor(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
QUENDRA_API int32_t Plugin_SpoolPrintJob(const char*) { return 0; }
QUENDRA_API int32_t Plugin_OpenPrinter(void) { return 1; }
QUENDRA_API uint8_t Plugin_StartDoc(const uint8_t*) { return 1; }
QUENDRA_API int32_t Plugin_StartPage(int32_t) { return 0; }
QUENDRA_API int32_t Plugin_StartCut(void) { return 0; }
QUENDRA_API int32_t Plugin_EndCut(void) { return 0; }
QUENDRA_API int32_t Plugin_EndPage(void) { return 0; }
QUENDRA_API int32_t Plugin_EndDoc(void) { return 0; }
QUENDRA_API void Plugin_ClosePrinter(void) {}
QUENDRA_API uint8_t Plugin_PrintRow(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t, int32_t,
                                    int32_t) { return 1; }
QUENDRA_API int32_t Plugin_PrintVector(int32_t, double, double) { return 0; }
QUENDRA_API int32_t Plugin_Status(void) { return 1; }
QUENDRA_API int32_t Plugin_CustomEvent(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

}  // extern "C"
