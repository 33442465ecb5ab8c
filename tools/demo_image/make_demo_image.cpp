// Draws the project's own test picture: grey and colour ramps, skin tones, saturated
// patches, a colour wheel and text, 1200 × 800 pixels at 150 dpi. The repository
// ships its output as data/demo.png.
//
//   make_demo_image [OUTPUT.png]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <string>

#include "platform/canvas.h"
#include "platform/image_io.h"

namespace {

using namespace quendra::platform;

// Paints one fixed page into a 24-bit bitmap and saves it as a PNG. Two ways of drawing share that
// bitmap: a Canvas for text, patches and frames, and direct writes through setPixel for ramps,
// gradients and the wheel. The functions that write directly flush the canvas first, so that its
// earlier drawing is already in place. draw() calls the blocks, whose coordinates are fixed for
// this page size, and main adds the resolution and writes the file.
constexpr int width = 1200, height = 800;
constexpr int left = 40, right = 1160;  // the margins of the full-width bands
constexpr Rgb ink{40, 40, 40};          // text

// Three bytes per pixel, stored blue, green, red, to suit the 24-bit bitmap made in draw(). x and
// y must lie inside the bitmap.
void setPixel(Bitmap& bmp, int x, int y, Rgb c) {
    std::uint8_t* p = bmp.scanLine(y) + 3 * x;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

Rgb pixelAt(const Bitmap& bmp, int x, int y) {
    const std::uint8_t* p = bmp.scanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// Rounds before clamping: 127.5 gives 128, and a value outside 0 ... 255 lands on the nearer end.
std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Rgb mix(Rgb a, Rgb b, double t) {
    return {byte(a.r + (b.r - a.r) * t), byte(a.g + (b.g - a.g) * t), byte(a.b + (b.b - a.b) * t)};
}

// Hue in degrees, saturation and value 0 ... 1.
Rgb hsv(double h, double s, double v) {
    h = std::fmod(h, 360.0);
    // fmod keeps the sign, and atan2 in colourWheel yields negative angles for the lower half: -90
    // becomes 270.
    if (h < 0) h += 360;
    // m is the floor common to all channels, c and x what the largest and the middle one add to
    // it. Hue 90 with s = v = 1 gives c = 1, x = 0.5, m = 0, which case 1 turns into 128 255 0.
    const double c = v * s, x = c * (1 - std::abs(std::fmod(h / 60, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h / 60)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    // Also takes a tiny negative hue that rounds to exactly 360 after the addition; x is then 0
    // and the result is the same red as for hue 0.
    default: r = c, b = x; break;
    }
    return {byte((r + m) * 255), byte((g + m) * 255), byte((b + m) * 255)};
}

// A continuous ramp from black to white, then 21 steps from white to black with their ink percentage.
void greyRamps(Bitmap& bmp, Canvas& canvas) {
    canvas.flush();
    for (int y = 84; y < 134; ++y)
        for (int x = left; x < right; ++x) {
            // There are 1120 columns, so dividing by 1119 brings the last one to full white.
            const auto v = byte(255.0 * (x - left) / (right - left - 1));
            setPixel(bmp, x, y, {v, v, v});
        }
    canvas.setFont({"Arial", 12});
    for (int k = 0; k <= 20; ++k) {
        // Both edges come from the same formula, so neighbours meet without gap or overlap
        // although 1120 / 21 is not whole: the first steps are 53, 53 and 54 pixels wide.
        const int x0 = left + (right - left) * k / 21, x1 = left + (right - left) * (k + 1) / 21;
        const auto v = byte(255 - 255.0 * k / 20);
        canvas.fillRect({x0, 138, x1 - x0, 40}, {v, v, v});
        if (k % 2 == 0) canvas.text((x0 + x1) / 2.0, 182, std::to_string(k * 5) + " %", ink, HAlign::Centre);
    }
    canvas.frameRect({left - 1, 83, right - left + 2, 96}, {{180, 180, 180}});  // white steps need an edge
}

// Each primary and secondary from white through the full colour to black.
void colourRamps(Bitmap& bmp, Canvas& canvas) {
    const Rgb colours[] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
    canvas.flush();
    const int mid = (left + right) / 2;
    for (int row = 0; row < 6; ++row)
        for (int y = 210 + 32 * row; y < 238 + 32 * row; ++y)
            for (int x = left; x < right; ++x) {
                // The right half starts at t = 0, so the pure colour stands exactly at x = 600;
                // its divisor 559 makes the last column black.
                const Rgb c = x < mid ? mix({255, 255, 255}, colours[row], double(x - left) / (mid - left))
                                      : mix(colours[row], {0, 0, 0}, double(x - mid) / (right - 1 - mid));
                setPixel(bmp, x, y, c);
            }
}

void heading(Canvas& canvas, double x, double y, const std::string& text) {
    canvas.setFont({"Arial", 17, true});
    canvas.text(x, y, text, ink);
}

void skinTones(Canvas& canvas) {
    const Rgb tones[] = {{255, 224, 196}, {241, 194, 167}, {224, 172, 138}, {198, 142, 108},
                         {161, 110, 75},  {125, 84, 58},   {92, 62, 45},    {62, 43, 34}};
    heading(canvas, left, 418, "Skin tones");
    canvas.setFont({"Arial", 11});
    for (int i = 0; i < 8; ++i) {
        const int x = left + 110 * (i % 4), y = 446 + 80 * (i / 4);
        canvas.fillRect({x, y, 100, 70}, tones[i]);
        const Rgb& t = tones[i];
        const std::string label = std::to_string(t.r) + " " + std::to_string(t.g) + " " + std::to_string(t.b);
        // The four darker tones in the second row need a light label to stay readable.
        canvas.text(x + 50, y + 66, label, i < 4 ? ink : Rgb{235, 235, 235}, HAlign::Centre, VAlign::Bottom);
    }
}

void saturatedPatches(Canvas& canvas) {
    const Rgb patches[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
                           {0, 0, 0},     {255, 255, 255}, {255, 128, 0}, {128, 0, 255}, {0, 255, 128}, {255, 0, 128},
                           {128, 255, 0}, {0, 128, 255}, {128, 64, 0},  {128, 128, 128}};
    heading(canvas, left, 616, "Saturated colours");
    for (int i = 0; i < 16; ++i) {
        const int x = left + 55 * (i % 8), y = 644 + 55 * (i / 8);
        canvas.fillRect({x, y, 48, 48}, patches[i]);
        // Patch 7 is white and would vanish into the page without an edge.
        if (i == 7) canvas.frameRect({x, y, 48, 48}, {{180, 180, 180}});
    }
}

void textSamples(Canvas& canvas) {
    heading(canvas, 520, 418, "Text");
    struct Line {
        double size;
        const char* text;
    };
    const Line lines[] = {{10, "The quick brown fox jumps over the lazy dog"},
                          {12, "Pack my box with five dozen jugs"},
                          {16, "Sphinx of black quartz"},
                          {22, "Quendra 0123456789"}};
    double y = 446;
    for (const char* family : {"Arial", "Courier New"}) {
        for (const Line& line : lines) {
            canvas.setFont({family, line.size});
            canvas.text(520, y, line.text, ink);
            // Measured after setFont, so the advance follows the size of the line just drawn.
            y += canvas.textExtents("A").height + 4;
        }
        y += 8;
    }
}

// A sky and a sunset: smooth two-colour gradients that show banding at once.
void gradients(Bitmap& bmp, Canvas& canvas) {
    heading(canvas, 520, 648, "Gradients");
    canvas.flush();
    const Rgb sky0{40, 90, 170}, sky1{200, 225, 245}, sun0{250, 210, 120}, sun1{150, 40, 70};
    for (int y = 676; y < 780; ++y)
        for (int x = 520; x < 800; ++x) {
            // 104 rows divided by 103, so the last row shows the end colour itself.
            const double t = (y - 676) / 103.0;
            setPixel(bmp, x, y, x < 660 ? mix(sky0, sky1, t) : mix(sun0, sun1, t));
        }
}

// Hue around the circle, saturation outwards, full value; the rim antialiased.
void colourWheel(Bitmap& bmp, Canvas& canvas) {
    canvas.flush();
    const double cx = 995.5, cy = 606.5, radius = 160;
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y)
        for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
            // Rows run downwards, so dy is reversed to make the hue grow anticlockwise from red at
            // the right.
            const double dx = x + 0.5 - cx, dy = cy - (y + 0.5), d = std::hypot(dx, dy);
            // Full up to d = 159.5, half at 160 and nothing from 160.5 on: a soft rim one pixel
            // wide.
            const double coverage = std::clamp(radius + 0.5 - d, 0.0, 1.0);
            if (coverage <= 0) continue;
            const double hue = std::atan2(dy, dx) * 180 / std::numbers::pi;
            const Rgb c = hsv(hue, std::min(d / radius, 1.0), 1.0);
            // The rim blends with the page behind it, so the white fill must already be in the
            // bitmap; the flush at the top sees to that.
            setPixel(bmp, x, y, mix(pixelAt(bmp, x, y), c, coverage));
        }
    heading(canvas, 830, 418, "Colour wheel");
}

Bitmap draw() {
    Bitmap bmp(width, height, 24);
    Canvas canvas(bmp);
    canvas.setAntialias(true);  // a picture to look at, not ink amounts
    canvas.fill({255, 255, 255});
    canvas.setFont({"Arial", 30, true});
    canvas.text(left, 24, "Quendra Pro test picture", ink);
    canvas.setFont({"Arial", 13});
    canvas.text(right, 40, "1200 x 800 pixels, 150 dpi, sRGB", ink, HAlign::Right);
    greyRamps(bmp, canvas);
    colourRamps(bmp, canvas);
    skinTones(canvas);
    saturatedPatches(canvas);
    textSamples(canvas);
    gradients(bmp, canvas);
    colourWheel(bmp, canvas);
    // The last heading is canvas drawing too and must reach the bitmap before it is returned.
    canvas.flush();
    return bmp;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string output = argc > 1 ? argv[1] : QUENDRA_SOURCE_DIR "/data/demo.png";
    try {
        Image image = toImage(draw());
        image.dpiX = image.dpiY = 150;
        writePng(image, output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_image: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
