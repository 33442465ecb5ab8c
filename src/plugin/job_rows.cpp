#include "plugin/job_rows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "output/print_engine.h"
#include "separation/separation.h"
#include "separation/separation_tables.h"

namespace quendra::plugin {

namespace {

bool separatedChannelCount(int channels) { return channels == 4 || channels == 6 || channels == 8; }

// One step of a component's walk, without a table: the carry is all that links a pixel
// to the next one, so the loop runs at the speed of an add and a mask.
// (Up to 254, s div 4 is also the 63 of 252 ... 254.)
inline void gridStep(unsigned byte, unsigned& carry, bool withCarry, unsigned& index) {
    const unsigned s = byte + carry;
    const bool top = s >= 255;
    index = top ? 64u : s >> 2;
    if (withCarry) carry = top ? 0u : s & 3u;
}

// The cells of a row first (three independent carry chains), then each table read along
// them: the reads of one pixel no longer wait for the walk of the next.
template <bool WithCarry>
void walkCells(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int n, std::uint32_t* cells) {
    unsigned ca = 0, cb = 0, cc = 0;
    for (int i = 0; i < n; ++i) {
        unsigned ia, ib, ic;
        gridStep(a[i], ca, WithCarry, ia);
        gridStep(b[i], cb, WithCarry, ib);
        gridStep(c[i], cc, WithCarry, ic);
        cells[i] = ia * 4225u + ib * 65u + ic;
    }
}

}  // namespace

void ChannelRows::allocate(int channels, int width) {
    if (channels < 0 || channels > 8 || width < 0)
        throw std::invalid_argument("Channel rows of " + std::to_string(width) + " pixels for " +
                                    std::to_string(channels) + " channels");
    free();
    width_ = width;
    storage_.assign(static_cast<std::size_t>(channels) * stride(), 255);
    cells_.assign(static_cast<std::size_t>(width) + 8, 0);
    channels_ = channels;
}

void ChannelRows::free() {
    storage_ = {};
    cells_ = {};
    channels_ = 0;
    width_ = 0;
}

std::array<const std::uint8_t*, 8> ChannelRows::rows() const {
    std::array<const std::uint8_t*, 8> r{};
    for (int ch = 0; ch < channels_; ++ch) r[static_cast<std::size_t>(ch)] = row(ch);
    return r;
}

void gridIndices(const std::uint8_t* component, int n, bool withCarry, std::uint8_t* indices) {
    unsigned carry = 0;
    for (int i = 0; i < n; ++i) {
        unsigned index;
        gridStep(component[i], carry, withCarry, index);
        indices[i] = static_cast<std::uint8_t>(index);
    }
}

void separateRowByTables(const separation::SeparationTables& tables, int colourMode, const std::uint8_t* row0,
                         const std::uint8_t* row1, const std::uint8_t* row2, int n, ChannelRows& rows) {
    const int channels = rows.channels();
    if (!tables.exist() || tables.channels() < channels) throw std::logic_error("The job has no separation tables");
    if (!row0 || !row1 || !row2) throw std::invalid_argument("A data row is missing");
    n = std::clamp(n, 0, rows.width());
    // Colour mode 2 is L*, a*, b* in row order and takes no carry; the others are blue,
    // green, red rows walked as red, green, blue.
    const bool lab = colourMode == 2;
    std::uint32_t* cells = rows.cells();
    if (lab) walkCells<false>(row0, row1, row2, n, cells);
    else walkCells<true>(row2, row1, row0, n, cells);
    // The cell-by-cell copy of the tables gives all the channels of a cell in one load.
    if (const std::uint32_t* cells4 = tables.interleaved4(); cells4 && channels == 4) {
        std::uint8_t *c0 = rows.row(0), *c1 = rows.row(1), *c2 = rows.row(2), *c3 = rows.row(3);
        for (int i = 0; i < n; ++i) {
            const std::uint32_t v = cells4[cells[i]];
            c0[i] = static_cast<std::uint8_t>(v);
            c1[i] = static_cast<std::uint8_t>(v >> 8);
            c2[i] = static_cast<std::uint8_t>(v >> 16);
            c3[i] = static_cast<std::uint8_t>(v >> 24);
        }
        return;
    }
    if (const std::uint64_t* cells8 = tables.interleaved8(); cells8 && channels > 4) {
        std::uint8_t* out[8];
        for (int k = 0; k < channels; ++k) out[k] = rows.row(k);
        for (int i = 0; i < n; ++i) {
            const std::uint64_t v = cells8[cells[i]];
            for (int k = 0; k < channels; ++k) out[k][i] = static_cast<std::uint8_t>(v >> (8 * k));
        }
        return;
    }
    for (int k = 0; k < channels; ++k) {
        const std::uint8_t* table = tables.table(k);
        std::uint8_t* out = rows.row(k);
        for (int i = 0; i < n; ++i) out[i] = table[cells[i]];
    }
}

void separateRowDirect(const colour::ColourEngine& engine, const std::uint8_t* row0, const std::uint8_t* row1,
                       const std::uint8_t* row2, const std::uint8_t* row3, int n, ChannelRows& rows) {
    if (!row0 || !row1 || !row2 || !row3) throw std::invalid_argument("A data row is missing");
    n = std::clamp(n, 0, rows.width());
    const int channels = rows.channels();
    const bool separated = separatedChannelCount(channels);
    for (int i = 0; i < n; ++i) {
        const separation::PlaneValues v = separation::separatePixelDirect(engine, row0[i], row1[i], row2[i], row3[i]);
        for (int k = 0; k < channels; ++k) rows.row(k)[i] = separated ? v[static_cast<std::size_t>(k)] : 255;
    }
}

void separateRowInkAmounts(const colour::ColourEngine& engine, const std::uint8_t* a, const std::uint8_t* b, int n,
                           ChannelRows& rows) {
    if (!a || !b) throw std::invalid_argument("A data row is missing");
    n = std::clamp(n, 0, rows.width());
    const int channels = rows.channels();
    const bool separated = separatedChannelCount(channels);
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* pa = a + 3 * static_cast<std::size_t>(i);
        const std::uint8_t* pb = b + 3 * static_cast<std::size_t>(i);
        const separation::PlaneValues v = separation::separateInkAmounts(engine, pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]);
        for (int k = 0; k < channels; ++k) rows.row(k)[i] = separated ? v[static_cast<std::size_t>(k)] : 255;
    }
}

void ResampleMap::build(int sourceWidth, int outputWidth) {
    clear();
    outputWidth_ = std::max(outputWidth, 0);
    identity_ = sourceWidth == outputWidth;
    if (identity_) return;
    map_.resize(static_cast<std::size_t>(outputWidth_));
    for (int x = 0; x < outputWidth_; ++x)
        map_[static_cast<std::size_t>(x)] =
            outputWidth_ > 1 ? static_cast<std::int32_t>(std::int64_t{x} * (sourceWidth - 1) / (outputWidth_ - 1)) : 0;
}

void ResampleMap::clear() {
    map_ = {};
    outputWidth_ = 0;
    identity_ = false;
}

void transferChannelRows(const ChannelRows& rows, const ResampleMap& map, output::TPrintEngine& engine) {
    engine.ClearPlanes();
    if (!engine.Row) return;
    output::RowRecord& row = *engine.Row;
    const int channels = rows.channels();
    if (!separatedChannelCount(channels)) return;
    const int planes = std::min(channels, row.PlaneCount);
    const int width = std::min(row.Width, map.outputWidth());
    // The map only reaches pixels 0 ... source width - 1 of the channel rows.
    if (width > 0 && map.source(width - 1) >= rows.width() + 8) throw std::logic_error("Resampling outside the rows");
    for (int k = 0; k < planes; ++k) {
        const std::uint8_t* in = rows.row(k);
        std::uint8_t* out = row.PlaneBuffer[static_cast<std::size_t>(k)];
        if (map.identity()) {
            std::memcpy(out, in, static_cast<std::size_t>(width));
            continue;
        }
        for (int x = 0; x < width; ++x) out[x] = in[map.source(x)];
    }
}

}  // namespace quendra::plugin
