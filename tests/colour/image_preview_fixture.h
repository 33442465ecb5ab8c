#pragma once
// A small profile of our own for the preview and lookup tests: a printer gamut of the
// monitor's shape at 60 % chroma, paper white, GMA_0 a Default record for intent 0 and
// GMA_1 a K Clip record for intent 1, and beside it a lookup table whose inks are linear
// in the grid (K = 3u, C = 3v, M = 3w, Y = u + v + w, then 200 and 7).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "model/gma_record.h"
#include "colour/ulut.h"
#include "colour/usegment.h"
#include "platform/ini_file.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

namespace quendra::test {

inline std::vector<std::uint8_t> linearLookupTable() {
    using namespace colour;
    std::vector<std::uint8_t> bytes(kLutFileSize, 0);
    bytes[0] = kLutFormat & 0xFF;
    bytes[1] = kLutFormat >> 8;
    for (int u = 0; u < kLutGridPoints; ++u)
        for (int v = 0; v < kLutGridPoints; ++v)
            for (int w = 0; w < kLutGridPoints; ++w) {
                std::uint8_t* c = bytes.data() + kLutHeaderSize + LookupTable::cellIndex(u, v, w) * kLutCellSize;
                const int cell[6] = {3 * u, 3 * v, 3 * w, u + v + w, 200, 7};
                for (int k = 0; k < 6; ++k) c[k] = static_cast<std::uint8_t>(cell[k]);
            }
    return bytes;
}

// Writes NAME.icc (and, unless lookupTable is false, NAME.LUT named by CIECAM97LUT) into dir.
inline std::filesystem::path writePreviewProfile(const std::filesystem::path& dir, const std::string& name = "Fixture",
                                                 bool lookupTable = true) {
    using namespace colour;
    const ColourEngine engine;
    SegmentTable printer = engine.gamut.monitor;
    for (SegmentPoint& p : printer.points) {
        p.a *= 0.6f;
        p.b *= 0.6f;
    }
    platform::IniFile ini;
    writeBoundary(ini, printer, engine.gamut.monitorBlackJ + 8.0f);
    ini.writeString("WhitePoint", "Xn", "0.96");
    ini.writeString("WhitePoint", "Yn", "1");
    ini.writeString("WhitePoint", "Zn", "0.85");
    GmaRecord rec{};
    setGmaDefaults(rec);
    rec.description.assign("Df");
    writeGmaRecord(ini, "GMA_0", rec);
    rec.description.assign("Ac");
    rec.intent = 1;
    rec.method = kMethodKClip;
    writeGmaRecord(ini, "GMA_1", rec);
    if (lookupTable) {
        ini.writeString("Lookup Tables", "CIECAM97LUT", name + ".LUT");
        const std::vector<std::uint8_t> table = linearLookupTable();
        std::ofstream(dir / (name + ".LUT"), std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    }
    const std::filesystem::path profile = dir / (name + ".icc");
    ini.saveAs(profile);
    return profile;
}

}  // namespace quendra::test
