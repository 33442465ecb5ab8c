/*
 * Turns a data row into one byte row per ink channel, and these into the engine's planes. For the
 * table separation a first pass makes one cell number of each pixel's three components and stores
 * it in the ChannelRows; a second pass reads the channel tables at those cells. The plain and the
 * vector walk must give equal bytes, so a change to the grid rule has to be made in both. The
 * direct separations skip the tables and ask the colour engine pixel by pixel. ChannelRows must be
 * allocated and the ResampleMap built before rows are transferred.
 */
#include "plugin/job_rows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "output/print_engine.h"
#include "platform/cpu_features.h"
#include "separation/separation.h"
#include "separation/separation_tables.h"

namespace quendra::plugin {

namespace {

// With any other count the direct separations write 255 throughout, and transferChannelRows leaves
// the planes cleared.
bool separatedChannelCount(int channels) { return channels == 4 || channels == 6 || channels == 8; }

// One step of a component's walk, without a table: the carry is all that links a pixel
// to the next one, so the loop runs at the speed of an add and a mask.
// (Up to 254, s div 4 is also the 63 of 252 ... 254.)
inline void gridStep(unsigned byte, unsigned& carry, bool withCarry, unsigned& index) {
    // A row of 10s gives s = 10, 12, 10, 12 and the indices 2, 3, 2, 3: the remainder handed on
    // keeps the mean at 2.5, where 10 div 4 alone would stay at 2.
    const unsigned s = byte + carry;
    // s is at most 255 + 3 = 258. From 255 on the last grid point is taken and the remainder
    // dropped: byte 253 with carry 2 gives 64 and carry 0, while 254 without carry gives 63 and
    // carry 2.
    const bool top = s >= 255;
    index = top ? 64u : s >> 2;
    if (withCarry) carry = top ? 0u : s & 3u;
}

// The cells of a row first (three independent carry chains), then each table read along
// them: the reads of one pixel no longer wait for the walk of the next.
template <bool WithCarry>
void walkCells(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int n, std::uint32_t* cells) {
    // The carries live only in this call, so a row has to be walked in one call from its first
    // pixel; split in two, it would lose the carry at the seam.
    unsigned ca = 0, cb = 0, cc = 0;
    for (int i = 0; i < n; ++i) {
        unsigned ia, ib, ic;
        gridStep(a[i], ca, WithCarry, ia);
        gridStep(b[i], cb, WithCarry, ib);
        gridStep(c[i], cc, WithCarry, ic);
        // 4225 is 65 * 65, so a varies slowest and c fastest. The largest cell is 64 * 4225 + 64 *
        // 65 + 64 = 274624, the last of the 65 * 65 * 65 grid points.
        cells[i] = ia * 4225u + ib * 65u + ic;
    }
}

}  // namespace

void ChannelRows::allocate(int channels, int width) {
    // Checked before free(), so a refused call leaves the earlier rows as they were.
    if (channels < 0 || channels > 8 || width < 0)
        throw std::invalid_argument("Channel rows of " + std::to_string(width) + " pixels for " +
                                    std::to_string(channels) + " channels");
    free();
    // Set before the storage because stride() is computed from it. channels_ comes last: if an
    // allocation throws, the object reports no channels.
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

// The pointers hold only until the next allocate() or free().
std::array<const std::uint8_t*, 8> ChannelRows::rows() const {
    std::array<const std::uint8_t*, 8> r{};
    for (int ch = 0; ch < channels_; ++ch) r[static_cast<std::size_t>(ch)] = row(ch);
    return r;
}

// Applies the same step as the table walk to a single component; an index is at most 64 and so
// fits a byte.
void gridIndices(const std::uint8_t* component, int n, bool withCarry, std::uint8_t* indices) {
    unsigned carry = 0;
    for (int i = 0; i < n; ++i) {
        unsigned index;
        gridStep(component[i], carry, withCarry, index);
        indices[i] = static_cast<std::uint8_t>(index);
    }
}

namespace {

void walkRowPlain(const separation::SeparationTables& tables, const separation::InterleavedTables& interleaved,
                  int colourMode, const std::uint8_t* row0, const std::uint8_t* row1, const std::uint8_t* row2, int n,
                  ChannelRows& rows) {
    const int channels = rows.channels();
    // More table channels than rows are accepted and the surplus is not read; with fewer, the
    // loops below would ask for tables that do not exist.
    if (!tables.exist() || tables.channels() < channels) throw std::logic_error("The job has no separation tables");
    if (!row0 || !row1 || !row2) throw std::invalid_argument("A data row is missing");
    // The cells and the channel rows are sized from the width, so a longer data row is cut here
    // and a negative n becomes an empty walk.
    n = std::clamp(n, 0, rows.width());
    // Colour mode 2 is L*, a*, b* in row order and takes no carry; the others are blue,
    // green, red rows walked as red, green, blue.
    const bool lab = colourMode == 2;
    std::uint32_t* cells = rows.cells();
    if (lab) walkCells<false>(row0, row1, row2, n, cells);
    else walkCells<true>(row2, row1, row0, n, cells);
    // The cell-by-cell copy of the tables gives all the channels of a cell in one load.
    if (const std::uint32_t* cells4 = interleaved.cells4(); cells4 && channels == 4) {
        std::uint8_t *c0 = rows.row(0), *c1 = rows.row(1), *c2 = rows.row(2), *c3 = rows.row(3);
        for (int i = 0; i < n; ++i) {
            const std::uint32_t v = cells4[cells[i]];
            // Channel 0 is the lowest byte of the cell: 0x04030201 gives 1, 2, 3, 4 for channels 0
            // to 3.
            c0[i] = static_cast<std::uint8_t>(v);
            c1[i] = static_cast<std::uint8_t>(v >> 8);
            c2[i] = static_cast<std::uint8_t>(v >> 16);
            c3[i] = static_cast<std::uint8_t>(v >> 24);
        }
        return;
    }
    // The wide cells serve five to eight channels. With fewer than four channels, or without a
    // matching copy, the loop over the single tables below does the work.
    if (const std::uint64_t* cells8 = interleaved.cells8(); cells8 && channels > 4) {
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

}  // namespace

#if defined(__x86_64__)
namespace {

#define QUENDRA_SSSE3 __attribute__((target("ssse3")))

// The grid indices of 16 pixels of one component. Without a byte of 252 or more in the
// block no carry is dropped, so the carry into pixel i is (carry in + the bytes before
// i) mod 4: a prefix sum of bytes, whose low two bits stay right when the sums wrap.
QUENDRA_SSSE3 inline __m128i gridIndices16(const std::uint8_t* p, unsigned& carry) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The larger of b and 252 equals b exactly when b is 252 or more. Up to 251 even a carry of 3
    // gives only 254, which still passes its remainder on.
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(b, _mm_set1_epi8(static_cast<char>(252))), b);
    const int highMask = _mm_movemask_epi8(high);
    if (highMask == 0) {
        // Each step doubles the reach of the sum, over 2, 4, 8 and then 16 bytes, so that byte i
        // ends as the sum of bytes 0 to i.
        __m128i sum = _mm_add_epi8(b, _mm_slli_si128(b, 1));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 2));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 4));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 8));
        // Taking b off again leaves the sum of the bytes before pixel i, which is what its carry
        // depends on.
        const __m128i before = _mm_and_si128(_mm_add_epi8(_mm_sub_epi8(sum, b), _mm_set1_epi8(static_cast<char>(carry))),
                                             _mm_set1_epi8(3));
        const __m128i s = _mm_add_epi8(b, before);   // at most 251 + 3
        // The high byte of word 7 is byte 15, the sum of the whole block; with the old carry
        // added, its low two bits are the carry into the next block.
        carry = ((static_cast<unsigned>(_mm_extract_epi16(sum, 7)) >> 8) + carry) & 3u;
        // There is no byte shift, so the word shift lets two bits of the upper byte fall into the
        // lower one, and the mask removes them: 0x0308 becomes 0x00c2, and 0xc2 & 0x3f is 2, the
        // same as 8 div 4.
        return _mm_and_si128(_mm_srli_epi16(s, 2), _mm_set1_epi8(0x3f));
    }
    // With 255 in all 16 bytes every sum is at least 255 whatever carry comes in, so each index is
    // 64 and nothing is carried on.
    if (highMask == 0xffff && _mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(255)))) == 0xffff) {
        carry = 0;
        return _mm_set1_epi8(64);
    }
    // A mixed block may drop a carry midway, which the prefix sum cannot express, so it goes pixel
    // by pixel from the current carry. The alignment is required by the aligned load below.
    alignas(16) std::uint8_t indices[16];
    for (int i = 0; i < 16; ++i) {
        unsigned index;
        gridStep(p[i], carry, true, index);
        indices[i] = static_cast<std::uint8_t>(index);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(indices));
}

// Without carry: byte div 4, and 255 one further.
QUENDRA_SSSE3 inline __m128i gridIndices16NoCarry(const std::uint8_t* p) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i quarter = _mm_and_si128(_mm_srli_epi16(b, 2), _mm_set1_epi8(0x3f));
    // The comparison gives -1 where the byte is 255, so subtracting it turns 63 into 64; 254 stays
    // at 63.
    return _mm_sub_epi8(quarter, _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(255))));
}

// cells[0 ... 15] := a * 4225 + b * 65 + c.
QUENDRA_SSSE3 inline void storeCells16(__m128i a, __m128i b, __m128i c, std::uint32_t* cells) {
    const __m128i zero = _mm_setzero_si128();
    // Each 32-bit lane pairs 4225 in its low half with 65 in its high half, matching the a, b
    // order of the unpacking below. Both fit a signed 16-bit word, as the multiply-add needs.
    const __m128i weights = _mm_set1_epi32(65 << 16 | 4225);
    const __m128i a16[2] = {_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero)};
    const __m128i b16[2] = {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
    const __m128i c16[2] = {_mm_unpacklo_epi8(c, zero), _mm_unpackhi_epi8(c, zero)};
    // h = 0 takes pixels 0 to 7 and h = 1 pixels 8 to 15; lo holds the first four of each half and
    // hi the next four, so the cells stay in pixel order.
    for (int h = 0; h < 2; ++h) {
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a16[h], b16[h]), weights),
                                         _mm_unpacklo_epi16(c16[h], zero));
        const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a16[h], b16[h]), weights),
                                         _mm_unpackhi_epi16(c16[h], zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8 * h), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8 * h + 4), hi);
    }
}

template <bool WithCarry>
QUENDRA_SSSE3 void walkCellsSsse3(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int n,
                                  std::uint32_t* cells) {
    // Declared outside both loops so that each block, and then the tail, goes on with the carry
    // the pixels before it left.
    unsigned ca = 0, cb = 0, cc = 0;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        if constexpr (WithCarry) {
            const __m128i ia = gridIndices16(a + i, ca);
            const __m128i ib = gridIndices16(b + i, cb);
            const __m128i ic = gridIndices16(c + i, cc);
            storeCells16(ia, ib, ic, cells + i);
        } else {
            storeCells16(gridIndices16NoCarry(a + i), gridIndices16NoCarry(b + i), gridIndices16NoCarry(c + i),
                         cells + i);
        }
    }
    // The last 0 to 15 pixels, which a 16-byte load could read past the end of the row: for n = 35
    // two blocks cover 32 pixels and 3 are left.
    for (; i < n; ++i) {
        unsigned ia, ib, ic;
        gridStep(a[i], ca, WithCarry, ia);
        gridStep(b[i], cb, WithCarry, ib);
        gridStep(c[i], cc, WithCarry, ic);
        cells[i] = ia * 4225u + ib * 65u + ic;
    }
}

// Four channels of 16 cells (4 bytes a cell) into the channel rows: one load per
// cell, then a transpose, 16 bytes a store.
QUENDRA_SSSE3 void readCells4(const std::uint32_t* table, const std::uint32_t* cells, int n, std::uint8_t* const out[4]) {
    // Gathers the bytes of four cells by channel: the four bytes of channel 0 first, then those of
    // channels 1, 2 and 3.
    const __m128i byChannel = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const std::uint32_t* c = cells + i;
        __m128i r[4];
        for (int j = 0; j < 4; ++j)
            r[j] = _mm_shuffle_epi8(_mm_setr_epi32(static_cast<int>(table[c[4 * j]]), static_cast<int>(table[c[4 * j + 1]]),
                                                   static_cast<int>(table[c[4 * j + 2]]),
                                                   static_cast<int>(table[c[4 * j + 3]])),
                                    byChannel);
        // r[j] holds cells 4j to 4j + 3. After this step t0 has channels 0 and 1 of cells 0 to 7
        // and t1 the same of cells 8 to 15; t2 and t3 hold channels 2 and 3 likewise.
        const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
        const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
        // Joining the low or high halves puts cells 0 to 7 before cells 8 to 15, one full channel
        // per store.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + i), _mm_unpacklo_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1] + i), _mm_unpackhi_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2] + i), _mm_unpacklo_epi64(t2, t3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[3] + i), _mm_unpackhi_epi64(t2, t3));
    }
    for (; i < n; ++i) {
        const std::uint32_t v = table[cells[i]];
        for (int k = 0; k < 4; ++k) out[k][i] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

// Five to eight channels of 16 cells (8 bytes a cell): an 8 x 8 transpose of byte
// pairs; only the first `channels` rows are stored.
QUENDRA_SSSE3 void readCells8(const std::uint64_t* table, const std::uint32_t* cells, int n, int channels,
                              std::uint8_t* const out[8]) {
    // Interleaves two cells so that the two bytes of each channel lie side by side as one 16-bit
    // unit, which the unpacking below moves as a whole.
    const __m128i byChannel = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const std::uint32_t* c = cells + i;
        __m128i a[8];
        // a[j] holds cells 2j and 2j + 1. _mm_set_epi64x takes the high half first, hence the odd
        // cell before the even one.
        for (int j = 0; j < 8; ++j)
            a[j] = _mm_shuffle_epi8(_mm_set_epi64x(static_cast<long long>(table[c[2 * j + 1]]),
                                                   static_cast<long long>(table[c[2 * j]])),
                                    byChannel);
        __m128i b[8], d[8];
        for (int j = 0; j < 4; ++j) {
            // Groups of four cells: b[2j] gets their channels 0 to 3 and b[2j + 1] their channels
            // 4 to 7.
            b[2 * j] = _mm_unpacklo_epi16(a[2 * j], a[2 * j + 1]);
            b[2 * j + 1] = _mm_unpackhi_epi16(a[2 * j], a[2 * j + 1]);
        }
        // Now eight cells together: c0 to c3 hold cells 0 to 7, with two channels each in rising
        // order, and c4 to c7 the same channels of cells 8 to 15.
        const __m128i c0 = _mm_unpacklo_epi32(b[0], b[2]), c1 = _mm_unpackhi_epi32(b[0], b[2]);
        const __m128i c2 = _mm_unpacklo_epi32(b[1], b[3]), c3 = _mm_unpackhi_epi32(b[1], b[3]);
        const __m128i c4 = _mm_unpacklo_epi32(b[4], b[6]), c5 = _mm_unpackhi_epi32(b[4], b[6]);
        const __m128i c6 = _mm_unpacklo_epi32(b[5], b[7]), c7 = _mm_unpackhi_epi32(b[5], b[7]);
        d[0] = _mm_unpacklo_epi64(c0, c4);
        d[1] = _mm_unpackhi_epi64(c0, c4);
        d[2] = _mm_unpacklo_epi64(c1, c5);
        d[3] = _mm_unpackhi_epi64(c1, c5);
        d[4] = _mm_unpacklo_epi64(c2, c6);
        d[5] = _mm_unpackhi_epi64(c2, c6);
        d[6] = _mm_unpacklo_epi64(c3, c7);
        d[7] = _mm_unpackhi_epi64(c3, c7);
        // The pointers from `channels` on are null, so the surplus channels must not be stored.
        for (int k = 0; k < channels; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k] + i), d[k]);
    }
    for (; i < n; ++i) {
        const std::uint64_t v = table[cells[i]];
        for (int k = 0; k < channels; ++k) out[k][i] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

// Makes no checks of its own: the caller must have verified the tables and the three rows and
// limited n to the width of the channel rows.
QUENDRA_SSSE3 void separateRowSsse3(const separation::SeparationTables& tables,
                                    const separation::InterleavedTables& interleaved, bool lab,
                                    const std::uint8_t* row0, const std::uint8_t* row1, const std::uint8_t* row2,
                                    int n, ChannelRows& rows) {
    const int channels = rows.channels();
    std::uint32_t* cells = rows.cells();
    // The same choice of axes and carry as in walkRowPlain; the two have to change together.
    if (lab) walkCellsSsse3<false>(row0, row1, row2, n, cells);
    else walkCellsSsse3<true>(row2, row1, row0, n, cells);
    std::uint8_t* out[8] = {};
    for (int k = 0; k < channels; ++k) out[k] = rows.row(k);
    if (const std::uint32_t* cells4 = interleaved.cells4(); cells4 && channels == 4) return readCells4(cells4, cells, n, out);
    if (const std::uint64_t* cells8 = interleaved.cells8(); cells8 && channels > 4)
        return readCells8(cells8, cells, n, channels, out);
    for (int k = 0; k < channels; ++k) {
        const std::uint8_t* table = tables.table(k);
        for (int i = 0; i < n; ++i) out[k][i] = table[cells[i]];
    }
}

#undef QUENDRA_SSSE3

}  // namespace
#endif

// Keeps the address of the tables, not a copy, and asks for the processor's features once here
// rather than for each row.
TableWalker::TableWalker(const separation::SeparationTables& tables, bool interleaved)
    : tables_(&tables),
      cells_(interleaved ? separation::InterleavedTables(tables) : separation::InterleavedTables()),
      vector_(platform::cpuFeatures().ssse3) {}

void TableWalker::walk(int colourMode, const std::uint8_t* row0, const std::uint8_t* row1, const std::uint8_t* row2,
                       int n, ChannelRows& rows) const {
#if defined(__x86_64__)
    if (vector_) {
        // These checks repeat those of walkRowPlain because the vector walk is entered without
        // passing through it.
        if (!tables_ || !tables_->exist() || tables_->channels() < rows.channels())
            throw std::logic_error("The job has no separation tables");
        if (!row0 || !row1 || !row2) throw std::invalid_argument("A data row is missing");
        return separateRowSsse3(*tables_, cells_, colourMode == 2, row0, row1, row2, std::clamp(n, 0, rows.width()),
                                rows);
    }
#endif
    walkPlain(colourMode, row0, row1, row2, n, rows);
}

void TableWalker::walkPlain(int colourMode, const std::uint8_t* row0, const std::uint8_t* row1,
                            const std::uint8_t* row2, int n, ChannelRows& rows) const {
    // A default-constructed walker has no tables; this stops it before the pointer is followed.
    if (!tables_) throw std::logic_error("The job has no separation tables");
    walkRowPlain(*tables_, cells_, colourMode, row0, row1, row2, n, rows);
}

void separateRowDirect(const colour::ColourEngine& engine, const std::uint8_t* row0, const std::uint8_t* row1,
                       const std::uint8_t* row2, const std::uint8_t* row3, int n, ChannelRows& rows) {
    if (!row0 || !row1 || !row2 || !row3) throw std::invalid_argument("A data row is missing");
    n = std::clamp(n, 0, rows.width());
    const int channels = rows.channels();
    // Settled once per row. For an unsupported count the engine is still asked, but its values are
    // not used.
    const bool separated = separatedChannelCount(channels);
    for (int i = 0; i < n; ++i) {
        // No carry links the pixels here, so each result depends only on its own four bytes and
        // the engine.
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
        // Pixel 2 starts at byte 6, so a and b must each hold at least 3 * n bytes.
        const std::uint8_t* pa = a + 3 * static_cast<std::size_t>(i);
        const std::uint8_t* pb = b + 3 * static_cast<std::size_t>(i);
        const separation::PlaneValues v = separation::separateInkAmounts(engine, pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]);
        for (int k = 0; k < channels; ++k) rows.row(k)[i] = separated ? v[static_cast<std::size_t>(k)] : 255;
    }
}

void ResampleMap::build(int sourceWidth, int outputWidth) {
    clear();
    // A negative output width counts as 0 and leaves an empty map.
    outputWidth_ = std::max(outputWidth, 0);
    identity_ = sourceWidth == outputWidth;
    // With equal widths no table is needed, since source() then returns x itself.
    if (identity_) return;
    map_.resize(static_cast<std::size_t>(outputWidth_));
    // From 5 to 9 pixels, x * 4 div 8 gives 0, 0, 1, 1, 2, 2, 3, 3, 4, so the first and last
    // pixels of both rows meet. The product is formed in 64 bits because two large widths could
    // overflow 32, and a width of 1 is kept apart to avoid dividing by zero.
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
    // Done before the early returns, so a call that transfers nothing still leaves no data of the
    // previous row in the planes.
    engine.ClearPlanes();
    if (!engine.Row) return;
    output::RowRecord& row = *engine.Row;
    const int channels = rows.channels();
    if (!separatedChannelCount(channels)) return;
    // Channels beyond the engine's planes are dropped; planes beyond the channels stay as cleared.
    const int planes = std::min(channels, row.PlaneCount);
    // The smaller width keeps both the map and the plane within bounds. For a source width of 1 or
    // more the map never falls from left to right, so testing the last pixel covers the row; the 8
    // is the spare room at the end of each channel row.
    const int width = std::min(row.Width, map.outputWidth());
    // The map only reaches pixels 0 ... source width - 1 of the channel rows.
    if (width > 0 && map.source(width - 1) >= rows.width() + 8) throw std::logic_error("Resampling outside the rows");
    for (int k = 0; k < planes; ++k) {
        const std::uint8_t* in = rows.row(k);
        std::uint8_t* out = row.PlaneBuffer[static_cast<std::size_t>(k)];
        // Here source(x) is x, so the row can be copied as one block.
        if (map.identity()) {
            std::memcpy(out, in, static_cast<std::size_t>(width));
            continue;
        }
        for (int x = 0; x < width; ++x) out[x] = in[map.source(x)];
    }
}

}  // namespace quendra::plugin
