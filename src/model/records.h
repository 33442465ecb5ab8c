/*
 * Fixes the memory layout of the driver settings and checks at compile time that it, and the two
 * structs from the public header, keep their agreed offsets. DriverSettings nests UcrSettings and
 * the GMA record by value, so one block of 2248 bytes holds the whole configuration with no
 * pointers. A change of a field's type, size or place here or in a nested record moves what
 * follows it, and the assertions then stop the build.
 */
#pragma once
// The settings record and its black-generation block, byte for byte as the host
// stores them. The job record and the printer description are the C structs of
// the public header.

#include <cstddef>
#include <cstdint>

#include "model/gma_record.h"
#include "platform/short_string.h"
#include "quendra/plugin.h"

namespace quendra::plugin {

// The doubles come first, so the two 32-bit fields fill bytes 32 to 39 and no padding arises. As
// MaxInk counts 255 per full ink, a limit of three full inks is 765.
struct UcrSettings {
    double X1, Y1, X2, Y2;
    std::int32_t MaxInk;   // total ink limit, 255 per full ink
    std::int32_t Mode;
};
static_assert(sizeof(UcrSettings) == 40);
static_assert(offsetof(UcrSettings, MaxInk) == 32);
static_assert(offsetof(UcrSettings, Mode) == 36);

// Also a multiple of 8, the alignment the doubles impose, so the record ends without tail padding.
constexpr std::int32_t kSettingsSize = 2248;

// Gaps between fields are spelled out as named bytes, with the offset in the name, so that the
// layout can be read from the declaration. Keep the order: the fields are placed by it alone.
struct DriverSettings {
    std::int32_t RecordSize;
    // A ShortString<N> takes N + 1 bytes, one of them for the length: 4 + 21 puts the next field
    // at 25.
    platform::ShortString<20> DriverName;
    std::uint8_t Unidirectional;
    // Brings the following 32-bit index from 26 to 28, a multiple of 4.
    std::uint8_t padding26[2];
    std::int32_t RollWidthIndex;
    std::uint8_t RollMedia;
    std::uint8_t reserved33;
    // Holds a bare file name or a path; model::profilePath tells them apart by a "/". It starts
    // unaligned at 34, which is fine for a type made of bytes, and ends at 290.
    platform::ShortString<255> ProfileName;
    // UcrSettings contains doubles and must start on a multiple of 8: 290 + 6 = 296.
    std::uint8_t padding290[6];
    UcrSettings Ucr;
    // Spans 336 to 1887, so growing GmaRecord shifts the dither, screen, resolution and output
    // fields behind it.
    colour::GmaRecord Gma;
    std::int32_t DitherType;
    std::int32_t NoiseAmount;
    double ScreenAngles[8];
    std::int32_t XResolution;
    // applyPrintMode overwrites both resolutions, DotMode and Passes, and leaves the other fields
    // alone.
    std::int32_t YResolution;
    std::int32_t InkSet;
    std::int32_t DotMode;
    std::int32_t Passes;
    std::int32_t PrinterIndex;
    // Its 256 bytes end at 2240, already a multiple of 4, so the two floats follow without a gap.
    platform::ShortString<255> OutputFile;
    float PageWidth;
    float PageHeight;
};
// The size alone would not reveal two swapped fields of equal size, hence the offset checks below.
static_assert(sizeof(DriverSettings) == kSettingsSize);
static_assert(offsetof(DriverSettings, DriverName) == 4);
static_assert(offsetof(DriverSettings, Unidirectional) == 25);
static_assert(offsetof(DriverSettings, RollWidthIndex) == 28);
static_assert(offsetof(DriverSettings, RollMedia) == 32);
static_assert(offsetof(DriverSettings, reserved33) == 33);
static_assert(offsetof(DriverSettings, ProfileName) == 34);
static_assert(offsetof(DriverSettings, Ucr) == 296);
static_assert(offsetof(DriverSettings, Gma) == 336);
// Checks across the nesting: 336 for the GMA record plus 1544 for the flag inside it.
static_assert(offsetof(DriverSettings, Gma) + offsetof(colour::GmaRecord, disabled) == 1880);
static_assert(offsetof(DriverSettings, DitherType) == 1888);
static_assert(offsetof(DriverSettings, NoiseAmount) == 1892);
static_assert(offsetof(DriverSettings, ScreenAngles) == 1896);
static_assert(offsetof(DriverSettings, XResolution) == 1960);
static_assert(offsetof(DriverSettings, YResolution) == 1964);
static_assert(offsetof(DriverSettings, InkSet) == 1968);
static_assert(offsetof(DriverSettings, DotMode) == 1972);
static_assert(offsetof(DriverSettings, Passes) == 1976);
static_assert(offsetof(DriverSettings, PrinterIndex) == 1980);
static_assert(offsetof(DriverSettings, OutputFile) == 1984);
static_assert(offsetof(DriverSettings, PageWidth) == 2240);
static_assert(offsetof(DriverSettings, PageHeight) == 2244);

// PrinterInfo is declared in the public header, which plug-in and host share; a failure here means
// that the header or the packing changed, and the numbers must not simply be adjusted to match.
static_assert(sizeof(PrinterInfo) == 580);
static_assert(offsetof(PrinterInfo, Model) == 4);
static_assert(offsetof(PrinterInfo, Description) == 260);
static_assert(offsetof(PrinterInfo, DriverName) == 516);
static_assert(offsetof(PrinterInfo, DriverName2) == 532);
static_assert(offsetof(PrinterInfo, Reserved1) == 548);
static_assert(offsetof(PrinterInfo, Reserved2) == 550);
static_assert(offsetof(PrinterInfo, MediaWidth) == 552);
static_assert(offsetof(PrinterInfo, MediaLength) == 560);
static_assert(offsetof(PrinterInfo, XResolution) == 568);
static_assert(offsetof(PrinterInfo, YResolution) == 572);
static_assert(offsetof(PrinterInfo, SettingsSize) == 576);

// The same check for the job record. Reserved fields are included because they hold the later ones
// in place.
static_assert(sizeof(RenderSettings) == 944);
static_assert(offsetof(RenderSettings, JobName) == 4);
static_assert(offsetof(RenderSettings, PageStartTicks) == 260);
static_assert(offsetof(RenderSettings, PageNumber) == 264);
static_assert(offsetof(RenderSettings, BytesSent) == 268);
static_assert(offsetof(RenderSettings, CurrentRow) == 272);
static_assert(offsetof(RenderSettings, StageText) == 276);
static_assert(offsetof(RenderSettings, XResolution) == 532);
static_assert(offsetof(RenderSettings, YResolution) == 536);
static_assert(offsetof(RenderSettings, XResolution210) == 540);
static_assert(offsetof(RenderSettings, YResolution297) == 544);
static_assert(offsetof(RenderSettings, SourceWidth) == 548);
static_assert(offsetof(RenderSettings, SourceHeight) == 552);
static_assert(offsetof(RenderSettings, OutputWidth) == 556);
static_assert(offsetof(RenderSettings, OutputHeight) == 560);
static_assert(offsetof(RenderSettings, Reserved564) == 564);
static_assert(offsetof(RenderSettings, Reserved568) == 568);
static_assert(offsetof(RenderSettings, Reserved569) == 569);
static_assert(offsetof(RenderSettings, InkSet) == 572);
static_assert(offsetof(RenderSettings, Channels) == 576);
static_assert(offsetof(RenderSettings, ColourMode) == 580);
static_assert(offsetof(RenderSettings, DotMode) == 584);
static_assert(offsetof(RenderSettings, Reserved588) == 588);
static_assert(offsetof(RenderSettings, BitsPerPixel) == 592);
static_assert(offsetof(RenderSettings, ErrorDiffusion) == 596);
static_assert(offsetof(RenderSettings, NoiseAmount) == 600);
static_assert(offsetof(RenderSettings, DitherType) == 604);
static_assert(offsetof(RenderSettings, ScreenAngles) == 608);
static_assert(offsetof(RenderSettings, PageCounter) == 672);
static_assert(offsetof(RenderSettings, PageTotal) == 676);
static_assert(offsetof(RenderSettings, PrinterIndex) == 680);
static_assert(offsetof(RenderSettings, OutputFile) == 684);

}  // namespace quendra::plugin
