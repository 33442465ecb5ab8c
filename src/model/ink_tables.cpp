/*
 * Answers lookups on ink sets, dot modes and roll widths from constant arrays in which the
 * position is the number callers pass, so reordering rows changes what a number means. Lookups by
 * index go through inTable and give an empty text or 0 outside the array. Channel, plane and bit
 * counts are separate rules beside the arrays, so a new row may need a change there too.
 */
#include "model/ink_tables.h"

#include <bit>

#include "model/records.h"

namespace quendra::plugin {

namespace {

struct InkSet {
    std::string_view name, description;
};

constexpr std::array<InkSet, kInkSetCount> kInkSets{{
    {"CMYK", "0.   4 Color CMYK"},
    {"CMYK_OrGr", "1.   6 Color CMYK+Or+Gr"},
    {"CMYK_LCLM", "2.   6 Color CMYK+Lc+Lm"},
    {"CMYK_OrGr_LCLM", "3.   8 Color CMYK+Or+Gr+Lc+Lm"},
    {"CMYK_LCLM_MCMM", "4.   8 Color CMYK+Lc+Lm+Mc+mM"},
    {"CMYK_OrGrRB", ""},
    {"?", ""},
    {"?", ""},
    {"?", ""},
    {"?", ""},
    {"MONO", ""},
    {"RGB", ""},
    {"?", ""},
}};

constexpr std::array<std::string_view, kDotModeCount> kDotModes{"0.  N", "1.  K4", "2.  K5",
                                                                "3.  V1", "4.  V2", "5.  V3"};

struct RollWidth {
    std::string_view label;
    float mm;
};
// The millimetres are not converted from the label: 24 inches would be 609.6, the table holds 588.
constexpr std::array<RollWidth, kRollWidthCount> kRollWidths{{
    {"24 Inch", 588}, {"36 Inch", 892}, {"42 Inch", 1045}, {"50 Inch", 1248}, {"54 Inch", 1350}, {"60 Inch", 1502},
}};

bool inTable(int i, int n) { return i >= 0 && i < n; }

}  // namespace

std::string_view inkSetName(int inkSet) { return inTable(inkSet, kInkSetCount) ? kInkSets[inkSet].name : ""; }

std::string_view inkSetDescription(int inkSet) {
    return inTable(inkSet, kInkSetCount) ? kInkSets[inkSet].description : "";
}

// A result of 0 means either CMYK or no match. "RGB" at 11 lies past the search and gives 0; "?"
// gives 6, the first of its duplicates.
int inkSetByName(std::string_view name) {
    for (int i = 0; i <= 10; ++i)
        if (kInkSets[i].name == name) return i;
    return 0;
}

// Not interchangeable with printerPlanes: set 2 has 4 channels but 6 planes, set 3 has 6 and 8.
int separationChannels(int inkSet) { return inkSet == 1 || inkSet == 3 ? 6 : 4; }

int printerPlanes(int inkSet) {
    switch (inkSet) {
        case 1: case 2: return 6;
        case 3: case 4: case 5: return 8;
        default: return 4;
    }
}

// Any name but CUSTOM and DRAFT, even an empty one, gets 300 dpi and 4 passes.
void applyPrintMode(DriverSettings& s, std::string_view name) {
    if (name == "CUSTOM") return;
    const bool draft = name == "DRAFT";
    s.XResolution = s.YResolution = draft ? 150 : 300;
    s.Passes = draft ? 2 : 4;
    s.DotMode = 0;
}

std::string_view dotModeLabel(int dotMode) { return inTable(dotMode, kDotModeCount) ? kDotModes[dotMode] : ""; }

int bitsPerPixel(int dotMode) { return dotMode >= 3 && dotMode <= 5 ? 2 : 1; }

std::string_view rollWidthLabel(int index) { return inTable(index, kRollWidthCount) ? kRollWidths[index].label : ""; }

float rollWidth(int index) { return inTable(index, kRollWidthCount) ? kRollWidths[index].mm : 0.0f; }

const std::array<std::uint8_t, 64>& threeInkCombinations() {
    static const std::array<std::uint8_t, 64> table = [] {
        std::array<std::uint8_t, 64> t{};
        int n = 0;
        // Choosing 3 of 8 bits gives 56 masks, from 7 (bits 0, 1, 2) to 224 (bits 5, 6, 7); the
        // eight slots left keep the zeros of t{}.
        for (unsigned mask = 1; mask < 256; ++mask)
            if (std::popcount(mask) == 3) t[n++] = static_cast<std::uint8_t>(mask);
        return t;
    }();
    return table;
}

}  // namespace quendra::plugin
