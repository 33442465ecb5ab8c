#pragma once
// The profile's compiled colour lookup table and the colour lookup through it: a
// colour (monitor RGB or L*a*b*) goes to CAM Jab, through the active gamut mapping
// and into the table's normalised coordinates, where a trilinear blend of the eight
// surrounding cells gives six ink amounts.
//
// The ".LUT" file: an Int32 format number (the table is valid only when it is 567),
// 100 header bytes not read, then 65 x 65 x 65 cells of 8 bytes, cell (u, v, w) at
// 104 + ((u * 65 + v) * 65 + w) * 8. Cell bytes 0 ... 5 are the ink amounts black,
// cyan, magenta, yellow, fifth and sixth ink; bytes 6 and 7 are not used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "colour/color_conversions.h"

namespace quendra::colour {

struct ColourEngine;

inline constexpr int kLutGridPoints = 65;
inline constexpr std::int32_t kLutFormat = 567;
inline constexpr std::size_t kLutHeaderSize = 104;
inline constexpr std::size_t kLutCellSize = 8;
inline constexpr std::size_t kLutCellCount = std::size_t{kLutGridPoints} * kLutGridPoints * kLutGridPoints;
inline constexpr std::size_t kLutFileSize = kLutHeaderSize + kLutCellCount * kLutCellSize;  // 2 197 104

// Black, cyan, magenta, yellow, fifth ink, sixth ink.
using InkValues = std::array<std::uint8_t, 6>;

// The engine's one table. Without a table `cells` is empty; a table whose header did
// not carry the format number is kept but gives zeros.
struct LookupTable {
    std::vector<std::uint8_t> cells;   // kLutCellCount cells of kLutCellSize bytes, as stored
    bool valid = false;

    bool present() const { return !cells.empty(); }
    static constexpr std::size_t cellIndex(int u, int v, int w) {
        return (static_cast<std::size_t>(u) * kLutGridPoints + static_cast<std::size_t>(v)) * kLutGridPoints +
               static_cast<std::size_t>(w);
    }
};

// Replaces the table with the file's: the header and as many cell bytes as the file
// holds, missing bytes read as 0. A file that does not exist, is not a regular file or
// cannot be read leaves no table.
void loadLookupTable(LookupTable& table, const std::filesystem::path& file);
// The same from the bytes of a file.
void readLookupTable(LookupTable& table, std::span<const std::uint8_t> bytes);
void releaseLookupTable(LookupTable& table);

// The table a profile names: [Lookup Tables] CIECAM97LUT (without a directory part it
// lies in the profile's folder), else the profile's name with extension ".LUT" when that
// file exists, else nothing (an empty path). An unreadable profile counts as naming none.
std::filesystem::path profileLookupTablePath(const std::filesystem::path& profile);

// The trilinear blend at normalised coordinates (each in [-1, 1], scaled to 0 ... 64),
// rounded with halves to even; zeros for a table that is missing or not valid.
InkValues blendLookupTable(const LookupTable& table, const LookupCoords& c);

// Six ink amounts for a colour: R, G, B, or L, a, b with the Lab flag; through the active
// gamut-mapping record unless it is disabled. All zero without a valid table. Allocates nothing.
InkValues lookupInkValues(const ColourEngine& engine, int c1, int c2, int c3, bool lab);

}  // namespace quendra::colour
