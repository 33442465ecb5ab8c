#pragma once
// The small pictures of a profile that the profile manager and the settings dialog
// show: the gamut diagram (monitor and printer gamut in the a-b plane), framed on the
// colour of the panel that shows it, and the tone reproduction curves. Each is a
// 24-bit 150 x 150 bitmap. Drawing a preview activates the profile in the colour
// engine without its lookup table and releases the engine's profile tables afterwards;
// the previous engine state is not restored (the next job activates its profile again).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rgb.h"

namespace quendra::colour {
struct ColourEngine;
}
namespace quendra::separation {
struct SeparationState;
}

namespace quendra::profiles {

inline constexpr int kPreviewSize = 150;
// Shown as the gamut diagram of a profile without compiled lookup table, when the
// profile's folder holds it.
inline constexpr std::string_view kNotFoundPreview = "NotFound.PrvBMP";

// The system colours the pictures are drawn on.
inline constexpr platform::Rgb kWindowColour{255, 255, 255};
inline constexpr platform::Rgb kButtonFaceColour{240, 240, 240};

// True when the profile has a compiled lookup table: [Lookup Tables] CIECAM97LUT (without
// a directory part beside the profile), else the profile's name with extension ".LUT",
// and that file exists. An unreadable profile has none.
bool hasLookupTable(const std::filesystem::path& profile);

// None for a missing file. Without a lookup table: the profile folder's NotFound.PrvBMP
// when it exists and can be read, else none. Otherwise the gamut diagram of the
// profile's boundary. Errors of the profile readers (a damaged [GBD]) propagate, after
// the profile tables were released.
std::optional<platform::Bitmap> gamutDiagram(colour::ColourEngine& engine, separation::SeparationState& state,
                                             const std::filesystem::path& profile);

// The preview (a white 150 x 150 square when there is none) copied onto a 150 x 150
// bitmap of the background colour with pure white left transparent, in a black frame.
platform::Bitmap framedPreview(const platform::Bitmap* preview, platform::Rgb background);

// The ink curves of the profile (green, orange, yellow, magenta, cyan, black, then the
// identity) over a grid on the button face, input bottom to top, output left to right.
platform::Bitmap curvesGraph(colour::ColourEngine& engine, separation::SeparationState& state,
                             const std::filesystem::path& profile);

// The information lines as the read-only text box shows them: one line per text line,
// fields at tab stops, on the background colour; 300 pixels wide, or as wide as the
// longest line (at most 2000) so that no text is cut off.
platform::Bitmap informationPicture(const std::vector<std::string>& lines, platform::Rgb background);

// A picture file as a 24-bit bitmap: a Windows bitmap (.bmp layout, uncompressed 1, 4, 8,
// 24 or 32 bits per pixel) or any picture the picture reader knows. None when the file
// is missing or cannot be read.
std::optional<platform::Bitmap> readPictureFile(const std::filesystem::path& file);
// The same from the bytes of a Windows bitmap file.
std::optional<platform::Bitmap> readWindowsBitmap(std::string_view bytes);

}  // namespace quendra::profiles
