#pragma once
// An octree colour quantizer: reduces a picture to a palette of at most N colours.
//
// Colours are first counted in cells of `bitsPerChannel` bits per channel (6 by
// default: 64 levels); the cells are the leaves of an octree whose level d splits
// each channel by its d-th most significant bit. While there are more leaves than
// colours wanted, the node with the fewest pixels among those whose children are
// all leaves is merged into one leaf. Every leaf then gives one palette colour, the
// mean of its pixels, in the order of a depth-first walk of the tree (children in
// the order of their index: red bit · 4 + green bit · 2 + blue bit). The result
// depends on the pixels only — not on their order, the machine or the run.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rgb.h"

namespace quendra::platform {

class ColorQuantizer {
public:
    // maxColours ≥ 1 and 1 ≤ bitsPerChannel ≤ 6, else std::invalid_argument.
    explicit ColorQuantizer(int maxColours, int bitsPerChannel = 6);
    ~ColorQuantizer();
    ColorQuantizer(ColorQuantizer&&) noexcept;
    ColorQuantizer& operator=(ColorQuantizer&&) noexcept;

    // Pixels to count. Adding after palette() starts a new reduction with all pixels so far.
    void add(const Bitmap& bitmap);                     // 24 or 32 bits per pixel, blue, green, red
    void addSamples(std::span<const std::uint8_t> rgb);  // packed R, G, B triples
    void addColour(Rgb colour, std::uint64_t count = 1);

    // The palette: at most maxColours entries, none when no pixel was added.
    const std::vector<Rgb>& palette();

    // The palette entry for a colour: the one whose octree leaf holds it, or, for a
    // colour in no leaf (never added), the nearest entry (squared RGB distance, the
    // first of equals). -1 when the palette is empty.
    int indexOf(Rgb colour);

    int maxColours() const { return maxColours_; }
    int bitsPerChannel() const { return bits_; }

private:
    struct Cell {
        std::uint64_t count = 0, r = 0, g = 0, b = 0;
    };

    Cell& cellAt(std::uint32_t key);  // made on first use
    void reduce();
    int nearest(Rgb colour) const;
    std::uint32_t cellIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        return spread_[r] << 2 | spread_[g] << 1 | spread_[b];
    }

    int maxColours_;
    int bits_;
    std::vector<std::uint32_t> spread_;  // a channel value's top bits, spread to every third bit
    std::vector<std::uint32_t> slot_;    // per cell: 1 + its index in cells_, or 0
    std::vector<std::uint64_t> used_;    // a bit per cell that has pixels
    std::vector<Cell> cells_;
    std::vector<std::int32_t> cellEntry_;  // per entry of cells_: its palette entry
    std::vector<Rgb> palette_;
    bool reduced_ = false;
};

}  // namespace quendra::platform
