#pragma once
// A small but complete profile for table builds: a printer boundary (the monitor
// gamut shrunk to 70 %), white and black points, a default GMA_0 record, ink curves,
// black-generation tables and a compiled lookup table (".LUT" beside the profile)
// whose cells vary smoothly with the appearance coordinates.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "model/gma_record.h"
#include "colour/ulut.h"
#include "colour/usegment.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"

namespace quendra::test {

struct SampleProfileOptions {
    bool curves = true;          // non-identity ink curves in [Curves]
    bool lookupTable = true;     // write the .LUT beside the profile
    std::int32_t lutFormat = colour::kLutFormat;
};

inline std::string curveValue(double gamma) {
    std::string s;
    for (int i = 0; i < 256; ++i) {
        if (i) s += ',';
        s += std::to_string(static_cast<int>(std::lround(255.0 * std::pow(i / 255.0, gamma))));
    }
    return s;
}

// The .LUT cells: black from darkness, C/M/Y from the opponent axes, the fifth and
// sixth ink from warm and green hues.
inline std::vector<std::uint8_t> sampleLookupTable(std::int32_t format) {
    std::vector<std::uint8_t> bytes(colour::kLutFileSize, 0);
    std::memcpy(bytes.data(), &format, sizeof format);
    const auto ink = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int u = 0; u < 65; ++u)
        for (int v = 0; v < 65; ++v)
            for (int w = 0; w < 65; ++w) {
                const double a = (u - 32) / 32.0, b = (v - 32) / 32.0, dark = 1.0 - w / 64.0;
                std::uint8_t* cell =
                    bytes.data() + colour::kLutHeaderSize + colour::LookupTable::cellIndex(u, v, w) * colour::kLutCellSize;
                cell[0] = ink(255.0 * dark * dark);
                cell[1] = ink(255.0 * (0.6 * dark + 0.4 * std::max(0.0, -a)));
                cell[2] = ink(255.0 * (0.6 * dark + 0.4 * std::max(0.0, a)));
                cell[3] = ink(255.0 * (0.6 * dark + 0.4 * std::max(0.0, b)));
                cell[4] = ink(255.0 * std::max(0.0, a) * std::max(0.0, b));
                cell[5] = ink(255.0 * std::max(0.0, -a) * std::max(0.0, b));
            }
    return bytes;
}

// Writes `<dir>/<name>` (and `<dir>/<stem>.LUT`); returns the profile's path.
inline std::filesystem::path writeSampleProfile(const std::filesystem::path& dir, const std::string& name,
                                                const SampleProfileOptions& options = {}) {
    std::filesystem::create_directories(dir);
    const std::filesystem::path profile = dir / name;
    auto engine = std::make_unique<colour::ColourEngine>();
    colour::SegmentTable printer = engine->gamut.monitor;
    for (auto& p : printer.points) {
        p.J = static_cast<float>(50.0 + 0.7 * (p.J - 50.0));
        p.a = static_cast<float>(0.7 * p.a);
        p.b = static_cast<float>(0.7 * p.b);
        p.radius = static_cast<float>(0.7 * p.radius);
    }
    platform::IniFile ini;
    colour::writeBoundary(ini, printer, static_cast<float>(50.0 + 0.7 * (engine->gamut.monitorBlackJ - 50.0)));
    ini.writeString("WhitePoint", "Xn", "0.95");
    ini.writeString("WhitePoint", "Yn", "1");
    ini.writeString("WhitePoint", "Zn", "0.85");
    colour::GmaRecord gma{};
    colour::setGmaDefaults(gma);
    colour::writeGmaRecord(ini, "GMA_0", gma);
    if (options.curves) {
        ini.writeString("Curves", "Black", curveValue(1.1));
        ini.writeString("Curves", "Cyan", curveValue(0.9));
        ini.writeString("Curves", "Magenta", curveValue(1.2));
        ini.writeString("Curves", "Yellow", curveValue(0.8));
    }
    ini.writeString("Black Generation", "KR_TO_L", curveValue(1.3));
    ini.writeString("Black Generation", "L_TO_KR", curveValue(1.0 / 1.3));
    platform::writeFileAtomically(profile, ini.text());
    if (options.lookupTable) {
        std::filesystem::path lut = profile;
        lut.replace_extension(".LUT");
        platform::writeFileAtomically(lut, sampleLookupTable(options.lutFormat));
    }
    return profile;
}

}  // namespace quendra::test
