/*
 * Lays out, renders and prints a sheet that shows the preview image once per gamut-mapping record.
 * The command reads the records from a window-list file, layoutSamples turns millimetres into
 * sheet pixels, and buildSampleSheet paints every cell at the positions given by cellX and cellY.
 * Sheet pixels stay L*a*b* bytes all the way to the print job; only the on-screen copy is turned
 * into RGB. Rendering works through the engine's active record, so that record is shared state
 * which must be put back afterwards.
 */
#include "charts/gma_samples.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <unordered_map>

#include "charts/charts.h"
#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "platform/canvas.h"
#include "plugin/driver.h"
#include "plugin/job.h"
#include "platform/ui.h"
#include "profiles/gma_windows/gma_window_list.h"

namespace quendra::charts {

std::string SampleLayout::arrangement() const {
    return std::to_string(columns) + " x " + std::to_string(rows) + " tiles.";
}

SampleLayout layoutSamples(int previewWidth, int previewHeight, int count, const SampleSettings& settings) {
    SampleLayout l;
    l.previewWidth = previewWidth;
    l.previewHeight = previewHeight;
    l.tileWidth = std::max(previewWidth, kSampleTileMinWidth);
    // Millimetres per pixel, such as 25.4 / 240 = 0.1058 for small tiles. A tile size of 0 would
    // make this a zero divisor below, so it becomes 1 and the page and gap numbers then count as
    // pixels.
    l.scale = settings.tileMm == 0 ? 1.0 : settings.tileMm / kSampleTileMinWidth;
    l.tileHeight = previewHeight + kSampleLabelHeight + (settings.header ? kSampleHeaderHeight : 0);
    // With the default settings the 200 mm page becomes 1890 pixels and the 12.7 mm gap 120.
    l.pageWidth = static_cast<int>(std::nearbyint(settings.pageMm / l.scale));
    l.gap = static_cast<int>(std::nearbyint(settings.gapMm / l.scale));
    const int w = l.tileWidth, t = l.tileHeight, g = l.gap;
    int x = 0, y = kSampleTitleBand, right = 0, bottom = 0;
    for (int k = 0; k < count; ++k) {
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + t);
        // The test asks whether the next tile still fits, so a tile wider than the page still gets
        // a row of its own. With w 240, g 120 and a page of 1890, tiles start at 0, 360, 720, 1080
        // and 1440; after the last, 1440 + 600 = 2040 is too wide and the row wraps.
        if (x + w + g + w > l.pageWidth) {
            x = 0;
            y += g + t;
        } else {
            x += g + w;
        }
    }
    l.sheetWidth = right;
    l.sheetHeight = bottom;
    // Each column takes g + w except the last, which has no gap, hence the added g: (120 + 1680) /
    // 360 = 5. The cell positions used for drawing rest on this count, so it has to agree with the
    // wrapping above.
    l.columns = g + w > 0 ? (g + l.sheetWidth) / (g + w) : 0;
    // The sheet height includes the 40-pixel title band, which the integer division drops as long
    // as it is smaller than g + t. For two rows of height 220, (120 + 600) / 340 gives 2.
    l.rows = g + t > 0 ? (g + l.sheetHeight) / (g + t) : 0;
    return l;
}

// A 240-pixel tile gives 240 pixels per inch at 25.4 mm and 120 at 50.8 mm.
int sampleResolution(const SampleLayout& layout, double tileMm) {
    if (tileMm <= 0) return 0;
    return static_cast<int>(std::nearbyint(layout.tileWidth / (tileMm / 25.4)));
}

// Only the last extension is dropped: "press.v2.gmw" gives "[press.v2]".
std::string sampleTitle(const std::filesystem::path& windowList, std::string_view date) {
    return "[" + windowList.stem().string() + "]  " + std::string(date);
}

std::string shortDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream out;
    try {
        out.imbue(std::locale(""));
    } catch (const std::exception&) {
        // An unknown locale in the environment: the classic form.
    }
    out << std::put_time(&local, "%x");
    return out.str();
}

namespace {

// Copies a picture into the sheet at (x, y), clipped to the sheet.
void blit(platform::Bitmap& sheet, const platform::Bitmap& picture, int x, int y) {
    // The source step follows the picture's depth while the sheet is taken as 24-bit, so the
    // fourth byte of a 32-bit pixel is left behind.
    const int bpp = picture.bytesPerPixel();
    for (int row = 0; row < picture.height(); ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= sheet.height()) continue;
        const std::uint8_t* src = picture.scanLine(row);
        std::uint8_t* dst = sheet.scanLine(ty);
        for (int col = 0; col < picture.width(); ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= sheet.width()) continue;
            std::copy_n(src + col * bpp, 3, dst + tx * 3);
        }
    }
}

}  // namespace

// The drawing has to be finished before the conversion reads the pixels, so the canvas is flushed
// and goes out of scope in its own block first. Text beyond the 240-pixel width does not reach the
// sheet.
platform::Bitmap sampleLabel(colour::ColourEngine& engine, std::string_view text) {
    platform::Bitmap label(kSampleTileMinWidth, kSampleLabelHeight, 24);
    label.fill(255, 255, 255);
    {
        platform::Canvas canvas(label);
        canvas.setFont(platform::Font{"Arial", 13});
        canvas.text(5, 15, text, platform::Rgb{0, 0, 0});
        canvas.flush();
    }
    return colour::convertBitmapToLab(engine, label);
}

std::optional<platform::Bitmap> buildSampleSheet(colour::ColourEngine& engine, const std::vector<SampleVariant>& variants,
                                                 const SampleLayout& layout, const platform::Bitmap* header,
                                                 std::string_view title,
                                                 const std::function<void(int k, int n)>& progress) {
    // An empty variant list yields a layout of size 0 and ends here too.
    if (!engine.preview.exists() || layout.sheetWidth <= 0 || layout.sheetHeight <= 0) return std::nullopt;
    if (!platform::Bitmap::sizeFits(layout.sheetWidth, layout.sheetHeight)) return std::nullopt;
    std::optional<platform::Bitmap> sheet;
    // A failed allocation is reported like an oversized sheet, as no result, while exceptions from
    // the drawing further down reach the caller.
    try {
        sheet.emplace(layout.sheetWidth, layout.sheetHeight, 24);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    sheet->fill(255, 128, 128);   // bytes 255, 128, 128: L 100, a 0, b 0
    // The label starts 10 rows above the sheet and blit clips those rows, so the title fills rows
    // 0 to 29 of the 40-row band.
    blit(*sheet, sampleLabel(engine, title), 0, -10);
    std::optional<platform::Bitmap> headerLab;
    if (header && !header->empty()) headerLab = colour::convertBitmapToLab(engine, *header);
    // This copy is restored on both ways out of the loop, including when progress or a conversion
    // throws.
    const colour::GmaRecord kept = engine.gma.active;
    const int n = static_cast<int>(variants.size());
    try {
        for (int k = 0; k < n; ++k) {
            if (progress) progress(k + 1, n);
            const int x = layout.cellX(k);
            int y = layout.cellY(k);
            // Pass a header only with a layout made with settings.header on: that setting reserves
            // the 120 rows by which y moves down here. Without them the label would run past its
            // cell.
            if (headerLab) {
                blit(*sheet, *headerLab, x, y);
                y += kSampleHeaderHeight;
            }
            const SampleVariant& v = variants[static_cast<std::size_t>(k)];
            // A variant that yields no picture leaves its cell at the background colour but still
            // gets its label. A narrower preview is centred: 200 pixels in a 240-pixel tile start
            // 20 pixels in.
            if (const auto tile = colour::renderLabPreview(engine, v.record))
                blit(*sheet, *tile, x + (layout.tileWidth - layout.previewWidth) / 2, y);
            blit(*sheet, sampleLabel(engine, v.label), x, y + layout.previewHeight);
        }
    } catch (...) {
        colour::setActiveGmaRecord(engine, kept);
        throw;
    }
    colour::setActiveGmaRecord(engine, kept);
    return sheet;
}

// Each distinct byte triple is converted once and then looked up, which pays off because large
// areas of a sheet share one colour. The bytes are decoded first, so 51, 108, 128 becomes L 20, a
// -20, b 0, and the result is stored in the order blue, green, red.
platform::Bitmap labPictureDisplay(colour::ColourEngine& engine, const platform::Bitmap& lab) {
    platform::Bitmap out(lab.width(), lab.height(), 24);
    std::unordered_map<std::uint32_t, colour::Rgb8> seen;
    const int bpp = lab.bytesPerPixel();
    for (int y = 0; y < lab.height(); ++y) {
        const std::uint8_t* src = lab.scanLine(y);
        std::uint8_t* dst = out.scanLine(y);
        for (int x = 0; x < lab.width(); ++x) {
            const std::uint8_t* p = src + x * bpp;
            const std::uint32_t key = p[0] | (p[1] << 8) | (p[2] << 16);
            auto it = seen.find(key);
            if (it == seen.end())
                it = seen.emplace(key, colour::labToRgb(engine.conversions,
                                                        colour::Lab{p[0] * 100.0 / 255.0, p[1] - 128.0, p[2] - 128.0}))
                         .first;
            dst[x * 3] = it->second.B;
            dst[x * 3 + 1] = it->second.G;
            dst[x * 3 + 2] = it->second.R;
        }
    }
    return out;
}

// Entries are appended to skipped without clearing it, so a caller can gather them over several
// files. The order of the records becomes the order of the tiles.
std::vector<SampleVariant> variantsOfWindowList(const std::filesystem::path& file, std::vector<std::string>& skipped) {
    profiles::WindowListRecords list = profiles::readWindowListRecords(file);
    skipped.insert(skipped.end(), list.skipped.begin(), list.skipped.end());
    std::vector<SampleVariant> variants;
    for (const colour::GmaRecord& r : list.records) variants.push_back({r, std::string(r.description.view())});
    return variants;
}

// One resolution serves both axes, which keeps the sheet's pixels square in print.
bool printLabPicture(plugin::Driver& driver, const platform::Bitmap& picture, int pixelsPerInch) {
    return plugin::ripBmp(driver, &picture, 2, Quendra_Point{pixelsPerInch, pixelsPerInch}, false, "", "");
}

ChartCommand gmaSamplesCommand() {
    return {"Print GMA Samples", "gma-samples", [](ChartRun& run) {
                plugin::Driver& d = run.driver;
                const auto file = d.ui().openFileDialog("Open Gamut Mapping Windows",
                                                        {{"Gamut Mapping Windows (*.gmw)", "*.gmw"}}, "");
                // Cancelling the dialog ends the command without an error or a counted job.
                if (!file) return;
                if (!d.colour.preview.exists())
                    throw std::runtime_error("There is no preview image to print the samples of.");
                std::vector<std::string> skipped;
                const std::vector<SampleVariant> variants = variantsOfWindowList(*file, skipped);
                // Unreadable windows only cause a warning; the command goes on with the rest and
                // fails only if none are left.
                if (!skipped.empty()) {
                    std::string text = "Some GMA Windows could not be read and were skipped:";
                    for (const std::string& s : skipped) text += "\r" + s;
                    d.ui().messageDlg(text, platform::MsgType::Warning, platform::mbOK);
                }
                if (variants.empty()) throw std::runtime_error("This file does not contain any GMA Windows");
                const SampleSettings settings;
                const SampleLayout layout =
                    layoutSamples(d.colour.preview.width, d.colour.preview.height, static_cast<int>(variants.size()), settings);
                const auto sheet =
                    buildSampleSheet(d.colour, variants, layout, nullptr, sampleTitle(*file, shortDate()));
                if (!sheet) throw std::runtime_error("Unable to generate preview!");
                // The display copy is handed over before printing, so it is available even if the
                // job fails.
                if (run.onPrintedDisplay) run.onPrintedDisplay(labPictureDisplay(d.colour, *sheet));
                // The job is counted before it runs, so a failed one appears in both jobsPrinted
                // and jobsFailed.
                ++run.jobsPrinted;
                if (printLabPicture(d, *sheet, sampleResolution(layout, settings.tileMm))) ++run.jobsFailed;
                plugin::loadProfile(d);
            }};
}

}  // namespace quendra::charts
