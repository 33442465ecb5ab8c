#pragma once
// Threshold matrix files (".dmx"): 65596 bytes, little-endian — a 52-byte short-string
// name, Int32 rows used (S1), Int32 columns used (S2), then 256 rows of 256 threshold
// bytes. The built-in matrices are kept in the same layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace quendra::separation {

constexpr std::size_t kMatrixFileSize = 65596;
constexpr std::size_t kMatrixNameOffset = 0;    // length byte and up to 51 characters
constexpr std::size_t kMatrixNameCapacity = 51;
constexpr std::size_t kMatrixSize1Offset = 52;
constexpr std::size_t kMatrixSize2Offset = 56;
constexpr std::size_t kMatrixCellsOffset = 60;  // cell (r, c) at 60 + r * 256 + c
constexpr std::int32_t kMaxMatrixSize = 256;

// The read buffer of one matrix load: a file's bytes laid out as the file. Reading a file
// shorter than 65596 bytes overwrites only as many bytes as it has.
struct MatrixFileBuffer {
    std::array<std::uint8_t, kMatrixFileSize> bytes{};

    std::int32_t size1() const { return int32At(kMatrixSize1Offset); }
    std::int32_t size2() const { return int32At(kMatrixSize2Offset); }
    const std::uint8_t* cells() const { return bytes.data() + kMatrixCellsOffset; }
    std::uint8_t* cells() { return bytes.data() + kMatrixCellsOffset; }
    std::string name() const;  // the stored name, its length clamped to 51

    void setName(std::string_view name);
    void setSizes(std::int32_t size1, std::int32_t size2);

    // The sizes fit the 256 x 256 array: both 1 ... 256.
    bool sizesValid() const;

private:
    std::int32_t int32At(std::size_t offset) const;
};

// Copies the first min(data.size(), 65596) bytes of `data` over the start of `buffer`, and
// tells whether the buffer now holds a usable matrix (sizes 1 ... 256).
bool readMatrixData(std::span<const std::uint8_t> data, MatrixFileBuffer& buffer);

// Reads up to 65596 bytes of the matrix file at `path` into `buffer`. False when the file
// cannot be opened or read, or declares a size outside 1 ... 256 (the matrix is then
// unreadable: its cells would lie outside the 256 x 256 array).
bool readMatrixFile(const std::filesystem::path& path, MatrixFileBuffer& buffer);

}  // namespace quendra::separation
