/*
 * Quendra Pro driver plug-in: the interface a host (RIP) uses.
 *
 * The plug-in is the shared library Quendra_Pro.drv. A host loads it, calls
 * Initialize_Plugin once, exchanges the settings record, opens the driver's
 * dialogs and drives print jobs through the exports below, all from one thread:
 *
 *   Initialize_Plugin; [Set_Plugin_Data | Get_Plugin_Data]; Set_Plugin_Datatype...;
 *   Plugin_Load_Profile
 *   per job: Get_Plugin_Settings, Prepare_PrintJob, Insert_SpotColor...,
 *            Plugin_OpenPrinter, Plugin_StartDoc,
 *            per page: Plugin_StartPage, per output row: [Plugin_PrintRow(..., -1)]
 *                      Plugin_PrintRow(..., row), poll Plugin_Status;
 *                      Plugin_EndPage
 *            Plugin_EndDoc, Plugin_ClosePrinter, Finalize_PrintJob
 *   when printing to a file: Plugin_SpoolPrintJob(file)
 *   before unloading: Finalize_Plugin
 *
 * Short strings ("S") are a length byte followed by that many characters, no
 * terminator. Records are little-endian with natural alignment.
 */
#ifndef QUENDRA_PLUGIN_H
#define QUENDRA_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The Windows plug-in exports its entry points through its module definition file
   (register-convention thunks), so it builds with QUENDRA_API defined empty. */
#ifndef QUENDRA_API
#if defined(_WIN32)
#define QUENDRA_API __declspec(dllexport)
#else
#define QUENDRA_API __attribute__((visibility("default")))
#endif
#endif

/* Sizes of the records that cross the boundary. */
#define QUENDRA_SETTINGS_SIZE 2248      /* the settings record, opaque to the host */
#define QUENDRA_RENDER_SETTINGS_SIZE 944
#define QUENDRA_PRINTER_INFO_SIZE 580

/* Data kinds of Set_Plugin_Datatype / Get_Plugin_Datatype. */
enum {
    QUENDRA_KIND_PROFILE_NAME = 10,
    QUENDRA_KIND_OUTPUT_FILE = 14,
    QUENDRA_KIND_PRINTER_INDEX = 15,
    QUENDRA_KIND_X_RESOLUTION = 17,
    QUENDRA_KIND_Y_RESOLUTION = 18,
    QUENDRA_KIND_PAGE_WIDTH = 19,
    QUENDRA_KIND_PAGE_HEIGHT = 20,
    QUENDRA_KIND_RENDERING_INTENT = 21,
    QUENDRA_KIND_HOST_WINDOW = 23
};

/* Selectors of Choose_Plugin_Data. */
enum {
    QUENDRA_SELECT_SETTINGS_DIALOG = 1,
    QUENDRA_SELECT_GMA_PREVIEW = 11,
    QUENDRA_SELECT_BLACK_GENERATION = 12,
    QUENDRA_SELECT_SETTINGS_SIZE_PAGE = 22,
    QUENDRA_SELECT_PROFILE_LIBRARY = 24,
    QUENDRA_SELECT_DEFAULT_GMA = 25
};

/* Colour modes of Prepare_PrintJob. */
enum {
    QUENDRA_COLOUR_MODE_RGB = 1,      /* rows are blue, green, red */
    QUENDRA_COLOUR_MODE_LAB = 2,      /* rows are L*, a*, b* */
    QUENDRA_COLOUR_MODE_DIRECT = 5    /* rows are direct ink amounts (charts) */
};

#pragma pack(push, 4)
/* Filled by Query_Printer. Strings are short strings of the given capacity + 1 bytes. */
typedef struct PrinterInfo {
    int32_t Version;                  /* 100 */
    uint8_t Model[256];               /* "Quendra Pro" */
    uint8_t Description[256];         /* "Talmer Quendra Pro Driver V2.0" */
    uint8_t DriverName[16];           /* "Quendra_Pro" */
    uint8_t DriverName2[16];          /* "Quendra_Pro" */
    int16_t Reserved1;                /* 5 */
    int16_t Reserved2;                /* 215 */
    double MediaWidth;                /* millimetres */
    double MediaLength;               /* millimetres, 0 = roll without fixed length */
    int32_t XResolution;              /* 300 */
    int32_t YResolution;              /* 300 */
    int32_t SettingsSize;             /* 2248 */
} PrinterInfo;
#pragma pack(pop)

/* The job record, read through Get_Plugin_Settings. */
typedef struct RenderSettings {
    int32_t Status;                   /* 1 once the job was closed or aborted */
    uint8_t JobName[256];
    uint32_t PageStartTicks;
    int32_t PageNumber;
    int32_t BytesSent;
    int32_t CurrentRow;
    uint8_t StageText[256];
    int32_t XResolution;
    int32_t YResolution;
    int32_t XResolution210;
    int32_t YResolution297;
    int32_t SourceWidth;
    int32_t SourceHeight;
    int32_t OutputWidth;
    int32_t OutputHeight;
    int32_t Reserved564;              /* 0 */
    uint8_t Reserved568;              /* 1 */
    uint8_t Reserved569;              /* 0 */
    uint8_t Padding570[2];
    int32_t InkSet;
    int32_t Channels;                 /* ink channels per row: 4 or 6 */
    int32_t ColourMode;
    int32_t DotMode;
    int32_t Reserved588;              /* 4 */
    int32_t BitsPerPixel;             /* 1 or 2 */
    uint8_t ErrorDiffusion;
    uint8_t Padding597[3];
    int32_t NoiseAmount;
    int32_t DitherType;
    double ScreenAngles[8];           /* degrees, per printer plane */
    int32_t PageCounter;
    int32_t PageTotal;
    int32_t PrinterIndex;             /* -1 = default printer */
    uint8_t OutputFile[256];          /* empty = print to the printer */
    uint8_t Padding940[4];
} RenderSettings;

typedef struct Quendra_Point {
    int32_t X;
    int32_t Y;
} Quendra_Point;

/* A bitmap handle: 24 or 32 bits per pixel, rows top-down, bytes blue, green, red[, unused],
   each row padded to a multiple of 4 bytes. */
typedef struct Quendra_Bitmap* Quendra_BitmapHandle;

QUENDRA_API Quendra_BitmapHandle Quendra_Bitmap_Create(int32_t width, int32_t height, int32_t bitsPerPixel);
QUENDRA_API int32_t Quendra_Bitmap_Width(Quendra_BitmapHandle bitmap);
QUENDRA_API int32_t Quendra_Bitmap_Height(Quendra_BitmapHandle bitmap);
QUENDRA_API int32_t Quendra_Bitmap_BitsPerPixel(Quendra_BitmapHandle bitmap);
QUENDRA_API uint8_t* Quendra_Bitmap_ScanLine(Quendra_BitmapHandle bitmap, int32_t row);
QUENDRA_API void Quendra_Bitmap_Free(Quendra_BitmapHandle bitmap);

/* Test charts and profile sheets: the settings dialog's test prints, printed by the
   plug-in through its own bitmap jobs to the output of the settings record, for hosts
   that do not show the dialog. Call Initialize_Plugin first.

   Quendra_Chart_Describe: the command-line name ("test-page") and the menu caption
   ("Test Page") of chart `index` (0, 1, ...) as short strings of up to 255 characters;
   0 past the last chart.

   Quendra_Chart_Run: runs the chart named `name` (its name or caption, any case). The
   questions it asks are answered from `answers` and at the terminal (with a display the
   job's windows show beside the terminal lines): input boxes from `inputs` in order, file dialogs only from `files` (none
   left: cancelled), and with `yes` every question that offers Yes is answered Yes (OK
   where OK or Cancel is asked; Abort / Retry is never answered). `request` holds the
   fields of the profile request record ("field=value"). `printed` (may be NULL) sees
   what goes to the printer, as the inks on white (24 bits): for each job `part` 0, and
   for an ink page pair also the pages alone as parts 1 and 2; the bitmap is the
   plug-in's and lives for the call only.
   Result: 0 done, 1 the chart stopped before its end (an error or a cancelled question,
   shown), 2 done but a print job failed, -1 no chart of that name. */
typedef struct Quendra_ChartAnswers {
    const char* const* inputs;
    int32_t inputCount;
    const char* const* files;
    int32_t fileCount;
    const char* const* request;
    int32_t requestCount;
    uint8_t yes;
} Quendra_ChartAnswers;
typedef void (*Quendra_ChartPrinted)(void* context, int32_t job, int32_t part, Quendra_BitmapHandle picture);

/* The settings dialog's defaults installed into the settings record (not stored: the
   host saves the record as after Set_Plugin_Data). Call Initialize_Plugin first. */
QUENDRA_API void Quendra_Settings_Reset(void);

/* A profile file made the current profile of the settings record, as the settings
   dialog's profile choice does: its name, and its printed settings (resolution, ink set,
   black generation, print mode). The default GMA record follows with Choose_Plugin_Data
   (QUENDRA_SELECT_DEFAULT_GMA). 0 when the path does not fit the record (255 characters)
   or the profile cannot be read. */
QUENDRA_API uint8_t Quendra_Profile_MakeCurrent(const char* file);

/* The settings dialog's "Find closest" without its dialog: the profile of the profile
   folder that best matches the settings record made the current one, as
   Quendra_Profile_MakeCurrent does (the default GMA record follows with
   Choose_Plugin_Data). 1 when one was chosen; 0 when the folder holds no profile (the
   record's profile name is then empty, nothing else changes) or on an error. */
QUENDRA_API uint8_t Quendra_Profile_FindClosest(void);

/* Presets: named copies of the settings record in the current user's store (the settings
   dialog's preset list). Names are short strings; the plug-in never makes a file name of one.
   Quendra_Preset_Name: preset `index` (0, 1, ...); 0 past the last.
   Quendra_Preset_Store: the settings record as it is now, under the name (a preset of the
   same name, in any case, is replaced); 0 when the name is empty or the store cannot be
   written.
   Quendra_Preset_Select: the preset becomes the settings record (not stored: the host
   saves as after Set_Plugin_Data); 0 done, 1 no preset of that name with a whole record,
   2 a record that is not this driver's (the settings stay as they were).
   Quendra_Preset_Delete: deletes the preset; unless `confirmed`, the plug-in asks the user
   first. 0 deleted, 1 no preset of that name, 2 kept (the user said No). */
QUENDRA_API uint8_t Quendra_Preset_Name(int32_t index, uint8_t* name);
QUENDRA_API uint8_t Quendra_Preset_Store(const uint8_t* name);
QUENDRA_API int32_t Quendra_Preset_Select(const uint8_t* name);
QUENDRA_API int32_t Quendra_Preset_Delete(const uint8_t* name, uint8_t confirmed);

QUENDRA_API uint8_t Quendra_Chart_Describe(int32_t index, uint8_t* name, uint8_t* caption);
QUENDRA_API int32_t Quendra_Chart_Run(const char* name, const Quendra_ChartAnswers* answers,
                                      Quendra_ChartPrinted printed, void* context);

/* The driver's windows opened as a host opens them (the `quendra dialog` command).
   name: "black-generation", "custom-media", "help" (argument: the topic), "spool" (argument:
   a print file), "status", "progress". actions: the scripted actions, one a line, or NULL for
   the system's windows; screenshotPng: a PNG of the window after the actions, or NULL (the
   window is then driven by the actions, none given = closed at once). The outcome (or the
   error message) is written NUL-terminated into outcome, cut at outcomeSize. Returns 0 when
   the window closed with OK, 1 with Cancel, 2 for a usage error (a bad action line, an unknown
   window), 3 when it failed otherwise. */
QUENDRA_API int32_t Quendra_Dialog_Run(const char* name, const char* argument, const char* actions,
                                       const char* screenshotPng, uint8_t json, char* outcome,
                                       int32_t outcomeSize);
/* The window names, one a line, NUL-terminated; returns the length needed. */
QUENDRA_API int32_t Quendra_Dialog_List(char* names, int32_t size);

/* Beside the 32 entry points, for hosts without the driver's dialogs (a print server). */
/* Writes the current settings record to the settings store, as the settings dialog does
   when it closes with OK. Returns 1 when stored, 0 when the store could not be written. */
QUENDRA_API uint8_t Quendra_Settings_Store(void);
/* One of the folder settings shared with the host ("ProfileDir", "DataDir", ...) as a
   short string (capacity 255, ending with "/"); empty for an unknown name. */
QUENDRA_API void Quendra_Get_Path(const char* name, uint8_t* value /* 256 bytes */);

/* 1 when the printer data of the current job did not all arrive: a write failed, or the
   document could not be ended at Plugin_ClosePrinter (the print server refused it or went
   away, the print file could not be put in place); 0 otherwise. Valid from Plugin_OpenPrinter
   until Finalize_PrintJob: a host asks after Plugin_ClosePrinter whether the job printed. */
QUENDRA_API int32_t Quendra_Job_Error(void);

/* The 32 entry points (ordinal in the export directory in the comment). */
QUENDRA_API void Query_Printer(PrinterInfo* info);                                          /* 32 */
QUENDRA_API void Initialize_Plugin(void);                                                   /* 31 */
QUENDRA_API void Plugin_Load_Profile(void);                                                 /* 30 */
QUENDRA_API void Plugin_Free_Profile(void);                                                 /* 29 */
QUENDRA_API void Set_Plugin_Preview(Quendra_BitmapHandle bitmap);                           /* 28 */
QUENDRA_API void Finalize_Plugin(void);                                                     /* 27 */
QUENDRA_API void Set_Plugin_Data(const void* data, int32_t size);                           /* 26 */
QUENDRA_API int32_t Get_Plugin_Data(void* dest);                                            /* 25 */
QUENDRA_API uint8_t Choose_Plugin_Data(int32_t selector);                                   /* 24 */
QUENDRA_API uint8_t Set_Plugin_Datatype(int32_t kind, const uint8_t* value);                /* 23 */
QUENDRA_API void Get_Plugin_Datatype(int32_t kind, uint8_t* value /* 256 bytes */);         /* 22 */
QUENDRA_API Quendra_BitmapHandle Get_GMA_Data(int32_t kind, int32_t reserved, int32_t width,
                                              int32_t height);                              /* 21 */
QUENDRA_API void Get_GMA_Desc(int32_t index, uint8_t* desc /* 20 bytes */);                 /* 20 */
QUENDRA_API void Get_Plugin_Settings(RenderSettings* dest);                                 /* 19 */
QUENDRA_API uint8_t Plugin_Rip_BMP(Quendra_BitmapHandle bitmap, int32_t mode, const Quendra_Point* resolution,
                                   uint8_t useGamutMapping, const uint8_t* title,
                                   const uint8_t* docName);                                 /* 18 */
QUENDRA_API uint8_t Prepare_PrintJob(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                                     int32_t outputHeight, int32_t colourMode,
                                     const uint8_t* title);                                 /* 17 */
QUENDRA_API void Finalize_PrintJob(void);                                                   /* 16 */
QUENDRA_API void Insert_SpotColor(int32_t c1, int32_t c2, int32_t c3, int32_t spread, int32_t l, int32_t a,
                                  int32_t b);                                               /* 15 */
QUENDRA_API int32_t Force_InkColor(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                   int32_t p6);                                             /* 14 */
QUENDRA_API int32_t Plugin_SpoolPrintJob(const char* fileName);                             /* 13 */
QUENDRA_API int32_t Plugin_OpenPrinter(void);                                               /* 12 */
QUENDRA_API uint8_t Plugin_StartDoc(const uint8_t* docName);                                /* 11 */
QUENDRA_API int32_t Plugin_StartPage(int32_t pageNo);                                       /* 10 */
QUENDRA_API int32_t Plugin_StartCut(void);                                                  /* 9 */
QUENDRA_API int32_t Plugin_EndCut(void);                                                    /* 8 */
QUENDRA_API int32_t Plugin_EndPage(void);                                                   /* 7 */
QUENDRA_API int32_t Plugin_EndDoc(void);                                                    /* 6 */
QUENDRA_API void Plugin_ClosePrinter(void);                                                 /* 5 */
QUENDRA_API uint8_t Plugin_PrintRow(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                                    const uint8_t* row3, int32_t count, int32_t outWidth,
                                    int32_t rowIndex);                                      /* 4 */
QUENDRA_API int32_t Plugin_PrintVector(int32_t flags, double x, double y);                  /* 3 */
QUENDRA_API int32_t Plugin_Status(void);                                                    /* 2 */
QUENDRA_API int32_t Plugin_CustomEvent(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5); /* 1 */

#ifdef __cplusplus
}
#endif

#endif /* QUENDRA_PLUGIN_H */
