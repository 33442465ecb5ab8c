#pragma once
// Profile sheets: the charts a user prints for profiling (colour patches, swatch pages,
// the profile sheet with the customer's details, a saved ink image) and the two sheets
// of the custom-profile procedure, with the measurement data file between them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "charts/charts.h"
#include "charts/profile_request.h"
#include "charts/swatches.h"
#include "model/records.h"

namespace quendra::charts {

// "Color Patches" ... "Custom Profile (Part 2.)", in menu order.
const std::vector<ChartCommand>& profileSheetCommands();

// A failure a command reports with one of its messages.
class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::string_view kReadyToPrint = "Ready to Print Profile Sheet?\r\rMake sure your printer is ready.";
constexpr std::string_view kNoSwatches = "This profile does not contain any Swatches!";
constexpr std::string_view kNotPart1File = "This is not a valid Part1 file!";
constexpr std::string_view kMissingRequiredFile = "Unable to Locate Required File:\r";
constexpr std::string_view kCustomProfile1Doc = "Custom Profile 1.";

// What the settings dialog's file dialogs chose last; the sheets print these names.
// Process-wide, as the dialog's own state is.
struct SheetMemory {
    std::string profileInfoFile;   // the profile information save dialog ("Custom Profile (Part 2.)")
    std::string profileFile;       // the settings' profile file dialog; empty: the current profile
};
SheetMemory& sheetMemory();

// The ink mask of an "Enter Ink Combination" answer: A ... F (any case) name six
// three-ink masks, anything else is an integer mask (empty gives 0). Throws
// platform::ConvertError for text that is neither, or a mask no chart tag can carry.
int inkCombinationMask(std::string_view answer);

// ---- The measurement data file -------------------------------------------------------

// Stored as 861 bytes of request record followed by the 2248 bytes of the settings record.
struct MeasurementData {
    ProfileRequest request;
    plugin::DriverSettings settings;
};
constexpr std::size_t kMeasurementDataSize = kRequestSize + sizeof(plugin::DriverSettings);
static_assert(kMeasurementDataSize == 3109);

std::vector<std::uint8_t> measurementBytes(const MeasurementData& data);
// hash = hash * 131 + byte over every byte, from 0, 32-bit.
std::uint32_t measurementHash(std::span<const std::uint8_t> data);
// "Quendra_Pro" + 8 upper-case hexadecimal digits of the hash of the file's bytes + ".tmp".
std::string measurementFileName(const MeasurementData& data);
// Writes the file into folder (atomically) and returns its path. Throws platform::FileError.
std::filesystem::path writeMeasurementData(const std::filesystem::path& folder, const MeasurementData& data);
// Reads the first 3109 bytes of a file. Throws SheetError when it is shorter or unreadable.
MeasurementData readMeasurementData(const std::filesystem::path& file);

// The measurement data file a first-stage file names ([Lookup Tables] TempData), in the
// cache folder. Throws SheetError with the messages above for a file of another category
// or a data file that is not there.
std::filesystem::path firstStageDataFile(const std::filesystem::path& firstStageFile,
                                         const std::filesystem::path& cacheFolder);

// ---- Texts ----------------------------------------------------------------------------

// "Quendra_Pro UCR: x1,y1,x2,y2" with two decimals, then the tail of each sheet.
std::string ucrLine(const plugin::DriverSettings& s);                         // "  Res: X x Y"
std::string ucrLineWithPage(const plugin::DriverSettings& s, int page);       // "  Res: X x Y PP.n"
std::string ucrLineWithInk(const plugin::DriverSettings& s);                  // " Max: m Res: X x Y Ink#i"

std::string swatchHeading(std::string_view profileFile, const plugin::DriverSettings& s, int page);

// The text lines of the two custom-profile sheets.
std::vector<std::string> customProfile1Lines(const ProfileRequest& request, const plugin::DriverSettings& s,
                                             std::string_view dataFileName, const std::vector<std::string>& sender);
std::vector<std::string> customProfile2Lines(const ProfileRequest& request, const plugin::DriverSettings& s,
                                             std::string_view saveFileName, const std::vector<std::string>& sender);

// The profile sheet's swatch pages: the built-in swatches, the headings, and the
// request table from y = 900 ("BP:" current profile / "RS:" resolution first).
InkPages profileSheetPages(const ProfileRequest& request, const plugin::DriverSettings& s,
                           std::string_view headingFile, std::string_view senderLine);

// Makes a profile the current one for as long as it lives, then puts the previous
// name back, whatever happens in between.
class CurrentProfileScope {
public:
    CurrentProfileScope(plugin::DriverSettings& settings, std::string_view profile);
    ~CurrentProfileScope();
    CurrentProfileScope(const CurrentProfileScope&) = delete;
    CurrentProfileScope& operator=(const CurrentProfileScope&) = delete;

private:
    plugin::DriverSettings& settings_;
    std::string saved_;
};

}  // namespace quendra::charts
