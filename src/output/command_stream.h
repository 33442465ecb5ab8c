#pragma once
// The printer language of the Quendra Pro: an HP-GL/2 frame around a PCL raster
// (RTL) body whose rows are PackBits transfers, one per plane. Every byte the
// engine sends is built here; the print-file decoder reads the same forms.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendra::output {

constexpr char kEsc = 27;

// The pass code sent for a number of print passes (0 for numbers the printer does not know).
int passCode(int passes);
// The number of passes a pass code stands for; 0 for code 0 (any other number).
int passesForCode(int code);

// The job's raster as the header and trailer announce it.
struct RasterGeometry {
    std::int32_t width = 0;         // W, pixels per row
    std::int32_t height = 0;        // H, rows
    std::int32_t xResolution = 0;   // dots per inch
    std::int32_t yResolution = 0;
};

// Plot size in HP-GL/2 plotter units (1/1016 inch): pixels × 1016 div resolution.
// Throws std::domain_error("Division by zero") for a resolution of 0.
std::int64_t plotUnits(std::int32_t pixels, std::int32_t resolution);

// The document header (printer reset to the start of raster graphics).
std::string headerCommands(const RasterGeometry& raster, bool unidirectional, int passes);
// The document trailer (end of raster graphics to the final device setting).
std::string trailerCommands(const RasterGeometry& raster);

constexpr std::string_view kStartCutCommand{"\x1b%0B!ST1;SP1;", 13};
constexpr std::string_view kEndCutCommand{"\x1bPG;", 4};

// Room for the longest transfer and vector commands.
constexpr std::size_t kCommandBufferSize = 64;

// ESC "*b" N "V" (or "W" for the last plane of a row) into `out`; returns its length.
std::size_t transferCommand(char* out, std::int32_t byteCount, bool lastPlane);

// The pen command of a vector point (millimetres, 40 plotter units per millimetre):
// "PU;PA" Y "," X ";" when flags has bits 1 and 2 set, else "PD" Y "," X ";".
std::size_t vectorCommand(char* out, int flags, float x, float y);
// Millimetres to plotter units, rounded half to even (non-finite values give 0,
// values beyond the 64-bit range are clamped).
std::int64_t vectorUnits(float millimetres);

}  // namespace quendra::output
