/*
 * Draws a percentage into a new 24-bit bitmap, as a needle or as a filled bar, with the number as
 * text on top. The percentage is clamped first, so picture and text agree.
 */
#include "platform/ui/gauge.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/canvas.h"

namespace quendra::platform::ui {

Bitmap renderGauge(std::string_view style, int percent, int width, int height, Rgb colour) {
    const int p = std::clamp(percent, 0, 100);
    Bitmap b(std::max(width, 1), std::max(height, 1), 24);
    {
        Canvas c(b);
        c.fill({255, 255, 255});
        Font font;
        font.pixelSize = std::clamp(height - 6, 8, 12);
        c.setFont(font);
        const std::string text = std::to_string(p) + "%";
        if (style == "needle") {
            // A half dial across the width, 0 % at the left, the needle from its centre.
            const double cx = width / 2.0, cy = height - 2.0, r = std::min(width / 2.0, height - 4.0);
            c.setAntialias(true);
            c.ellipse({cx, cy}, r, r, Rgb{236, 236, 236}, Pen{{128, 128, 128}, 1});
            // The angle runs from pi at 0 % (left) over pi/2 at 50 % (straight up) to 0 at 100 %.
            // The sine is subtracted because y grows downwards.
            const double a = 3.14159265358979 * (1.0 - p / 100.0);
            c.line({cx, cy}, {cx + (r - 2) * std::cos(a), cy - (r - 2) * std::sin(a)}, Pen{{0, 0, 128}, 2});
            c.setAntialias(false);
            c.text(width - 2, 1, text, {0, 0, 0}, HAlign::Right);
        } else {
            // The frame takes one pixel on each side: width 102 at 50 % fills 50 pixels.
            const int filled = (width - 2) * p / 100;
            c.fillRect({1, 1, filled, height - 2}, colour);
            c.frameRect({0, 0, width, height}, Pen{{128, 128, 128}, 1});
            c.text(width / 2.0, height / 2.0 - font.pixelSize / 2.0 - 1, text, Rgb{0, 0, 0}, HAlign::Centre);
        }
    }
    return b;
}

}  // namespace quendra::platform::ui
