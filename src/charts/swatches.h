#pragma once
// Swatch pages: up to 432 swatches of 36 x 36 pixels (18 columns, 24 rows) on a pair
// of 24-bit ink bitmaps of 800 x 1100 pixels. Bitmap a holds the K, C, M amounts of a
// pixel in its bytes 0, 1, 2; bitmap b holds Y, O, G. Both start without ink.
//
// A swatch line is one swatch: items separated by commas or blanks, items 0 ... 5 the
// K, C, M, Y, O, G amounts in hexadecimal (00 ... FF); further items are not printed.
// The built-in list carries a type letter ("C" colour patch, "S" white spacer), the
// reference X, Y, Z (D50-relative, paper about 82 in Y) and a display colour as six
// hexadecimal digits in the order blue, green, red.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/ini_file.h"

namespace quendra::charts {

constexpr int kSwatchPageWidth = 800;
constexpr int kSwatchPageHeight = 1100;
constexpr int kSwatchColumns = 18;
constexpr int kSwatchRows = 24;
constexpr int kSwatchesPerPage = kSwatchColumns * kSwatchRows;   // 432
constexpr int kSwatchSize = 36;
constexpr int kSwatchPitch = 44;
constexpr int kBuiltinSwatchCount = 334;

struct InkPages {
    platform::Bitmap a{kSwatchPageWidth, kSwatchPageHeight, 24};
    platform::Bitmap b{kSwatchPageWidth, kSwatchPageHeight, 24};
};

// The rectangle of swatch n (0 ... 431).
platform::Rect swatchRect(int n);

// The font of the page texts: "Arial" with a cell height of 16 pixels.
platform::Font swatchPageFont(platform::Canvas& canvas);
// Full black ink on bitmap a.
constexpr platform::Rgb kSwatchTextColour{0, 0, 255};

// Heading 1 at (4, 4) and heading 2 at (4, 20) on bitmap a, then the swatches of the
// first 432 lines. An item that is not a hexadecimal byte stops that swatch's filling
// there (the amounts before it stay); the other swatches are filled all the same.
InkPages swatchPages(std::span<const std::string> lines, std::string_view heading1, std::string_view heading2);

// Fills one swatch; false when an item stopped it.
bool fillSwatch(InkPages& pages, int n, std::string_view line);

// The built-in list of 334 swatch lines, laid out for rows of 18.
const std::vector<std::string>& builtinSwatches();

// [SWATCHES] COUNT (default 0), then the texts of keys 0 ... COUNT-1; empty values are skipped.
std::vector<std::string> readSwatches(const platform::IniFile& profile);
std::vector<std::string> readSwatches(const std::filesystem::path& profile);

}  // namespace quendra::charts
