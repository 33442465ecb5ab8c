// Makes the two stochastic threshold matrices compiled into the driver and writes them
// as the C++ source src/separation/dither_matrices_data.cpp:
//
//   FINEDITHER   128 x 128 dispersed dot by void-and-cluster (Gaussian filter, sigma 1.5):
//                values 1 ... 254 each 64 times, 255 128 times.
//   FINEDITHER1  120 x 120 clustered dot: 225 cluster centres placed as a blue-noise
//                point set by the void-and-cluster swap, every cell given to its nearest
//                centre, and the clusters grown outwards all at the same rate, visited
//                in a dispersed order; the 100 values k * 255 div 100 (k = 0 ... 99), each
//                144 times.
//
// A cell with a high threshold prints first (at light tones), so rank 0 of each
// ordering gets the highest value. Everything is integer arithmetic apart from the
// Gaussian weights, which are rounded to 2^20 once, and the random numbers come from a
// fixed-seed generator of our own: the output is the same on every machine.
//
//   matrixgen OUTPUT.cpp          writes the source
//   matrixgen --check FILE.cpp    exits 1 when FILE.cpp differs from what it would write

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

// SplitMix64: small, fully specified, good enough to seed patterns.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in 0 ... n - 1 (n > 0), without modulo bias.
    std::uint32_t below(std::uint32_t n) {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        std::uint64_t v;
        do v = next();
        while (v >= limit);
        return static_cast<std::uint32_t>(v % n);
    }

private:
    std::uint64_t state_;
};

// A binary pattern on a torus with the Gaussian-filtered energy of its ones kept up to date.
class EnergyField {
public:
    EnergyField(int width, int height, double sigma) : width_(width), height_(height) {
        const double scale = 1 << 20;
        radius_ = 0;
        while (radius_ < std::min(width, height) / 2 - 1 &&
               std::exp(-double((radius_ + 1) * (radius_ + 1)) / (2 * sigma * sigma)) * scale >= 0.5)
            ++radius_;
        const int side = 2 * radius_ + 1;
        kernel_.resize(static_cast<std::size_t>(side * side));
        for (int dy = -radius_; dy <= radius_; ++dy)
            for (int dx = -radius_; dx <= radius_; ++dx)
                kernel_[static_cast<std::size_t>((dy + radius_) * side + dx + radius_)] = static_cast<std::int64_t>(
                    std::llround(std::exp(-double(dx * dx + dy * dy) / (2 * sigma * sigma)) * scale));
        energy_.assign(static_cast<std::size_t>(width * height), 0);
        ones_.assign(static_cast<std::size_t>(width * height), 0);
    }

    int cells() const { return width_ * height_; }
    int count() const { return count_; }
    bool one(int i) const { return ones_[static_cast<std::size_t>(i)] != 0; }

    void set(int i, bool value) {
        if (one(i) == value) return;
        ones_[static_cast<std::size_t>(i)] = value ? 1 : 0;
        count_ += value ? 1 : -1;
        const std::int64_t sign = value ? 1 : -1;
        const int x0 = i % width_, y0 = i / width_, side = 2 * radius_ + 1;
        for (int dy = -radius_; dy <= radius_; ++dy) {
            const int y = (y0 + dy + height_) % height_;
            for (int dx = -radius_; dx <= radius_; ++dx) {
                const int x = (x0 + dx + width_) % width_;
                energy_[static_cast<std::size_t>(y * width_ + x)] +=
                    sign * kernel_[static_cast<std::size_t>((dy + radius_) * side + dx + radius_)];
            }
        }
    }

    // The one with the highest energy (first such cell on a tie).
    int tightestCluster() const {
        int best = -1;
        for (int i = 0; i < cells(); ++i)
            if (one(i) && (best < 0 || energy_[static_cast<std::size_t>(i)] > energy_[static_cast<std::size_t>(best)]))
                best = i;
        return best;
    }
    // The zero with the lowest energy (first such cell on a tie).
    int largestVoid() const {
        int best = -1;
        for (int i = 0; i < cells(); ++i)
            if (!one(i) && (best < 0 || energy_[static_cast<std::size_t>(i)] < energy_[static_cast<std::size_t>(best)]))
                best = i;
        return best;
    }

private:
    int width_, height_, radius_ = 0, count_ = 0;
    std::vector<std::int64_t> kernel_;
    std::vector<std::int64_t> energy_;
    std::vector<std::uint8_t> ones_;
};

// The void-and-cluster initial pattern: `points` ones at random, then the tightest
// cluster is moved into the largest void until that moves nothing.
void makeInitialPattern(EnergyField& field, int points, SplitMix64& random) {
    while (field.count() < points) field.set(static_cast<int>(random.below(static_cast<std::uint32_t>(field.cells()))), true);
    for (int guard = 0; guard < 100 * field.cells(); ++guard) {
        const int cluster = field.tightestCluster();
        field.set(cluster, false);
        const int hole = field.largestVoid();
        field.set(hole, true);
        if (hole == cluster) break;
    }
}

// Ranks of the ones of an initial pattern: removing the tightest cluster one at a time,
// the last one left gets rank 0.
std::vector<int> rankOnes(EnergyField field) {
    std::vector<int> rank(static_cast<std::size_t>(field.cells()), -1);
    while (field.count() > 0) {
        const int cluster = field.tightestCluster();
        field.set(cluster, false);
        rank[static_cast<std::size_t>(cluster)] = field.count();
    }
    return rank;
}

// Void-and-cluster dither array: the rank of every cell, 0 ... cells - 1.
std::vector<int> voidAndCluster(int width, int height, double sigma, std::uint64_t seed) {
    SplitMix64 random(seed);
    EnergyField field(width, height, sigma);
    makeInitialPattern(field, field.cells() / 10, random);
    std::vector<int> rank = rankOnes(field);
    // Filling the largest void of the ones is, past half way, the same as taking the
    // tightest cluster of the zeros (the filtered zeros are the constant kernel sum minus
    // the filtered ones), so one loop serves both later phases.
    while (field.count() < field.cells()) {
        const int hole = field.largestVoid();
        rank[static_cast<std::size_t>(hole)] = field.count();
        field.set(hole, true);
    }
    return rank;
}

std::vector<std::uint8_t> makeFineDither() {
    constexpr int kSide = 128;
    const std::vector<int> rank = voidAndCluster(kSide, kSide, 1.5, 0x51D0F00Dull);
    std::vector<std::uint8_t> cells(rank.size());
    for (std::size_t i = 0; i < rank.size(); ++i) {
        const int group = rank[i] / 64;  // 0 ... 255
        cells[i] = static_cast<std::uint8_t>(std::min(255, 256 - group));
    }
    return cells;
}

std::vector<std::uint8_t> makeFineDither1() {
    constexpr int kSide = 120, kCentres = 225, kLevels = 100;
    constexpr int kCells = kSide * kSide, kPerLevel = kCells / kLevels;
    SplitMix64 random(0xC1057E2Dull);

    EnergyField field(kSide, kSide, 3.0);
    makeInitialPattern(field, kCentres, random);
    const std::vector<int> pointRank = rankOnes(field);
    std::vector<int> centres;  // in rank order: centres[r] has rank r
    centres.assign(kCentres, -1);
    for (int i = 0; i < kCells; ++i)
        if (field.one(i)) centres[static_cast<std::size_t>(pointRank[static_cast<std::size_t>(i)])] = i;

    struct Cell {
        int index, centre;
        std::int64_t distance;  // squared, on the torus
        std::uint64_t tieBreak;
        int order = 0;          // rank within its cluster
    };
    std::vector<Cell> cells(kCells);
    for (int i = 0; i < kCells; ++i) {
        const int x = i % kSide, y = i / kSide;
        Cell cell{i, 0, INT64_MAX, random.next()};
        for (int c = 0; c < kCentres; ++c) {
            const int cx = centres[static_cast<std::size_t>(c)] % kSide, cy = centres[static_cast<std::size_t>(c)] / kSide;
            int dx = std::abs(x - cx), dy = std::abs(y - cy);
            dx = std::min(dx, kSide - dx);
            dy = std::min(dy, kSide - dy);
            const std::int64_t d = dx * dx + dy * dy;
            if (d < cell.distance) {
                cell.distance = d;
                cell.centre = c;
            }
        }
        cells[static_cast<std::size_t>(i)] = cell;
    }

    // Grow each cluster outwards from its centre.
    std::vector<std::vector<int>> members(kCentres);
    for (const Cell& cell : cells) members[static_cast<std::size_t>(cell.centre)].push_back(cell.index);
    for (auto& list : members) {
        std::sort(list.begin(), list.end(), [&](int a, int b) {
            const Cell& ca = cells[static_cast<std::size_t>(a)];
            const Cell& cb = cells[static_cast<std::size_t>(b)];
            if (ca.distance != cb.distance) return ca.distance < cb.distance;
            if (ca.tieBreak != cb.tieBreak) return ca.tieBreak < cb.tieBreak;
            return a < b;
        });
        for (std::size_t k = 0; k < list.size(); ++k) cells[static_cast<std::size_t>(list[k])].order = static_cast<int>(k);
    }

    // All clusters fill at the same rate: cell k of a cluster of n cells with centre rank
    // r comes at fraction (k + (r + 1/2) / 225) / n, compared exactly as integers.
    auto numerator = [&](const Cell& c) { return std::int64_t{2} * (std::int64_t{c.order} * kCentres + c.centre) + 1; };
    auto denominator = [&](const Cell& c) {
        return std::int64_t{2} * kCentres * static_cast<std::int64_t>(members[static_cast<std::size_t>(c.centre)].size());
    };
    std::vector<int> sequence(kCells);
    std::iota(sequence.begin(), sequence.end(), 0);
    std::sort(sequence.begin(), sequence.end(), [&](int a, int b) {
        const Cell& ca = cells[static_cast<std::size_t>(a)];
        const Cell& cb = cells[static_cast<std::size_t>(b)];
        const std::int64_t lhs = numerator(ca) * denominator(cb), rhs = numerator(cb) * denominator(ca);
        if (lhs != rhs) return lhs < rhs;
        if (ca.centre != cb.centre) return ca.centre < cb.centre;
        return a < b;
    });

    std::vector<std::uint8_t> out(kCells);
    for (int position = 0; position < kCells; ++position) {
        const int level = position / kPerLevel;  // 0 ... 99
        out[static_cast<std::size_t>(sequence[static_cast<std::size_t>(position)])] =
            static_cast<std::uint8_t>((kLevels - 1 - level) * 255 / kLevels);
    }
    return out;
}

void writeArray(std::ostream& out, const char* name, int side, const std::vector<std::uint8_t>& cells) {
    out << "const std::uint8_t " << name << "[" << side << " * " << side << "] = {\n";
    for (std::size_t i = 0; i < cells.size(); i += 16) {
        out << "   ";
        for (std::size_t j = i; j < std::min(cells.size(), i + 16); ++j) {
            char text[8];
            std::snprintf(text, sizeof text, " %3u,", static_cast<unsigned>(cells[j]));
            out << text;
        }
        out << "\n";
    }
    out << "};\n";
}

std::string makeSource() {
    std::ostringstream out;
    out << "// Generated by tools/matrixgen (matrixgen.cpp); do not edit.\n"
           "// Regenerate with: matrixgen src/separation/dither_matrices_data.cpp\n\n"
           "#include \"separation/dither_matrices_data.h\"\n\n"
           "namespace quendra::separation::generated {\n\n"
           "// FINEDITHER: dispersed dot, void-and-cluster, rows of 128.\n";
    writeArray(out, "kFineDither", 128, makeFineDither());
    out << "\n// FINEDITHER1: clustered dot, rows of 120.\n";
    writeArray(out, "kFineDither1", 120, makeFineDither1());
    out << "\n}  // namespace quendra::separation::generated\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--check") {
        std::ifstream in(args[1], std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::cerr << "matrixgen: cannot read " << args[1] << "\n";
            return 2;
        }
        if (stored != makeSource()) {
            std::cerr << "matrixgen: " << args[1] << " differs from the generated matrices\n";
            return 1;
        }
        return 0;
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::cerr << "usage: matrixgen OUTPUT.cpp | matrixgen --check FILE.cpp\n";
        return 2;
    }
    const std::string source = makeSource();
    const std::string temporary = args[0] + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << source;
        if (!out.flush()) {
            std::cerr << "matrixgen: cannot write " << temporary << "\n";
            return 2;
        }
    }
    if (std::rename(temporary.c_str(), args[0].c_str()) != 0) {
        std::cerr << "matrixgen: cannot replace " << args[0] << "\n";
        return 2;
    }
    return 0;
}
