#pragma once
// The per-row work of a print job: a host data row separated into the channel rows
// (a walk over the separation tables' 65-point grid, or the direct ink separation of
// colour mode 5), and the channel rows resampled into the engine's plane buffers for
// every output row. Nothing here allocates per row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "separation/separation_tables.h"

namespace quendra::colour {
struct ColourEngine;
}
namespace quendra::output {
class TPrintEngine;
}

namespace quendra::plugin {

// `channels` rows of width + 8 bytes holding the latest data row (255 = no ink).
class ChannelRows {
public:
    // Throws std::invalid_argument for a channel count outside 0 ... 8 or a negative width.
    void allocate(int channels, int width);
    void free();

    int channels() const { return channels_; }
    int width() const { return width_; }
    std::uint8_t* row(int ch) { return storage_.data() + static_cast<std::size_t>(ch) * stride(); }
    const std::uint8_t* row(int ch) const { return storage_.data() + static_cast<std::size_t>(ch) * stride(); }
    // Row pointers of every channel (nullptr beyond the allocated ones).
    std::array<const std::uint8_t*, 8> rows() const;
    // Room for one table cell per pixel, for the table walk.
    std::uint32_t* cells() { return cells_.data(); }

private:
    std::size_t stride() const { return static_cast<std::size_t>(width_) + 8; }
    std::vector<std::uint8_t> storage_;
    std::vector<std::uint32_t> cells_;
    int channels_ = 0;
    int width_ = 0;
};

// Grid indices of one component along a row: s := byte + carry; index := s div 4 up to
// 251, 63 for 252 ... 254, 64 from 255; carry := s mod 4 up to 254, else 0 (always 0
// without carry). The carry starts at 0 for every row.
void gridIndices(const std::uint8_t* component, int n, bool withCarry, std::uint8_t* indices);

// The table walk of a job's data rows, set up once from the finished tables (which must
// outlive it): their cell-by-cell copy, and the walk for this processor. In colour mode 2
// the grid axes are (row0, row1, row2) without carry, in every other mode (row2, row1,
// row0) with it; channel k of pixel i := table k at the cell, for the first `channels`
// channels of the rows. n pixels.
class TableWalker {
public:
    TableWalker() = default;
    // `interleaved` false: the tables are read one after the other (the walk is the same).
    explicit TableWalker(const separation::SeparationTables& tables, bool interleaved = true);

    bool ready() const { return tables_ != nullptr; }

    // On x86-64 processors with SSSE3 the walk takes 16 pixels at a time; the rows are the
    // same byte for byte as those of walkPlain, the one pixel at a time walk. Throws
    // std::logic_error when the tables are missing or have fewer channels than the rows,
    // std::invalid_argument for a missing row.
    void walk(int colourMode, const std::uint8_t* row0, const std::uint8_t* row1, const std::uint8_t* row2, int n,
              ChannelRows& rows) const;
    void walkPlain(int colourMode, const std::uint8_t* row0, const std::uint8_t* row1, const std::uint8_t* row2,
                   int n, ChannelRows& rows) const;

private:
    const separation::SeparationTables* tables_ = nullptr;
    separation::InterleavedTables cells_;
    bool vector_ = false;
};

// Colour mode 5: every pixel through the direct ink separation (row3 = the tag). With a
// channel count other than 4, 6 or 8 every channel byte becomes 255.
void separateRowDirect(const colour::ColourEngine& engine, const std::uint8_t* row0, const std::uint8_t* row1,
                       const std::uint8_t* row2, const std::uint8_t* row3, int n, ChannelRows& rows);

// Six ink amounts per pixel (black, cyan, magenta from a; yellow, orange, green from b,
// three bytes a pixel) through black generation, the ink limit and the curves.
void separateRowInkAmounts(const colour::ColourEngine& engine, const std::uint8_t* a, const std::uint8_t* b, int n,
                           ChannelRows& rows);

// Output pixel x takes source pixel x * (source width - 1) div (output width - 1); an
// output width of 1 takes pixel 0.
class ResampleMap {
public:
    void build(int sourceWidth, int outputWidth);
    void clear();
    bool identity() const { return identity_; }
    int outputWidth() const { return outputWidth_; }
    std::int32_t source(int x) const { return identity_ ? x : map_[static_cast<std::size_t>(x)]; }

private:
    std::vector<std::int32_t> map_;
    int outputWidth_ = 0;
    bool identity_ = false;
};

// Clears the engine's planes, then fills plane k from channel k for every output pixel
// (only when the channel count is 4, 6 or 8, and for planes the engine has).
void transferChannelRows(const ChannelRows& rows, const ResampleMap& map, output::TPrintEngine& engine);

}  // namespace quendra::plugin
