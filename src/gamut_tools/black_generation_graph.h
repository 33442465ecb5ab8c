#pragma once
// The pictures of black generation: the editor's 255 x 256 graph with its shaded
// regions, the settings dialog's small graph drawn by the same rules, and the grey
// legend. All are 24-bit bitmaps drawn in the core.

#include <string>

#include "colour/ink_curves.h"
#include "platform/bitmap.h"
#include "model/records.h"

namespace quendra::gamut_tools {

inline constexpr int kBlackGenerationGraphWidth = 255;
inline constexpr int kBlackGenerationGraphHeight = 256;

// The four curves at input i (0 ... 255, 255 = full black): the black replaced,
// a = round(f(i/255) x (255 - i)), folded into (c, m, y, k).
struct BlackGenerationPoint {
    int a = 0, c = 0, m = 0, y = 0, k = 0;
};
BlackGenerationPoint blackGenerationPoint(const plugin::UcrSettings& ucr, const colour::InkCurves& curves, int i);

platform::Bitmap renderBlackGenerationEditorGraph(const plugin::UcrSettings& ucr, const colour::InkCurves& curves);
// The settings dialog's small graph, w x h.
platform::Bitmap renderBlackGenerationGraph(const plugin::UcrSettings& ucr, const colour::InkCurves& curves, int w,
                                            int h);
// Column x grey x * 255 div width.
platform::Bitmap renderGreyLegend(int width, int height);

// "Black Channel Value: 50.20%  Ink Value: 25.10%" for the pointer at (x, y) of the graph.
std::string blackGenerationReadout(int x, int y);

}  // namespace quendra::gamut_tools
