#pragma once
// The test prints of the settings dialog: ramps, solid overprints of ink
// combinations, the ink calculator, the cache and printer buttons of its output page.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "charts/charts.h"

namespace quendra::platform {
class Folders;
class Registry;
}

namespace quendra::charts {

constexpr std::string_view kTestColourCaption = "testcolor";
constexpr std::string_view kTestColourPrompt = "enter test color";
constexpr std::string_view kCalcInkCaption = "Calculate Ink Separation";
constexpr std::string_view kCalcInkPrompt = "Enter the Ink Code [ix iy iz [im]  Gamma]";
constexpr std::string_view kSpoolDialogTitle = "Spool PrintJob";
constexpr std::string_view kAddPrinterQuestion =
    "You need to select an installed Windows Printer.\rThis printer is used to spool printjobs using Windows "
    "Spool Manager\rIf you do not have a printer installed already, you can install a Generic / Text Only "
    "Printer.\r\rMake sure to set the correct port, ie LPT1.\r\rInstall a Windows Printer?";
// There is no add-printer wizard to start: the user adds the queue with the print
// system's own tools, then the list is read again.
constexpr std::string_view kAddPrinterHowTo =
    "Add the printer to the print system now (with the desktop's printer settings, the CUPS web interface "
    "at http://localhost:631/admin or lpadmin), then choose OK to read the printer list again.";
constexpr std::string_view kListingFileName = "1.txt";

// "CORVANE Test File", " ", "Created: " and today's date in the user's short date format.
TextLines testPageLines();

// The solid overprints of "CMYK" (inks 1 ... 4) and "CMYKOrGr" (inks 1 ... 6): every
// mask of at most three of the inks, ascending, as (255 with one ink or more, 255
// with two or more, 255 with three, mask).
std::vector<Patch> primaryCombinations(int inkCount);
// "CMYKOrGrRdBl": every mask of at most three of the eight inks, through the first
// three-ink combination that holds it; listing gets one line per entry.
std::vector<Patch> allInkCombinations(std::vector<std::string>* listing);

// "Calc Ink Mixture" for one answer of its input box: the result text, or "" when the
// answer has too few items. Throws platform::ConvertError for items that are not numbers.
std::string calcInkMixture(const plugin::JobContext& job, std::string_view answer);

// Where "CMYKOrGrRdBl" leaves its listing: the data folder of the path settings.
std::filesystem::path listingFile(const platform::Registry& registry, const platform::Folders& folders);

// The test-print commands, in menu order, then the output page's "Add" and "Send File".
const std::vector<ChartCommand>& testPrintCommands();

}  // namespace quendra::charts
