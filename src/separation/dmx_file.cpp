/*
 * Gives access to the fields of a threshold matrix kept as raw file bytes, and fills such a buffer
 * from memory or from a file. Numbers are put together byte by byte, so the machine's own byte
 * order does not matter. Both readers copy first and check the sizes last, so the cells may be
 * used only after a true result.
 */
#include "separation/dmx_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

namespace quendra::separation {

std::int32_t MatrixFileBuffer::int32At(std::size_t offset) const {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[offset]) |
                            static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                            static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                            static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    return static_cast<std::int32_t>(v);
}

std::string MatrixFileBuffer::name() const {
    // The length byte can say up to 255; the clamp keeps the read inside the name field.
    const std::size_t n = std::min<std::size_t>(bytes[kMatrixNameOffset], kMatrixNameCapacity);
    return std::string(reinterpret_cast<const char*>(bytes.data() + kMatrixNameOffset + 1), n);
}

void MatrixFileBuffer::setName(std::string_view name) {
    // A longer name is cut to 51 bytes. Bytes after a shorter one keep their old content, which
    // the length byte hides.
    const std::size_t n = std::min(name.size(), kMatrixNameCapacity);
    bytes[kMatrixNameOffset] = static_cast<std::uint8_t>(n);
    std::memcpy(bytes.data() + kMatrixNameOffset + 1, name.data(), n);
}

void MatrixFileBuffer::setSizes(std::int32_t size1, std::int32_t size2) {
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: a size of 256 is stored as 0, 1, 0, 0.
        bytes[kMatrixSize1Offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(size1) >> (8 * i));
        bytes[kMatrixSize2Offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(size2) >> (8 * i));
    }
}

bool MatrixFileBuffer::sizesValid() const {
    const std::int32_t s1 = size1(), s2 = size2();
    return s1 >= 1 && s1 <= kMaxMatrixSize && s2 >= 1 && s2 <= kMaxMatrixSize;
}

bool readMatrixData(std::span<const std::uint8_t> data, MatrixFileBuffer& buffer) {
    const std::size_t n = std::min(data.size(), kMatrixFileSize);
    // An empty span may have a null pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(buffer.bytes.data(), data.data(), n);
    return buffer.sizesValid();
}

bool readMatrixFile(const std::filesystem::path& path, MatrixFileBuffer& buffer) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Read into a scratch copy so that a read error leaves no partial matrix behind.
    MatrixFileBuffer scratch = buffer;
    in.read(reinterpret_cast<char*>(scratch.bytes.data()), static_cast<std::streamsize>(kMatrixFileSize));
    // Only bad() counts as an error: a short file sets the end and fail bits, yet its bytes are
    // kept, with the rest as they were in buffer.
    if (in.bad()) return false;
    buffer = scratch;
    // The buffer is already replaced here, even when the sizes turn out invalid.
    return buffer.sizesValid();
}

}  // namespace quendra::separation
