// Matrix files: any bytes, as a custom screen file, load either as a usable matrix or as
// the fallback, and screening with the result stays inside the matrix array.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "scratch.h"
#include "separation/dmx_file.h"
#include "separation/screening.h"

namespace {

// Reads each input twice, from memory with readMatrixData and from a file with loadScreens, and
// aborts if the two disagree. The loaded state then screens one row.
const std::filesystem::path& folder() { return quendra::fuzz::scratchFolder("fuzz-dmx"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendra::separation;
    auto buffer = std::make_unique<MatrixFileBuffer>();
    const bool usable = readMatrixData(std::span<const std::uint8_t>(data, size), *buffer);
    if (usable != buffer->sizesValid()) std::abort();

    {
        // The inner block closes the stream, so the bytes are in the file before loadScreens reads
        // it.
        std::ofstream out(folder() / "Quendra_Pro.dmx", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static auto state = std::make_unique<ScreeningState>();
    loadScreens(*state, 4, ScreenFiles{folder(), 300, 300});
    if (state->size1 < 1 || state->size1 > 256 || state->size2 < 1 || state->size2 > 256) std::abort();
    if (usable && (state->size1 != buffer->size1() || state->size2 != buffer->size2())) std::abort();
    // The fallback matrix is recognised by its size1 of 120.
    if (!usable && state->size1 != 120) std::abort();

    setLevels(*state, 1, 1 + static_cast<int>(size % 3), 3);
    std::uint8_t row[300];
    // Short inputs are filled up with the index, which wraps at 256: position 299 gives 43.
    for (std::size_t i = 0; i < sizeof row; ++i) row[i] = static_cast<std::uint8_t>(i < size ? data[i] : i);
    ScreenPosition p;
    setScreenAngle(p, static_cast<double>(size % 91));
    // The product is cut to 32 bits, which spreads start positions widely even for neighbouring
    // sizes.
    p.posA = static_cast<std::uint32_t>(size * 2654435761u);
    matrixKernel(row, row, nullptr, 1, p.cosStep, p.sinStep, sizeof row, p.posA, p.posB, *state);
    return 0;
}
