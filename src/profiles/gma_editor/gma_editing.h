#pragma once
// What the GMA editor's controls do to a record: the parameter graph's hit test,
// dragging and nudging an anchor's edited parameter, the anchor tools that the
// presets do not share (gma_presets.h holds those), the clipboard text and the
// rounding the scroll bars give the global values.

#include <array>
#include <string>
#include <string_view>

#include "colour/usegment.h"
#include "model/gma_record.h"

namespace quendra::profiles::gma_editor {

inline constexpr int kGraphWidth = 360, kGraphHeight = 150;
inline constexpr int kGraphZero = 75;   // y of the value 0; +1 at the top, -1 at the bottom

// The edit modes 0 ... 6: the anchor parameter H<mode> the graph shows and edits.
inline constexpr int kEditModes = 7;
inline constexpr std::array<std::string_view, kEditModes> kEditModeNames{
    "HUE SHIFT (F1)", "LTAR SPRD (F2)", "TARGET (F3)", "L SKEW (F4)", "L RANGE (F5)", "C RANGE (F6)", "POLAR BLND"};

// An anchor's hue in whole degrees (its x in the graph), and any hue rounded to
// degrees 0 ... 359.
int anchorDegrees(const colour::HueAnchor& anchor);
int hueDegrees(double hue);
// y of a value in the graph: 75 - Round(75·v).
int graphY(double value);

// The highest-numbered anchor whose point lies within 5 pixels of (x, y) both ways, or -1.
int hotAnchor(const colour::GmaRecord& rec, int mode, int x, int y);

// The value a drag to y gives: y clamped to 0 ... 150, (75 - y) / 75.
double dragValue(int y);

// Stores the drag's value in the anchor's edited parameter, or in all twelve anchors'
// (Ctrl held). Returns the current hue the editor jumps to: the anchor's, in degrees.
int dragAnchor(colour::GmaRecord& rec, int mode, int anchor, int y, bool allAnchors);

// Nudge up (+1) or down (-1): ±0.01 while the value is below 1 (above -1). The test comes
// before the step, so 0.995 goes to 1.005 once and no further. True when it changed.
bool nudgeAnchor(colour::GmaRecord& rec, int mode, int anchor, int direction);

// "Red  0.400": the anchor's name, two spaces and its edited value with three decimals.
std::string anchorReadout(const colour::GmaRecord& rec, int mode, int anchor);

// "CLR": the edited parameter of every anchor := 0.
void clearParameter(colour::GmaRecord& rec, int mode);

// The printer's solid primaries and secondaries, as CAM hues (radians), in the order
// cyan, magenta, yellow, red, green, blue.
using PrinterHues = std::array<double, 6>;

// "Hue": H0 := (printer hue - anchor hue)·r / 50° for the anchors named after the
// primaries and secondaries, the mean of the neighbours for the six anchors in between,
// and 0 wherever that is 1 or more in magnitude. r = 0 changes nothing (false).
bool hueShiftTool(colour::GmaRecord& rec, const PrinterHues& printer, double r);

// "H": for the anchors Red, Yellow, Green, Cyan, Blue and Magenta, H0 := the whole-degree
// offset between the neighbouring anchors (Magenta: up to 360°) at which the printer boundary's chroma
// (bands 1 ... 19) is largest, / 50.
void maxChromaHueTool(colour::GmaRecord& rec, const colour::SegmentTable& printer);

// The refresh of the controls: each scroll bar takes Round(100·value) and writes
// position / 100 back, so the global values 1 ... 5 end on hundredths.
void roundGlobalValues(colour::GmaRecord& rec);

// Copy to Clipboard: "[GMA_0]", DESC, RI#, GMA and H#0 ... H#11, numbers with four
// decimals, lines ending in CR LF. The header is always "[GMA_0]"; M# and the disabled
// flag are left out.
std::string clipboardText(const colour::GmaRecord& rec);

}  // namespace quendra::profiles::gma_editor
