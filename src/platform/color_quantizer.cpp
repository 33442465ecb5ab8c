#include "platform/color_quantizer.h"

#include <limits>
#include <queue>
#include <stdexcept>
#include <tuple>

namespace quendra::platform {

struct ColorQuantizer::Node {
    std::uint32_t children[8] = {};  // node indices; 0 = none (the root is never a child)
    std::uint64_t count = 0, r = 0, g = 0, b = 0;
    std::uint32_t parent = 0;
    std::uint8_t depth = 0;
    std::uint8_t childCount = 0;
    std::uint8_t innerChildren = 0;  // children that are not leaves yet
    bool leaf = false;
    int paletteIndex = -1;
};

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
}

ColorQuantizer::~ColorQuantizer() = default;
ColorQuantizer::ColorQuantizer(ColorQuantizer&&) noexcept = default;
ColorQuantizer& ColorQuantizer::operator=(ColorQuantizer&&) noexcept = default;

void ColorQuantizer::addColour(Rgb c, std::uint64_t count) {
    if (count == 0) return;
    const std::uint32_t key = cellIndex(c.r, c.g, c.b);
    std::uint32_t& s = slot_[key];
    if (s == 0) {
        cells_.push_back({});
        cellKey_.push_back(key);
        s = static_cast<std::uint32_t>(cells_.size());
    }
    Cell& cell = cells_[s - 1];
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
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, p += bpp) addColour(Rgb{p[2], p[1], p[0]});
    }
}

void ColorQuantizer::addSamples(std::span<const std::uint8_t> rgb) {
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) addColour(Rgb{rgb[i], rgb[i + 1], rgb[i + 2]});
}

void ColorQuantizer::reduce() {
    nodes_.clear();
    palette_.clear();
    reduced_ = true;
    if (cells_.empty()) return;

    // 1. The full tree, built from the cells in the order of their index, so that node
    // numbers (the tie-breaker below) do not depend on the order pixels came in.
    nodes_.reserve(cells_.size() * 2 + 16);
    nodes_.emplace_back();
    std::size_t leaves = 0;
    for (std::uint32_t key = 0; key < slot_.size(); ++key) {
        if (slot_[key] == 0) continue;
        const Cell& cell = cells_[slot_[key] - 1];
        std::uint32_t n = 0;
        for (int d = 0;; ++d) {
            Node& node = nodes_[n];
            node.count += cell.count;
            node.r += cell.r;
            node.g += cell.g;
            node.b += cell.b;
            if (d == bits_) {
                node.leaf = true;
                ++leaves;
                break;
            }
            const int digit = (key >> (3 * (bits_ - 1 - d))) & 7;
            if (node.children[digit] == 0) {
                const auto child = static_cast<std::uint32_t>(nodes_.size());
                nodes_[n].children[digit] = child;
                nodes_[n].childCount++;
                if (d + 1 < bits_) nodes_[n].innerChildren++;
                Node fresh;
                fresh.parent = n;
                fresh.depth = static_cast<std::uint8_t>(d + 1);
                nodes_.push_back(fresh);
            }
            n = nodes_[n].children[digit];
        }
    }

    // 2. Merge the emptiest node whose children are all leaves until the leaves fit.
    using Candidate = std::tuple<std::uint64_t, int, std::uint32_t>;  // pixels, −depth, node
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> reducible;
    for (std::uint32_t i = 0; i < nodes_.size(); ++i)
        if (!nodes_[i].leaf && nodes_[i].innerChildren == 0) reducible.emplace(nodes_[i].count, -nodes_[i].depth, i);
    while (leaves > static_cast<std::size_t>(maxColours_) && !reducible.empty()) {
        const std::uint32_t i = std::get<2>(reducible.top());
        reducible.pop();
        Node& node = nodes_[i];
        node.leaf = true;
        leaves -= node.childCount - 1u;
        if (i != 0) {
            Node& parent = nodes_[node.parent];
            if (--parent.innerChildren == 0) reducible.emplace(parent.count, -parent.depth, node.parent);
        }
    }

    // 3. One colour per leaf, depth first.
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        Node& node = nodes_[i];
        if (node.leaf) {
            node.paletteIndex = static_cast<int>(palette_.size());
            const std::uint64_t c = node.count, h = c / 2;
            palette_.push_back({static_cast<std::uint8_t>((node.r + h) / c), static_cast<std::uint8_t>((node.g + h) / c),
                                static_cast<std::uint8_t>((node.b + h) / c)});
            continue;
        }
        for (int k = 7; k >= 0; --k)
            if (node.children[k]) stack.push_back(node.children[k]);
    }
}

const std::vector<Rgb>& ColorQuantizer::palette() {
    if (!reduced_) reduce();
    return palette_;
}

int ColorQuantizer::indexOf(Rgb c) {
    if (!reduced_) reduce();
    if (palette_.empty()) return -1;
    const std::uint32_t key = cellIndex(c.r, c.g, c.b);
    std::uint32_t n = 0;
    for (int d = 0; d <= bits_; ++d) {
        const Node& node = nodes_[n];
        if (node.leaf) return node.paletteIndex;
        n = node.children[(key >> (3 * (bits_ - 1 - d))) & 7];
        if (n == 0) break;
    }
    return nearest(c);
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
