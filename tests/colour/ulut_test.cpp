// The compiled lookup table: reading .LUT files of every shape, the trilinear blend
// and the colour lookup through the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/ulut.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace {

using namespace quendra::colour;
namespace fs = std::filesystem;

// A table whose inks are linear in the grid indices, so that the blend is exact:
// K = 3u, C = 3v, M = 3w, Y = u + v + w, then 200 and 7; bytes 6 and 7 are noise.
std::vector<std::uint8_t> linearTable(std::int32_t format = kLutFormat) {
    std::vector<std::uint8_t> bytes(kLutFileSize, 0);
    for (int k = 0; k < 4; ++k) bytes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(std::uint32_t(format) >> (8 * k));
    for (int u = 0; u < kLutGridPoints; ++u)
        for (int v = 0; v < kLutGridPoints; ++v)
            for (int w = 0; w < kLutGridPoints; ++w) {
                std::uint8_t* c = bytes.data() + kLutHeaderSize + LookupTable::cellIndex(u, v, w) * kLutCellSize;
                const int cell[8] = {3 * u, 3 * v, 3 * w, u + v + w, 200, 7, 0xEE, 0xEE};
                for (int k = 0; k < 8; ++k) c[k] = static_cast<std::uint8_t>(cell[k]);
            }
    return bytes;
}

void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Normalised coordinate of grid position p (0 ... 64).
double at(double p) { return (p - 32.0) / 32.0; }

TEST(LookupTable, TrilinearBlendRoundsHalvesToEvenAndStaysOnTheGrid) {
    LookupTable table;
    readLookupTable(table, linearTable());
    ASSERT_TRUE(table.present());
    ASSERT_TRUE(table.valid);

    struct Case {
        LookupCoords c;
        InkValues want;
    };
    const Case cases[] = {
        {{at(0), at(0), at(0)}, {0, 0, 0, 0, 200, 7}},
        // u = 1 (and clamped values beyond) take cell 64 for both neighbours.
        {{1.0, -1.0, at(48)}, {192, 0, 144, 112, 200, 7}},
        {{1.0, 1.0, 1.0}, {192, 192, 192, 192, 200, 7}},
        // Half-way values: 97.5 -> 98, 100.5 -> 100.
        {{at(32.5), at(33.5), at(10.25)}, {98, 100, 31, 76, 200, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(blendLookupTable(table, c.c), c.want) << c.c.u << " " << c.c.v << " " << c.c.w;
}

// The blend written out plainly: the weighted sum of the eight cells, ink by ink, in the
// order u, v, w, and each sum rounded half to even into 0 ... 255.
InkValues plainBlend(const LookupTable& t, const LookupCoords& c) {
    const auto axis = [](double x, int& lo, int& hi, double& f) {
        double p = 32.0 * x + 32.0;
        if (!(p >= 0.0)) p = 0.0;
        if (p > 64.0) p = 64.0;
        lo = static_cast<int>(p), hi = std::min(lo + 1, 64), f = p - lo;
    };
    int u[2], v[2], w[2];
    double fu, fv, fw;
    axis(c.u, u[0], u[1], fu), axis(c.v, v[0], v[1], fv), axis(c.w, w[0], w[1], fw);
    const double wu[2] = {1 - fu, fu}, wv[2] = {1 - fv, fv}, ww[2] = {1 - fw, fw};
    InkValues out{};
    for (int k = 0; k < 6; ++k) {
        double sum = 0.0;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int d = 0; d < 2; ++d)
                    sum += wu[a] * wv[b] * ww[d] *
                           t.cells[LookupTable::cellIndex(u[a], v[b], w[d]) * kLutCellSize + std::size_t(k)];
        out[std::size_t(k)] = quendra::platform::clampByte(sum);
    }
    return out;
}

TEST(LookupTable, TheBlendIsTheWeightedSumOfItsCellsForAnyTable) {
    std::vector<std::uint8_t> bytes = linearTable();
    std::mt19937 rng(5);
    for (std::size_t n = kLutHeaderSize; n < bytes.size(); ++n) bytes[n] = static_cast<std::uint8_t>(rng());
    LookupTable table;
    readLookupTable(table, bytes);
    std::uniform_real_distribution<double> coord(-1.1, 1.1);
    for (int n = 0; n < 20000; ++n) {
        // Grid points, half-way points and anything between.
        const auto pick = [&] { return n % 4 == 0 ? at(std::round(64 * (coord(rng) + 1.1) / 2.2 * 2) / 2) : coord(rng); };
        const LookupCoords c{pick(), pick(), pick()};
        ASSERT_EQ(blendLookupTable(table, c), plainBlend(table, c)) << c.u << " " << c.v << " " << c.w;
    }
}

TEST(LookupTable, FilesOfEveryShapeLoadWithoutFailing) {
    quendra::test::TempDir dir;
    const std::vector<std::uint8_t> full = linearTable();
    const auto prefix = [&](std::size_t n) { return std::vector<std::uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(n)); };
    std::vector<std::uint8_t> longer = full;
    longer.resize(full.size() + 100, 0x55);

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool present, valid;
        InkValues atOrigin;  // grid point (0, 0, 0)
        InkValues atCorner;  // grid point (64, 64, 64)
    };
    const InkValues zero{};
    const Case cases[] = {
        {"empty", {}, true, false, zero, zero},
        {"one byte", prefix(1), true, false, zero, zero},
        // 567 is 37 02 00 00: the missing bytes read as 0 complete it.
        {"two bytes", prefix(2), true, true, zero, zero},
        {"header only", prefix(kLutHeaderSize), true, true, zero, zero},
        {"one cell", prefix(kLutHeaderSize + kLutCellSize), true, true, {0, 0, 0, 0, 200, 7}, zero},
        {"whole", full, true, true, {0, 0, 0, 0, 200, 7}, {192, 192, 192, 192, 200, 7}},
        {"longer", longer, true, true, {0, 0, 0, 0, 200, 7}, {192, 192, 192, 192, 200, 7}},
        {"format 568", linearTable(568), true, false, zero, zero},
        {"format 0", linearTable(0), true, false, zero, zero},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / (c.name + ".LUT");
        writeBytes(file, c.bytes);
        LookupTable table;
        loadLookupTable(table, file);
        EXPECT_EQ(table.present(), c.present) << c.name;
        EXPECT_EQ(table.valid, c.valid) << c.name;
        EXPECT_EQ(blendLookupTable(table, {-1, -1, -1}), c.atOrigin) << c.name;
        EXPECT_EQ(blendLookupTable(table, {1, 1, 1}), c.atCorner) << c.name;

        LookupTable fromBytes;
        readLookupTable(fromBytes, c.bytes);
        EXPECT_EQ(fromBytes.cells, table.cells) << c.name;
        EXPECT_EQ(fromBytes.valid, table.valid) << c.name;
    }

    // No file, or a folder, leaves no table, also where one was loaded before.
    LookupTable table;
    loadLookupTable(table, dir / "whole.LUT");
    ASSERT_TRUE(table.valid);
    for (const fs::path& p : {dir / "missing.LUT", dir.path(), fs::path{}}) {
        loadLookupTable(table, dir / "whole.LUT");
        loadLookupTable(table, p);
        EXPECT_FALSE(table.present()) << p;
        EXPECT_FALSE(table.valid) << p;
    }
    loadLookupTable(table, dir / "whole.LUT");
    releaseLookupTable(table);
    EXPECT_FALSE(table.present());
}

TEST(LookupTable, ProfileNamesItsTableOrHasOneBesideIt) {
    quendra::test::TempDir dir;
    const fs::path profile = dir / "Paper.icc";
    quendra::platform::IniFile ini;
    ini.writeString("Search Info", "Profile_Catagory", "NORMAL");
    ini.saveAs(profile);
    // Neither a key nor a table beside it.
    EXPECT_EQ(profileLookupTablePath(profile), fs::path{});
    writeBytes(dir / "Paper.LUT", {});
    EXPECT_EQ(profileLookupTablePath(profile), dir / "Paper.LUT");
    // A bare name lies in the profile's folder, whether it exists or not; a path stays as it is.
    ini.writeString("Lookup Tables", "CIECAM97LUT", "Compiled.LUT");
    ini.saveAs(profile);
    EXPECT_EQ(profileLookupTablePath(profile), dir / "Compiled.LUT");
    ini.writeString("Lookup Tables", "CIECAM97LUT", (dir / "sub" / "T.LUT").string());
    ini.saveAs(profile);
    EXPECT_EQ(profileLookupTablePath(profile), dir / "sub" / "T.LUT");
    // A missing profile names nothing.
    EXPECT_EQ(profileLookupTablePath(dir / "None.icc"), fs::path{});
}

class LookupInkValues : public ::testing::Test {
protected:
    ColourEngine engine;
    void SetUp() override { readLookupTable(engine.lookupTable, linearTable()); }
};

TEST_F(LookupInkValues, NoTableOrAnInvalidOneGivesZeros) {
    ColourEngine bare;
    EXPECT_EQ(lookupInkValues(bare, 128, 128, 128, false), InkValues{});
    readLookupTable(bare.lookupTable, linearTable(566));
    EXPECT_EQ(lookupInkValues(bare, 50, 0, 0, true), InkValues{});
}

TEST_F(LookupInkValues, ReadsTheTableAtTheColoursAppearance) {
    engine.gma.active.disabled = 1;
    // L*a*b* through the print conditions.
    for (const Lab lab : {Lab{50, 0, 0}, Lab{100, 0, 0}, Lab{30, 40, -60}})
        EXPECT_EQ(lookupInkValues(engine, int(lab.L), int(lab.a), int(lab.b), true),
                  blendLookupTable(engine.lookupTable, normalise(labToJab(engine.conversions, lab))));
    // Monitor RGB with the monitor black's tint removed: black lands on the lightness axis.
    const ColourState& s = engine.conversions;
    const InkValues black = lookupInkValues(engine, 0, 0, 0, false);
    EXPECT_EQ(black, blendLookupTable(engine.lookupTable, normalise(neutraliseMonitorBlack(s, rgbToJab(s, {0, 0, 0})))));
    EXPECT_EQ(black[0], 96);  // a = 0: grid position 32
    EXPECT_EQ(black[1], 96);
    // Out-of-range RGB integers are taken at the ends of the range.
    EXPECT_EQ(lookupInkValues(engine, -20, 300, 128, false), lookupInkValues(engine, 0, 255, 128, false));
}

TEST_F(LookupInkValues, GamutMapsUnlessTheRecordIsDisabled) {
    // A saturated colour far outside the start-up printer boundary moves when mapped.
    const InkValues mapped = lookupInkValues(engine, 0, 0, 255, false);
    engine.gma.active.disabled = 1;
    const InkValues unmapped = lookupInkValues(engine, 0, 0, 255, false);
    EXPECT_NE(mapped, unmapped);
    EXPECT_EQ(unmapped, blendLookupTable(engine.lookupTable,
                                         normalise(neutraliseMonitorBlack(engine.conversions,
                                                                          rgbToJab(engine.conversions, {0, 0, 255})))));
}

}  // namespace
