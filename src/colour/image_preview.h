#pragma once
// The pictures that let the user judge a gamut mapping before printing. The host's
// image is reduced to a palette of a few hundred to two thousand colours and an index
// map, so that only the palette is gamut-mapped and converted for display:
// - the soft proof: the image as the printer will render it, on the calibrated monitor;
// - the L*a*b* encoded preview for the host;
// - the gamut diagram: monitor and printer gamut in the a-b plane.
//
// Bitmaps are 24 bits per pixel, bytes blue, green, red (pictures of L*a*b* bytes
// keep L, a, b in the first, second and third byte). Sources may also be 32-bit.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "colour/ciecam97.h"
#include "colour/color_conversions.h"
#include "model/gma_record.h"
#include "platform/bitmap.h"

namespace quendra::colour {

struct ColourEngine;

inline constexpr int kDefaultPreviewColours = 500;   // Set preview image with 0 colours
inline constexpr int kPreviewSide = 320;              // previews from a bitmap fit into 320 x 320
inline constexpr int kStartPaletteLevel = 1000;
inline constexpr int kMinPaletteLevel = 500, kMaxPaletteLevel = 2000;
inline constexpr int kGamutDiagramSpan = 350;          // CAM units across the gamut diagram

struct PaletteEntry {
    Rgb8 source;
    Rgb8 display;
    Jab sourceJab;                     // after neutralising the monitor black
    Jab mappedJab;
    std::int32_t number = 0;           // its index
    std::int32_t candidateDistance = 0;  // written by the candidate grid, not read
};

// The preview image: k + 2 palette entries (0 is (255, 0, 0), 1 is black, then the
// quantizer's colours) and one entry number per pixel of the preview source.
struct PreviewImage {
    std::vector<PaletteEntry> palette;
    std::vector<std::int32_t> indexMap;   // row by row
    int width = 0, height = 0;            // of the preview source
    // Colours of previews set from a host bitmap; the monitor settings keep it in 500 ... 2000.
    int paletteLevel = kStartPaletteLevel;
    // The monitor settings' step of Set preview from host bitmap: hands the monitor record
    // to the calibrated monitor and sets the palette level. Empty: nothing to apply.
    std::function<void(ColourEngine&)> applyMonitorSettings;

    bool exists() const { return !palette.empty(); }
};

// Builds the palette (colours 0 means 500) and the index map with Floyd-Steinberg error
// diffusion over a candidate grid. Throws AssertionError "Assertion failure" for a
// palette without entries (fewer than -1 colours).
void setPreviewImage(ColourEngine& engine, const platform::Bitmap& bitmap, int colours);

// The index map of a bitmap for a palette: every pixel to the nearest candidate of its
// cell of the candidate grid (whose lists write the entries' candidate distances) with
// error diffusion, rows alternating left to right and right to left.
std::vector<std::int32_t> buildIndexMap(std::vector<PaletteEntry>& palette, const platform::Bitmap& bitmap);

// The size a bitmap is resampled to: fitted into 320 x 320 when larger, else its own (at
// least 1 x 1 for a non-empty bitmap).
struct PreviewSize {
    int width = 0, height = 0;
};
PreviewSize fittedPreviewSize(int width, int height);
// Box-filter reduction (or a copy at the same size) into a 24-bit bitmap; every target
// pixel starts with weight 1 and white.
platform::Bitmap resampleBox(const platform::Bitmap& source, int width, int height);
// Fits the bitmap into 320 x 320, resamples it and sets the preview with the palette level.
void setPreviewFromBitmap(ColourEngine& engine, const platform::Bitmap& bitmap);
// Releases the previous preview, sets it from the host's bitmap (which stays the
// host's; nil leaves no preview), applies the monitor settings and maps the palette.
void setPreviewFromHostBitmap(ColourEngine& engine, const platform::Bitmap* bitmap);
void releasePreview(ColourEngine& engine);

// Prepares the adjusted monitor boundary, gamut-maps every entry with the active record
// (not when it is disabled or its method is 2) and sets the display colours through the
// calibrated monitor. Nothing while there is no palette.
void mapPalette(ColourEngine& engine);
// Display colours from the source colours' appearance, no mapping.
void showPaletteUnmapped(ColourEngine& engine);

// The index map drawn with the display colours at width x height (0 = the source size);
// none without a preview image or for a negative size. Target pixel x shows source
// column round(x (W - 1) / (w - 1)), so both edges are shown and w = W is the source
// itself; a one-pixel target shows the top-left pixel.
std::optional<platform::Bitmap> renderPreview(const ColourEngine& engine, int width, int height);
// The record made active and the palette mapped with it, as L*a*b* bytes
// (round(2.55 L), round(a) + 128, round(b) + 128) against the print white, at the source
// size. The Lab reference white is restored afterwards, also on failure.
std::optional<platform::Bitmap> renderLabPreview(ColourEngine& engine, const GmaRecord& record);
// Every pixel as L*a*b* bytes against the default monitor's white.
platform::Bitmap convertBitmapToLab(ColourEngine& engine, const platform::Bitmap& bitmap);
// Monitor and printer gamut in the a-b plane, 350 CAM units across; none for a size below 1.
std::optional<platform::Bitmap> renderGamutDiagram(ColourEngine& engine, int width, int height);

}  // namespace quendra::colour
