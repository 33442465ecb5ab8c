#pragma once
// Packing of screened plane rows into printer bytes and their PackBits
// compression. Both work on the plane buffers of the engine's row record, which
// are Width + 8 bytes long so that packing may read up to 7 bytes past the last
// pixel without a bounds check.

#include <cstddef>
#include <cstdint>

namespace quendra::output {

// Trims trailing blank pixels (pixels 0 ... 8 always stay) and packs the level
// numbers of `buffer` in place, first pixel in the most significant bits, 1 or 2
// bits per pixel; bits of pixels past the last one kept are cleared. Returns the
// index of the last packed byte. `buffer` must hold lastPixel + 8 bytes at least.
int packRow(std::uint8_t* buffer, int lastPixel, int bitsPerPixel);

// Compresses bytes 0 ... lastIndex of `source` into `dest` with PackBits and returns
// the index of the last byte written (the compressed length is that + 1). `dest`
// must hold packBitsBound(lastIndex + 1) bytes.
int packBits(const std::uint8_t* source, int lastIndex, std::uint8_t* dest);

// The largest output of packBits for `bytes` input bytes (at least one).
constexpr std::size_t packBitsBound(std::size_t bytes) {
    return (bytes == 0 ? 1 : bytes) + ((bytes == 0 ? 1 : bytes) + 127) / 128;
}

// Size of the engine's PackBits buffer for rows of `width` pixels: B × 128 div 127 + 1
// with B the packed bytes of a full row (at least one byte, which a row of width 0
// still produces).
std::size_t packedBufferSize(int width, int bitsPerPixel);

// Inverse of packBits: decodes `size` bytes of `source` into `dest` (capacity
// `destCapacity`). Returns the number of bytes produced, or -1 when the data
// ends inside a run or would overflow `dest`. Bytes of `dest` past those produced
// (within its capacity) may be overwritten.
std::ptrdiff_t unpackBits(const std::uint8_t* source, std::size_t size, std::uint8_t* dest,
                          std::size_t destCapacity);

}  // namespace quendra::output
