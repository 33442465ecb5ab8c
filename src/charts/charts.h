#pragma once
// Test charts and profile sheets: the chart builders, the printing of a chart as a
// whole job, and the commands of the settings dialog's test-print and profile-sheet
// menus. A chart is a bitmap whose pixels carry ink amounts, not display colours.
//
// Chart pixel (32-bit bitmaps, memory order channel 0, channel 1, channel 2, tag):
//   tag 0       channels are cyan, magenta, yellow amounts; black generated, ink limit applied
//   tag 1       channel 0 is the black amount; (0,0,0,1) paper white, (255,0,0,1) full black
//   tag 2...63  a mask of up to three inks (bit k = ink k + 1), ascending inks take channels 0, 1, 2
//   tag 64 + j  the mask of entry j of the three-ink combination table
// Ink numbers: 1 K, 2 C, 3 M, 4 Y, 5 O, 6 G, 7 R, 8 B.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charts/profile_request.h"
#include "platform/bitmap.h"
#include "plugin/job_context.h"

namespace quendra::charts {

// ---- Builders (unit u: 0 means 6; s = 6u) --------------------------------------------

using TextLines = std::vector<std::string>;

platform::Bitmap rampChart(const TextLines& lines, int unit, int rampCount);
platform::Bitmap singleRamp(int unit);
// kind 10 (5 x 5 x 5), 20 (6 x 6 x 6) or 0 (the 4 x 4 x 4 grid and the light quarter).
platform::Bitmap patchChart(const TextLines& lines, int unit, std::uint8_t tag, int kind);
// testColour: the answer of the "testcolor" input box already read as an integer.
struct Patch {
    std::uint8_t c0 = 0, c1 = 0, c2 = 0, tag = 0;
};
platform::Bitmap combinationChart(const TextLines& lines, int unit, int lastIndex, const std::vector<Patch>& table,
                                  int testColour);

// The pieces the builders share, for charts of other layouts.
// s = 6u of a unit (0 means 6); throws std::invalid_argument for a negative unit.
int chartStep(int unit);
// A 32-bit chart of the size, every pixel paper white (0, 0, 0, 1).
platform::Bitmap whiteChart(int width, int height);
void setChartPixel(platform::Bitmap& chart, int x, int y, Patch p);
// Draws the text block into the chart's top rows ("Courier New" of height
// MulDiv(s, 15, 36), lines at x = s, black on white); returns the block's height (0
// without lines), the row where the chart continues.
int drawTextBlock(platform::Bitmap& chart, const TextLines& lines, int s);
// The chart's top height * percent / 100 rows (a cut before printing).
platform::Bitmap cutChart(const platform::Bitmap& chart, int percent);

// What a chart looks like on paper: a 24-bit picture of the ink amounts of each pixel,
// every ink multiplied onto white (no black generation, ink limit or curves).
platform::Bitmap chartDisplay(const platform::Bitmap& chart);
// The same for an ink page pair (K, C, M in bitmap a; Y, O, G in b).
platform::Bitmap inkPagesDisplay(const platform::Bitmap& a, const platform::Bitmap& b);

// ---- Printing ------------------------------------------------------------------------

// What a chart command reads and prints through (plugin::jobContext(driver) for the
// driver's), and where the printed bitmaps are shown to the user before (or instead
// of) the printer. Every bitmap handed to the print job goes to onPrinted first,
// exactly as printed (after any cut).
struct ChartRun {
    plugin::JobContext job;
    std::function<void(const platform::Bitmap& chart)> onPrinted;               // single-bitmap charts
    std::function<void(const platform::Bitmap& a, const platform::Bitmap& b)> onPrintedPair;  // ink pages
    // The profile request record's fields (field=value), for the commands that need one;
    // empty when none was given.
    std::map<std::string, std::string> request{};
    // The profile wizard of the window that runs the chart: asked for the request when
    // set (true when it closed with OK), instead of the fields above.
    std::function<bool(ProfileRequest& request)> wizard{};
    // What happened, for callers that report it: jobs started and jobs that failed.
    int jobsPrinted = 0;
    int jobsFailed = 0;
    // Bitmaps printed that are no ink charts (the L*a*b* sample sheet), in display colours.
    std::function<void(const platform::Bitmap& display)> onPrintedDisplay{};
};

constexpr std::string_view kTestPageTitle = "Corvane Test Page";
constexpr std::string_view kTestPageDoc = "Test Page";
constexpr std::string_view kProfileSheetTitle = "Corvane ProfileSheet";
constexpr std::string_view kProfileSheetDoc = "Custom Profile";

// PrintBitmapJob at 100 x 100, colour mode 5, the curve gamma given. True when the job failed.
bool printChart(ChartRun& run, const platform::Bitmap& chart, float curveGamma, std::string_view title,
                std::string_view docName);
// PrintTwoBitmapJob of an ink page pair at 100 x 100. True when the job failed.
bool printInkPages(ChartRun& run, const platform::Bitmap& a, const platform::Bitmap& b, std::string_view title,
                   std::string_view docName);

// ---- Commands ------------------------------------------------------------------------

// A menu command: its caption in the dialog ("Test Page"), its command-line name
// ("test-page") and what it does; questions go through the run's Ui.
struct ChartCommand {
    std::string_view caption;
    std::string_view name;
    std::function<void(ChartRun&)> run;
};

// Every command, test prints first, then the profile sheets.
const std::vector<ChartCommand>& chartCommands();
const ChartCommand* findChartCommand(std::string_view name);

// Runs a command as the dialog's menu runs it: an exception ends it with its message
// shown through the run's Ui (an error box). False when that happened.
bool runChartCommand(const ChartCommand& command, ChartRun& run);

}  // namespace quendra::charts
