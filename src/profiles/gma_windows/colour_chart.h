#pragma once
// The custom colour chart: 20 x 16 patches of one hue page of CAM Jab (lightness down
// the rows A ... T, chroma across the columns 1 ... 16), drawn for the screen or as
// L*a*b* bytes for printing, and the spot colour list of its patches.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "separation/separation.h"

namespace quendra::colour {
struct ColourEngine;
}

namespace quendra::profiles {

struct NamedHue {
    std::string_view name;
    double degrees;
};
// The hue anchors' names and angles in record order.
extern const std::array<NamedHue, 12> kNamedHues;

// The named hue nearest to an angle on the circle (the first one wins a tie).
int nearestNamedHue(double degrees);

inline constexpr int kChartRows = 20, kChartColumns = 16;
inline constexpr int kPrintedChartWidth = 810, kPrintedChartHeight = 1035;

struct ChartGeometry {
    int pitch = 0, patch = 0, fontHeight = 0;
};
ChartGeometry chartGeometry(int width);

// The printer boundary's largest chroma at the hue, 100 when there is none.
double chartMaxChroma(const colour::ColourEngine& engine, double hueDegrees);

// "A1" ... "T16".
std::string patchName(int row, int column);

// The lines of a spot colour list: "[ColorChart Info]", "ChartName=...", "[Colors]",
// then one "A1=L,a,b" line per patch.
using SpotList = std::vector<std::string>;

// The chart bitmap (24 bits): white or L*a*b* white, the title, the column numbers, the
// row letters and the patches. With `list`, its lines are appended to it.
platform::Bitmap buildColourChart(colour::ColourEngine& engine, int width, int height, std::string_view name,
                                  bool labForm, SpotList* list, double hueDegrees);

// Writes the list's lines (CRLF) atomically; throws platform::FileError.
void saveSpotList(const std::filesystem::path& file, const SpotList& list);

struct SpotEntry {
    std::string name;
    double L = 0, a = 0, b = 0;
};
struct SpotListFile {
    std::string chartName;
    std::vector<SpotEntry> entries;
    std::vector<std::string> skipped;   // "line 7: ..." for every line that is not a colour
};
// Reads a spot colour list tolerantly: what is sound is kept, the rest is named in skipped.
// Throws platform::FileError when the file cannot be read.
SpotListFile readSpotList(const std::filesystem::path& file);

// The entries as spot colours of a colour mode 2 job: the host colour is the entry's
// L*a*b* bytes (spread 0), printed as that colour.
std::vector<separation::SpotColour> spotColoursOf(const std::vector<SpotEntry>& entries);

}  // namespace quendra::profiles
