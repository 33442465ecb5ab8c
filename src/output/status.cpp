/*
 * Turns the rows and counters of a running print job into what a status window shows: small
 * pictures, ink coverage, times and speeds. Sampled rows go into a planar Thumbnail, in which 255
 * means no ink and 0 full ink; the preview, the separation view and the coverage sums are all
 * computed from it. fillThumbnailRow has to run before StatusWindow::previewRowFilled, because
 * lastRow decides how much of the thumbnail counts as printed. statusFigures is independent of the
 * pictures and works from the job's counters and the tick count alone.
 */
#include "output/status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "colour/ink_curves.h"
#include "platform/canvas.h"
#include "platform/short_string.h"
#include "platform/text.h"

namespace quendra::output {

namespace {

// Integer division by zero is undefined behaviour in C++, so callers test the divisor first and
// end here with an exception that can be caught.
[[noreturn]] void divisionByZero() { throw std::domain_error("Division by zero"); }

std::uint8_t byteOf(long long v) { return static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255)); }

// a x b / c rounded to the nearest integer (all operands here are non-negative).
long long mulDiv(long long a, long long b, long long c) { return (2 * a * b + c) / (2 * c); }

void setPixel(platform::Bitmap& bmp, int x, int y, platform::Rgb c) {
    // Pixels are stored blue, green, red. There is no bounds check, so the caller must keep x and
    // y inside the bitmap.
    std::uint8_t* p = bmp.scanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bmp.bytesPerPixel());
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

// "%d:%.2d"
std::string minutesText(long long minutes, long long seconds) {
    // The precision .2 pads the seconds, so 3 and 7 give "3:07". Minutes are not split into hours.
    // Two 64-bit numbers of at most 20 characters each, the colon and the end mark fit in 48.
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%.2lld", minutes, seconds);
    return text;
}

constexpr std::array<platform::Rgb, 8> kGraphPens{{{0, 0, 0},
                                                   {0, 128, 255},
                                                   {255, 0, 255},
                                                   {255, 255, 0},
                                                   {128, 255, 0},
                                                   {255, 128, 0},
                                                   {255, 0, 0},
                                                   {0, 0, 255}}};

constexpr platform::Rgb kButtonFace{240, 240, 240};

}  // namespace

// ---- Thumbnail ------------------------------------------------------------------

ThumbnailSize thumbnailSize(std::int64_t sourceWidth, std::int64_t sourceHeight) {
    if (sourceHeight == 0) divisionByZero();
    // Tries the full height first and keeps that if the width it implies fits; otherwise the width
    // is the limit and the height follows from it. Both divisions round down, so a very narrow
    // source can end with width 0, which StatusWindow::create treats as having no pictures.
    const std::int64_t d = sourceWidth * kThumbnailMaxHeight / sourceHeight;
    if (d <= kThumbnailMaxWidth) return {static_cast<int>(d), kThumbnailMaxHeight};
    if (sourceWidth == 0) divisionByZero();
    return {kThumbnailMaxWidth, static_cast<int>(sourceHeight * kThumbnailMaxWidth / sourceWidth)};
}

void Thumbnail::allocate(int channels, ThumbnailSize size) {
    // The old contents go before the arguments are checked, so a rejected call leaves the
    // thumbnail empty rather than unchanged.
    free();
    if (channels < 0 || channels > 8 || size.width < 0 || size.height < 0)
        throw std::invalid_argument("Thumbnail of " + std::to_string(size.width) + " x " +
                                    std::to_string(size.height) + " for " + std::to_string(channels) + " channels");
    size_ = size;
    // One plane after another, each starting at 255, so rows not yet filled count as bare paper.
    storage_.assign(static_cast<std::size_t>(channels) * bufferSize(), 255);
    channels_ = channels;
    lastRow = -1;
}

void Thumbnail::free() {
    storage_ = {};
    channels_ = 0;
    size_ = {};
    lastRow = -1;
}

int thumbnailRowFor(const Thumbnail& thumbnail, std::int64_t engineRowIndex, std::int64_t outputHeight) {
    if (outputHeight == 0) divisionByZero();
    // The +1 makes a thumbnail row due when the last engine row it covers is done. With 100 rows
    // for 1000 engine rows, index 8 gives 0, index 9 gives 1 and index 999 gives 100, which equals
    // rows(); the functions taking a row number check its range themselves.
    return static_cast<int>(static_cast<std::int64_t>(thumbnail.rows()) * (engineRowIndex + 1) / outputHeight);
}

// Builds a table per channel that leads from a printed value back to the value before the ink
// curve. It starts as the identity, so printed values the curve does not produce map to
// themselves. Inputs run upwards, so if 10 and 11 both print as 20, entry 20 ends as 11.
InverseCurves inverseInkCurves(const colour::InkCurves& curves) {
    InverseCurves table;
    for (auto& t : table)
        for (int v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    for (int v = 0; v < 256; ++v)
        for (int ch = 0; ch < 8; ++ch) {
            const int printed = colour::inkCurve(curves, static_cast<colour::InkCurve>(ch), v);
            table[static_cast<std::size_t>(ch)][static_cast<std::size_t>(byteOf(printed))] = static_cast<std::uint8_t>(v);
        }
    return table;
}

// Samples one engine row into thumbnail row t, undoing the ink curves on the way. Many engine rows
// fall on the same thumbnail row; only the first is used, and false tells the caller that nothing
// changed.
bool fillThumbnailRow(Thumbnail& thumbnail, int t, std::span<const std::uint8_t* const> channelRows,
                      int sourceWidth, const InverseCurves& inverse) {
    const int tw = thumbnail.width();
    if (t == thumbnail.lastRow || t < 0 || t >= thumbnail.height() || tw <= 0 || sourceWidth <= 0) return false;
    const int channels = std::min<int>(thumbnail.channels(), static_cast<int>(channelRows.size()));
    for (int ch = 0; ch < channels; ++ch) {
        const std::uint8_t* row = channelRows[static_cast<std::size_t>(ch)];
        std::uint8_t* out = thumbnail.channel(ch) + static_cast<std::size_t>(t) * static_cast<std::size_t>(tw);
        const auto& back = inverse[static_cast<std::size_t>(ch)];
        for (int x = 0; x < tw; ++x) {
            // Spreads the samples so that the first and last source pixels are both hit: for 5
            // columns from 101 pixels, x = 0, 1, 4 read pixels 0, 25, 100. A single column would
            // divide by zero and reads pixel 0 instead.
            const std::int64_t s = tw > 1 ? std::int64_t{x} * (sourceWidth - 1) / (tw - 1) : 0;
            out[x] = back[row[s]];
        }
    }
    thumbnail.lastRow = t;
    return true;
}

// ---- Pictures -------------------------------------------------------------------

platform::Rgb previewColour(int k, int c, int m, int y) {
    // The sum comes to about t x k / 255, so black darkens each colour in proportion. For k = 155
    // and t = 200, black is 100, mulDiv gives 22 and the result is 122; k = 255 leaves t unchanged
    // and k = 0 gives 0.
    const long long black = 255 - k;
    auto channel = [&](long long t) { return byteOf(t + mulDiv(255 - t, black, 255) - black); };
    return {channel(c), channel(m), channel(y)};
}

void drawPreviewRow(const Thumbnail& thumbnail, int t, platform::Bitmap& preview) {
    // Channels 0 to 3 are read as black, cyan, magenta and yellow, so a thumbnail with fewer
    // planes draws nothing.
    if (t < 0 || t >= preview.height() || thumbnail.channels() < 4) return;
    const std::size_t row = static_cast<std::size_t>(t) * static_cast<std::size_t>(thumbnail.width());
    const int w = std::min(preview.width(), thumbnail.width());
    for (int x = 0; x < w; ++x) {
        const std::size_t i = row + static_cast<std::size_t>(x);
        setPixel(preview, x, t,
                 previewColour(thumbnail.channel(0)[i], thumbnail.channel(1)[i], thumbnail.channel(2)[i],
                               thumbnail.channel(3)[i]));
    }
}

// Each pair is a base, the colour part at full ink, and a step in quarters per thumbnail level.
// Bases and steps are matched so that level 255 comes out white, as in 128 + 255 x 2 / 4 = 255.
SeparationColourRule separationColourRule(int channel, bool grayscale) {
    constexpr SeparationColourRule grey{0, 4, 0, 4, 0, 4};
    if (grayscale) return grey;
    switch (channel) {
    case 1: return {0, 4, 255, 0, 255, 0};     // cyan
    case 2: return {255, 0, 0, 4, 255, 0};     // magenta
    case 3: return {255, 0, 255, 0, 0, 4};     // yellow
    case 4: return {255, 0, 128, 2, 64, 3};    // orange
    case 5: return {0, 4, 255, 0, 0, 4};       // green
    // Red and blue like the others: the ink's own colour where it is full, white where there is none.
    case 6: return {255, 0, 0, 4, 0, 4};
    case 7: return {0, 4, 0, 4, 255, 0};
    default: return grey;                      // black
    }
}

// For orange at level 100 this gives 255, 128 + 50 = 178 and 64 + 75 = 139.
platform::Rgb separationColour(const SeparationColourRule& r, int j) {
    auto part = [&](int base, int step) { return static_cast<std::uint8_t>(std::min(255, base + j * step / 4)); };
    return {part(r.r0, r.rs), part(r.g0, r.gs), part(r.b0, r.bs)};
}

void updateCoverage(const Thumbnail& thumbnail, Coverage& coverage) {
    // The old sums are kept because the graph draws its next segment from them to the new ones.
    coverage.previous = coverage.sum;
    coverage.sum.fill(0);
    // Pixels 0 ... width x last row: the rows above the last one and its first pixel.
    const std::int64_t last = std::int64_t{thumbnail.width()} * thumbnail.lastRow;
    // Before the first row lastRow is -1, which makes the end zero or negative for any width of 1
    // or more, so the sums stay 0.
    const std::int64_t end = std::min<std::int64_t>(last + 1, static_cast<std::int64_t>(thumbnail.bufferSize()));
    for (int ch = 0; ch < thumbnail.channels() && ch < 8; ++ch) {
        const std::uint8_t* p = thumbnail.channel(ch);
        std::int64_t s = 0;
        for (std::int64_t i = 0; i < end; ++i) s += 255 - p[i];
        coverage.sum[static_cast<std::size_t>(ch)] = s;
    }
    // Pixels and total are held at 1 or more because coverageFigures and the graph divide by them.
    coverage.pixels = std::max<std::int64_t>(1, last);
    coverage.total = 1;
    for (std::int64_t s : coverage.sum) coverage.total += s;
}

CoverageFigures coverageFigures(const Coverage& coverage, bool includePaper) {
    CoverageFigures f;
    const std::int64_t paper = coverage.pixels * 255;
    const std::int64_t d = includePaper ? paper : coverage.total;
    for (std::size_t ch = 0; ch < 8; ++ch) {
        // The gauge is a share of the paper or of all ink laid down; the text always refers to the
        // paper. Without paper, sums of 300 and 100 in a total of 401 give gauges of 74 and 24.
        f.gauges[ch] = static_cast<int>(coverage.sum[ch] * 100 / d);
        f.percent[ch] = std::to_string(coverage.sum[ch] * 100 / (paper + 1)) + " %";
    }
    return f;
}

// ---- Figures of RefreshStatus ---------------------------------------------------

std::string byteSizeText(double bytes) {
    if (bytes <= 1048576.0) return platform::formatFixed(bytes / 1024.0, 2) + " Kb";
    return platform::formatFixed(bytes / 1048576.0, 2) + " Mb";
}

StatusFigures statusFigures(const RenderSettings& job, std::uint32_t now) {
    StatusFigures f;
    const std::int64_t outputHeight = job.OutputHeight;
    const std::int64_t pagesBefore = std::int64_t{job.PageCounter} - 1;
    // Whole pages before the current one plus the rows of this one. With 1000 rows a page, page
    // counter 2, row 500 and 3 pages in total, 1500 of 3000 rows gives 0.5. A page counter of 0
    // adds no negative rows.
    const std::int64_t done = std::max<std::int64_t>(0, outputHeight * pagesBefore) + job.CurrentRow;
    const std::int64_t planned = outputHeight * job.PageTotal;
    double fraction = planned != 0 ? static_cast<double>(done) / static_cast<double>(planned) : 0.0;
    if (job.Status > 0) fraction = 1.0;
    f.fraction = fraction;

    // The tick count wraps like the system's.
    const std::int64_t elapsedMs = static_cast<std::uint32_t>(now - job.PageStartTicks);
    f.elapsed = minutesText(elapsedMs / 60000, (elapsedMs / 1000) % 60);

    const std::int64_t seconds = elapsedMs / 1000;
    // The 0.001 avoids a division by zero before the first row is done. After 60 seconds at
    // fraction 0.5 this is 60 / 0.501, rounded to 120.
    const std::int64_t total = platform::roundHalfEven(static_cast<double>(seconds) / (fraction + 0.001));
    // Seconds are cut down to whole tens, which keeps the estimate from flickering.
    f.totalTime = minutesText(total / 60, total % 60 - (total % 60) % 10);
    const std::int64_t remaining = total - platform::roundHalfEven(static_cast<double>(total) * fraction);
    // Seconds are cut to tens and then set to the middle of the ten, so they end in 5: 60 seconds
    // left reads "1:05".
    f.remaining = minutesText(remaining / 60, remaining % 60 - (remaining % 60) % 10 + 5);

    f.sent = byteSizeText(job.BytesSent);
    f.totalSize = byteSizeText(static_cast<double>(platform::roundHalfEven(job.BytesSent / (fraction + 0.001))));
    f.scanline = std::to_string(job.CurrentRow) + " / " + std::to_string(job.OutputHeight);

    const double s = static_cast<double>(std::max<std::int64_t>(1, seconds));
    // A zero resolution makes these values infinite or not a number instead of stopping the
    // program; the test below then leaves both speed texts unset.
    const double length = static_cast<double>(job.CurrentRow) / job.YResolution;                  // inches
    const double area = length * job.OutputWidth / job.XResolution;                               // square inches
    if (std::isfinite(length) && std::isfinite(area)) {
        // 91.44 is 0.0254 metres per inch x 3600 seconds; 2.32258 is likewise 0.00064516 square
        // metres per square inch x 3600.
        f.throughput = platform::formatFixed(length / s, 2) + " in/sec. " +
                       platform::formatFixed(91.44 * length / s, 2) + " m/hr.";
        f.speed = platform::formatFixed(area / s, 2) + " sq.in/sec. " + platform::formatFixed(2.32258 * area / s, 2) +
                  " sq.m/hr.";
    }

    f.statusBar = "Status:  Page " + std::to_string(job.PageNumber) + "   Time: " + f.elapsed + "   Remaining: " +
                  f.remaining + "   File Size: " + f.totalSize;
    f.percent = static_cast<int>(platform::roundHalfEven(fraction * 100));
    return f;
}

// ---- Small pieces of the windows ----------------------------------------------

std::string printerQueueName(std::string_view entry) {
    const std::size_t on = entry.find(" on ");
    return std::string(on == std::string_view::npos ? entry : entry.substr(0, on));
}

ProgressCube progressCube(int step) {
    // The step is read as a three-digit number in base 4, one digit per colour part, each digit
    // worth 85. Step 27 has the digits 3, 2, 1 and gives the colour 255, 170, 85, with 127, 85, 42
    // as half and 255, 212, 170 as light.
    const int s = std::clamp(step, 0, 63);
    ProgressCube cube;
    cube.a = s % 4;
    cube.b = (s / 4) % 4;
    cube.c = s / 16;
    const auto part = [](int n) { return static_cast<std::uint8_t>(n * 255 / 3); };
    cube.colour = {part(cube.a), part(cube.b), part(cube.c)};
    cube.half = {static_cast<std::uint8_t>(cube.colour.r / 2), static_cast<std::uint8_t>(cube.colour.g / 2),
                 static_cast<std::uint8_t>(cube.colour.b / 2)};
    const auto light = [](std::uint8_t v) { return static_cast<std::uint8_t>((v + 255) / 2); };
    cube.light = {light(cube.colour.r), light(cube.colour.g), light(cube.colour.b)};
    return cube;
}

StatusWindowPlacement statusWindowPlacement(bool details, int windowWidth, int screenWidth, int maximisedHeight) {
    StatusWindowPlacement p;
    p.height = details ? kStatusWindowTall : kStatusWindowShort;
    // Puts the window against the right edge of the screen, with its bottom 8 pixels above
    // maximisedHeight.
    p.left = screenWidth - windowWidth;
    p.top = maximisedHeight - p.height - 8;
    return p;
}

// ---- The window -----------------------------------------------------------------

void StatusWindow::create(const RenderSettings& job, const Thumbnail& thumbnail) {
    // A second call while the window exists changes nothing; destroy must come first for a new job
    // to be taken over.
    if (exists_) return;
    exists_ = true;
    abortMark = false;
    selected_ = 0;
    grayscale_ = includePaper_ = false;
    coverage_ = {};
    state_ = {};

    // Black, cyan, magenta and yellow always; the other four as the ink set has them.
    state_.inkButtons = {true, true, true, true, true, true, true, true};
    auto extra = [&](bool orangeGreen, bool redBlue) {
        state_.inkButtons[4] = state_.inkButtons[5] = orangeGreen;
        state_.inkButtons[6] = state_.inkButtons[7] = redBlue;
    };
    // An ink set not listed here keeps all eight buttons.
    switch (job.InkSet) {
    case 1: case 3: extra(true, false); break;
    case 5: extra(true, true); break;
    case 0: case 2: case 4: extra(false, false); break;
    default: break;
    }

    hasPictures_ = thumbnail.width() >= 1;
    if (hasPictures_) {
        preview_ = platform::Bitmap(thumbnail.width(), thumbnail.rows(), 24);
        preview_.fill(kPreviewBackground.b, kPreviewBackground.g, kPreviewBackground.r);
        separation_ = preview_;
    } else {
        preview_ = separation_ = platform::Bitmap();
    }
    graph_ = platform::Bitmap(kGraphWidth, kGraphHeight, 24);
    {
        platform::Canvas canvas(graph_);
        canvas.fill({255, 255, 255});
        for (int i = 1; i <= 9; ++i) {
            const double y = i * kGraphHeight / 10;
            canvas.line({0, y}, {kGraphWidth - 1.0, y}, {kButtonFace, 1});
        }
    }

    state_.printerName = std::string(kStatusDriverTitle);
    state_.printerDescription = std::string(kStatusDriverDescription);
    state_.jobName = platform::readShortString(job.JobName);
    state_.stage = platform::readShortString(job.StageText);
    state_.pageNumber = std::to_string(job.PageNumber);
    const double inchesWide = static_cast<double>(job.OutputWidth) / job.XResolution;
    const double inchesLong = static_cast<double>(job.OutputHeight) / job.YResolution;
    if (std::isfinite(inchesWide) && std::isfinite(inchesLong))
        state_.jobSize = platform::formatFixed(inchesWide, 2) + " x " + platform::formatFixed(inchesLong, 2) + " in.";
    state_.resolution = std::to_string(job.XResolution) + " x " + std::to_string(job.YResolution) + " dpi.";
    state_.animating = true;
    // Comes last because it needs exists_ set and the bitmaps made; it fills in the first gauges
    // and percentages.
    refreshSeparationView(thumbnail);
}

void StatusWindow::destroy() {
    exists_ = false;
    hasPictures_ = false;
    state_.animating = false;
    state_.paused = false;
    preview_ = separation_ = graph_ = platform::Bitmap();
}

void StatusWindow::clearPreview() {
    if (!exists_ || preview_.empty()) return;
    preview_.fill(kPreviewBackground.b, kPreviewBackground.g, kPreviewBackground.r);
}

// Expects row t to be in the thumbnail already. The preview gains just this row, while the
// separation view and the coverage are worked out again from the whole thumbnail.
void StatusWindow::previewRowFilled(const Thumbnail& thumbnail, int t) {
    if (!exists_) return;
    if (!preview_.empty()) drawPreviewRow(thumbnail, t, preview_);
    refreshSeparationView(thumbnail);
}

void StatusWindow::refreshSeparationView(const Thumbnail& thumbnail) {
    if (!exists_) return;
    // A channel the thumbnail lacks is shown as channel 0, but selected_ keeps the user's choice.
    int s = selected_;
    if (s >= thumbnail.channels()) s = 0;
    const SeparationColourRule rule = separationColourRule(s, grayscale_);

    updateCoverage(thumbnail, coverage_);

    const std::int64_t ts = std::int64_t{thumbnail.width()} * thumbnail.height();
    if (ts > 0) {
        platform::Canvas canvas(graph_);
        const std::int64_t n = coverage_.pixels;
        const auto x = [&](std::int64_t p) { return static_cast<double>(kGraphWidth * p / ts); };
        const auto y = [&](std::int64_t sum) {
            return static_cast<double>(kGraphHeight - (kGraphHeight - 2) * sum / coverage_.total - 1);
        };
        for (std::size_t ch = 0; ch < 8; ++ch)
            canvas.line({x(n - thumbnail.width()), y(coverage_.previous[ch])}, {x(n), y(coverage_.sum[ch])},
                        {kGraphPens[ch], 1});
    }

    const CoverageFigures figures = coverageFigures(coverage_, includePaper_);
    state_.inkGauges = figures.gauges;
    state_.inkPercent = figures.percent;
    state_.separationChannel = s;

    // Starting at 1 avoids a division by zero while no row is printed. Only printed rows are
    // counted: 100 pixels at level 55 give 20000 x 100 / 25501, shown as "78 %".
    std::int64_t counted = 1, inked = 0;
    if (!separation_.empty() && thumbnail.channels() > 0) {
        const std::uint8_t* plane = thumbnail.channel(s);
        for (int row = 0; row < separation_.height(); ++row) {
            for (int col = 0; col < separation_.width(); ++col) {
                if (row > thumbnail.lastRow) {
                    setPixel(separation_, col, row, kUnprintedRow);
                    continue;
                }
                const int j = plane[static_cast<std::size_t>(col) + static_cast<std::size_t>(thumbnail.width()) * row];
                setPixel(separation_, col, row, separationColour(rule, j));
                counted += 255;
                inked += 255 - j;
            }
        }
    }
    state_.separationPercent = std::to_string(inked * 100 / counted) + " %";
}

void StatusWindow::selectSeparation(const Thumbnail& thumbnail, int channel) {
    // The choice lasts until the next create, which goes back to channel 0.
    selected_ = std::clamp(channel, 0, 7);
    refreshSeparationView(thumbnail);
}

void StatusWindow::setGrayscale(const Thumbnail& thumbnail, bool on) {
    grayscale_ = on;
    refreshSeparationView(thumbnail);
}

void StatusWindow::setIncludePaper(const Thumbnail& thumbnail, bool on) {
    includePaper_ = on;
    refreshSeparationView(thumbnail);
}

const platform::PrintStatusState& StatusWindow::state() {
    // The pointers aim at this object's own bitmaps, so the returned state must not be used after
    // the window object is gone. They are set afresh on each call and are null when there is
    // nothing to show.
    state_.preview = hasPictures_ ? &preview_ : nullptr;
    state_.separation = hasPictures_ ? &separation_ : nullptr;
    state_.graph = exists_ ? &graph_ : nullptr;
    return state_;
}

}  // namespace quendra::output
