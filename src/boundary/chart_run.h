#pragma once
// Quendra_Chart_Run: a test chart or profile sheet of the settings dialog run for a host
// that does not show the dialog, with the answers to its questions given beforehand.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"

namespace quendra::plugin {

class Driver;

struct ChartAnswers {
    std::vector<std::string> inputs;              // input boxes, in order
    std::vector<std::string> files;               // file dialogs, in order (none left: cancelled)
    std::map<std::string, std::string> request;   // the profile request record's fields
    bool yes = false;                             // Yes (OK) to every question that offers it
};

// What goes to the printer, as the inks on white: job 1, 2, ...; part 0 the job's chart
// (both pages of an ink page pair), 1 and 2 the pages of a pair alone.
using ChartPrinted = std::function<void(int job, int part, const platform::Bitmap& picture)>;

inline constexpr std::int32_t kChartDone = 0;
inline constexpr std::int32_t kChartStopped = 1;     // an error or a cancelled question ended it
inline constexpr std::int32_t kChartJobFailed = 2;
inline constexpr std::int32_t kNoSuchChart = -1;

// The questions are answered from `answers` and the terminal; with a display, the job's
// windows (status, progress) show on the driver's own Ui beside the terminal lines.
std::int32_t runChart(Driver& driver, std::string_view name, const ChartAnswers& answers,
                      const ChartPrinted& printed);

}  // namespace quendra::plugin
