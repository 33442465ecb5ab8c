#pragma once
// The stochastic threshold matrices made by tools/matrixgen, cells row by row with the
// matrix's own row length (128 and 120).

#include <cstdint>

namespace quendra::separation::generated {

extern const std::uint8_t kFineDither[128 * 128];   // dispersed dot
extern const std::uint8_t kFineDither1[120 * 120];  // clustered dot

}  // namespace quendra::separation::generated
