/*
 * Serves the threshold matrices compiled into the program in the same buffer layout as a matrix
 * file, so that users of the buffer need not tell the two apart. A table maps each resource name
 * to its display name, side and cells, and the one public function copies the matching entry into
 * the caller's buffer.
 */
#include "separation/dither_matrices.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "separation/dither_matrices_data.h"

namespace quendra::separation {

namespace {

constexpr std::uint8_t kClusteredDot[8 * 8] = {
    252, 236, 204, 172, 156, 188, 220, 240,  //
    216, 136, 112, 80,  84,  116, 140, 224,  //
    200, 108, 52,  24,  28,  56,  120, 192,  //
    168, 76,  20,  0,   4,   32,  88,  144,  //
    152, 72,  16,  12,  8,   36,  92,  160,  //
    184, 104, 48,  44,  40,  60,  124, 176,  //
    232, 132, 100, 68,  64,  96,  128, 208,  //
    248, 212, 180, 164, 148, 196, 228, 244,  //
};

struct BuiltIn {
    std::string_view resource;
    std::string_view name;
    int side;
    // side * side bytes, row after row without padding; not owned, as the arrays are static.
    const std::uint8_t* cells;
};

constexpr BuiltIn kBuiltIns[] = {
    {kFineDither, "Custom Screen", 128, generated::kFineDither},
    {kFineDither1, "Clustered Stoch. Dot", 120, generated::kFineDither1},
    {kFineDither2, "Clustered Dot", 8, kClusteredDot},
};

}  // namespace

bool readBuiltInMatrix(std::string_view name, MatrixFileBuffer& buffer) {
    const auto* m = std::find_if(std::begin(kBuiltIns), std::end(kBuiltIns),
                                 [&](const BuiltIn& b) { return b.resource == name; });
    if (m == std::end(kBuiltIns)) return false;
    // Clears what an earlier, larger matrix or longer name left behind.
    buffer.bytes.fill(0);
    buffer.setName(m->name);
    buffer.setSizes(m->side, m->side);
    // Widens the packed rows to the buffer's 256-byte rows: row 1 of the 8 x 8 matrix goes from
    // offset 8 to offset 256.
    for (int r = 0; r < m->side; ++r)
        std::memcpy(buffer.cells() + r * 256, m->cells + r * m->side, static_cast<std::size_t>(m->side));
    return true;
}

}  // namespace quendra::separation
