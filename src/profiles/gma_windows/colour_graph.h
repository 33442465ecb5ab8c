#pragma once
// The colour graph: two hue parameters of a GMA record (H6 in red, H0 in black) over
// the hue circle with the twelve anchors, and a hue strip below it.

#include "colour/color_conversions.h"
#include "model/gma_record.h"
#include "platform/bitmap.h"

namespace quendra::profiles {

inline constexpr int kGraphStripHeight = 17;

// x of a hue in degrees and y of a parameter value (1 at the top, -1 at the bottom).
int graphX(double degrees, int width);
int graphY(double value, int height);

// The plot area of width x height.
platform::Bitmap paintColourGraph(const colour::GmaRecord& record, int selectedAnchor, int width, int height);
// The hue strip: J = 50 + 100 sin 15°, chroma 100 cos 15° around the circle.
platform::Bitmap paintGraphHueStrip(colour::ColourState& conversions, int width, int height = kGraphStripHeight);

}  // namespace quendra::profiles
