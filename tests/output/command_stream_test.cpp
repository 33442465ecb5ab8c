/*
 * Checks, byte for byte, the command text that surrounds and accompanies the raster data: header,
 * trailer, row transfers and cutter moves. Header and trailer are built from a RasterGeometry and
 * returned as strings, whereas transfer and vector commands are written into a caller's buffer and
 * report their length. Sizes in pixels become plotter units at 40 per millimetre, which is 1016
 * per inch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "output/command_stream.h"

namespace quendra::output {
namespace {

// Kept apart from the text after it because a hex escape swallows following hex digits: "\x1bE"
// would be read as one oversized character.
const std::string E = "\x1b";

TEST(CommandStream, HeaderOfA3000By1500JobAt300Dpi) {
    const RasterGeometry r{3000, 1500, 300, 300};
    // PS gives the length first: 1500 rows / 300 dpi * 1016 = 5080, then 3000 / 300 * 1016 =
    // 10160.
    EXPECT_EQ(headerCommands(r, false, 4),
              E + "E" + E + "%0B" + "BP;" + "PS5080,10160;" + E + "%0A" + E + "*r3000S" + E + "*r1500T" + E +
                  "&a1N" + E + "*t5698r1p2V" + E + "*t5698r3p1V" + E + "*t300R" + E + "*b2M" + E +
                  "*t5698r25p4V" + E + "*r1A");
}

TEST(CommandStream, TrailerRepeatsThePlotSize) {
    const RasterGeometry r{3000, 1500, 300, 300};
    EXPECT_EQ(trailerCommands(r), E + "*rC" + E + "%0B" +
                                      "qm,5698,2000,1;qm,5698,2001,0;qm,5698,16,0;qm,5698,24,1;" + "BPIN;" +
                                      "PS5080,10160;" + "RO90;" + "IP0,0,10160,5080;" + "SC0,3000,0,1500;" +
                                      "SP1;PUSP0;" + "qm,5698,2000,3;");
}

TEST(CommandStream, DirectionPassesAndResolution) {
    const RasterGeometry r{3000, 1500, 300, 600};
    const std::string h = headerCommands(r, true, 7);
    EXPECT_NE(h.find(E + "*t5698r1p1V"), std::string::npos);
    EXPECT_NE(h.find(E + "*t5698r3p0V"), std::string::npos);
    // Only the horizontal resolution is announced; the plot length uses the vertical one.
    EXPECT_NE(h.find(E + "*t300R"), std::string::npos);
    EXPECT_NE(h.find("PS2540,10160;"), std::string::npos);
    EXPECT_NE(trailerCommands(r).find("IP0,0,10160,2540;"), std::string::npos);

    // Counts without a code of their own map to 0, so 0 cannot be turned back into a pass count
    // and the reverse check skips it.
    const std::pair<int, int> codes[] = {{2, 3}, {3, 2}, {4, 1}, {5, 8}, {6, 4}, {8, 5},
                                         {10, 6}, {7, 0}, {1, 0}, {0, 0}, {-4, 0}, {12, 0}};
    for (auto [passes, code] : codes) {
        EXPECT_EQ(passCode(passes), code) << passes;
        if (code) {
            EXPECT_EQ(passesForCode(code), passes);
        }
    }
    EXPECT_EQ(passesForCode(0), 0);
}

TEST(CommandStream, ZeroResolutionIsADivisionByZero) {
    EXPECT_THROW(headerCommands({3000, 1500, 0, 300}, false, 4), std::domain_error);
    EXPECT_THROW(trailerCommands({3000, 1500, 300, 0}), std::domain_error);
}

std::string transfer(int n, bool last) {
    char buf[kCommandBufferSize];
    // The returned length ends the string; the argument is evaluated, and buf filled, before the
    // string copies from it.
    return std::string(buf, transferCommand(buf, n, last));
}

std::string vector(int flags, float x, float y) {
    char buf[kCommandBufferSize];
    return std::string(buf, vectorCommand(buf, flags, x, y));
}

TEST(CommandStream, TransferAndCutCommands) {
    EXPECT_EQ(transfer(3, false), E + "*b3V");
    EXPECT_EQ(transfer(1523, true), E + "*b1523W");
    EXPECT_EQ(std::string(kStartCutCommand), E + "%0B!ST1;SP1;");
    EXPECT_EQ(std::string(kEndCutCommand), E + "PG;");
}

TEST(CommandStream, VectorPrintsYFirstAt40UnitsPerMillimetre) {
    // 2.5 mm * 40 = 100 comes before 10 mm * 40 = 400. Flags 6 and 7 move with the pen up, 2 or 4
    // alone with the pen down.
    EXPECT_EQ(vector(6, 10.0f, 2.5f), "PU;PA100,400;");
    EXPECT_EQ(vector(7, 10.0f, 2.5f), "PU;PA100,400;");
    EXPECT_EQ(vector(2, 10.0f, 2.5f), "PD100,400;");
    EXPECT_EQ(vector(4, -10.0f, 0.0f), "PD0,-400;");
    // Halves go to the even neighbour: 1/16 mm is 2.5 units, 3/16 mm 7.5 units.
    EXPECT_EQ(vectorUnits(0.0625f), 2);
    EXPECT_EQ(vectorUnits(0.1875f), 8);
    EXPECT_EQ(vectorUnits(-0.0625f), -2);
    // Values a float can hold but plotter units cannot stay defined.
    EXPECT_EQ(vectorUnits(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(vectorUnits(std::numeric_limits<float>::infinity()), 0);
    // A finite value out of range saturates, while infinity gives 0. The product 3e38 * 40 exceeds
    // even the float range, so it must not be taken for an infinite input.
    EXPECT_EQ(vectorUnits(3e38f), std::numeric_limits<std::int64_t>::max());
    // The longest coordinates possible, 20 and 19 characters, make a command of 46 characters that
    // kCommandBufferSize has to hold.
    EXPECT_EQ(vector(6, 3e20f, -3e20f), "PU;PA" + std::to_string(std::numeric_limits<std::int64_t>::min()) + "," +
                                            std::to_string(std::numeric_limits<std::int64_t>::max()) + ";");
}

}  // namespace
}  // namespace quendra::output
