/*
 * Lets a test keep the levels it put into a file and compare them with what the decoder reads
 * back. randomRaster fills a Raster, planeTransfer packs one plane row into a command with its
 * data, rowsOf joins these in send order, and printFile puts header and trailer around them.
 */
#pragma once
// Print files made straight from level numbers with the engine's packing and
// command strings, for the decoder tests.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "output/command_stream.h"
#include "output/print_engine_packing.h"

namespace quendra::output::test {

// The geometry goes into the header and trailer, the rows into the body; whoever changes one must
// keep the other in step.
struct Raster {
    RasterGeometry geometry{40, 6, 300, 300};
    int bits = 1;
    bool unidirectional = false;
    int passes = 4;
    // levels[row][position][x]
    std::vector<std::vector<std::vector<std::uint8_t>>> rows;
};

inline Raster randomRaster(int width, int rows, int planes, int bits, unsigned seed, int density = 50) {
    Raster r;
    r.geometry = {width, rows, 300, 300};
    r.bits = bits;
    std::mt19937 rng(seed);
    const unsigned maxLevel = bits == 2 ? 3 : 1;
    for (int y = 0; y < rows; ++y) {
        r.rows.emplace_back();
        for (int p = 0; p < planes; ++p) {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
            // Some rows blank, some ending early, so trimming is exercised.
            const int end = (y + p) % 4 == 0 ? 0 : (y + p) % 4 == 1 ? width / 3 : width;
            for (int x = 0; x < end; ++x)
                if (static_cast<int>(rng() % 100) < density) row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(1 + rng() % maxLevel);
            r.rows.back().push_back(std::move(row));
        }
    }
    return r;
}

inline std::string planeTransfer(const std::vector<std::uint8_t>& levels, int bits, bool last) {
    // packRow packs in place, so it gets a copy with eight zero entries of padding, as in the
    // engine's row buffers.
    std::vector<std::uint8_t> buffer(levels.size() + 8, 0);
    std::copy(levels.begin(), levels.end(), buffer.begin());
    std::vector<std::uint8_t> out(packedBufferSize(static_cast<int>(levels.size()), bits));
    const int lastIndex = packRow(buffer.data(), static_cast<int>(levels.size()) - 1, bits);
    // Both packing calls return the index of the last byte, not a count, hence the + 1.
    const int n = packBits(buffer.data(), lastIndex, out.data()) + 1;
    char cmd[kCommandBufferSize];
    std::string s(cmd, transferCommand(cmd, n, last));
    s.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
    return s;
}

inline std::string rowsOf(const Raster& r) {
    std::string s;
    for (const auto& row : r.rows)
        for (std::size_t p = 0; p < row.size(); ++p) s += planeTransfer(row[p], r.bits, p + 1 == row.size());
    return s;
}

inline std::string printFile(const Raster& r) {
    return headerCommands(r.geometry, r.unidirectional, r.passes) + rowsOf(r) + trailerCommands(r.geometry);
}

inline std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace quendra::output::test
