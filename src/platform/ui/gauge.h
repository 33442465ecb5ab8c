#pragma once
// The pictures of gauges: a bar with its percentage, or a needle over a half dial.

#include <string_view>

#include "platform/bitmap.h"
#include "platform/rgb.h"

namespace quendra::platform::ui {

// percent 0 ... 100 (clamped); style "needle" or anything else for a bar.
Bitmap renderGauge(std::string_view style, int percent, int width, int height, Rgb colour = {110, 165, 235});

}  // namespace quendra::platform::ui
