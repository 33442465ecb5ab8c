#include "platform/color_quantizer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <queue>
#include <stdexcept>

namespace quendra::platform {

namespace {

// A tree node. Level d holds the nodes of the distinct d-digit prefixes of the cell
// indices, in ascending order, so a node's children are a run of the next level.
struct Node {
    std::uint64_t count = 0, r = 0, g = 0, b = 0;
    std::uint32_t prefix = 0;      // the cell index's top d digits
    std::uint32_t firstChild = 0;  // in the next level
    std::uint32_t parent = 0;      // in the level above
    std::uint8_t childCount = 0;
    std::uint8_t innerChildren = 0;  // children that are not leaves yet
    bool leaf = false;
    int paletteIndex = -1;
};

}  // namespace

ColorQuantizer::ColorQuantizer(int maxColours, int bitsPerChannel) : maxColours_(maxColours), bits_(bitsPerChannel) {
    if (maxColours < 1) throw std::invalid_argument("ColorQuantizer: at least one colour is needed");
    if (bitsPerChannel < 1 || bitsPerChannel > 6)
        throw std::invalid_argument("ColorQuantizer: 1 to 6 bits per channel");
    spread_.resize(256);
    for (int v = 0; v < 256; ++v) {
        std::uint32_t code = 0;
        for (int k = 0; k < bits_; ++k)
            if (v & (0x80 >> k)) code |= 1u << (3 * (bits_ - 1 - k));
        spread_[v] = code;
    }
    slot_.assign(std::size_t{1} << (3 * bits_), 0);
    used_.assign((slot_.size() + 63) / 64, 0);
}

ColorQuantizer::~ColorQuantizer() = default;
ColorQuantizer::ColorQuantizer(ColorQuantizer&&) noexcept = default;
ColorQuantizer& ColorQuantizer::operator=(ColorQuantizer&&) noexcept = default;

inline ColorQuantizer::Cell& ColorQuantizer::cellAt(std::uint32_t key) {
    std::uint32_t& s = slot_[key];
    if (s == 0) {
        cells_.emplace_back();
        s = static_cast<std::uint32_t>(cells_.size());
        used_[key / 64] |= std::uint64_t{1} << (key % 64);
    }
    return cells_[s - 1];
}

void ColorQuantizer::addColour(Rgb c, std::uint64_t count) {
    if (count == 0) return;
    Cell& cell = cellAt(cellIndex(c.r, c.g, c.b));
    cell.count += count;
    cell.r += c.r * count;
    cell.g += c.g * count;
    cell.b += c.b * count;
    reduced_ = false;
}

void ColorQuantizer::add(const Bitmap& bitmap) {
    if (bitmap.empty()) return;
    if (bitmap.bitsPerPixel() != 24 && bitmap.bitsPerPixel() != 32)
        throw std::invalid_argument("ColorQuantizer: 24 or 32 bits per pixel");
    const int bpp = bitmap.bytesPerPixel();
    reduced_ = false;
    cells_.reserve(std::min(slot_.size(), cells_.size() + std::size_t(bitmap.width()) * bitmap.height()));
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, p += bpp) {
            Cell& cell = cellAt(cellIndex(p[2], p[1], p[0]));
            ++cell.count;
            cell.r += p[2];
            cell.g += p[1];
            cell.b += p[0];
        }
    }
}

void ColorQuantizer::addSamples(std::span<const std::uint8_t> rgb) {
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) addColour(Rgb{rgb[i], rgb[i + 1], rgb[i + 2]});
}

void ColorQuantizer::reduce() {
    palette_.clear();
    cellEntry_.clear();
    reduced_ = true;
    if (cells_.empty()) return;
    std::vector<std::vector<Node>> levels(bits_ + 1);  // the tree, level by level, each in cell order

    // 1. The leaves: every cell, in the order of its index, so that the result (and the
    // tie-breaking below) does not depend on the order pixels came in.
    std::vector<Node>& leaves = levels[bits_];
    leaves.reserve(cells_.size());
    for (std::size_t word = 0; word < used_.size(); ++word)
        for (std::uint64_t bits = used_[word]; bits != 0; bits &= bits - 1) {
            const auto key = static_cast<std::uint32_t>(word * 64 + std::countr_zero(bits));
            const Cell& cell = cells_[slot_[key] - 1];
            Node n;
            n.count = cell.count;
            n.r = cell.r;
            n.g = cell.g;
            n.b = cell.b;
            n.prefix = key;
            n.leaf = true;
            leaves.push_back(n);
        }
    // 2. Each level above from the one below: a node per distinct prefix.
    for (int d = bits_ - 1; d >= 0; --d) {
        std::vector<Node>& below = levels[d + 1];
        std::vector<Node>& level = levels[d];
        level.reserve(below.size());
        for (std::uint32_t i = 0; i < below.size(); ++i) {
            Node& child = below[i];
            const std::uint32_t prefix = child.prefix >> 3;
            if (level.empty() || level.back().prefix != prefix) {
                Node n;
                n.prefix = prefix;
                n.firstChild = i;
                level.push_back(n);
            }
            Node& parent = level.back();
            parent.count += child.count;
            parent.r += child.r;
            parent.g += child.g;
            parent.b += child.b;
            parent.childCount++;
            if (!child.leaf) parent.innerChildren++;
            child.parent = static_cast<std::uint32_t>(level.size() - 1);
        }
    }

    // 3. Merge the emptiest node whose children are all leaves until the leaves fit;
    // equal counts: the deeper node first, then the one of the lower cell index. A
    // candidate is one number: pixels, then 7 − depth, then its index in its level.
    constexpr int indexBits = 18, depthBits = 3;
    auto candidate = [](std::uint64_t count, int depth, std::uint32_t i) {
        const std::uint64_t pixels =
            std::min<std::uint64_t>(count, (std::uint64_t{1} << (64 - indexBits - depthBits)) - 1);
        return pixels << (indexBits + depthBits) | std::uint64_t(7 - depth) << indexBits | i;
    };
    std::vector<std::uint64_t> heap;
    heap.reserve(levels[bits_ - 1].size() * 2);
    for (std::uint32_t i = 0; i < levels[bits_ - 1].size(); ++i)
        heap.push_back(candidate(levels[bits_ - 1][i].count, bits_ - 1, i));
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> reducible(std::greater<>{},
                                                                                             std::move(heap));
    std::size_t leafCount = leaves.size();
    while (leafCount > static_cast<std::size_t>(maxColours_) && !reducible.empty()) {
        const std::uint64_t top = reducible.top();
        reducible.pop();
        const int d = 7 - static_cast<int>(top >> indexBits & 7);
        const auto i = static_cast<std::uint32_t>(top & ((1u << indexBits) - 1));
        Node& node = levels[d][i];
        node.leaf = true;
        leafCount -= node.childCount - 1u;
        if (d > 0) {
            Node& parent = levels[d - 1][node.parent];
            if (--parent.innerChildren == 0) reducible.push(candidate(parent.count, d - 1, node.parent));
        }
    }

    // 4. One colour per leaf, depth first.
    std::vector<std::pair<int, std::uint32_t>> stack{{0, 0}};
    while (!stack.empty()) {
        const auto [d, i] = stack.back();
        stack.pop_back();
        Node& node = levels[d][i];
        if (node.leaf) {
            node.paletteIndex = static_cast<int>(palette_.size());
            const std::uint64_t c = node.count, h = c / 2;
            palette_.push_back({static_cast<std::uint8_t>((node.r + h) / c),
                                static_cast<std::uint8_t>((node.g + h) / c),
                                static_cast<std::uint8_t>((node.b + h) / c)});
            continue;
        }
        for (std::uint32_t k = node.childCount; k-- > 0;) stack.emplace_back(d + 1, node.firstChild + k);
    }

    // 5. Every cell takes the entry of the leaf above it.
    for (int d = 1; d <= bits_; ++d)
        for (Node& node : levels[d])
            if (node.paletteIndex < 0) node.paletteIndex = levels[d - 1][node.parent].paletteIndex;
    cellEntry_.assign(cells_.size(), -1);
    for (const Node& cell : leaves) cellEntry_[slot_[cell.prefix] - 1] = cell.paletteIndex;
}

const std::vector<Rgb>& ColorQuantizer::palette() {
    if (!reduced_) reduce();
    return palette_;
}

int ColorQuantizer::indexOf(Rgb c) {
    if (!reduced_) reduce();
    if (palette_.empty()) return -1;
    const std::uint32_t s = slot_[cellIndex(c.r, c.g, c.b)];
    return s != 0 ? cellEntry_[s - 1] : nearest(c);
}

int ColorQuantizer::nearest(Rgb c) const {
    int best = -1;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const int dr = c.r - palette_[i].r, dg = c.g - palette_[i].g, db = c.b - palette_[i].b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace quendra::platform
