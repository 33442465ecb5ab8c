#pragma once
// The three built-in threshold matrices, kept in the matrix file layout:
//   "FINEDITHER"   "Custom Screen"         128 x 128 stochastic dispersed dot
//   "FINEDITHER1"  "Clustered Stoch. Dot"  120 x 120 stochastic clustered dot
//   "FINEDITHER2"  "Clustered Dot"           8 x 8 clustered dot

#include <string_view>

#include "separation/dmx_file.h"

namespace quendra::separation {

constexpr std::string_view kFineDither = "FINEDITHER";
constexpr std::string_view kFineDither1 = "FINEDITHER1";
constexpr std::string_view kFineDither2 = "FINEDITHER2";

// Reads the built-in matrix `name` into the whole buffer (cells outside the used rows
// and columns are 0). False, with the buffer untouched, for any other name.
bool readBuiltInMatrix(std::string_view name, MatrixFileBuffer& buffer);

}  // namespace quendra::separation
