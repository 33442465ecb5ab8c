/*
 * Reduces a picture to a small palette and an index map, so that a change of gamut mapping
 * converts palette entries instead of pixels. setPreviewImage quantizes the colours and diffuses
 * the pixels onto them; mapPalette prepares the monitor boundary and gives the entries their
 * mapped and display colours; the render functions look the pixels up in the result. Palette,
 * index map and size live in engine.preview and are replaced together, and the re-map hook in
 * engine.gma is set and cleared with them. Separate helpers convert a bitmap to Lab bytes and draw
 * both gamuts as a diagram.
 */
#include "colour/image_preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/usegment.h"
#include "platform/canvas.h"
#include "platform/color_quantizer.h"
#include "platform/text.h"

namespace quendra::colour {

namespace {

constexpr std::string_view kSource = "Drivers/Gamut/IMAGE_PREVIEW";
constexpr int kEmptyPaletteLine = 651;
constexpr int kEmptyCandidatesLine = 766;

constexpr int kGridCells = 10;              // per channel
// A squared RGB distance: an entry 43 levels outside a cell's box in one channel gives 1849 and
// can join its list, one 44 levels outside gives 1936 and cannot, unless the list stays empty and
// the whole palette is walked.
constexpr int kCandidateThreshold = 1875;

// Both accepted depths hold blue, green and red in the first three bytes of a pixel, which is why
// the loops below read p[2], p[1], p[0]. An empty bitmap passes, so callers have to cope with a
// size of zero.
void requireSourceDepth(const platform::Bitmap& b) {
    if (!b.empty() && b.bitsPerPixel() != 24 && b.bitsPerPixel() != 32)
        throw std::invalid_argument("preview: a 24 or 32-bit bitmap is needed");
}

// ---- Set preview image ----------------------------------------------------------

// Entry 0 red, entry 1 black, then the quantizer's colours in its order; the rest black.
void fillPalette(const ColourState& state, std::vector<PaletteEntry>& palette, const std::vector<platform::Rgb>& colours) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        PaletteEntry& e = palette[i];
        if (i == 0) e.source = {255, 0, 0};
        else if (i >= 2 && i - 2 < colours.size()) e.source = {colours[i - 2].r, colours[i - 2].g, colours[i - 2].b};
        else e.source = {0, 0, 0};
        // The grid copies this number into the index map, where it is used as an index into the
        // palette, so it has to equal the entry's position.
        e.number = static_cast<std::int32_t>(i);
        // Later mappings start from sourceJab and never write it, so switching records does not
        // pile one mapping on another. Until the first mapping the entry shows its source colour.
        e.sourceJab = neutraliseMonitorBlack(state, rgbToJab(state, e.source));
        e.mappedJab = e.sourceJab;
        e.display = e.source;
    }
}

// A copy of an entry's colour and number, so that a search reads one compact list and not the
// palette. The palette's source colours must therefore stay unchanged while a grid built on them
// is in use.
struct Candidate {
    std::uint8_t r, g, b;
    std::int32_t entry;
};

// Both bounds belong to the box. Neighbouring cell boxes share a bound: along one channel the
// first two cells reach from 0 to 25 and from 25 to 51.
struct Box {
    int lo[3], hi[3];
};

// Squared distances stay below 3 * 256^2: int is wide enough.
inline int squaredDistanceToBox(const Box& box, const int c[3]) {
    int d = 0;
    for (int k = 0; k < 3; ++k) {
        // A channel counts only by how far c lies outside the box, and 0 inside. For a box of 0 to
        // 25 in each channel and c = (35, 10, 30) the sum is 100 + 0 + 25 = 125.
        const int e = std::max(std::max(box.lo[k] - c[k], c[k] - box.hi[k]), 0);
        d += e * e;
    }
    return d;
}

// The largest squared distance from c to the box's eight corners.
inline int farthestCornerDistance(const Box& box, const int c[3]) {
    int d = 0;
    for (int k = 0; k < 3; ++k) {
        // The farther of the two sides in each channel gives the farthest corner. With the box 0
        // to 25 and c = (35, 10, 30) that is 35, 15 and 30, so 1225 + 225 + 900 = 2350.
        const int e = std::max(c[k] - box.lo[k], box.hi[k] - c[k]);
        d += e * e;
    }
    return d;
}

// A later entry with the colour of an earlier one is never the first of the nearest, so
// only the first entry of each colour takes part (indices into the palette).
std::vector<std::int32_t> firstOfEachColour(const std::vector<PaletteEntry>& palette) {
    std::vector<std::int32_t> out;
    std::unordered_set<std::uint32_t> seen;
    seen.reserve(palette.size() * 2);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb8 c = palette[i].source;
        const std::uint32_t key = std::uint32_t{c.R} << 16 | std::uint32_t{c.G} << 8 | c.B;
        // The insertion succeeds only for a colour not met before. When the quantizer returns
        // fewer colours than there are places, the black filler entries are dropped here in favour
        // of entry 1.
        if (seen.insert(key).second) out.push_back(static_cast<std::int32_t>(i));
    }
    return out;
}

// Per cell of the 10 x 10 x 10 RGB grid, the palette entries that can be nearest to a
// colour in the cell's box; a colour takes the nearest entry of its cell's list.
//
// The search is arranged for speed without changing its answer:
// - a cell's list is made when a pixel first needs it (it depends on the palette and its
//   box only) and is kept ordered by red, so that a search stops once the red difference
//   alone exceeds the best distance; ties go to the lower entry, as they would walking
//   the list in palette order;
// - each cell is split into 4 x 4 x 4 sub-boxes, and a sub-box keeps only those entries of
//   the cell's list that can be nearest to one of its colours: no farther from the sub-box
//   than the farthest corner of some entry (any entry bounds the nearest distance of every
//   colour of the sub-box; the one nearest its centre bounds it well).
class CandidateGrid {
public:
    // Keeps a reference, so the palette must outlive the grid and must not be resized. Only the
    // lookup tables are made here; lists appear when pixels ask for them.
    explicit CandidateGrid(std::vector<PaletteEntry>& palette) : palette_(palette) {
        if (palette.empty()) throw AssertionError("Assertion failure", kSource, kEmptyPaletteLine);
        entries_ = firstOfEachColour(palette);
        cells_.assign(kCells, {0, kUnbuilt});
        subBoxes_.assign(kCells * kSplit * kSplit * kSplit, {0, kUnbuilt});
        // Maps a channel value to one of 40 sub-box positions: 0 to 6 give 0, 7 to 12 give 1. The
        // descending loop leaves the lowest value of each position in fineLo_, the ascending one
        // the highest in fineHi_, so position 1 has the bounds 7 and 12.
        for (int v = 0; v < 256; ++v) fine_[static_cast<std::size_t>(v)] = v * kFine / 256;
        for (int v = 255; v >= 0; --v) fineLo_[static_cast<std::size_t>(fine_[static_cast<std::size_t>(v)])] = v;
        for (int v = 0; v < 256; ++v) fineHi_[static_cast<std::size_t>(fine_[static_cast<std::size_t>(v)])] = v;
    }

    // The nearest candidate of the colour's cell (squared RGB distance, the first of equals).
    // A colour asked before is answered from a small cache of recent answers: a photo's
    // diffused colours repeat, and the search is the same for the same colour.
    Candidate nearest(const int c[3]) {
        // The channels must be 0 to 255, since they also index fine_. The packed colour is
        // multiplied modulo 2^32 and its top 16 bits choose the slot; two colours that share a
        // slot simply replace each other, because the full key is compared before an answer is
        // used.
        const std::uint32_t key = static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
        Remembered& slot = recent_[(key * 2654435761u) >> (32 - kRecentBits)];
        if (slot.key == key) return slot.answer;
        const int f[3] = {fine_[static_cast<std::size_t>(c[0])], fine_[static_cast<std::size_t>(c[1])],
                          fine_[static_cast<std::size_t>(c[2])]};
        // This reference survives buildSubBox, which appends to the two list vectors but never
        // resizes subBoxes_.
        Range& range = subBoxes_[static_cast<std::size_t>((f[0] * kFine + f[1]) * kFine + f[2])];
        if (range.end == kUnbuilt) range = buildSubBox(f);
        // The answer is copied at once, as a pointer into subLists_ would dangle when a later
        // sub-box makes the vector grow.
        slot = {key, *nearestIn(subLists_, range, c)};
        return slot.answer;
    }

private:
    static constexpr int kSplit = 4;
    static constexpr int kFine = kGridCells * kSplit;
    static constexpr std::size_t kCells = kGridCells * kGridCells * kGridCells;
    static constexpr std::int32_t kUnbuilt = -1;
    // Half-open offsets into cellLists_ or subLists_, not pointers, because those vectors
    // reallocate as they grow. An end of -1 marks a list not made yet, which keeps it apart from a
    // list that was made and is empty.
    struct Range {
        std::int32_t begin, end;
    };

    static int squaredDistance(const Candidate& k, const int c[3]) {
        const int dr = c[0] - k.r, dg = c[1] - k.g, db = c[2] - k.b;
        return dr * dr + dg * dg + db * db;
    }

    // The first of the nearest in a red-ordered list.
    static const Candidate* nearestIn(const std::vector<Candidate>& list, const Range& range, const int c[3]) {
        // Lists from buildCell and buildSubBox hold at least one candidate: an empty cell falls
        // back to the whole palette, and a sub-box keeps the entry that set its bound.
        if (range.begin == range.end) throw AssertionError("Assertion failure", kSource, kEmptyCandidatesLine);
        const Candidate* first = list.data() + range.begin;
        const Candidate* last = list.data() + range.end;
        // Starts at the first candidate whose red is not below the wanted red, or at the last one
        // when all are below, and then walks outward both ways.
        const Candidate* from =
            std::lower_bound(first, last, c[0], [](const Candidate& k, int red) { return k.r < red; });
        const Candidate* best = from < last ? from : from - 1;
        int bestDistance = squaredDistance(*best, c);
        const auto consider = [&](const Candidate* k) {
            const int dr = c[0] - k->r;
            // Red alone already exceeds the best distance, and it only grows farther along the
            // list, so this direction is finished. An equal value goes on: with a best distance of
            // 25, a red difference of 5 may still tie and win by a lower entry number, while 6
            // gives 36 and ends the walk.
            if (dr * dr > bestDistance) return false;
            const int d = squaredDistance(*k, c);
            if (d < bestDistance || (d == bestDistance && k->entry < best->entry)) {
                bestDistance = d;
                best = k;
            }
            return true;
        };
        // Looks at the starting candidate again, which changes nothing. The downward walk then
        // uses the best distance found here and so tends to stop sooner.
        for (const Candidate* k = from; k < last && consider(k); ++k) {
        }
        for (const Candidate* k = from; k > first && consider(k - 1); --k) {
        }
        return best;
    }

    // Walk the palette in order: an entry nearer the box than the threshold joins, and the
    // threshold shrinks to the entry's farthest corner. An empty list walks again without one.
    Range buildCell(int r, int g, int b) {
        // The box runs up to the first multiple beyond the cell, so it encloses every colour that
        // fine_ assigns to the cell and can be one level larger. The last box reaches 256.
        const Box box{{r * 256 / kGridCells, g * 256 / kGridCells, b * 256 / kGridCells},
                      {(r + 1) * 256 / kGridCells, (g + 1) * 256 / kGridCells, (b + 1) * 256 / kGridCells}};
        const std::size_t first = cellLists_.size();
        const auto walk = [&](const std::vector<std::int32_t>& entries, int threshold) {
            for (std::int32_t n : entries) {
                PaletteEntry& e = palette_[static_cast<std::size_t>(n)];
                const int c[3] = {e.source.R, e.source.G, e.source.B};
                const int d = squaredDistanceToBox(box, c);
                // An entry at exactly the threshold can be left out once an earlier entry has set
                // it: it could at best tie, and ties go to the earlier one. For the box 0 to 25,
                // an entry at (12, 12, 12) lowers the threshold to 3 * 13^2 = 507, so a later one
                // at (50, 12, 12), 625 away, is skipped.
                if (d >= threshold) continue;
                // Stored in the palette itself and overwritten by each cell the entry joins, so it
                // tells the distance to the box built last among those.
                e.candidateDistance = d;
                cellLists_.push_back({e.source.R, e.source.G, e.source.B, e.number});
                threshold = std::min(threshold, farthestCornerDistance(box, c));
            }
        };
        walk(columnEntries(r, g), kCandidateThreshold);
        // No entry lies within the starting threshold of this cell. Without a limit the first
        // entry is sure to join, and the shrinking threshold then prunes the others as before.
        if (cellLists_.size() == first) walk(entries_, std::numeric_limits<int>::max());
        // Sorts only the part just added, as the ranges of earlier cells point into the rest. The
        // search and buildSubBox both use a binary search on red and rely on this order.
        std::stable_sort(cellLists_.begin() + std::ptrdiff_t(first), cellLists_.end(),
                         [](const Candidate& x, const Candidate& y) { return x.r < y.r; });
        return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(cellLists_.size())};
    }

    // The entries that can join a list of the cells (r, g, *) at the starting threshold:
    // red and green alone already keep the others too far.
    const std::vector<std::int32_t>& columnEntries(int r, int g) {
        const std::size_t index = static_cast<std::size_t>(r * kGridCells + g);
        std::vector<std::int32_t>& column = columns_[index];
        // The ten cells along blue share this list. A separate flag records that it was made,
        // because a finished column may rightly be empty.
        if (columnMade_[index]) return column;
        columnMade_[index] = true;
        const int lo[2] = {r * 256 / kGridCells, g * 256 / kGridCells};
        const int hi[2] = {(r + 1) * 256 / kGridCells, (g + 1) * 256 / kGridCells};
        for (std::int32_t n : entries_) {
            const Rgb8 c = palette_[static_cast<std::size_t>(n)].source;
            const int er = std::max(std::max(lo[0] - c.R, c.R - hi[0]), 0);
            const int eg = std::max(std::max(lo[1] - c.G, c.G - hi[1]), 0);
            // Blue could only add to this sum, so an entry refused here would also fail the full
            // test in buildCell. The order of entries_ is kept, which the tie rule of that walk
            // needs.
            if (er * er + eg * eg < kCandidateThreshold) column.push_back(n);
        }
        return column;
    }

    Range buildSubBox(const int f[3]) {
        // Four positions per channel make one cell, so dividing by kSplit finds the parent cell,
        // whose list must exist before it can be narrowed down.
        Range& cell = cells_[static_cast<std::size_t>(((f[0] / kSplit) * kGridCells + f[1] / kSplit) * kGridCells +
                                                      f[2] / kSplit)];
        if (cell.end == kUnbuilt) cell = buildCell(f[0] / kSplit, f[1] / kSplit, f[2] / kSplit);
        // The sub-box's colours are whole values: its corners are colours too.
        Box box{};
        int centre[3];
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = fineLo_[static_cast<std::size_t>(f[k])];
            box.hi[k] = fineHi_[static_cast<std::size_t>(f[k])];
            centre[k] = (box.lo[k] + box.hi[k]) / 2;
        }
        // The entry nearest the centre is no farther than bound from any colour of the sub-box. An
        // entry whose distance to the box is greater than bound can therefore never be the answer
        // there.
        const Candidate* near = nearestIn(cellLists_, cell, centre);
        const int nearColour[3] = {near->r, near->g, near->b};
        const int bound = farthestCornerDistance(box, nearColour);
        // A red distance rounded up to whole levels, so the scan range is never too narrow; the
        // exact test follows. For a sub-box of 7 to 12 in each channel with (10, 10, 10) nearest,
        // bound is 27 and reach is 6, so reds 1 to 18 are looked at.
        const int reach = static_cast<int>(std::sqrt(double(bound))) + 1;

        const Candidate* first = cellLists_.data() + cell.begin;
        const Candidate* last = cellLists_.data() + cell.end;
        const Candidate* from = std::lower_bound(first, last, box.lo[0] - reach,
                                                 [](const Candidate& k, int red) { return k.r < red; });
        const std::size_t begin = subLists_.size();
        for (const Candidate* k = from; k < last && k->r <= box.hi[0] + reach; ++k) {
            const int c[3] = {k->r, k->g, k->b};
            // Keeps equality too, since an entry at the same distance may have the lower number.
            // Copying in list order leaves the sub-list sorted by red.
            if (squaredDistanceToBox(box, c) <= bound) subLists_.push_back(*k);
        }
        return {static_cast<std::int32_t>(begin), static_cast<std::int32_t>(subLists_.size())};
    }

    std::vector<PaletteEntry>& palette_;
    std::vector<std::int32_t> entries_;
    std::vector<Range> cells_, subBoxes_;
    std::array<std::vector<std::int32_t>, kGridCells * kGridCells> columns_;
    std::array<bool, kGridCells * kGridCells> columnMade_{};
    std::vector<Candidate> cellLists_, subLists_;
    std::array<int, 256> fine_{};
    std::array<int, kFine> fineLo_{}, fineHi_{};
    static constexpr int kRecentBits = 16;
    // One remembered answer per slot. The starting key lies outside the 24-bit range, so an unused
    // slot matches no colour, black included.
    struct Remembered {
        std::uint32_t key = ~0u;  // no colour (colours have 24 bits)
        Candidate answer{};
    };
    std::vector<Remembered> recent_ = std::vector<Remembered>(std::size_t{1} << kRecentBits);
};

// Floyd-Steinberg in a serpentine scan: errors in sixteenths, 7 ahead, 3 below behind,
// 5 below, 1 below ahead; entry 0 passes no error on.
void diffuseIntoIndexMap(const platform::Bitmap& bitmap, CandidateGrid& grid, std::vector<std::int32_t>& indexMap) {
    const int W = bitmap.width(), H = bitmap.height(), bpp = bitmap.bytesPerPixel();
    indexMap.assign(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
    // Per row: W + 2 pixels of three channels, the two outer ones catching the error that leaves the image.
    std::vector<int> current(static_cast<std::size_t>(W + 2) * 3, 0), below(current.size(), 0);
    for (int y = 0; y < H; ++y) {
        // After the swap this buffer still holds the errors already spent on the previous row, and
        // they would be added a second time without clearing.
        std::fill(below.begin(), below.end(), 0);
        const bool leftToRight = y % 2 == 0;
        const int step = leftToRight ? 1 : -1;
        const std::uint8_t* row = bitmap.scanLine(y);
        for (int i = 0; i < W; ++i) {
            const int x = leftToRight ? i : W - 1 - i;
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
            const int value[3] = {p[2], p[1], p[0]};
            int* here = &current[static_cast<std::size_t>(x + 1) * 3];
            int working[3];
            for (int k = 0; k < 3; ++k) {
                // The stored errors are sixteenths, so the pixel is scaled by 16 and 8 is added
                // for rounding. A value of 100 with a stored 70 gives 1678, and 1678 / 16 is 104.
                // Negative sums become 0 and sums from 4096 up become 255.
                const int v = 16 * value[k] + here[k] + 8;
                working[k] = v < 0 ? 0 : v >= 4096 ? 255 : v / 16;
            }
            const Candidate chosen = grid.nearest(working);
            indexMap[static_cast<std::size_t>(y) * W + x] = chosen.entry;
            // No error leaves a pixel matched to entry 0, and the error it had received ends here
            // as well.
            if (chosen.entry == 0) continue;
            const int colour[3] = {chosen.r, chosen.g, chosen.b};
            int* ahead = &current[static_cast<std::size_t>(x + 1 + step) * 3];
            int* belowBehind = &below[static_cast<std::size_t>(x + 1 - step) * 3];
            int* belowHere = &below[static_cast<std::size_t>(x + 1) * 3];
            int* belowAhead = &below[static_cast<std::size_t>(x + 1 + step) * 3];
            for (int k = 0; k < 3; ++k) {
                // The difference is taken from the limited working value, so whatever was cut off
                // at 0 or 255 is not passed on. The four weights add up to 16: an error of 10
                // sends 70, 30, 50 and 10 sixteenths, which is 10 levels in total.
                const int e = std::clamp(working[k] - colour[k], -128, 128);
                ahead[k] += 7 * e;
                belowBehind[k] += 3 * e;
                belowHere[k] += 5 * e;
                belowAhead[k] += e;
            }
        }
        // The errors gathered for the next row become its input, and the old buffer is reused.
        std::swap(current, below);
    }
}

// ---- Palette mapping ----------------------------------------------------------------

void mapEntries(ColourEngine& engine) {
    const GmaRecord& rec = engine.gma.active;
    // gamutMap ignores the disabled flag and would run the Default method for method 2, so both
    // cases have to be caught here.
    const bool unmapped = rec.disabled != 0 || rec.method == 2;
    // Works out the cusp samples once for the whole palette. The record and the boundaries must
    // stay unchanged until the loop ends. The adjusted monitor boundary is used as it stands;
    // mapPalette rebuilds it before coming here.
    const CuspTableScope cusps(engine);
    for (PaletteEntry& e : engine.preview.palette) {
        e.mappedJab = unmapped ? e.sourceJab : gamutMap(engine, e.sourceJab);
        // Unmapped entries go through the conversion as well, so display always belongs to
        // mappedJab and is not simply the source colour.
        e.display = jabToCalibratedRgb(engine.conversions, e.mappedJab);
    }
}

// Source column or row of a target one, the ends of both aligned: round(t (S - 1) / (T - 1)).
inline int sourceIndex(int target, int sourceSize, int targetSize) {
    // A single target pixel has no far end to align, and the division below would have a zero
    // divisor.
    if (targetSize <= 1) return 0;
    const std::int64_t span = std::int64_t{targetSize} - 1;
    // Doubling both parts rounds to the nearest index in whole numbers, halves upward. Reducing 5
    // columns to 3 gives (8 + 2) / 4 = 2 for the middle one and (16 + 2) / 4 = 4 for the last.
    return static_cast<int>((std::int64_t{sourceSize - 1} * 2 * target + span) / (2 * span));
}

std::vector<int> sourceIndices(int sourceSize, int targetSize) {
    std::vector<int> out(static_cast<std::size_t>(targetSize));
    for (int t = 0; t < targetSize; ++t) out[static_cast<std::size_t>(t)] = sourceIndex(t, sourceSize, targetSize);
    return out;
}

// The index map's entries as palette indices, checked once per render.
void checkIndexMap(const PreviewImage& preview) {
    // The render loops index without bounds checks and depend on both tests, for the map's size
    // and for the entries in it.
    if (preview.indexMap.size() != static_cast<std::size_t>(preview.width) * static_cast<std::size_t>(preview.height))
        throw std::logic_error("preview: the index map does not fit the preview size");
    for (std::int32_t n : preview.indexMap)
        if (n < 0 || static_cast<std::size_t>(n) >= preview.palette.size())
            throw std::logic_error("preview: the index map names no palette entry");
}

// Puts the Lab reference white back, and refreshes, however the scope is left.
class LabWhiteRestore {
public:
    // Takes its copy of the white on construction, so it has to be created before the white is
    // replaced. The flag is for callers that refresh the state with the temporary white, whose
    // derived values must then be worked out again.
    LabWhiteRestore(ColourState& state, bool refreshAfter) : state_(state), white_(state.labWhite), refresh_(refreshAfter) {}
    ~LabWhiteRestore() {
        state_.labWhite = white_;
        if (refresh_) refresh(state_);
    }
    LabWhiteRestore(const LabWhiteRestore&) = delete;
    LabWhiteRestore& operator=(const LabWhiteRestore&) = delete;

private:
    ColourState& state_;
    Xyz white_;
    bool refresh_;
};

std::uint8_t labByte(double v) { return platform::clampByte(v); }
std::uint8_t chromaByte(double v) { return platform::clampByte(static_cast<long long>(platform::roundHalfEven(v)) + 128); }

// ---- Resampling -----------------------------------------------------------------------

// Where one source column (or row) falls in the target, in 1/256ths of a target pixel:
// at most two target pixels for a reduction.
struct Footprint {
    int first;
    std::uint32_t weightFirst, weightSecond;   // the second is first + 1
};

std::vector<Footprint> footprints(int sourceSize, int targetSize) {
    std::vector<Footprint> out(static_cast<std::size_t>(sourceSize));
    for (int s = 0; s < sourceSize; ++s) {
        // Each pixel ends where the next begins, with the same rounding, so the weights leave no
        // gap. For 5 columns onto 3, column 0 covers 0 to 153 and column 1 covers 153 to 307: it
        // gives 103 to target 0 and 51 to target 1, and target 0 collects exactly 256.
        const std::int64_t from = std::int64_t{s} * targetSize * 256 / sourceSize;
        const std::int64_t to = std::int64_t{s + 1} * targetSize * 256 / sourceSize;
        const int first = static_cast<int>(from / 256);
        const std::int64_t edge = std::int64_t{first + 1} * 256;
        Footprint& f = out[static_cast<std::size_t>(s)];
        f.first = first;
        if (to <= edge || first + 1 >= targetSize) {
            f.weightFirst = static_cast<std::uint32_t>(std::min(to, edge) - from);
            f.weightSecond = 0;
        } else {
            f.weightFirst = static_cast<std::uint32_t>(edge - from);
            f.weightSecond = static_cast<std::uint32_t>(std::min(to - edge, std::int64_t{256}));
        }
    }
    return out;
}

// ---- Gamut diagram ----------------------------------------------------------------

// Per hue sector, the boundary point farthest from the lightness axis (a^2 + b^2 > 1), or the centre.
std::array<platform::Point, kHueSectors> gamutOutline(const SegmentTable& t, int w, int h) {
    std::array<platform::Point, kHueSectors> out{};
    for (int i = 0; i < kHueSectors; ++i) {
        // The search starts from a squared chroma of 1, so a sector with nothing beyond it stays
        // at the centre of the diagram.
        double a = 0.0, b = 0.0, best = 1.0;
        for (int j = 0; j < kElevationBands; ++j) {
            const SegmentPoint& p = t.at(i, j);
            const double c2 = double(p.a) * p.a + double(p.b) * p.b;
            if (c2 > best) {
                best = c2;
                a = p.a;
                b = p.b;
            }
        }
        // Places a = b = 0 at (w/2, h/2) and turns b over, because bitmap rows count downward.
        // renderGamutDiagram uses the inverse of this to find the colour of a pixel, so the two
        // must change together.
        out[static_cast<std::size_t>(i)] = {
            double(platform::roundHalfEven(w * a / kGamutDiagramSpan) + w / 2),
            double(h / 2 - platform::roundHalfEven(h * b / kGamutDiagramSpan))};
    }
    return out;
}

}  // namespace

void setPreviewImage(ColourEngine& engine, const platform::Bitmap& bitmap, int colours) {
    // Tested before the release, so a bitmap of the wrong depth leaves the current preview in
    // place.
    requireSourceDepth(bitmap);
    releasePreview(engine);
    const int k = colours == 0 ? kDefaultPreviewColours : colours;
    // Two places are added for the fixed red and black entries: 64 colours make 66 entries. A
    // count of -1 leaves only the red one, and anything lower gives an empty palette, which
    // buildIndexMap refuses with an AssertionError.
    const int n = std::max(0, k + 2);

    std::vector<platform::Rgb> quantized;
    if (k >= 1) {
        platform::ColorQuantizer quantizer(k, 6);
        quantizer.add(bitmap);
        quantized = quantizer.palette();
    }
    PreviewImage& preview = engine.preview;
    // Built in local variables, so a failure while quantizing or matching leaves the engine
    // without a preview and not with half of one.
    std::vector<PaletteEntry> palette(static_cast<std::size_t>(n));
    fillPalette(engine.conversions, palette, quantized);
    std::vector<std::int32_t> indexMap = buildIndexMap(palette, bitmap);

    preview.palette = std::move(palette);
    preview.indexMap = std::move(indexMap);
    preview.width = bitmap.width();
    preview.height = bitmap.height();
    // Set last, when there is a complete palette to map. The hook maps with the boundary as it is;
    // nothing is mapped by this function itself.
    engine.gma.remapPreviewPalette = [](ColourEngine& e) { mapEntries(e); };
}

std::vector<std::int32_t> buildIndexMap(std::vector<PaletteEntry>& palette, const platform::Bitmap& bitmap) {
    requireSourceDepth(bitmap);
    // The grid writes candidate distances into the palette, hence the reference that is not const.
    // It refuses an empty palette even when the bitmap has no pixels.
    CandidateGrid grid(palette);
    std::vector<std::int32_t> indexMap;
    diffuseIntoIndexMap(bitmap, grid, indexMap);
    return indexMap;
}

PreviewSize fittedPreviewSize(int width, int height) {
    if (width <= 0 || height <= 0) return {0, 0};
    if (width <= kPreviewSide && height <= kPreviewSide) return {width, height};
    // The smaller of the two ratios lets both sides fit and keeps the proportions. The early
    // return above means that a picture is never enlarged.
    const float s = std::min(float(kPreviewSide) / float(height), float(kPreviewSide) / float(width));
    // A very thin picture keeps at least one pixel across.
    const auto fit = [s](int side) { return static_cast<int>(std::max<std::int64_t>(1, platform::roundHalfEven(side * double(s)))); };
    return {fit(width), fit(height)};
}

platform::Bitmap resampleBox(const platform::Bitmap& source, int width, int height) {
    requireSourceDepth(source);
    if (source.empty() || width <= 0 || height <= 0) return {};
    // footprints splits a source pixel over at most two target pixels, which holds only while the
    // target is no larger than the source.
    if (width > source.width() || height > source.height())
        throw std::invalid_argument("resampleBox: the box filter only reduces");
    const int W = source.width(), H = source.height(), bpp = source.bytesPerPixel();
    const std::vector<Footprint> columns = footprints(W, width), rows = footprints(H, height);

    std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * height * 3, 0);
    std::vector<std::uint64_t> weights(static_cast<std::size_t>(width) * height, 0);
    std::vector<std::uint64_t> rowSums(static_cast<std::size_t>(width) * 3), rowWeights(static_cast<std::size_t>(width));
    for (int sy = 0; sy < H; ++sy) {
        // The source row gathered into target columns, then spread over its one or two target rows.
        std::fill(rowSums.begin(), rowSums.end(), 0);
        std::fill(rowWeights.begin(), rowWeights.end(), 0);
        const std::uint8_t* p = source.scanLine(sy);
        for (int sx = 0; sx < W; ++sx, p += bpp) {
            const Footprint& f = columns[static_cast<std::size_t>(sx)];
            const std::size_t t = static_cast<std::size_t>(f.first);
            const std::uint8_t rgb[3] = {p[2], p[1], p[0]};
            for (int k = 0; k < 3; ++k) rowSums[t * 3 + k] += std::uint64_t{f.weightFirst} * rgb[k];
            rowWeights[t] += f.weightFirst;
            if (f.weightSecond) {
                for (int k = 0; k < 3; ++k) rowSums[(t + 1) * 3 + k] += std::uint64_t{f.weightSecond} * rgb[k];
                rowWeights[t + 1] += f.weightSecond;
            }
        }
        const Footprint& f = rows[static_cast<std::size_t>(sy)];
        // Adds the gathered row, scaled by its share, to one target row. The zero test also
        // protects the last row, where f.first + 1 may lie outside the bitmap.
        const auto spread = [&](int ty, std::uint64_t wy) {
            if (wy == 0) return;
            const std::size_t base = static_cast<std::size_t>(ty) * width;
            for (int tx = 0; tx < width; ++tx) {
                const std::size_t i = base + static_cast<std::size_t>(tx);
                for (int k = 0; k < 3; ++k) sums[i * 3 + k] += wy * rowSums[static_cast<std::size_t>(tx) * 3 + k];
                weights[i] += wy * rowWeights[static_cast<std::size_t>(tx)];
            }
        };
        spread(f.first, f.weightFirst);
        spread(f.first + 1, f.weightSecond);
    }

    platform::Bitmap out(width, height, 24);
    for (int ty = 0; ty < height; ++ty) {
        std::uint8_t* d = out.scanLine(ty);
        for (int tx = 0; tx < width; ++tx, d += 3) {
            const std::size_t i = static_cast<std::size_t>(ty) * width + static_cast<std::size_t>(tx);
            // Each target pixel has a full weight of 256 * 256 = 65536, so the divisor is 65537.
            // Together with the added 255 this keeps even areas exact: for 255 the sum is 255 *
            // 65537, which gives 255 again. Mixed areas round down.
            const std::uint64_t weight = weights[i] + 1;
            d[2] = static_cast<std::uint8_t>((sums[i * 3 + 0] + 255) / weight);
            d[1] = static_cast<std::uint8_t>((sums[i * 3 + 1] + 255) / weight);
            d[0] = static_cast<std::uint8_t>((sums[i * 3 + 2] + 255) / weight);
        }
    }
    return out;
}

void setPreviewFromBitmap(ColourEngine& engine, const platform::Bitmap& bitmap) {
    // An empty bitmap gets the size 0 by 0, and resampleBox then returns an empty bitmap, which
    // the depth check lets through.
    const PreviewSize size = fittedPreviewSize(bitmap.width(), bitmap.height());
    const platform::Bitmap resampled = resampleBox(bitmap, size.width, size.height);
    setPreviewImage(engine, resampled, engine.preview.paletteLevel);
}

void setPreviewFromHostBitmap(ColourEngine& engine, const platform::Bitmap* bitmap) {
    // Done first, so a null bitmap or a failed conversion leaves no old picture behind.
    releasePreview(engine);
    if (!bitmap) return;
    setPreviewFromBitmap(engine, *bitmap);
    // Runs before mapPalette so that the boundary and the display colours are worked out with the
    // settings it applied.
    if (engine.preview.applyMonitorSettings) engine.preview.applyMonitorSettings(engine);
    mapPalette(engine);
}

void releasePreview(ColourEngine& engine) {
    PreviewImage& preview = engine.preview;
    // Only the picture goes: the palette level and the monitor settings hook stay for the next
    // one. Clearing the re-map hook tells the rest of the engine that no palette exists.
    preview.palette = {};
    preview.indexMap = {};
    preview.width = preview.height = 0;
    engine.gma.remapPreviewPalette = nullptr;
}

void mapPalette(ColourEngine& engine) {
    if (!engine.preview.exists()) return;
    // The mapping measures the source extent in this boundary, so it has to match the active
    // record before the first entry is mapped.
    buildAdjustedMonitorBoundary(engine);
    mapEntries(engine);
}

void showPaletteUnmapped(ColourEngine& engine) {
    for (PaletteEntry& e : engine.preview.palette) {
        // The active record is left alone, so the next mapPalette brings the mapped colours back.
        e.mappedJab = e.sourceJab;
        e.display = jabToCalibratedRgb(engine.conversions, e.mappedJab);
    }
}

std::optional<platform::Bitmap> renderPreview(const ColourEngine& engine, int width, int height) {
    const PreviewImage& preview = engine.preview;
    if (!preview.exists() || preview.indexMap.empty() || width < 0 || height < 0) return std::nullopt;
    checkIndexMap(preview);
    const int W = preview.width, H = preview.height;
    // A zero stands for the preview's own size, separately for each side; negative sizes were
    // refused above.
    if (width == 0) width = W;
    if (height == 0) height = H;
    const std::vector<int> columns = sourceIndices(W, width), rows = sourceIndices(H, height);

    platform::Bitmap out(width, height, 24);
    for (int y = 0; y < height; ++y) {
        const std::int32_t* source = preview.indexMap.data() + static_cast<std::size_t>(rows[static_cast<std::size_t>(y)]) * W;
        std::uint8_t* d = out.scanLine(y);
        for (int x = 0; x < width; ++x, d += 3) {
            const Rgb8 c = preview.palette[static_cast<std::size_t>(source[columns[static_cast<std::size_t>(x)]])].display;
            d[0] = c.B;
            d[1] = c.G;
            d[2] = c.R;
        }
    }
    return out;
}

std::optional<platform::Bitmap> renderLabPreview(ColourEngine& engine, const GmaRecord& record) {
    if (!engine.preview.exists() || engine.preview.indexMap.empty()) return std::nullopt;
    // The record stays active and the palette stays mapped with it after the call. Mapping comes
    // before the white is exchanged, so it runs on the regular colour state.
    engine.gma.active = record;
    mapPalette(engine);

    ColourState& state = engine.conversions;
    const LabWhiteRestore restore(state, true);
    state.labWhite = state.printWhite;
    refresh(state);

    const PreviewImage& preview = engine.preview;
    checkIndexMap(preview);
    // Converted once per palette entry; the pixel loop then only copies three bytes.
    std::vector<std::array<std::uint8_t, 3>> labBytes(preview.palette.size());
    for (std::size_t i = 0; i < preview.palette.size(); ++i) {
        const Lab lab = jabToLab(state, preview.palette[i].mappedJab);
        // L from 0 to 100 is spread over 0 to 255. The bytes are written in the order L, a, b, so
        // L takes the place of blue in the bitmap.
        labBytes[i] = {labByte(2.55 * lab.L), chromaByte(lab.a), chromaByte(lab.b)};
    }
    const int W = preview.width, H = preview.height;
    // Source and target sizes are equal here, so sourceIndex gives each column and row its own
    // number.
    const std::vector<int> columns = sourceIndices(W, W), rows = sourceIndices(H, H);
    platform::Bitmap out(W, H, 24);
    for (int y = 0; y < H; ++y) {
        const std::int32_t* source = preview.indexMap.data() + static_cast<std::size_t>(rows[static_cast<std::size_t>(y)]) * W;
        std::uint8_t* d = out.scanLine(y);
        for (int x = 0; x < W; ++x, d += 3) {
            const auto& lab = labBytes[static_cast<std::size_t>(source[columns[static_cast<std::size_t>(x)]])];
            d[0] = lab[0];
            d[1] = lab[1];
            d[2] = lab[2];
        }
    }
    return out;
}

platform::Bitmap convertBitmapToLab(ColourEngine& engine, const platform::Bitmap& bitmap) {
    requireSourceDepth(bitmap);
    if (bitmap.empty()) return {};
    ColourState& state = engine.conversions;
    // No refresh is needed on leaving, since this function never refreshes the state with the
    // monitor white.
    const LabWhiteRestore restore(state, false);
    state.labWhite = state.monitor.rgbWhite;

    platform::Bitmap out(bitmap.width(), bitmap.height(), 24);
    const int bpp = bitmap.bytesPerPixel();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* s = bitmap.scanLine(y);
        std::uint8_t* d = out.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, s += bpp, d += 3) {
            const Lab lab = rgbToLab(state, Rgb8{s[2], s[1], s[0]});
            d[0] = labByte(lab.L * 255.0 / 100.0);
            d[1] = chromaByte(lab.a);
            d[2] = chromaByte(lab.b);
        }
    }
    return out;
}

std::optional<platform::Bitmap> renderGamutDiagram(ColourEngine& engine, int width, int height) {
    if (width < 1 || height < 1) return std::nullopt;
    const int w = width, h = height;
    const auto monitor = gamutOutline(engine.gamut.monitor, w, h);
    const auto printer = gamutOutline(engine.gamut.printer, w, h);

    constexpr platform::Rgb kBlack{0, 0, 0}, kMonitorFill{255, 0, 0}, kPrinterFill{0, 0, 255};
    constexpr platform::Rgb kPrinterOutline{0, 0, 128}, kGrid{160, 160, 160};
    platform::Bitmap out(w, h, 24);
    {
        platform::Canvas canvas(out);
        canvas.fill({255, 255, 255});
        for (int k = 0; k <= 20; ++k) {
            const double x = w * k / 10, y = h * k / 10;
            canvas.line({x, 0}, {x, double(h - 1)}, {kGrid});
            canvas.line({0, y}, {double(w - 1), y}, {kGrid});
        }
        canvas.polygon(monitor, kMonitorFill, platform::Pen{kBlack});
        canvas.polygon(printer, kPrinterFill, platform::Pen{kPrinterOutline});
        // The printer fill has covered part of the first outline, so the monitor's edge is drawn
        // again on top.
        canvas.polygon(monitor, std::nullopt, platform::Pen{kBlack});
        // The loop below reads and changes the bitmap's bytes directly, so the drawing has to be
        // in them by now.
        canvas.flush();

        // The fills become the colours they stand for: the monitor gamut beyond the
        // printer's lightened at L = 60, the printer gamut at L = 65.
        ColourState& state = engine.conversions;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* p = out.scanLine(y);
            const double b = double(h / 2 - y) * kGamutDiagramSpan / h;
            for (int x = 0; x < w; ++x, p += 3) {
                const double a = double(x - w / 2) * kGamutDiagramSpan / w;
                // The two fills serve as markers: full red or full blue with no green. The white
                // ground and the grey grid have green, and the dark blue outline has only 128, so
                // they are left alone. New fill colours would need new tests here.
                if (p[2] == 255 && p[1] == 0) {
                    const Rgb8 c = labToRgb(state, Lab{60.0, a, b});
                    // Two parts of the colour and one part of white: a channel of 90 becomes (180
                    // + 255) / 3 = 145, and 255 stays 255.
                    p[2] = static_cast<std::uint8_t>((2 * c.R + 255) / 3);
                    p[1] = static_cast<std::uint8_t>((2 * c.G + 255) / 3);
                    p[0] = static_cast<std::uint8_t>((2 * c.B + 255) / 3);
                } else if (p[0] == 255 && p[1] == 0) {
                    const Rgb8 c = labToRgb(state, Lab{65.0, a, b});
                    p[2] = c.R;
                    p[1] = c.G;
                    p[0] = c.B;
                }
            }
        }
        // The axes cross at w/2 and h/2, the same centre that gamutOutline uses, and come last so
        // that they lie over the recoloured areas.
        canvas.line({double(w / 2), 0}, {double(w / 2), double(h - 1)}, {kBlack});
        canvas.line({0, double(h / 2)}, {double(w - 1), double(h / 2)}, {kBlack});
    }
    return out;
}

}  // namespace quendra::colour
