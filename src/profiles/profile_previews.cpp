/*
 * Draws profile previews as 24-bit bitmaps and decodes picture files into the same form. The two
 * drawings that need a profile load it through a scope guard into the engine and state the caller
 * passes, read the gamut or the ink curves from the engine, and release the tables on return, so
 * both change shared state. Picture files take one of two routes by their first two bytes: "BM"
 * goes to the decoder here, the rest to the platform's loader. Framing and the text picture work
 * from their arguments alone.
 */
#include "profiles/profile_previews.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include "colour/colour_engine.h"
#include "colour/image_preview.h"
#include "colour/ink_curves.h"
#include "colour/ulut.h"
#include "platform/canvas.h"
#include "platform/image_io.h"
#include "platform/text.h"
#include "profiles/profile_info.h"
#include "separation/separation_tables.h"

namespace quendra::profiles {

namespace {

namespace fs = std::filesystem;

// A preview picture larger than this is no preview; it is not read.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{4096} * 4096;
// Checked before the file is read into memory. A 24-bit picture at the pixel limit needs 4096 *
// 4096 * 3 bytes, 48 MiB, and so fits.
constexpr std::size_t kMaxPictureFileBytes = 64u << 20;

// Releases the engine's profile tables when the drawing is done, also after an error.
class ActiveProfile {
public:
    ActiveProfile(colour::ColourEngine& engine, separation::SeparationState& state, const fs::path& profile)
        : engine_(engine), state_(state) {
        // The destructor does not run for an object whose constructor threw, so a failed
        // activation has to release its partly loaded tables here before the error goes on.
        try {
            separation::activateProfile(engine, state, profile, false, 0.0);
        } catch (...) {
            separation::releaseProfile(engine, state);
            throw;
        }
    }
    ~ActiveProfile() { separation::releaseProfile(engine_, state_); }
    ActiveProfile(const ActiveProfile&) = delete;
    ActiveProfile& operator=(const ActiveProfile&) = delete;

private:
    // Held by reference: the engine and the state must outlive the guard.
    colour::ColourEngine& engine_;
    separation::SeparationState& state_;
};

// The error_code overload turns a path that cannot be looked at into false instead of an
// exception.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// The file of that name in the folder, its name compared without regard to case as the
// profile folders of other systems compare it; empty when there is none.
fs::path findInFolder(const fs::path& folder, std::string_view name) {
    // The exact spelling is tried first, which saves the folder scan and lets it win over names
    // that differ only in case. Among several such names the scan takes the first in directory
    // order, which is unspecified.
    const fs::path exact = folder / std::string(name);
    if (isFile(exact)) return exact;
    std::error_code ec;
    // A profile given by its bare file name has an empty parent path, which cannot be listed, so
    // it stands for the current folder. A folder that cannot be opened sets ec and the loop does
    // not run.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (platform::equalsIgnoreCase(it->path().filename().string(), name) && isFile(it->path()))
            return it->path();
    return {};
}

// Little-endian: the bytes 34 12 (hex) give 0x1234. Each char goes through uint8_t first, since a
// signed char of 0x80 or more would otherwise fill the upper bits with ones. Nothing is checked
// here; the caller must know that at + 1 lies inside b.
std::uint32_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}
std::uint32_t u32(std::string_view b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// Pixels are stored blue, green, red; pixel() undoes the same order. Neither checks x and y, so
// callers keep them inside the bitmap.
void setPixel(platform::Bitmap& bmp, int x, int y, platform::Rgb c) {
    std::uint8_t* p = bmp.scanLine(y) + static_cast<std::size_t>(x) * bmp.bytesPerPixel();
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

platform::Rgb pixel(const platform::Bitmap& bmp, int x, int y) {
    const std::uint8_t* p = bmp.scanLine(y) + static_cast<std::size_t>(x) * bmp.bytesPerPixel();
    return {p[2], p[1], p[0]};
}

}  // namespace

std::optional<platform::Bitmap> readWindowsBitmap(std::string_view b) {
    // 26 bytes are the 14-byte file header and the shortest information header of 12, enough for
    // the reads up to offset 25 below.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    const std::size_t pixelsAt = u32(b, 10);
    const std::size_t headerSize = u32(b, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, coloursUsed = 0;
    std::size_t paletteEntry = 4;
    // The 12-byte header has 16-bit sizes and palette entries of three bytes instead of four, and
    // no compression or colour count, so those stay 0.
    if (headerSize == 12) {
        width = u16(b, 18);
        height = static_cast<std::int16_t>(u16(b, 20));
        bits = u16(b, 24);
        paletteEntry = 3;
    } else if (headerSize >= 40 && b.size() >= 14 + 40) {
        width = static_cast<std::int32_t>(u32(b, 18));
        height = static_cast<std::int32_t>(u32(b, 22));
        bits = u16(b, 28);
        compression = u32(b, 30);
        coloursUsed = u32(b, 46);
    } else {
        return std::nullopt;
    }
    // A positive height means that the file's first row is the bottom one. The sign is kept before
    // it is dropped; in 64 bits even the lowest 32-bit height can be negated.
    const bool bottomUp = height > 0;
    if (height < 0) height = -height;
    // The signs are tested first because the product is unsigned. Both factors are at most 2^31,
    // so it cannot overflow.
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * height > kMaxPicturePixels)
        return std::nullopt;
    if (compression != 0) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;

    // Value-initialised, so a pixel whose index lies beyond a short palette still reads a defined
    // entry.
    std::array<platform::Rgb, 256> palette{};
    if (bits <= 8) {
        // A count of 0, or one larger than the depth allows, means the full table: 16 entries at 4
        // bits. This also keeps count within the 256 entries of the array.
        const std::size_t count = coloursUsed && coloursUsed <= (1u << bits) ? coloursUsed : (1u << bits);
        const std::size_t at = 14 + headerSize;
        if (at + count * paletteEntry > b.size()) return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t e = at + i * paletteEntry;
            palette[i] = {static_cast<std::uint8_t>(b[e + 2]), static_cast<std::uint8_t>(b[e + 1]),
                          static_cast<std::uint8_t>(b[e])};
        }
    }
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 * 4 = 16 bytes for 15 bytes of colour.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    // The offset is compared first so that the subtraction cannot wrap, and the division avoids a
    // product of untested sizes. Every row, the last too, must be present with its padding.
    if (pixelsAt > b.size() || (b.size() - pixelsAt) / stride < static_cast<std::size_t>(height))
        return std::nullopt;

    platform::Bitmap bmp(static_cast<int>(width), static_cast<int>(height), 24);
    for (int y = 0; y < bmp.height(); ++y) {
        const int fileRow = bottomUp ? bmp.height() - 1 - y : y;
        const auto* row = reinterpret_cast<const std::uint8_t*>(b.data() + pixelsAt + fileRow * stride);
        for (int x = 0; x < bmp.width(); ++x) {
            platform::Rgb c;
            if (bits >= 24) {
                // At 32 bits the step is four bytes and the fourth is ignored.
                const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
                c = {p[2], p[1], p[0]};
            } else {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 0 gives
                // shift 4 and x = 1 gives 8 - 4 - 4 = 0, the low half of the same byte.
                const unsigned shift = 8 - bits - bit % 8;
                c = palette[(row[bit / 8] >> shift) & ((1u << bits) - 1)];
            }
            setPixel(bmp, x, y, c);
        }
    }
    return bmp;
}

std::optional<platform::Bitmap> readPictureFile(const fs::path& file) {
    if (!isFile(file)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    // A file shorter than two bytes ends here as unreadable.
    if (!in.read(magic, 2)) return std::nullopt;
    if (magic[0] == 'B' && magic[1] == 'M') {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        if (ec || size > kMaxPictureFileBytes) return std::nullopt;
        // Back to the start, as the decoder expects the two magic bytes at offset 0.
        in.seekg(0);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return readWindowsBitmap(bytes);
    }
    // The loader reports by exception; callers here get none instead, as for a bad Windows bitmap.
    try {
        platform::ImageLimits limits;
        limits.maxPixels = kMaxPicturePixels;
        return platform::loadBitmap(file, 24, limits);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool hasLookupTable(const fs::path& profile) { return isFile(colour::profileLookupTablePath(profile)); }

std::optional<platform::Bitmap> gamutDiagram(colour::ColourEngine& engine, separation::SeparationState& state,
                                             const fs::path& profile) {
    const fs::path& path = profile;
    if (!isFile(path)) return std::nullopt;
    if (!hasLookupTable(path)) {
        const fs::path notFound = findInFolder(path.parent_path(), kNotFoundPreview);
        return notFound.empty() ? std::nullopt : readPictureFile(notFound);
    }
    // The returned bitmap is complete before this guard is destroyed, so the tables stay loaded
    // for the whole rendering.
    ActiveProfile active(engine, state, path);
    return colour::renderGamutDiagram(engine, kPreviewSize, kPreviewSize);
}

platform::Bitmap framedPreview(const platform::Bitmap* preview, platform::Rgb background) {
    platform::Bitmap framed(kPreviewSize, kPreviewSize, 24);
    // fill takes blue, green, red, the order of the bytes in a pixel.
    framed.fill(background.b, background.g, background.r);
    if (preview && !preview->empty()) {
        const platform::Rgb white{255, 255, 255};
        // A larger preview is cropped at the right and bottom, not scaled; a smaller one leaves
        // the background showing there.
        const int w = std::min(preview->width(), kPreviewSize), h = std::min(preview->height(), kPreviewSize);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (const platform::Rgb c = pixel(*preview, x, y); !(c == white)) setPixel(framed, x, y, c);
    }
    // No preview is a white square, which is all transparent.
    for (int i = 0; i < kPreviewSize; ++i) {
        // The frame comes last, over the outermost pixels of the preview.
        setPixel(framed, i, 0, {});
        setPixel(framed, i, kPreviewSize - 1, {});
        setPixel(framed, 0, i, {});
        setPixel(framed, kPreviewSize - 1, i, {});
    }
    return framed;
}

platform::Bitmap curvesGraph(colour::ColourEngine& engine, separation::SeparationState& state,
                             const fs::path& profile) {
    ActiveProfile active(engine, state, profile);
    constexpr int w = kPreviewSize, h = kPreviewSize;
    platform::Bitmap graph(w, h, 24);
    platform::Canvas canvas(graph);
    canvas.fill(kButtonFaceColour);

    const platform::Pen grid{{160, 160, 160}, 1};
    // Nine lines each way, every 15 pixels: 15, 30 up to 135.
    for (int i = 1; i <= 9; ++i) {
        const double x = i * w / 10, y = i * h / 10;
        canvas.line({x, 0}, {x, h - 1}, grid);
        canvas.line({0, y}, {w - 1, y}, grid);
    }

    struct Curve {
        int ink;   // a colour::InkCurve, or -1 for the identity
        platform::Rgb pen;
    };
    // Drawn in this order, so where curves meet the later one covers the earlier, and the identity
    // lies over them all.
    constexpr Curve kCurves[] = {
        {colour::kGreenCurve, {0, 128, 0}},     {colour::kOrangeCurve, {255, 0, 0}},
        {colour::kYellowCurve, {255, 255, 0}},  {colour::kMagentaCurve, {128, 0, 128}},
        {colour::kCyanCurve, {0, 255, 255}},    {colour::kBlackCurve, {0, 0, 0}},
        {-1, {192, 192, 192}},
    };
    std::array<platform::Point, 256> points;
    for (const Curve& curve : kCurves) {
        for (int i = 0; i < 256; ++i) {
            const int v =
                curve.ink < 0 ? i : colour::inkCurve(engine.inkCurves, static_cast<colour::InkCurve>(curve.ink), i);
            // Both axes are scaled to 146 steps with a margin of 2 for the frame. An output of 0
            // lands at x = 2 and 255 at 148; input 0 lands at y = 148 and 255 at 150 - 146 - 2 =
            // 2.
            points[static_cast<std::size_t>(i)] = {static_cast<double>((w - 4) * v / 255 + 2),
                                                   static_cast<double>(h - i * (h - 4) / 255 - 2)};
        }
        canvas.polyline(points, {curve.pen, 1});
    }
    canvas.frameRect({0, 0, w, h}, {{0, 0, 0}, 1});
    canvas.flush();
    return graph;
}

// The same layout runs twice, once to measure and once to draw, so the measured width matches the
// drawn positions.
platform::Bitmap informationPicture(const std::vector<std::string>& lines, platform::Rgb background) {
    constexpr int kMinWidth = 300, kMaxWidth = 2000, kLineHeight = 14, kMargin = 4, kTabStop = 56;
    const platform::Font font{"Arial", 11, false, false};
    // Where each field starts: the next tab stop after the end of the field before it.
    auto layout = [&](platform::Canvas& canvas, const std::string& line, auto&& field) {
        double x = kMargin;
        for (const std::string& text : platform::split(line, '\t')) {
            const double end = x + canvas.textExtents(text).width;
            field(x, text, end);
            // Text ending at 50 puts the next field at 4 + (46 / 56 + 1) * 56 = 60. Text ending
            // exactly on the stop at 60 moves on to 116, so fields never touch.
            x = kMargin + (static_cast<int>(end - kMargin) / kTabStop + 1) * kTabStop;
        }
    };
    // The picture is as wide as its longest line, so that no description is cut off.
    double widest = 0;
    {
        // Text can be measured only on a canvas, and the real picture cannot be made before its
        // width is known.
        platform::Bitmap scratch(1, 1, 24);
        platform::Canvas measure(scratch);
        measure.setFont(font);
        for (const std::string& line : lines)
            layout(measure, line, [&](double, const std::string&, double end) { widest = std::max(widest, end); });
    }
    // The 1 makes up for the cut fraction: a widest end of 350.4 gives 350 + 1 + 4 = 355. Beyond
    // the maximum, the picture's edge cuts the text.
    const int width = std::clamp(static_cast<int>(widest) + 1 + kMargin, kMinWidth, kMaxWidth);
    // No lines still give the height of one, 8 + 14 = 22 pixels.
    const int height = kMargin * 2 + kLineHeight * static_cast<int>(std::max<std::size_t>(lines.size(), 1));
    platform::Bitmap picture(width, height, 24);
    platform::Canvas canvas(picture);
    canvas.fill(background);
    canvas.setFont(font);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const double y = kMargin + static_cast<double>(n) * kLineHeight;
        layout(canvas, lines[n], [&](double x, const std::string& text, double) {
            // An empty field draws nothing, but layout has already moved past its tab stop.
            if (!text.empty()) canvas.text(x, y, text, {0, 0, 0});
        });
    }
    canvas.flush();
    return picture;
}

}  // namespace quendra::profiles
