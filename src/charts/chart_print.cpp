// Charts print as whole jobs at 100 bitmap pixels per inch.
#include "charts/charts.h"

namespace quendra::charts {

namespace {
// With the default unit 6 a ramp chart is 118 * 6 + 1 = 709 pixels wide, which prints 7.09 inches
// wide.
constexpr Quendra_Point kChartResolution{100, 100};
}

bool printChart(ChartRun& run, const platform::Bitmap& chart, float curveGamma, std::string_view title,
                std::string_view docName) {
    if (run.onPrinted) run.onPrinted(chart);
    // Counted before the job starts, so a job that throws still counts as printed, though not as
    // failed.
    ++run.jobsPrinted;
    const bool failed = run.job.printBitmap(chart, kChartResolution, 5, curveGamma, title, docName);
    if (failed) ++run.jobsFailed;
    return failed;
}

bool printInkPages(ChartRun& run, const platform::Bitmap& a, const platform::Bitmap& b, std::string_view title,
                   std::string_view docName) {
    if (run.onPrintedPair) run.onPrintedPair(a, b);
    // Both bitmaps form one job and count once.
    ++run.jobsPrinted;
    const bool failed = run.job.printTwoBitmaps(a, b, kChartResolution, title, docName);
    if (failed) ++run.jobsFailed;
    return failed;
}

}  // namespace quendra::charts
