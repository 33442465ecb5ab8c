#pragma once
// The small fixed tables the whole driver shares: ink channels, ink sets, print
// modes, dot modes, roll widths, screen-angle slots and the three-ink masks.

#include <array>
#include <cstdint>
#include <string_view>

namespace quendra::plugin {

struct DriverSettings;

// Ink channels, in separation order.
enum InkChannel : int { kBlack = 0, kCyan, kMagenta, kYellow, kOrange, kGreen, kRed, kBlue };
constexpr int kMaxChannels = 8;
constexpr std::array<std::string_view, kMaxChannels> kCurveKeys{"Black", "Cyan",  "Magenta", "Yellow",
                                                                "Orange", "Green", "Red",     "Blue"};
constexpr std::array<std::string_view, kMaxChannels> kChartLetters{"K", "C", "M", "Y", "O", "G", "R", "B"};

constexpr std::string_view kDriverName = "Quendra_Pro";

constexpr int kInkSetCount = 13;
std::string_view inkSetName(int inkSet);          // "" outside 0 ... 12
std::string_view inkSetDescription(int inkSet);   // "" where the table has none
int inkSetByName(std::string_view name);          // exact match with entries 0 ... 10, else 0
int separationChannels(int inkSet);               // 6 for sets 1 and 3, else 4
int printerPlanes(int inkSet);                    // 4, 6 or 8

// Writes resolution, passes and dot mode of the settings record for a print mode name.
void applyPrintMode(DriverSettings& s, std::string_view name);

constexpr int kDotModeCount = 6;
std::string_view dotModeLabel(int dotMode);       // "" outside the table
int bitsPerPixel(int dotMode);                    // 2 for dot modes 3, 4, 5, else 1

constexpr int kRollWidthCount = 6;
std::string_view rollWidthLabel(int index);       // "" outside the table
float rollWidth(int index);                       // millimetres; 0 outside the table

constexpr std::array<std::string_view, 8> kScreenAngleSlotLabels{
    "0. Black", "1. Cyan", "2. Magenta", "3. Yellow", "4. Green/Lt Cyan", "5. Orange/Lt. Mag.",
    "6. Med. Cyan", "7. Med. Magenta"};
constexpr std::array<double, 8> kDefaultScreenAngles{45, 15, 75, 90, 15, 45, 55, 75};

// 64 ink masks: the 56 with exactly three channel bits, ascending, then eight zeros.
const std::array<std::uint8_t, 64>& threeInkCombinations();

}  // namespace quendra::plugin
