#pragma once
// The print job: the work behind the job exports, from Prepare_PrintJob to
// Finalize_PrintJob, on an explicit driver instance; and the driver's own jobs that
// print a whole bitmap through the same sequence (Plugin_Rip_BMP, test charts,
// profile sheets). Functions here may throw only where they say so; the export
// wrappers catch everything all the same.
//
// One job at a time: its state (engine, channel rows, thumbnail, status window)
// lives in Driver::printJob from Prepare_PrintJob to Finalize_PrintJob.

#include <cstdint>
#include <memory>
#include <string_view>

#include "output/print_engine.h"
#include "output/status.h"
#include "plugin/job_rows.h"
#include "quendra/plugin.h"

namespace quendra::platform {
class Bitmap;
}

namespace quendra::plugin {

class Driver;

constexpr std::string_view kCantOpenPrinter = "Cant Open Printer!\r\r";
constexpr std::string_view kPrintingError = "Printing Error:";
constexpr std::string_view kAbortPrinting = "Abort Printing?";
constexpr std::string_view kJobProblem = "There was a problem with the current print job.\rDo you wish to continue?";
// The open failure that shows no message: it is raised outside the driver.
constexpr std::uint32_t kSilentOpenError = 0x20000001;
// Widest rows a job takes (source or output): a 60-inch roll at 2880 dpi fits easily.
constexpr std::int32_t kMaxJobWidth = 1 << 20;
// The colour modes of a job: rows of blue, green, red; of L*, a*, b*; of direct ink amounts.
constexpr std::int32_t kColourModeRgb = 1;
constexpr std::int32_t kColourModeLab = 2;
constexpr std::int32_t kColourModeDirect = 5;

struct JobState {
    std::unique_ptr<output::TPrintEngine> engine;   // Prepare_PrintJob ... Finalize_PrintJob
    ChannelRows channelRows;
    ResampleMap resample;
    TableWalker walker;                             // set up at the job's first data row
    output::Thumbnail thumbnail;
    output::StatusWindow status;                    // Plugin_OpenPrinter ... Plugin_ClosePrinter
    std::uint32_t refreshDeadline = 0;              // 0 forces the next status refresh
    // The settings dialog's "Set DebugPrintMode": 1 ignores every row, 2 separates data
    // rows but prints nothing.
    int debugPrintMode = 0;
};

// ---- The job exports (false / 0 = success where a result is given) -----------------

bool preparePrintJob(Driver& driver, std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t outputWidth,
                     std::int32_t outputHeight, std::int32_t colourMode, std::string_view title);
std::int32_t openPrinter(Driver& driver);
bool startDoc(Driver& driver, std::string_view docName);
std::int32_t startPage(Driver& driver, std::int32_t pageNo);
// rowIndex < 0: a data row of count pixels; otherwise output row rowIndex. True = an error.
bool printRow(Driver& driver, const std::uint8_t* row0, const std::uint8_t* row1, const std::uint8_t* row2,
              const std::uint8_t* row3, std::int32_t count, std::int32_t rowIndex);
std::int32_t endPage(Driver& driver);
std::int32_t startCut(Driver& driver);
std::int32_t endCut(Driver& driver);
std::int32_t printVector(Driver& driver, std::int32_t flags, double x, double y);
std::int32_t endDoc(Driver& driver);
void closePrinter(Driver& driver);
void finalizePrintJob(Driver& driver);
// Quendra_Job_Error: the engine's error flag (a failed write, or a document not ended).
bool jobError(const Driver& driver);

// Plugin_Load_Profile: the settings' profile without separation tables, and its GMA
// record made the active one. Plugin_Free_Profile: the profile's tables released.
void loadProfile(Driver& driver);
void freeProfile(Driver& driver);

// Plugin_SpoolPrintJob: a print file sent to the printer of the settings record
// (PrinterIndex) through the driver's spooler, with the spool window on its Ui.
std::int32_t spoolPrintJob(Driver& driver, std::string_view fileName);

// ---- Status -------------------------------------------------------------------------

// Refreshes the status window when it exists and the deadline has passed; holds the job
// while Pause is down, and takes a confirmed Abort into the job record's Status.
void refreshStatus(Driver& driver);

// ---- Bitmap jobs --------------------------------------------------------------------

// Prints a 32-bit bitmap (bytes 0 ... 3 of a pixel are rows 0 ... 3) as a whole job at
// the given resolution of the bitmap (dots per inch). True when a step failed and the
// user chose Abort; false without printing when a resolution is 0.
bool printBitmapJob(Driver& driver, const platform::Bitmap& bitmap, Quendra_Point resolution, std::int32_t colourMode,
                    float curveGamma, std::string_view title, std::string_view docName);
// Prints two 24-bit ink bitmaps of equal size (black, cyan, magenta in a; yellow,
// orange, green in b) as a colour mode 5 job.
bool printTwoBitmapJob(Driver& driver, const platform::Bitmap& a, const platform::Bitmap& b,
                       Quendra_Point resolution, std::string_view title, std::string_view docName);
// Plugin_Rip_BMP: a copy of the host's bitmap at 32 bits, gamut mapping on or off for
// this job only. Throws for a missing bitmap; the export turns that into false.
bool ripBmp(Driver& driver, const platform::Bitmap* bitmap, std::int32_t mode, Quendra_Point resolution,
            bool useGamutMapping, std::string_view title, std::string_view docName);

}  // namespace quendra::plugin
