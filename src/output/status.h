#pragma once
// What the print status window shows, computed here and only shown by a backend:
// the figures of the job (times, sizes, speeds), the growing colour preview drawn
// from a thumbnail of the printed rows, one ink separation of it and the ink-coverage
// graph with its gauges. All pictures work on the thumbnail (at most 210 x 200
// pixels), never on full rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rgb.h"
#include "platform/ui.h"
#include "quendra/plugin.h"

namespace quendra::colour {
struct InkCurves;
}

namespace quendra::output {

inline constexpr int kThumbnailMaxWidth = 210;
inline constexpr int kThumbnailMaxHeight = 200;
// The status window is refreshed at most this often, whatever the row rate.
inline constexpr std::uint32_t kStatusRefreshMs = 250;

inline constexpr std::string_view kStatusDriverTitle = "Talmer Quendra Pro Series Driver V2.0";
inline constexpr std::string_view kStatusDriverDescription = "Wide-format inkjet printer driver, up to eight inks";

// The ink usage graph (`imagegraph`).
inline constexpr int kGraphWidth = 240;
inline constexpr int kGraphHeight = 120;

inline constexpr platform::Rgb kPreviewBackground{240, 240, 240};
inline constexpr platform::Rgb kUnprintedRow{230, 230, 230};

// ---- Thumbnail ------------------------------------------------------------------

struct ThumbnailSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ThumbnailSize&, const ThumbnailSize&) = default;
};

// Fits 210 x 200 and keeps the aspect ratio: D = width * 200 div height; D <= 210 gives
// D x 200, else 210 x (height * 210 div width). Throws std::domain_error("Division by
// zero") for a height of 0 (and for a width of 0 when D would need it).
ThumbnailSize thumbnailSize(std::int64_t sourceWidth, std::int64_t sourceHeight);

// The thumbnail's channel buffers: width x height + 8 bytes each, 255 = no ink, plus
// the last row filled (-1 before the first data row).
class Thumbnail {
public:
    void allocate(int channels, ThumbnailSize size);
    void free();

    int channels() const { return channels_; }
    int width() const { return size_.width; }
    int height() const { return size_.height; }
    // Rows of the preview pictures: width x height div width (0 for a width of 0).
    int rows() const { return size_.width > 0 ? size_.width * size_.height / size_.width : 0; }
    std::size_t bufferSize() const { return static_cast<std::size_t>(size_.width) * size_.height + 8; }
    std::uint8_t* channel(int ch) { return storage_.data() + static_cast<std::size_t>(ch) * bufferSize(); }
    const std::uint8_t* channel(int ch) const { return storage_.data() + static_cast<std::size_t>(ch) * bufferSize(); }

    int lastRow = -1;

private:
    std::vector<std::uint8_t> storage_;
    int channels_ = 0;
    ThumbnailSize size_;
};

// The thumbnail row of a data row: rows x (engine row index + 1) div output height.
// Throws std::domain_error for an output height of 0.
int thumbnailRowFor(const Thumbnail& thumbnail, std::int64_t engineRowIndex, std::int64_t outputHeight);

// Per channel, a printed plane value back to the value before the ink curve (the last
// value a curve maps onto a result wins; results no value reaches keep the identity).
using InverseCurves = std::array<std::array<std::uint8_t, 256>, 8>;
InverseCurves inverseInkCurves(const colour::InkCurves& curves);

// Fills thumbnail row t from the channel rows (sourceWidth pixels each) and makes it the
// last row. False, and nothing changed, when t is the last row already or lies outside
// the thumbnail.
bool fillThumbnailRow(Thumbnail& thumbnail, int t, std::span<const std::uint8_t* const> channelRows,
                      int sourceWidth, const InverseCurves& inverse);

// ---- Pictures -------------------------------------------------------------------

// A preview pixel from the thumbnail bytes of K, C, M, Y (255 = no ink).
platform::Rgb previewColour(int k, int c, int m, int y);
// Draws thumbnail row t into the preview picture; rows outside the picture are skipped.
void drawPreviewRow(const Thumbnail& thumbnail, int t, platform::Bitmap& preview);

// How a separation is painted: red = r0 + (J x rs) div 4 ... (limited to 255) for a
// plane value J.
struct SeparationColourRule {
    int r0, rs, g0, gs, b0, bs;
};
SeparationColourRule separationColourRule(int channel, bool grayscale);
platform::Rgb separationColour(const SeparationColourRule& rule, int j);

// Ink coverage of the rows filled so far, with the previous sums for the graph.
struct Coverage {
    std::array<std::int64_t, 8> sum{};
    std::array<std::int64_t, 8> previous{};
    std::int64_t pixels = 1;   // N: max(1, width x last row)
    std::int64_t total = 1;    // 1 + the sum of all sums
};
void updateCoverage(const Thumbnail& thumbnail, Coverage& coverage);

struct CoverageFigures {
    std::array<int, 8> gauges{};            // by channel
    std::array<std::string, 8> percent;     // "12 %"
};
// The gauges count paper too when includePaper is set; the percentage labels never do.
CoverageFigures coverageFigures(const Coverage& coverage, bool includePaper);

// ---- Figures of RefreshStatus ---------------------------------------------------

struct StatusFigures {
    double fraction = 0;          // of the job done, 0 ... 1
    int percent = 0;              // progress bar and gauges
    std::string elapsed, totalTime, remaining;
    std::string sent, totalSize;
    std::string scanline;
    std::string throughput, speed;
    std::string statusBar;
};

// "%.2f Kb" up to 1048576 bytes, "%.2f Mb" above.
std::string byteSizeText(double bytes);
// Every figure of the status window for the job record at tick count `now`.
StatusFigures statusFigures(const RenderSettings& job, std::uint32_t now);

// ---- Small pieces of the windows ----------------------------------------------

// The "Queue" button's printer: the platform printer list entry cut before its first
// " on ", or the whole entry when it has none.
std::string printerQueueName(std::string_view entry);

// One cube of the table builder's progress picture for step s (at most 63): its place
// (a, b, c) in the 4 x 4 x 4 stack and the colours of its three visible faces.
struct ProgressCube {
    int a = 0, b = 0, c = 0;
    platform::Rgb colour, half, light;   // the colour, half of it, halfway to white
};
ProgressCube progressCube(int step);

// Where the status window goes ("Details.." down: the tall window): at the right edge
// of the screen and 8 pixels above the bottom of the work area.
struct StatusWindowPlacement {
    int left = 0, top = 0, height = 0;
};
inline constexpr int kStatusWindowTall = 530;
inline constexpr int kStatusWindowShort = 131;
StatusWindowPlacement statusWindowPlacement(bool details, int windowWidth, int screenWidth, int maximisedHeight);

// ---- The window -----------------------------------------------------------------

// The status window of a job: what it shows, its pictures and the user's choices in it.
class StatusWindow {
public:
    bool exists() const { return exists_; }
    // Creates the window's contents for the job (ShowStatusWindow).
    void create(const RenderSettings& job, const Thumbnail& thumbnail);
    void destroy();

    // Fills the preview with its background (a new page).
    void clearPreview();
    // Thumbnail row t was filled: draws it and recomputes the separation view.
    void previewRowFilled(const Thumbnail& thumbnail, int t);
    // Coverage, graph, gauges and the separation picture.
    void refreshSeparationView(const Thumbnail& thumbnail);

    // The separation radio buttons (0 = Black ... 7 = Blue), "Grayscale" and "Include
    // Paper"; each recomputes the separation view.
    void selectSeparation(const Thumbnail& thumbnail, int channel);
    void setGrayscale(const Thumbnail& thumbnail, bool on);
    void setIncludePaper(const Thumbnail& thumbnail, bool on);

    // What the backend shows; the picture pointers point into this window.
    const platform::PrintStatusState& state();
    platform::PrintStatusState& texts() { return state_; }

    bool abortMark = false;   // the Abort button's tag: the user confirmed Abort

    const platform::Bitmap& preview() const { return preview_; }
    const platform::Bitmap& separation() const { return separation_; }
    const platform::Bitmap& graph() const { return graph_; }
    const Coverage& coverage() const { return coverage_; }

private:
    bool exists_ = false;
    platform::PrintStatusState state_;
    platform::Bitmap preview_, separation_, graph_;
    bool hasPictures_ = false;
    int selected_ = 0;
    bool grayscale_ = false, includePaper_ = false;
    Coverage coverage_;
};

}  // namespace quendra::output
