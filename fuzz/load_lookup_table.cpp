// Load lookup table: any file of any length loads (its missing bytes read as 0), is valid
// exactly when its first four bytes hold 567, reads the same from a file as from memory,
// and every colour looked up through it gives six bytes without harm.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "scratch.h"
#include "colour/colour_engine.h"
#include "colour/ulut.h"

namespace {

quendra::colour::ColourEngine& engine() {
    static const auto e = [] {
        auto made = std::make_unique<quendra::colour::ColourEngine>();
        made->gamut.printer = made->gamut.monitor;
        made->gamut.destinationBlackJ = made->gamut.monitorBlackJ;
        return made;
    }();
    return *e;
}

// The file the input is written to, in a folder removed when the fuzzer exits.
const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path = quendra::fuzz::scratchFolder("fuzz_load_lookup_table") / "input.LUT";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendra::colour;
    const std::span<const std::uint8_t> bytes(data, size);

    LookupTable fromBytes;
    readLookupTable(fromBytes, bytes);
    if (!fromBytes.present() || fromBytes.cells.size() != kLutCellCount * kLutCellSize) __builtin_trap();
    std::uint8_t format[4] = {};
    if (size) std::memcpy(format, data, std::min<std::size_t>(size, 4));
    if (fromBytes.valid != (format[0] == 0x37 && format[1] == 0x02 && format[2] == 0 && format[3] == 0)) __builtin_trap();
    // The cells are the bytes after the header, then zeros.
    static const std::vector<std::uint8_t> zeros(kLutCellCount * kLutCellSize, 0);
    const std::size_t given = size > kLutHeaderSize ? std::min(size - kLutHeaderSize, zeros.size()) : 0;
    if (given && std::memcmp(fromBytes.cells.data(), data + kLutHeaderSize, given) != 0) __builtin_trap();
    if (std::memcmp(fromBytes.cells.data() + given, zeros.data(), zeros.size() - given) != 0) __builtin_trap();

    // The same bytes as a file.
    if (std::FILE* f = std::fopen(scratchFile().c_str(), "wb")) {
        const bool written = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) == 0 && written) {
            LookupTable fromFile;
            loadLookupTable(fromFile, scratchFile());
            if (fromFile.valid != fromBytes.valid || fromFile.cells != fromBytes.cells) __builtin_trap();
        }
    }

    ColourEngine& e = engine();
    e.lookupTable = std::move(fromBytes);
    for (int c : {-1000, 0, 128, 255, 100000}) {
        (void)lookupInkValues(e, c, 255 - c, c / 2, false);
        (void)lookupInkValues(e, c, c - 128, 128 - c, true);
    }
    for (double u : {-2.0, -1.0, -0.3, 0.0, 0.999, 1.0, 5.0, std::numeric_limits<double>::quiet_NaN()})
        (void)blendLookupTable(e.lookupTable, {u, -u, u * 0.5});
    return 0;
}
