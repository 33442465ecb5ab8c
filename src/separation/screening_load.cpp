// Loading the threshold matrices of a screening method: built-in ones and the user's
// matrix files in the data folder.

#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "separation/dither_matrices.h"
#include "separation/dmx_file.h"
#include "separation/screening.h"

namespace quendra::separation {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFileStem = "Quendra_Pro";

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The first of `candidates` that exists, else `fallback`.
fs::path firstExisting(std::initializer_list<fs::path> candidates, const fs::path& fallback) {
    for (const fs::path& p : candidates)
        if (fileExists(p)) return p;
    return fallback;
}

fs::path customScreenFile(const ScreenFiles& files) {
    const fs::path& d = files.dataFolder;
    const std::string res = std::to_string(files.xResolution) + "x" + std::to_string(files.yResolution);
    return firstExisting({d / (std::string(kFileStem) + res + ".dmx"), d / (std::string(kFileStem) + ".dmx")},
                         d / "CustomScreen.dmx");
}

fs::path multiScreenFile(const ScreenFiles& files, int slot) {
    const fs::path& d = files.dataFolder;
    const std::string res = std::to_string(files.xResolution) + "x" + std::to_string(files.yResolution);
    const std::string index = "_" + std::to_string(slot) + ".dmx";
    return firstExisting({d / (std::string(kFileStem) + res + index), d / (std::string(kFileStem) + index)},
                         d / ("MultiScreen" + index));
}

// Reads the file into the buffer; a file that is missing, cannot be read or declares
// sizes outside 1 ... 256 gives "FINEDITHER1". Without a data folder nothing is searched.
void readFileOrFallback(const ScreenFiles& files, const fs::path& path, MatrixFileBuffer& buffer) {
    if (!files.dataFolder.empty() && fileExists(path) && readMatrixFile(path, buffer)) return;
    readBuiltInMatrix(kFineDither1, buffer);
}

void makeCurrent(ScreeningState& state, const MatrixFileBuffer& buffer) {
    std::memcpy(state.ownTables().builtIn->data(), buffer.cells(), kMatrixCells);
    state.currentSlot = -1;
    state.size1 = buffer.size1();
    state.size2 = buffer.size2();
}

}  // namespace

void loadScreens(ScreeningState& state, int ditherType, const ScreenFiles& files) {
    ScreeningTables& tables = state.ownTables();
    for (auto& slot : tables.slots) slot = MatrixSlot{};
    makeDefaultMatrix(*tables.builtIn);
    state.currentSlot = -1;
    state.size1 = state.size2 = 16;
    state.accumulatorA = state.accumulatorB = 0;
    if (ditherType < 2 || ditherType > 5) return;

    // One read buffer for the whole load: a short file keeps what the previous read left.
    auto buffer = std::make_unique<MatrixFileBuffer>();
    switch (ditherType) {
        case 2:
            readBuiltInMatrix(kFineDither, *buffer);
            makeCurrent(state, *buffer);
            break;
        case 3:
            readBuiltInMatrix(kFineDither2, *buffer);
            makeCurrent(state, *buffer);
            break;
        case 4:
            readFileOrFallback(files, customScreenFile(files), *buffer);
            makeCurrent(state, *buffer);
            break;
        case 5:
            for (int i = 0; i < kPlaneSlots; ++i) {
                readFileOrFallback(files, multiScreenFile(files, i), *buffer);
                MatrixSlot& slot = tables.slots[static_cast<std::size_t>(i)];
                slot.cells = std::make_unique<MatrixCells>();
                std::memcpy(slot.cells->data(), buffer->cells(), kMatrixCells);
                slot.size1 = buffer->size1();
                slot.size2 = buffer->size2();
            }
            std::memcpy(tables.builtIn->data(), tables.slots[0].cells->data(), kMatrixCells);
            state.size1 = tables.slots[0].size1;
            state.size2 = tables.slots[0].size2;
            break;
        default:
            break;
    }
}

}  // namespace quendra::separation
