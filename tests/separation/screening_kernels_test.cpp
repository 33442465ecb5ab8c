// The error-diffusion and matrix kernels and the drop splitting, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "separation/screening.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Holds the screening kernels to exact bytes in three ways: fixed expected rows, plain
// re-computations of the arithmetic (the two oracles), and one entry point against another. A
// ScreeningState carries the noise table, level tables, matrix and generator between calls, and
// error rows carry on from row to row, so the order of calls is part of what is compared. An
// oracle takes the generator by value and has to run before the kernel, which moves the shared one
// on. This counter is raised by the replaced operator new, so that a test can show that a stretch
// of kernel calls allocates nothing.
std::atomic<long> allocations{0};
}

// Replaces the global operator new for the whole test program, so allocations made by the standard
// library count too. A zero-byte request is raised to one byte because malloc(0) may return null,
// which would be taken here for a lack of memory.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory now comes from malloc, so both the plain and the sized delete have to hand it back with
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quendra::separation {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Screens the row in place and takes the width from its size, so a caller with padding has to cut
// it off first. The error row needs at least two entries more than there are pixels: a backward
// row of 24 pixels starts at entry 25. The callers here give eight more.
void diffuse(ScreeningState& s, Bytes& row, std::vector<std::int32_t>& err, int direction) {
    errorDiffusionKernel(row.data(), row.data(), err.data(), direction, 65536, 0, static_cast<std::int32_t>(row.size()),
                         0, 0, s);
}

// The guard bytes 0xEE past the row show a kernel that writes too far; the first of them is
// checked before they are cut off. The matrix kernel needs no error row, hence the null. It does
// draw from the generator in s, so two calls with the same row and position can differ once there
// is noise.
Bytes screen(ScreeningState& s, const Bytes& row, const ScreenPosition& p) {
    Bytes out(row.size() + 8, 0xEE);
    matrixKernel(row.data(), out.data(), nullptr, 1, p.cosStep, p.sinStep, static_cast<std::int32_t>(row.size()), p.posA,
                 p.posB, s);
    EXPECT_EQ(out[row.size()], 0xEE) << "wrote past the row";
    out.resize(row.size());
    return out;
}

// ---- error diffusion -------------------------------------------------------------------

TEST(ErrorDiffusion, ConstantRowsOneBitNoNoise) {
    auto s = std::make_unique<ScreeningState>();
    makeNoiseTable(*s, 0);
    // The last two numbers are the most drops of the main and of the split levels. White, 255,
    // stands for no drop and 0 for the most.
    setLevels(*s, 0, 1, 1);
    for (int direction : {1, -1}) {
        std::vector<std::int32_t> err(40 + 8, 0);
        Bytes white(40, 255);
        diffuse(*s, white, err, direction);
        EXPECT_EQ(white, Bytes(40, 0));
        // Both 255 and 0 are values a one-level table hits exactly, so no error arises and the
        // error row has to stay zero, including the entries past the pixels.
        EXPECT_EQ(err, std::vector<std::int32_t>(48, 0));
        Bytes black(40, 0);
        diffuse(*s, black, err, direction);
        EXPECT_EQ(black, Bytes(40, 1));
        EXPECT_EQ(err, std::vector<std::int32_t>(48, 0));
    }
}

// Serpentine rows through three and six levels with noise 20, from the load-time generator.
TEST(ErrorDiffusion, SmallRowsByteForByte) {
    auto s = std::make_unique<ScreeningState>();
    makeNoiseTable(*s, 20);
    setLevels(*s, 0, 3, 6);
    std::vector<std::int32_t> err(24 + 8, 0);

    Bytes row1{11, 48, 85, 122, 159, 196, 233, 14, 51, 88, 125, 162, 199, 236, 17, 54, 91, 128, 165, 202, 239, 20, 57, 94};
    diffuse(*s, row1, err, 1);
    EXPECT_EQ(row1, (Bytes{3, 2, 2, 1, 1, 1, 0, 3, 2, 2, 2, 1, 1, 0, 3, 2, 2, 1, 1, 1, 0, 3, 2, 2}));

    Bytes row2{255, 202, 149, 96, 43, 246, 193, 140, 87, 34, 237, 184, 131, 78, 25, 228, 175, 122, 69, 16, 219, 166, 113, 60};
    diffuse(*s, row2, err, -1);
    EXPECT_EQ(row2, (Bytes{0, 1, 1, 2, 2, 0, 1, 1, 2, 3, 0, 1, 1, 2, 3, 0, 1, 2, 2, 3, 0, 1, 2, 2}));
    // The backward row starts at entry 25, and its first three pixels leave errors of -10, 6 and
    // -26. Entry 25 is 3 × -10 = -30, entry 24 is 5 × -10 + 3 × 6 = -32, and entry 23 is -10 + 5 ×
    // 6 + 3 × -26 = -58. The row ends at entry 1, so entry 0 still holds the 18 of the first row.
    EXPECT_EQ(err, (std::vector<std::int32_t>{18,   -68, 0,   -134, -213, -200, -19, 23,  -69, 114, 308,
                                              64,   -122, -204, -109, 94, -18, -103, 26, -95, -287, 150,
                                              -241, -58, -32, -30, 0,   0,   0,    0,   0,   0}));

    // The split table allows six drops where the main one allows three. The error row goes on from
    // the row before, so these bytes also depend on the two rows above.
    s->useSplitLevels();
    Bytes row3{0, 19, 38, 57, 76, 95, 114, 133, 152, 171, 190, 209, 228, 247, 10, 29, 48, 67, 86, 105, 124, 143, 162, 181};
    diffuse(*s, row3, err, 1);
    EXPECT_EQ(row3, (Bytes{6, 6, 5, 5, 5, 3, 3, 3, 2, 1, 2, 1, 1, 0, 6, 6, 4, 5, 4, 4, 4, 2, 2, 2}));
    EXPECT_EQ(err, (std::vector<std::int32_t>{18,  57,  155, 110, 62, 41,  -84, 16,  87,  -47, -24,
                                              72,  45,  -204, -109, 116, 33, -41, 67, 96,  132, 94,
                                              -1,  -70, -67, -30, 0,   0,   0,   0,   0,   0}));
    EXPECT_EQ(s->random.seed, 2261709343u);  // one draw per row
}

// The error-diffusion arithmetic written out plainly, with the unbounded noise table.
Bytes diffusionOracle(const ScreeningState& s, PseudoRandom random, const Bytes& v, std::vector<std::int32_t>& err,
                      int direction) {
    const int w = static_cast<int>(v.size());
    Bytes out(v);
    auto clamp = [](long long k) { return static_cast<int>(std::clamp<long long>(k, 0, 255)); };
    // A forward row uses error entry x for pixel x, a backward row entry x + 2. With 24 pixels,
    // forward runs over entries 0 to 23 and closes at 24; backward runs from 25 down to 2 and
    // closes at 1.
    int x = direction > 0 ? 0 : w - 1, e = direction > 0 ? x : x + 2, step = direction > 0 ? 1 : -1;
    int r = 0, c = 0, d = 0;
    // One draw picks where in the noise table the row starts. The index moves on before its first
    // use, so a draw of 255 gives the first pixel noise[0].
    unsigned k = random.next(256);
    for (int n = 0; n < w; ++n, x += step, e += step) {
        // Both carries are kept in sixteenths and divided together. The division cuts toward zero,
        // which a shift would not: a sum of -20 gives (-20 + 8) / 16 = 0, where a shift right by
        // four gives -1.
        r = (r + err[static_cast<std::size_t>(e)] + 8) / 16;
        const int u = clamp(v[static_cast<std::size_t>(x)] + r);
        k = (k + 1) % 256;
        // The noise comes after the first clamp and is clamped again. The error below is measured
        // from this noisy value, so the noise is spread to the neighbours as well.
        const int ww = clamp(static_cast<long long>(u) + s.tables().noise[k]);
        out[static_cast<std::size_t>(x)] = s.levels()[static_cast<std::size_t>(ww)].level;
        const int q = ww - s.levels()[static_cast<std::size_t>(ww)].value;
        // The error goes out in the shares 7, 3, 5 and 1 of 16: 7 to the next pixel, the rest to
        // the error row. When a value is hit exactly, the old entry stays as it is and c and d
        // wait for the next pixel that has an error. A kernel that wrote c or zero there would
        // give different rows.
        if (q != 0) {
            err[static_cast<std::size_t>(e)] = c + 3 * q;
            c = d + 5 * q;
            d = q;
            r = 7 * q;
        } else {
            r = 0;
        }
    }
    // The 5 and 1 shares still held in c after the last pixel go into one more entry, which is why
    // the error row has to be longer than the picture row.
    err[static_cast<std::size_t>(e)] = c;
    return out;
}

TEST(ErrorDiffusion, MatchesThePlainArithmeticForAnyNoise) {
    std::mt19937 rng(7);
    for (int amount : {0, 3, 32, 40, 300, 5000}) {  // 32: the most noise values the step tables take
        for (int levels : {1, 2, 3, 6, 9}) {
            auto s = std::make_unique<ScreeningState>();
            makeNoiseTable(*s, amount);
            setLevels(*s, 0, levels, levels);
            const int w = 1 + static_cast<int>(rng() % 700);
            // Both error rows run on through the four rows, so a slip in one row also shows in
            // later ones. Comparing whole vectors checks that the spare entries at the end stay
            // zero.
            std::vector<std::int32_t> err(static_cast<std::size_t>(w) + 8, 0), expectedErr = err;
            for (int row = 0; row < 4; ++row) {
                Bytes v(static_cast<std::size_t>(w));
                for (auto& b : v) b = static_cast<std::uint8_t>(rng());
                const int direction = row % 2 ? -1 : 1;
                // Has to come before diffuse: the generator is copied here, and the kernel then
                // draws the same start from the original.
                const Bytes expected = diffusionOracle(*s, s->random, v, expectedErr, direction);
                diffuse(*s, v, err, direction);
                ASSERT_EQ(v, expected) << "noise " << amount << " levels " << levels << " row " << row;
                ASSERT_EQ(err, expectedErr);
            }
        }
    }
}

TEST(ErrorDiffusion, LevelTablesChangedByHandAreHonoured) {
    auto s = std::make_unique<ScreeningState>();
    setLevels(*s, 0, 1, 1);
    // An entry is {value, level}. Since all entries give level 7, neither the noise nor the
    // growing error can change the result. A kernel that worked from something derived in
    // setLevels would still print 0 or 1.
    for (auto& e : s->ownTables().mainLevels) e = {0, 7};  // every value prints 7
    Bytes row(30, 200);
    std::vector<std::int32_t> err(38, 0);
    diffuse(*s, row, err, 1);
    EXPECT_EQ(row, Bytes(30, 7));
}

TEST(ErrorDiffusion, MissingBuffersDoNothing) {
    auto s = std::make_unique<ScreeningState>();
    // A call without an error row has to return before it draws, or the noise of all later rows
    // would shift.
    const std::uint32_t seed = s->random.seed;
    Bytes row(8, 100);
    errorDiffusionKernel(row.data(), row.data(), nullptr, 1, 65536, 0, 8, 0, 0, *s);
    EXPECT_EQ(row, Bytes(8, 100));
    EXPECT_EQ(s->random.seed, seed);
}

// Several planes of a row in one call against one call per plane: drop counts, error rows
// and the generator, over noise amounts with and without step tables, 1- and 2-bit levels,
// split levels, odd widths and widths of whole and part passes of 256 pixels, both directions,
// missing buffers among the planes, and rows whose error row and plane buffers go on beyond
// the last pixel.
TEST(ErrorDiffusion, SeveralPlanesAsOnePlaneAtATime) {
    std::mt19937 rng(11);
    for (int amount : {2, 5, 32, 40}) {
        for (int levels : {1, 3}) {
            for (int planeCount : {1, 2, 3, 4, 5, 6, 7, 8}) {
                auto one = std::make_unique<ScreeningState>(), many = std::make_unique<ScreeningState>();
                for (ScreeningState* s : {one.get(), many.get()}) {
                    makeNoiseTable(*s, amount);
                    setLevels(*s, 0, levels, 2 * levels);
                }
                static constexpr int kPassWidths[] = {255, 256, 512, 769};
                // Odd plane counts take an odd width from 1 to 665, even counts one of the widths
                // around whole passes: 255 is just short of one pass, 769 is three passes and one
                // pixel.
                const int w = planeCount % 2 ? 1 + static_cast<int>(rng() % 333) * 2  // odd
                                             : kPassWidths[static_cast<std::size_t>(rng() % 4)];
                const int stride = w + 16;                             // bytes beyond the last pixel
                const auto planes = static_cast<std::size_t>(planeCount);
                std::vector<Bytes> a(planes, Bytes(static_cast<std::size_t>(stride), 0)), b = a;
                std::vector<std::vector<std::int32_t>> errA(planes, std::vector<std::int32_t>(static_cast<std::size_t>(stride), 0)), errB = errA;
                // With fewer than five planes the index equals the plane count, which the loops
                // below do not reach, so no plane is missing.
                const std::size_t missing = planeCount >= 5 ? 2 : planes;  // one plane without an error row
                for (int row = 0; row < 6; ++row) {
                    // The bytes past the last pixel are filled with random values too, so a write
                    // there shows when the whole buffers are compared.
                    for (std::size_t p = 0; p < planes; ++p)
                        for (auto& v : a[p]) v = static_cast<std::uint8_t>(rng() % 5 == 0 ? 255 : rng());
                    b = a;
                    const int direction = row % 2 ? -1 : 1;
                    // Rows 2 and 5 use the split levels, the first running forward and the second
                    // backward, so both directions meet both tables.
                    const bool split = row % 3 == 2;
                    for (ScreeningState* s : {one.get(), many.get()}) {
                        if (split) s->useSplitLevels(); else s->useMainLevels();
                    }
                    std::vector<DiffusionPlane> calls;
                    for (std::size_t p = 0; p < planes; ++p) {
                        std::int32_t* e = p == missing ? nullptr : errA[p].data();
                        // Each plane with an error row takes its own draw, in plane order. With
                        // five planes and plane 2 missing there are four draws, and plane 3 gets
                        // the third. The call for several planes has to hand out the draws in the
                        // same way, or the noise and the final seed differ.
                        errorDiffusionKernel(a[p].data(), a[p].data(), e, direction, 65536, 0, w, 0, 0, *one);
                        calls.push_back({b[p].data(), b[p].data(), p == missing ? nullptr : errB[p].data()});
                    }
                    errorDiffusionPlanes(calls.data(), planeCount, direction, w, *many);
                    ASSERT_EQ(a, b) << "noise " << amount << " levels " << levels << " planes " << planeCount << " row " << row;
                    ASSERT_EQ(errA, errB) << "noise " << amount << " levels " << levels << " planes " << planeCount;
                    ASSERT_EQ(one->random.seed, many->random.seed);
                }
            }
        }
    }
}

// A plane's row in pieces side by side against the one-plane kernel: drop counts, error rows
// and the generator, row after row in both directions. The pictures make the pieces' guessed
// carries meet the row's at once (white, random), after a while (ramps, noise) or never (a
// flat grey without noise, whose pattern a wrong carry shifts for good), and the widths end
// pieces in every way; rows below the pieces' width and missing buffers go the one-plane way.
TEST(ErrorDiffusion, RowInPiecesAsOnePlane) {
    enum Picture { kRandom, kWhite, kRamp, kFlatGrey, kBands };
    struct Case {
        Picture picture;
        int noise, levels, width;
    } cases[] = {{kRandom, 2, 1, 1024}, {kRandom, 2, 3, 1025}, {kRandom, 5, 1, 3001}, {kRandom, 32, 3, 1500},
                 {kRandom, 40, 1, 2000}, {kWhite, 2, 1, 1031}, {kRamp, 2, 1, 4099}, {kRamp, 0, 3, 2048},
                 {kFlatGrey, 0, 1, 1100}, {kFlatGrey, 0, 3, 1777}, {kBands, 1, 1, 2500}, {kRandom, 2, 1, 1023},
                 {kRandom, 2, 1, 300}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE("picture " + std::to_string(c.picture) + ", noise " + std::to_string(c.noise) + ", levels " +
                     std::to_string(c.levels) + ", width " + std::to_string(c.width));
        auto one = std::make_unique<ScreeningState>(), pieces = std::make_unique<ScreeningState>();
        for (ScreeningState* s : {one.get(), pieces.get()}) {
            makeNoiseTable(*s, c.noise);
            setLevels(*s, 0, c.levels, c.levels);
        }
        const auto w = static_cast<std::size_t>(c.width);
        std::vector<std::int32_t> errA(w + 8, 0), errB = errA;
        // The scratch space is sized from the width and used again for all five rows without being
        // cleared, so a result must not depend on what an earlier row left in it.
        std::vector<std::uint32_t> scratch(errorDiffusionPiecesScratch(c.width));
        for (int row = 0; row < 5; ++row) {
            Bytes v(w + 8, 0);
            for (std::size_t x = 0; x < w; ++x) {
                switch (c.picture) {
                    case kRandom: v[x] = static_cast<std::uint8_t>(rng()); break;
                    case kWhite: v[x] = 255; break;
                    case kRamp: v[x] = static_cast<std::uint8_t>(x * 255 / w); break;
                    case kFlatGrey: v[x] = 128; break;
                    case kBands: v[x] = (x / 97) % 2 ? 30 : 220; break;
                }
            }
            Bytes a(v.begin(), v.begin() + c.width), b = v;  // b goes on beyond the last pixel
            const int direction = row % 2 ? -1 : 1;
            diffuse(*one, a, errA, direction);
            // The one-plane helper needed the row at its exact width. Padding it again with zeros
            // lets the comparison also check that the pieces left the eight bytes past the last
            // pixel alone.
            a.resize(w + 8, 0);
            errorDiffusionPieces({b.data(), b.data(), errB.data()}, direction, c.width, *pieces, scratch);
            ASSERT_EQ(a, b) << "row " << row;
            ASSERT_EQ(errA, errB) << "row " << row;
            ASSERT_EQ(one->random.seed, pieces->random.seed);
        }
    }
    // Missing buffers do nothing, as in one call.
    auto s = std::make_unique<ScreeningState>();
    const std::uint32_t seed = s->random.seed;
    Bytes row(2000, 100);
    std::vector<std::uint32_t> scratch(errorDiffusionPiecesScratch(2000));
    errorDiffusionPieces({row.data(), row.data(), nullptr}, 1, 2000, *s, scratch);
    EXPECT_EQ(row, Bytes(2000, 100));
    EXPECT_EQ(s->random.seed, seed);
}

// ---- matrix kernel ---------------------------------------------------------------------

TEST(MatrixKernel, OneBitNearWhiteNeverPrints) {
    auto s = std::make_unique<ScreeningState>();
    setLevels(*s, 1, 1, 1);
    for (int dither : {1, 2, 3, 4}) {
        loadScreens(*s, dither);
        // However strong the noise, it must not matter here: with at most one drop, a value above
        // 253 gives 0 before noise or matrix is looked at.
        makeNoiseTable(*s, 200);
        ScreenPosition p;
        setScreenAngle(p, 45);
        for (int row = 0; row < 20; ++row) {
            advanceScreenPosition(p);
            EXPECT_EQ(screen(*s, Bytes(300, 254), p), Bytes(300, 0));
            EXPECT_EQ(screen(*s, Bytes(300, 255), p), Bytes(300, 0));
        }
    }
}

// At angle 0 row n reads matrix column n mod S2, and pixel x matrix row (x + 1) mod S1.
TEST(MatrixKernel, AngleZeroWalksTheColumns) {
    auto s = std::make_unique<ScreeningState>();
    makeNoiseTable(*s, 0);
    setLevels(*s, 1, 1, 1);
    for (int size : {16, 12}) {  // a mask walk and a remainder walk
        std::mt19937 rng(static_cast<unsigned>(size));
        s->ownTables().builtIn->fill(0);
        std::vector<int> marked(static_cast<std::size_t>(size * size));
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) {
                // The matrix is stored with 256 cells to a row whatever its size. With one level
                // and no noise, value 128 lies below a cell of 255 and prints, and above a cell of
                // 0 and does not, so the output shows directly which cell was read.
                marked[static_cast<std::size_t>(r * size + c)] = static_cast<int>(rng() % 2);
                (*s->ownTables().builtIn)[static_cast<std::size_t>(r * 256 + c)] = marked[static_cast<std::size_t>(r * size + c)] ? 255 : 0;
            }
        // Slot -1 with sizes set by hand makes the kernel read the built-in cells just filled.
        s->currentSlot = -1;
        s->size1 = s->size2 = size;
        ScreenPosition p;
        setScreenAngle(p, 0);
        // Counts from 1 because the position is advanced before each row. Twice the size makes the
        // column wrap: at size 16, rows 16 and 32 read column 0.
        for (int n = 1; n <= 2 * size; ++n) {
            advanceScreenPosition(p);
            const Bytes out = screen(*s, Bytes(50, 128), p);
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ(out[static_cast<std::size_t>(x)], marked[static_cast<std::size_t>(((x + 1) % size) * size + n % size)])
                    << "size " << size << " row " << n << " pixel " << x;
        }
    }
}

// FINEDITHER2 at 30 degrees with noise 10: two rows with one level, one with two.
TEST(MatrixKernel, SmallRowsByteForByte) {
    auto s = std::make_unique<ScreeningState>();
    loadScreens(*s, 3);
    makeNoiseTable(*s, 10);
    setLevels(*s, 1, 1, 2);
    ScreenPosition p;
    setScreenAngle(p, 30);
    const Bytes row{100, 113, 126, 139, 152, 165, 178, 191, 204, 217, 230, 243, 0, 13, 26, 39, 52, 65, 78, 91};
    const Bytes expected[3] = {{1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1},
                               {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
                               {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 2, 2, 2, 2, 2, 1, 1, 1}};
    for (int n = 0; n < 3; ++n) {
        if (n == 2) s->useSplitLevels();
        advanceScreenPosition(p);
        EXPECT_EQ(screen(*s, row, p), expected[n]) << "row " << n;
    }
    // The same seed as after the three error-diffusion rows above, though those are 24 pixels wide
    // and these 20: both kernels draw once per row, not per pixel.
    EXPECT_EQ(s->random.seed, 2261709343u);
}

// Sizes 255 x 255 walk the even rows and columns and stop printing above value 250.
TEST(MatrixKernel, EvenWalkOfSize255) {
    auto s = std::make_unique<ScreeningState>();
    loadScreens(*s, 3);
    makeNoiseTable(*s, 10);
    setLevels(*s, 1, 1, 1);
    s->size1 = s->size2 = 255;
    const Bytes row{100, 113, 126, 139, 152, 165, 178, 191, 204, 217, 230, 243, 0, 13, 26, 39, 52, 65, 78, 91};
    // The fields are posA, posB, cosStep and sinStep, where 65536 is one whole cell. 56756 / 65536
    // is about 0.866 and 32768 / 65536 is 0.5, the cosine and sine of 30 degrees.
    const ScreenPosition p{32768, 56756, 56756, 32768};
    EXPECT_EQ(screen(*s, row, p), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(screen(*s, Bytes(20, 252), ScreenPosition{}), Bytes(20, 0));
}

// With three levels plane value 85 stands for value 254 at the top of the darkest band;
// the near-white cut-off keeps to the lightest band, so it prints 2 or 3 drops.
TEST(MatrixKernel, BandTopsOfSeveralLevelsStillPrint) {
    auto s = std::make_unique<ScreeningState>();
    loadScreens(*s, 1);
    makeNoiseTable(*s, 2);
    setLevels(*s, 1, 3, 9);
    ScreenPosition p;
    setScreenAngle(p, 45);
    advanceScreenPosition(p);
    for (std::uint8_t drop : screen(*s, Bytes(64, 85), p)) EXPECT_GE(drop, 2);
    for (std::uint8_t drop : screen(*s, Bytes(64, 255), p)) EXPECT_EQ(drop, 0);
    s->useSplitLevels();  // nine levels: 199 is value 254 with three drops
    for (std::uint8_t drop : screen(*s, Bytes(64, 199), p)) EXPECT_GE(drop, 2);
}

// The matrix kernel's arithmetic written out pixel by pixel, with the unbounded noise.
Bytes matrixOracle(const ScreeningState& s, PseudoRandom random, const Bytes& v, const ScreenPosition& p) {
    const std::uint32_t w = static_cast<std::uint32_t>(v.size());
    const std::uint32_t c = static_cast<std::uint32_t>(p.cosStep), sn = static_cast<std::uint32_t>(p.sinStep);
    // The second coordinate runs down along the row: the first pixel reads posB + (w - 1) ×
    // sinStep and the last reads posB itself. Unsigned arithmetic is needed, as the positions are
    // meant to wrap at 32 bits.
    const std::uint32_t bStart = p.posB + w * sn;
    unsigned k = random.next(256);
    const auto s1 = static_cast<std::uint32_t>(s.size1), s2 = static_cast<std::uint32_t>(s.size2);
    Bytes out(v.size());
    for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t a = p.posA + (x + 1) * c, b = bStart - (x + 1) * sn;
        // The remainder is taken from the wrapped position, so the walk can jump at a wrap. At
        // size 3, cell 65535 gives 0 and the next one, 0 after the wrap, gives 0 again. A kernel
        // that keeps a running index has to allow for that.
        const std::uint32_t r = s1 == 255 ? (a >> 16) & 254 : (a >> 16) % s1;
        const std::uint32_t col = s1 == 255 ? (b >> 16) & 254 : (b >> 16) % s2;
        k = (k + 1) % 256;
        const LevelEntry e = s.levels()[v[x]];
        const long long t = e.value;
        // The cut-off covers entries of at most one drop. Otherwise a value above the cell gives
        // one drop fewer, and a tie keeps the higher count: with level 2, value 100 and no noise,
        // a cell of 99 gives 1 and a cell of 100 gives 2.
        if (t > (s1 == 255 ? 250 : 253) && e.level <= 1)
            out[x] = 0;
        else
            out[x] = static_cast<std::uint8_t>(t + s.tables().noise[k] > s.matrix()[r * 256 + col] ? e.level - 1 : e.level);
    }
    return out;
}

TEST(MatrixKernel, MatchesThePlainArithmeticOverSizesStepsAndWraps) {
    std::mt19937 rng(11);
    auto s = std::make_unique<ScreeningState>();
    const int sizes[] = {1, 2, 3, 5, 7, 8, 16, 100, 120, 128, 200, 255, 256};
    for (int trial = 0; trial < 300; ++trial) {
        for (auto& cell : *s->ownTables().builtIn) cell = static_cast<std::uint8_t>(rng());
        s->currentSlot = -1;
        s->size1 = sizes[rng() % std::size(sizes)];
        // The even walk is chosen by size1 alone and then holds for both coordinates, so size 255
        // is tried only as a square.
        s->size2 = s->size1 == 255 ? 255 : sizes[rng() % std::size(sizes)];
        makeNoiseTable(*s, static_cast<std::int32_t>(rng() % 3 == 0 ? rng() % 2000 : rng() % 20));
        setLevels(*s, 1, 1 + static_cast<int>(rng() % 3), 1 + static_cast<int>(rng() % 9));
        if (rng() % 2) s->useSplitLevels(); else s->useMainLevels();
        ScreenPosition p;
        if (trial % 3 == 0) {
            p = {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng()),  // any steps, near wraps
                 static_cast<std::int32_t>(rng() % 300000), static_cast<std::int32_t>(rng() % 300000)};
        } else {
            setScreenAngle(p, static_cast<double>(rng() % 91));
            // Starts at most about 61 cells below the 32-bit wrap (4000000 / 65536), so many of
            // these rows cross it.
            p.posA = 0xFFFFFFFFu - static_cast<std::uint32_t>(rng() % 4000000);
            p.posB = static_cast<std::uint32_t>(rng() % 4000000);
        }
        Bytes v(1 + rng() % 900);
        // Every fifth trial uses values from 250 to 255, around both cut-offs, which random bytes
        // would seldom reach.
        for (auto& b : v) b = static_cast<std::uint8_t>(trial % 5 == 0 ? 250 + rng() % 6 : rng());
        const Bytes expected = matrixOracle(*s, s->random, v, p);
        ASSERT_EQ(screen(*s, v, p), expected) << "trial " << trial << " sizes " << s->size1 << " x " << s->size2
                                              << " steps " << p.cosStep << ", " << p.sinStep;
    }
    // Long rows of the screen angles, where most chunks of the walk see no wrap of the
    // accumulators, and a wrap in the middle of the row.
    Bytes v(5000);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    for (int size : {3, 100, 120}) {
        s->size1 = s->size2 = size;
        for (int angle : {0, 15, 45, 90}) {
            ScreenPosition p;
            setScreenAngle(p, angle);
            // The second start puts the wrap inside the row: at angle 0 pixel 1999 reads the last
            // cell before it and pixel 2000 the first one after. At 90 degrees posA does not move,
            // so there is no wrap.
            for (std::uint32_t start : {0u, 0xFFFFFFFFu - 2000u * 65536u}) {
                p.posA = start;
                p.posB = 1000u * 65536u;
                ASSERT_EQ(screen(*s, v, p), matrixOracle(*s, s->random, v, p)) << size << " " << angle << " " << start;
            }
        }
    }
}

TEST(MatrixKernel, ScreensInPlace) {
    auto s = std::make_unique<ScreeningState>();
    loadScreens(*s, 2);
    setLevels(*s, 1, 3, 3);
    Bytes row(1000);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7);
    const PseudoRandom before = s->random;
    ScreenPosition p;
    setScreenAngle(p, 75);
    const Bytes expected = matrixOracle(*s, before, row, p);
    // Source and destination are the same buffer, so a pixel has to be read before it is
    // overwritten. The direction is -1 here and 1 in the other calls; the oracle has none, so it
    // must not change the result.
    matrixKernel(row.data(), row.data(), nullptr, -1, p.cosStep, p.sinStep, 1000, p.posA, p.posB, *s);
    EXPECT_EQ(row, expected);
}

TEST(Kernels, AllocateNothingAndRepeatExactly) {
    auto first = std::make_unique<ScreeningState>();
    auto second = std::make_unique<ScreeningState>();
    for (ScreeningState* s : {first.get(), second.get()}) {
        loadScreens(*s, 4);
        makeNoiseTable(*s, 5);
        setLevels(*s, 1, 1, 2);
    }
    Bytes source(12000), a(12000), b(12000);
    // 11999 / 47 is 255, so the row climbs through all byte values once.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i / 47);
    std::vector<std::int32_t> err(12008, 0);
    ScreenPosition p;
    setScreenAngle(p, 15);
    // Read after the buffers are made, so that the count covers the three calls below and nothing
    // else.
    const long before = allocations.load();
    matrixKernel(source.data(), a.data(), nullptr, 1, p.cosStep, p.sinStep, 12000, p.posA, p.posB, *first);
    // Writes over the matrix output in a. What is compared at the end is the diffused and split
    // row, whose noise starts from the draw after the one the matrix kernel took.
    errorDiffusionKernel(source.data(), a.data(), err.data(), -1, 0, 0, 12000, 0, 0, *first);
    splitTwoWay(a.data(), b.data(), 11999, 1);
    EXPECT_EQ(allocations.load(), before);
    Bytes again(12000);
    std::vector<std::int32_t> err2(12008, 0);
    matrixKernel(source.data(), again.data(), nullptr, 1, p.cosStep, p.sinStep, 12000, p.posA, p.posB, *second);
    errorDiffusionKernel(source.data(), again.data(), err2.data(), -1, 0, 0, 12000, 0, 0, *second);
    splitTwoWay(again.data(), b.data(), 11999, 1);
    EXPECT_EQ(a, again);
    EXPECT_EQ(err, err2);
}

TEST(Kernels, RoutineByDitherType) {
    // Both kernels share one signature so that either can be returned here, which is why each
    // takes arguments that matter only to the other.
    EXPECT_EQ(screenRoutineFor(0), &errorDiffusionKernel);
    for (int t : {1, 2, 3, 4, 5, 9}) EXPECT_EQ(screenRoutineFor(t), &matrixKernel);
}

// ---- drop splitting --------------------------------------------------------------------

TEST(Split, TwoWay) {
    struct Case {
        int bits, count, dark, light;
    } cases[] = {{1, 0, 0, 0}, {1, 1, 0, 1}, {1, 2, 1, 0}, {2, 0, 0, 0}, {2, 1, 0, 1}, {2, 3, 0, 3},
                 {2, 4, 1, 0}, {2, 6, 3, 0}};
    // One ink holds at most 2^bits - 1 drops. Counts up to that go to the light ink, and above it
    // the dark ink gets the rest: with 2 bits, 3 gives 3 light and 4 gives 4 - 3 = 1 dark.
    for (const Case& c : cases) {
        Bytes dark(10, static_cast<std::uint8_t>(c.count)), light(10, 99);
        // The dark buffer brings in the counts and takes the dark drops. The 8 is the index of the
        // last pixel, not a width, so entry 8 is split and entry 9 is not.
        splitTwoWay(dark.data(), light.data(), 8, c.bits);
        EXPECT_EQ(dark[0], c.dark) << c.bits << " bits, count " << c.count;
        EXPECT_EQ(light[8], c.light) << c.bits << " bits, count " << c.count;
        EXPECT_EQ(dark[9], c.count);  // past the last pixel
        EXPECT_EQ(light[9], 99);
    }
}

TEST(Split, ThreeWay) {
    struct Case {
        int bits, count, dark, medium, light;
    } cases[] = {{1, 0, 0, 0, 0}, {1, 1, 0, 0, 1}, {1, 2, 0, 1, 0}, {1, 3, 1, 0, 0}, {2, 0, 0, 0, 0},
                 {2, 3, 0, 0, 3}, {2, 4, 0, 1, 0}, {2, 5, 0, 2, 0}, {2, 6, 0, 3, 0}, {2, 7, 1, 0, 0},
                 {2, 8, 2, 0, 0}, {2, 9, 3, 0, 0}};
    // As with two inks, with one more step: at 2 bits, counts 1 to 3 are light, 4 to 6 medium less
    // 3, and 7 to 9 dark less 6, so 8 gives 2 dark drops.
    for (const Case& c : cases) {
        Bytes dark(4, static_cast<std::uint8_t>(c.count)), medium(4, 99), light(4, 99);
        splitThreeWay(dark.data(), medium.data(), light.data(), 3, c.bits);
        EXPECT_EQ(dark[3], c.dark) << c.bits << " bits, count " << c.count;
        EXPECT_EQ(medium[3], c.medium) << c.bits << " bits, count " << c.count;
        EXPECT_EQ(light[3], c.light) << c.bits << " bits, count " << c.count;
    }
}

// A long row splits every count, of any byte value, as that pixel alone does, and leaves
// what lies past the last pixel.
TEST(Split, LongRowsAsPixelByPixel) {
    constexpr int kLast = 290;
    for (int bits : {1, 2}) {
        Bytes counts(kLast + 20);
        // 7 and 256 share no factor, so the first 256 pixels hold each byte value once, far beyond
        // any count the inks can print.
        for (std::size_t x = 0; x < counts.size(); ++x) counts[x] = static_cast<std::uint8_t>(x * 7 + x / 256);
        Bytes dark = counts, light(counts.size(), 99);
        splitTwoWay(dark.data(), light.data(), kLast, bits);
        Bytes dark3 = counts, medium3(counts.size(), 99), light3(counts.size(), 99);
        splitThreeWay(dark3.data(), medium3.data(), light3.data(), kLast, bits);
        for (int x = 0; x < static_cast<int>(counts.size()); ++x) {
            const auto i = static_cast<std::size_t>(x);
            std::uint8_t d = counts[i], l = 99, d3 = counts[i], m3 = 99, l3 = 99;
            // Up to the last pixel, a call on that one pixel (last index 0) gives the expected
            // drops. Past it, the starting values have to be still there.
            if (x <= kLast) {
                splitTwoWay(&d, &l, 0, bits);
                splitThreeWay(&d3, &m3, &l3, 0, bits);
            }
            ASSERT_EQ((std::array{dark[i], light[i]}), (std::array{d, l})) << bits << " bits, pixel " << x;
            ASSERT_EQ((std::array{dark3[i], medium3[i], light3[i]}), (std::array{d3, m3, l3}))
                << bits << " bits, pixel " << x;
        }
    }
}

}  // namespace
}  // namespace quendra::separation
