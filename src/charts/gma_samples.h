#pragma once
// The GMA sample sheet: one tile of the preview image per gamut-mapping variant, each
// rendered with its variant as L*a*b* bytes (round(2.55 L), round(a) + 128,
// round(b) + 128), with a title band, an optional header picture above every tile and
// the variant's label below it. It prints as one colour mode 2 job without further
// gamut mapping.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/gma_record.h"
#include "platform/bitmap.h"

namespace quendra::colour {
struct ColourEngine;
}
namespace quendra::plugin {
class Driver;
}

namespace quendra::charts {

inline constexpr int kSampleTileMinWidth = 240;
inline constexpr int kSampleTitleBand = 40;
inline constexpr int kSampleLabelHeight = 40;
inline constexpr int kSampleHeaderWidth = 240, kSampleHeaderHeight = 120;
inline constexpr double kSmallTileMm = 25.4, kMediumTileMm = 50.8, kLargeTileMm = 76.2;
inline constexpr double kDefaultGapMm = 12.7, kLetterPageMm = 200, kDefaultRollPageMm = 1200;

struct SampleVariant {
    colour::GmaRecord record{};
    std::string label;
};

struct SampleSettings {
    double tileMm = kSmallTileMm;
    double gapMm = kDefaultGapMm;
    double pageMm = kLetterPageMm;
    bool header = false;
};

struct SampleLayout {
    int previewWidth = 0, previewHeight = 0;
    int tileWidth = 0;        // w: at least 240
    int tileHeight = 0;       // t: the preview, the label and the header
    double scale = 1;         // millimetres per sheet pixel
    int pageWidth = 0;        // P in sheet pixels
    int gap = 0;              // g in sheet pixels
    int sheetWidth = 0, sheetHeight = 0;
    int columns = 0, rows = 0;
    // "4 x 2 tiles."
    std::string arrangement() const;
    double widthMm() const { return sheetWidth * scale; }
    double heightMm() const { return sheetHeight * scale; }
    // Top-left corner of tile k's cell.
    int cellX(int k) const { return columns > 0 ? (k % columns) * (tileWidth + gap) : 0; }
    int cellY(int k) const { return columns > 0 ? (k / columns) * (tileHeight + gap) + kSampleTitleBand : 0; }
};

SampleLayout layoutSamples(int previewWidth, int previewHeight, int count, const SampleSettings& settings);

// The print resolution of the sheet: w / (tile size / 25.4) pixels per inch, rounded; 0
// for a tile size of 0 (nothing is printed).
int sampleResolution(const SampleLayout& layout, double tileMm);

// "[" + the window-list file's name without folder and extension + "]  " + date.
std::string sampleTitle(const std::filesystem::path& windowList, std::string_view date);
// Today's date in the short form of the user's locale.
std::string shortDate();

// A 240 x 40 label: the text in Arial at (5, 15) on white, as L*a*b* bytes.
platform::Bitmap sampleLabel(colour::ColourEngine& engine, std::string_view text);

// The sheet, or none when the engine has no preview image or the sheet is too large.
// progress(k, n) is called before tile k (1-based) is drawn. The active record is kept.
std::optional<platform::Bitmap> buildSampleSheet(colour::ColourEngine& engine, const std::vector<SampleVariant>& variants,
                                                 const SampleLayout& layout, const platform::Bitmap* header,
                                                 std::string_view title,
                                                 const std::function<void(int k, int n)>& progress = {});

// An L*a*b* byte picture as display colours, for a look at the sheet on screen.
platform::Bitmap labPictureDisplay(colour::ColourEngine& engine, const platform::Bitmap& lab);

// The variants of a window-list file, labelled with their descriptions; what could not
// be read is added to skipped.
std::vector<SampleVariant> variantsOfWindowList(const std::filesystem::path& file, std::vector<std::string>& skipped);

// Prints an L*a*b* byte picture as one colour mode 2 job without gamut mapping at the
// resolution (the preview window's print callback, kind 2). True when the job failed.
bool printLabPicture(plugin::Driver& driver, const platform::Bitmap& picture, int pixelsPerInch);

struct ChartCommand;
// "Print GMA Samples" ("gma-samples"): the window-list file from the next file dialog,
// the sheet of its variants on the engine's preview image, small tiles on a Letter page.
ChartCommand gmaSamplesCommand();

}  // namespace quendra::charts
