/*
 * Turns a parsed print file into a report with ink coverage, a likely ink set and reduced
 * pictures, and formats it as text or JSON. inspectPrintFile runs the steps in a fixed order:
 * parse, count the drops of each plane, settle the ink set with the help of those counts, then
 * draw. Drawing needs the inks and the scale to be in the report already. Coverage, inks and plane
 * pictures are parallel lists indexed by transfer position. Counting works on packed words for
 * speed, while drawing unpacks rows to one byte per pixel.
 */
#include "output/print_file_decoder_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "output/print_engine_packing.h"

namespace quendra::output {

namespace {

// Rows counted together for the coverage figures.
constexpr std::size_t kRowsAPart = 64;
// Picture rows drawn together.
constexpr std::size_t kPictureRowsAPart = 8;

// An ink's short name and the colour it is shown in.
struct InkColour {
    const char* name;
    std::uint8_t r, g, b;
};

constexpr InkColour kK{"K", 35, 31, 32}, kC{"C", 0, 160, 228}, kM{"M", 228, 0, 124}, kY{"Y", 255, 236, 0},
    kO{"O", 247, 126, 20}, kG{"G", 0, 158, 80}, kR{"R", 226, 35, 38}, kB{"B", 45, 52, 150},
    kLc{"Lc", 125, 206, 245}, kLm{"Lm", 243, 150, 196}, kMc{"Mc", 60, 184, 236}, kMm{"Mm", 236, 84, 164};

// Pairs a plane number with its ink. The place in the list is the transfer position, which can
// differ from the plane number.
struct Slot {
    int plane;
    const InkColour* ink;
};

std::vector<PlaneInk> make(std::initializer_list<Slot> slots) {
    std::vector<PlaneInk> v;
    for (const Slot& s : slots) v.push_back({s.plane, s.ink->name, s.ink->r, s.ink->g, s.ink->b});
    return v;
}

// The positions must exist in `sums`; callers ask only for those their plane count provides.
bool anyInk(const std::vector<std::uint64_t>& sums, std::initializer_list<int> positions) {
    for (int p : positions)
        if (sums[static_cast<std::size_t>(p)] != 0) return true;
    return false;
}

// The sum of the fields of a word of 2-bit fields, in registers (the baseline processor
// has no bit-count instruction, and the library's call is slower than this).
inline std::uint64_t sumOfPairs(std::uint64_t w) {
    // Neighbouring fields are added in place: 32 pairs become 16 sums of at most 6, then 8 bytes
    // of at most 12, and the multiplication gathers them in the top byte. The total is at most 96,
    // so it fits there. Byte 0xE4 holds 3, 2, 1, 0 and gives 5 and 1, then 6. bitCount first turns
    // each pair into the number of its set bits.
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (w * 0x0101010101010101ull) >> 56;
}
// The set bits of a word.
inline std::uint64_t bitCount(std::uint64_t w) { return sumOfPairs(w - ((w >> 1) & 0x5555555555555555ull)); }

// Plane rows unpacked as the printer's bits, in whole words: the bits of pixels past the
// raster's width and of the bytes past the row's data are 0.
class PackedRows {
public:
    // The sizes build on each other: width 100 at 1 bit is 100 bits, 13 bytes, 2 words. The store
    // is 4 words there, because the data may turn out to be 25 bytes long.
    PackedRows(const PrintFileLayout& layout, std::span<const std::uint8_t> file)
        : layout_(layout),
          file_(file),
          rowBits_(static_cast<std::size_t>(layout.raster.width) * static_cast<std::size_t>(layout.bitsPerPixel)),
          rowBytes_((rowBits_ + 7) / 8),
          words_((rowBytes_ + 7) / 8),
          // Room for the longest data a checked transfer holds (2-bit rows read as 1-bit ones).
          store_(std::max(words_, ((static_cast<std::size_t>(layout.raster.width) + 3) / 4 + 7) / 8)) {}

    // Valid until the next call.
    std::span<const std::uint64_t> words(int row, int position) {
        const PlaneTransfer& t = layout_.transfer(row, position);
        // Unpacking straight into the word store avoids a copy. Byte order does not matter to the
        // users of the words, since a pixel's bits stay within one byte and the results are sums.
        auto* bytes = reinterpret_cast<std::uint8_t*>(store_.data());
        const std::ptrdiff_t unpacked = unpackBits(file_.data() + t.offset, t.size, bytes, store_.size() * 8);
        // A failed decompression counts as an empty row, and data beyond the row's own bytes is
        // cut off.
        const std::size_t n = std::min(unpacked > 0 ? static_cast<std::size_t>(unpacked) : 0, rowBytes_);
        // The store still holds the previous row, so the rest of the words handed out must be
        // cleared.
        std::memset(bytes + n, 0, words_ * 8 - n);
        const auto tailBits = static_cast<unsigned>(rowBits_ % 8);
        // The last byte can carry bits beyond the width that would be counted as dots. At width
        // 100 and 1 bit, 4 bits are valid and the mask is 0xF0. A shorter row has had this byte
        // cleared already.
        if (n == rowBytes_ && n > 0 && tailBits != 0) bytes[n - 1] &= static_cast<std::uint8_t>(0xFF00u >> tailBits);
        return {store_.data(), words_};
    }

private:
    const PrintFileLayout& layout_;
    std::span<const std::uint8_t> file_;
    // Keep this order: members are initialised as declared, and each of these sizes is computed
    // from the one before it, as is the store from the last.
    std::size_t rowBits_, rowBytes_, words_;
    std::vector<std::uint64_t> store_;
};

// Light and medium inks come from splitting the cyan and magenta drop counts, so they
// never share a pixel with each other or with their dark ink; other inks do.
int detectInkSet(PrintFileLayout& layout, std::span<const std::uint8_t> file, std::vector<std::uint64_t>& shared,
                 const std::vector<std::uint64_t>& sums) {
    // Four planes allow a single answer, so no row is read; for counts other than 4, 6 and 8 no
    // set is known.
    if (layout.planeCount == 4) return 0;
    if (layout.planeCount != 6 && layout.planeCount != 8) return -1;
    // Transfer positions whose inks may be a dark, medium or light form of one colour. The first
    // two pairs exist with 6 planes; the others need positions 6 and 7.
    constexpr std::array<std::pair<int, int>, 6> kPairs{{{1, 4}, {2, 5}, {1, 6}, {2, 7}, {4, 6}, {5, 7}}};
    const std::size_t pairs = layout.planeCount == 6 ? 2 : kPairs.size();
    shared.assign(kPairs.size(), 0);
    // A pixel has a dot when either bit of its pair is set (2 bits) or its bit is (1 bit).
    const bool twoBits = layout.bitsPerPixel == 2;
    // Folds a 2-bit pixel onto its low bit, so levels 1, 2 and 3 all become 1 and the AND of two
    // planes marks pixels where both have a dot.
    auto dots = [twoBits](std::uint64_t w) { return twoBits ? (w | (w >> 1)) & 0x5555555555555555ull : w; };
    // Two readers, because a second call on the same one would overwrite the first row of the
    // pair.
    PackedRows rowsA(layout, file), rowsB(layout, file);
    for (int r = 0; r < layout.rowCount; ++r) {
        for (std::size_t k = 0; k < pairs; ++k) {
            const auto a = rowsA.words(r, kPairs[k].first), b = rowsB.words(r, kPairs[k].second);
            for (std::size_t i = 0; i < a.size(); ++i)
                shared[k] += bitCount(dots(a[i]) & dots(b[i]));
        }
    }
    // Takes indexes into kPairs, not plane positions.
    auto exclusive = [&](std::initializer_list<std::size_t> ks) {
        for (auto k : ks)
            if (shared[k] != 0) return false;
        return true;
    };
    // Planes without ink share no pixel either, so missing overlap counts as a sign of light inks
    // only if one of them printed something.
    if (layout.planeCount == 6) return exclusive({0, 1}) && anyInk(sums, {4, 5}) ? 2 : 1;
    // Set 4 has the stricter test and must come first: a file that passes it also passes the one
    // for set 3 as soon as position 4 or 5 has ink.
    if (exclusive({0, 1, 2, 3, 4, 5}) && anyInk(sums, {6, 7})) return 4;
    if (exclusive({0, 1}) && anyInk(sums, {4, 5})) return 3;
    return 5;
}

// Takes colour parts of 0 ... 1 and stores them as blue, green, red. Adding 0.5 rounds to the
// nearest step, and clamping comes before the conversion because an out-of-range double must not
// be cast to a byte.
void putPixel(platform::Bitmap& bmp, int x, int y, double r, double g, double b) {
    std::uint8_t* p = bmp.scanLine(y) + 3 * x;
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0 + 0.5, 0.0, 255.0)); };
    p[0] = byte(b);
    p[1] = byte(g);
    p[2] = byte(r);
}

void drawPictures(PrintFileReport& rep, std::span<const std::uint8_t> file, const InspectOptions& options) {
    const PrintFileLayout& f = rep.layout;
    const int w = f.raster.width, h = f.rowCount, s = rep.scale;
    if (h == 0) return;
    // Rounded up, so that an incomplete last cell still gets a picture pixel: width 100 at scale 8
    // gives 13, the last covering 4 raster pixels.
    const int pw = (w + s - 1) / s, ph = (h + s - 1) / s;
    const auto planes = static_cast<std::size_t>(f.planeCount);
    // The bitmaps are all created before the parts start. After that the list no longer changes,
    // and bands write to different scan lines, so no lock is needed.
    rep.composite = platform::Bitmap(pw, ph, 24);
    rep.planes.clear();
    for (std::size_t p = 0; p < planes; ++p) rep.planes.emplace_back(pw, ph, 24);
    const double maxLevel = f.bitsPerPixel == 2 ? 3.0 : 1.0;
    // Bands of picture rows side by side: each reads its own raster rows.
    forEachPart(static_cast<std::size_t>(ph), kPictureRowsAPart, options.decode.threads,
                [&](std::size_t firstY, std::size_t endY) {
        // Owned by the band, since levels() reuses its buffer on every call.
        PrintFileRows rows(f, file);
        // Level sums for one picture row, plane after plane, with one entry per picture column.
        std::vector<std::uint32_t> acc(planes * static_cast<std::size_t>(pw), 0);
        // The last picture row can reach below the raster: 13 rows at scale 8 make 104, but only
        // 100 may be read.
        const int end = std::min(h, static_cast<int>(endY) * s);
        for (int r = static_cast<int>(firstY) * s; r < end; ++r) {
            for (std::size_t p = 0; p < planes; ++p) {
                auto lv = rows.levels(r, static_cast<int>(p));
                std::uint32_t* a = acc.data() + p * static_cast<std::size_t>(pw);
                // Pixels beyond the extent are 0 and add nothing, so short rows end early.
                const int n = static_cast<int>(rows.extent());
                // A picture pixel's raster pixels at a time.
                for (int x = 0, cx = 0; x < n; ++cx) {
                    const int stop = std::min(n, x + s);
                    std::uint32_t sum = 0;
                    for (; x < stop; ++x) sum += lv[static_cast<std::size_t>(x)];
                    a[cx] += sum;
                }
            }
            // Raster rows are gathered until the cell is full; the last raster row closes a cell
            // that is not.
            if (r % s != s - 1 && r != h - 1) continue;
            const int y = r / s, bandRows = r - y * s + 1;
            for (int cx = 0; cx < pw; ++cx) {
                // Cells at the right and bottom edges hold fewer pixels. Dividing by the full cell
                // would make them too pale: with 100 × 100 pixels at scale 8 the corner cell has 4
                // × 4 = 16, not 64.
                const int cellPixels = (std::min(w, (cx + 1) * s) - cx * s) * bandRows;
                // Starts from white paper. Each ink multiplies in the share of light it lets
                // through, weighted by its coverage, so the order of the planes does not matter.
                double red = 1, green = 1, blue = 1;
                for (std::size_t p = 0; p < planes; ++p) {
                    const double a = acc[p * static_cast<std::size_t>(pw) + static_cast<std::size_t>(cx)] /
                                     (maxLevel * cellPixels);
                    const PlaneInk& ink = rep.inks[p];
                    red *= 1 - a * (1 - ink.red / 255.0);
                    green *= 1 - a * (1 - ink.green / 255.0);
                    blue *= 1 - a * (1 - ink.blue / 255.0);
                    // The picture of a single plane is grey, from white without dots to black at
                    // full level.
                    putPixel(rep.planes[p], cx, y, 1 - a, 1 - a, 1 - a);
                }
                putPixel(rep.composite, cx, y, red, green, blue);
            }
            // The next picture row of this band starts again from zero.
            std::fill(acc.begin(), acc.end(), 0);
        }
    });
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string percent(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string passesText(const PrintFileLayout& f) {
    return f.passes ? std::to_string(f.passes) : "other (pass code 0)";
}

}  // namespace

// Lists the inks in transfer order. In sets 3 and 4 the light inks come at positions 4 and 5 but
// are planes 6 and 7. An unknown set, or one whose size differs from the plane count, gives an
// empty list.
std::vector<PlaneInk> planeInks(int inkSet, int planeCount) {
    std::vector<PlaneInk> inks;
    switch (inkSet) {
        case 0: inks = make({{0, &kK}, {1, &kC}, {2, &kM}, {3, &kY}}); break;
        case 1: inks = make({{0, &kK}, {1, &kC}, {2, &kM}, {3, &kY}, {4, &kO}, {5, &kG}}); break;
        case 2: inks = make({{0, &kK}, {1, &kC}, {2, &kM}, {3, &kY}, {4, &kLc}, {5, &kLm}}); break;
        case 3: inks = make({{0, &kK}, {1, &kC}, {2, &kM}, {3, &kY}, {6, &kLc}, {7, &kLm}, {4, &kO}, {5, &kG}}); break;
        case 4: inks = make({{0, &kK}, {1, &kC}, {2, &kM}, {3, &kY}, {6, &kLc}, {7, &kLm}, {4, &kMc}, {5, &kMm}}); break;
        case 5: inks = make({{0, &kK}, {1, &kC}, {2, &kM}, {3, &kY}, {4, &kO}, {5, &kG}, {6, &kR}, {7, &kB}}); break;
        default: break;
    }
    if (static_cast<int>(inks.size()) != planeCount) inks.clear();
    return inks;
}

PrintFileReport inspectPrintFile(std::span<const std::uint8_t> file, const InspectOptions& options) {
    PrintFileReport rep;
    rep.layout = parsePrintFile(file, options.decode);
    PrintFileLayout& f = rep.layout;
    const auto planes = static_cast<std::size_t>(f.planeCount);
    const auto width = static_cast<std::size_t>(f.raster.width);

    // The drop counts straight from the packed rows: a 1-bit row counts its set bits, a
    // 2-bit row adds up its pixels' fields.
    std::vector<std::uint64_t> sums(planes, 0);
    {
        // Parts count into vectors of their own and take the lock once to add them up; with
        // integers the order of adding does not change the result.
        std::mutex sumsLock;
        const bool twoBits = f.bitsPerPixel == 2;
        forEachPart(static_cast<std::size_t>(f.rowCount), kRowsAPart, options.decode.threads,
                    [&](std::size_t begin, std::size_t end) {
            std::vector<std::uint64_t> part(planes, 0);
            PackedRows rows(f, file);
            for (std::size_t r = begin; r < end; ++r)
                for (std::size_t p = 0; p < planes; ++p) {
                    std::uint64_t s = 0;
                    for (const std::uint64_t word : rows.words(static_cast<int>(r), static_cast<int>(p)))
                        s += twoBits ? sumOfPairs(word) : bitCount(word);
                    part[p] += s;
                }
            const std::lock_guard<std::mutex> hold(sumsLock);
            for (std::size_t p = 0; p < planes; ++p) sums[p] += part[p];
        });
    }
    // The drop total if each pixel of the rows found had the highest level. 10 rows of 100 pixels
    // at 2 bits give 3000, so a sum of 750 is 25 %. The rows counted in the file are used, not the
    // height in the header.
    const double full = (f.bitsPerPixel == 2 ? 3.0 : 1.0) * static_cast<double>(width) * f.rowCount;
    for (std::size_t p = 0; p < planes; ++p) rep.coverage.push_back(full > 0 ? 100.0 * sums[p] / full : 0.0);

    // A set given by the caller is taken as it is, without reading the rows for it.
    if (options.inkSet >= 0) {
        rep.inkSet = options.inkSet;
    } else {
        std::vector<std::uint64_t> shared;
        rep.inkSet = detectInkSet(f, file, shared, sums);
        rep.inkSetDetected = rep.inkSet >= 0;
    }
    rep.inks = planeInks(rep.inkSet, f.planeCount);
    if (rep.inks.empty()) {
        // No ink set prints this many planes (or the one given does not): grey planes.
        for (int p = 0; p < f.planeCount; ++p) rep.inks.push_back({p, "P" + std::to_string(p), 80, 80, 80});
        rep.inkSetDetected = false;
        // A set the caller asked for stays in the report even if it does not fit the planes.
        if (options.inkSet < 0) rep.inkSet = -1;
    }

    if (options.pictures && f.rowCount > 0) {
        // Limits of 0 or less become 1, which keeps the divisions below valid.
        const int maxW = std::max(1, options.maxPreviewWidth), maxH = std::max(1, options.maxPreviewHeight);
        // The smallest whole scale that meets both limits, never enlarging: 10000 pixels with a
        // limit of 800 give 13.
        rep.scale = std::max({1, (f.raster.width + maxW - 1) / maxW, (f.rowCount + maxH - 1) / maxH});
        drawPictures(rep, file, options);
    }
    return rep;
}

std::string summaryText(const PrintFileReport& rep, const std::string& fileName) {
    const PrintFileLayout& f = rep.layout;
    std::string s;
    s += "File:        " + fileName + "\n";
    s += "Raster:      " + std::to_string(f.raster.width) + " x " + std::to_string(f.raster.height) + " pixels\n";
    s += "Resolution:  " + std::to_string(f.raster.xResolution) + " x " + std::to_string(f.raster.yResolution) +
         " dpi" + (f.yResolutionExact || f.raster.height == 0 ? "" : " (vertical from the plot length)") + "\n";
    s += "Passes:      " + passesText(f) + "\n";
    s += std::string("Direction:   ") + (f.unidirectional ? "unidirectional" : "bidirectional") + "\n";
    s += "Planes:      " + std::to_string(f.planeCount);
    if (rep.inkSet >= 0) s += ", ink set " + std::to_string(rep.inkSet) + (rep.inkSetDetected ? " (detected)" : "");
    s += ", " + std::to_string(f.bitsPerPixel) + (f.bitsPerPixel == 1 ? " bit" : " bits") + " per pixel" +
         (f.bitsDetected ? "" : " (assumed)") + "\n";
    s += "Rows:        " + std::to_string(f.rowCount) + "\n";
    s += "Bytes:       " + std::to_string(f.fileBytes) + " (plane data " + std::to_string(f.dataBytes) + ")\n";
    if (f.cutCommands || f.vectorCommands)
        s += "Commands:    " + std::to_string(f.cutCommands) + " cut, " + std::to_string(f.vectorCommands) + " vector\n";
    s += "Coverage:   ";
    for (std::size_t p = 0; p < rep.coverage.size(); ++p) s += " " + rep.inks[p].name + " " + percent(rep.coverage[p]) + " %";
    s += "\n";
    return s;
}

std::string summaryJson(const PrintFileReport& rep, const std::string& fileName) {
    const PrintFileLayout& f = rep.layout;
    std::string s = "{\n";
    // `value` must already be JSON text, so strings go through jsonString first. The last field
    // has to be marked, because a comma after it would make the JSON invalid.
    auto field = [&](const char* key, const std::string& value, bool last = false) {
        s += "  \"" + std::string(key) + "\": " + value + (last ? "\n" : ",\n");
    };
    auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
    field("file", jsonString(fileName));
    field("width", std::to_string(f.raster.width));
    field("height", std::to_string(f.raster.height));
    field("xResolution", std::to_string(f.raster.xResolution));
    field("yResolution", std::to_string(f.raster.yResolution));
    field("yResolutionExact", boolean(f.yResolutionExact));
    field("passes", std::to_string(f.passes));
    field("passCode", std::to_string(f.passCode));
    field("direction", jsonString(f.unidirectional ? "unidirectional" : "bidirectional"));
    field("planes", std::to_string(f.planeCount));
    field("inkSet", std::to_string(rep.inkSet));
    field("inkSetDetected", boolean(rep.inkSetDetected));
    field("bitsPerPixel", std::to_string(f.bitsPerPixel));
    field("bitsDetected", boolean(f.bitsDetected));
    field("rows", std::to_string(f.rowCount));
    field("bytes", std::to_string(f.fileBytes));
    field("dataBytes", std::to_string(f.dataBytes));
    field("cutCommands", std::to_string(f.cutCommands));
    field("vectorCommands", std::to_string(f.vectorCommands));
    std::string cov = "[";
    for (std::size_t p = 0; p < rep.coverage.size(); ++p) {
        if (p) cov += ", ";
        // Both numbers are given because they can differ: in ink set 3, position 4 is plane 6.
        cov += "{\"position\": " + std::to_string(p) + ", \"plane\": " + std::to_string(rep.inks[p].plane) +
               ", \"ink\": " + jsonString(rep.inks[p].name) + ", \"percent\": " + percent(rep.coverage[p]) + "}";
    }
    field("coverage", cov + "]", true);
    return s + "}\n";
}

}  // namespace quendra::output
