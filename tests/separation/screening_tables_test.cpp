// Default matrix, level tables, noise and clamp tables, generator and screen angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <memory>
#include <set>

#include "separation/screening.h"

namespace quendra::separation {
namespace {

// Cells are addressed as row * 256 + column, so the 16 x 16 pattern fills only the start of each
// 256-wide row. The hand-written edges fix the orientation, and the set proves that the 256
// thresholds are a permutation of 0 ... 255. A duplicate would leave some plane value without a
// threshold of its own.
TEST(DefaultMatrix, FirstRowAndColumnAndEveryValueOnce) {
    MatrixCells cells{};
    makeDefaultMatrix(cells);
    const int firstRow[16] = {255, 63, 207, 15, 243, 51, 195, 3, 252, 60, 204, 12, 240, 48, 192, 0};
    const int firstColumn[16] = {255, 127, 223, 95, 247, 119, 215, 87, 253, 125, 221, 93, 245, 117, 213, 85};
    std::set<int> seen;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(cells[static_cast<std::size_t>(i)], firstRow[i]) << "column " << i;
        EXPECT_EQ(cells[static_cast<std::size_t>(i * 256)], firstColumn[i]) << "row " << i;
    }
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) seen.insert(cells[static_cast<std::size_t>(r * 256 + c)]);
    EXPECT_EQ(seen.size(), 256u);
    // Index 16 is row 0, column 16, the first cell to the right of the pattern. It can only be 0
    // because the array was value-initialised above.
    EXPECT_EQ(cells[16], 0);  // outside the 16 x 16 cells nothing is written
}

TEST(LevelTables, ErrorDiffusionRule) {
    LevelTable t{};
    makeErrorDiffusionLevels(t, 1);
    for (int i = 0; i < 256; ++i) {
        // The level counts down while the value rises: with n levels, value 0 carries level n and
        // value 255 carries level 0.
        const LevelEntry expected = i <= 127 ? LevelEntry{0, 1} : LevelEntry{255, 0};
        EXPECT_EQ(t[static_cast<std::size_t>(i)].value, expected.value) << i;
        EXPECT_EQ(t[static_cast<std::size_t>(i)].level, expected.level) << i;
    }
    makeErrorDiffusionLevels(t, 0);  // no levels: split at 129
    EXPECT_EQ(t[128].level, 1);
    EXPECT_EQ(t[128].value, 0);
    EXPECT_EQ(t[129].level, 0);
    EXPECT_EQ(t[129].value, 255);
    makeErrorDiffusionLevels(t, 3);  // steps 0, 85, 170, 255; ties to the smaller step
    // Each probe is plane value, expected value, expected level. The pairs sit on both sides of
    // the midpoints 42.5, 127.5 and 212.5, so 42 still goes to step 0 while 43 goes to 85.
    const int probes[][3] = {{0, 0, 3}, {42, 0, 3}, {43, 85, 2}, {127, 85, 2}, {128, 170, 1}, {212, 170, 1}, {213, 255, 0}};
    for (const auto& p : probes) {
        EXPECT_EQ(t[static_cast<std::size_t>(p[0])].value, p[1]) << p[0];
        EXPECT_EQ(t[static_cast<std::size_t>(p[0])].level, p[2]) << p[0];
    }
}

TEST(LevelTables, MatrixRule) {
    LevelTable t{};
    // The value is the plane value times 255 / 256, rounded: 253 gives 252.01, hence 252. The top
    // two entries leave this rule, since 254 would give 253 but is set to 255.
    makeMatrixLevels(t, 1);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[static_cast<std::size_t>(i)].level, 1) << i;
    EXPECT_EQ(t[127].value, 127);
    EXPECT_EQ(t[128].value, 128);  // 127.5, half to even
    EXPECT_EQ(t[129].value, 128);
    EXPECT_EQ(t[253].value, 252);
    EXPECT_EQ(t[254].value, 255);
    EXPECT_EQ(t[255].value, 255);

    // Three levels: bands of 21845 / 256 plane values, each value rising 0 ... 254.
    makeMatrixLevels(t, 3);
    // Within a band the distance from its start is multiplied by 3. 86 lies 0.67 past 85.33, which
    // gives 2, while 85 ends the first band at 254. Unlike error diffusion, the level stops at 1,
    // even for 255.
    const int probes[][3] = {{0, 0, 3}, {17, 51, 3}, {85, 254, 3}, {86, 2, 2},  {119, 101, 2},
                             {170, 253, 2}, {171, 1, 1}, {204, 100, 1}, {254, 255, 1}, {255, 255, 1}};
    for (const auto& p : probes) {
        EXPECT_EQ(t[static_cast<std::size_t>(p[0])].value, p[1]) << p[0];
        EXPECT_EQ(t[static_cast<std::size_t>(p[0])].level, p[2]) << p[0];
    }
    LevelTable zero{};
    makeMatrixLevels(zero, 0);  // below 1 taken as 1
    // t still holds the three-level result here, so the byte comparison also shows that a rebuild
    // replaces every old entry.
    makeMatrixLevels(t, 1);
    EXPECT_EQ(std::memcmp(zero.data(), t.data(), sizeof t), 0);
}

TEST(LevelTables, SetLevelsPicksTheRuleByMethod) {
    auto state = std::make_unique<ScreeningState>();
    setLevels(*state, 0, 1, 2);
    // Plane value 200 tells the rules apart: with one level the matrix rule would give 199. Below,
    // 85 does the same for three levels, where error diffusion would give 85 instead of 254.
    EXPECT_EQ(state->tables().mainLevels[200].value, 255);  // error-diffusion rule
    EXPECT_EQ(state->tables().splitLevels[0].level, 2);
    setLevels(*state, 3, 3, 9);
    EXPECT_EQ(state->tables().mainLevels[85].value, 254);  // matrix rule
    EXPECT_EQ(state->tables().splitLevels[0].level, 9);
    // The addresses are compared because the switch only selects one of the two tables; nothing is
    // copied or rebuilt.
    state->useSplitLevels();
    EXPECT_EQ(&state->levels(), &state->tables().splitLevels);
    state->useMainLevels();
    EXPECT_EQ(&state->levels(), &state->tables().mainLevels);
}

TEST(NoiseTable, SeedZeroAtLoadGivesAmplitudeTwo) {
    auto state = std::make_unique<ScreeningState>();
    // No call to makeNoiseTable comes first: constructing the state fills the table. The exact
    // values and the final seed pin the order and number of draws, so one extra draw changes the
    // result.
    const int first[16] = {-2, -2, 2, -1, -1, 1, -1, -2, -1, 0, -2, 0, -2, 2, -2, -1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(state->tables().noise[static_cast<std::size_t>(i)], first[i]) << i;
    EXPECT_EQ(state->random.seed, 1962516224u);  // 256 draws from seed 0, never reseeded
    for (int v : state->tables().noise) {
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 2);
    }
    // The outer probes are the extremes of a plane value plus kernel noise: 0 - 256 = -256 and 255
    // + 258 = 513.
    EXPECT_EQ(state->clamp(-256), 0);
    EXPECT_EQ(state->clamp(-1), 0);
    EXPECT_EQ(state->clamp(0), 0);
    EXPECT_EQ(state->clamp(200), 200);
    EXPECT_EQ(state->clamp(255), 255);
    EXPECT_EQ(state->clamp(513), 255);
}

TEST(NoiseTable, AmountsZeroLargeAndNegative) {
    auto state = std::make_unique<ScreeningState>();
    makeNoiseTable(*state, 0);
    EXPECT_TRUE(std::all_of(state->tables().noise.begin(), state->tables().noise.end(), [](int v) { return v == 0; }));
    makeNoiseTable(*state, 100000);
    int lowest = 0, highest = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        lowest = std::min(lowest, state->tables().noise[i]);
        highest = std::max(highest, state->tables().noise[i]);
        // What the kernels read is bounded, twice over.
        EXPECT_EQ(state->tables().kernelNoise[i], std::clamp(state->tables().noise[i], -256, 258));
        // The second half repeats the first, so a run of 256 reads may start at any offset below
        // 256 without wrapping its index.
        EXPECT_EQ(state->tables().kernelNoise[i + 256], state->tables().kernelNoise[i]);
    }
    // The noise table keeps the full amplitude; only the kernel copy is limited.
    EXPECT_LT(lowest, -50000);
    EXPECT_GT(highest, 50000);
    makeNoiseTable(*state, -5);  // the generator's range wraps as an unsigned number: no crash, bounded reads
    for (std::size_t i = 0; i < 512; ++i) {
        EXPECT_GE(state->tables().kernelNoise[i], -256);
        EXPECT_LE(state->tables().kernelNoise[i], 258);
    }
}

TEST(ScreenAngle, StepsAndLimits) {
    struct Case {
        double degrees;
        // Steps are the cosine and sine scaled by 65536: at 45 degrees 0.70711 * 65536 rounds to
        // 46341. Angles below 0 and NaN act as 0, angles above 90 as 90.
        std::int32_t cosStep, sinStep;
    } cases[] = {{0, 65536, 0},       {-10, 65536, 0},     {45, 46341, 46341}, {120, 0, 65536},
                 {95, 0, 65536},      {90, 0, 65536},      {15, 63303, 16962}, {30, 56756, 32768},
                 {std::numeric_limits<double>::quiet_NaN(), 65536, 0}};
    for (const Case& c : cases) {
        // The fields start non-zero so that the checks prove the positions are reset and both
        // steps overwritten.
        ScreenPosition p{123, 456, 7, 8};
        setScreenAngle(p, c.degrees);
        EXPECT_EQ(p.posA, 0u) << c.degrees;
        EXPECT_EQ(p.posB, 0u) << c.degrees;
        EXPECT_EQ(p.cosStep, c.cosStep) << c.degrees;
        EXPECT_EQ(p.sinStep, c.sinStep) << c.degrees;
    }
    ScreenPosition p{0xFFFFFFF0u, 5, 65536, 32};
    advanceScreenPosition(p);
    // posA is unsigned and starts 16 below 2^32, so adding 32 leaves 16. posB takes the other
    // step: 5 + 65536 = 65541.
    EXPECT_EQ(p.posA, 16u);  // wraps
    EXPECT_EQ(p.posB, 65541u);
}

}  // namespace
}  // namespace quendra::separation
