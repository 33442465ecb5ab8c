#include "separation/screening.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quendra::separation {

namespace {

constexpr std::int32_t kNoiseBoundLow = kClampLow;         // u + noise >= -256 for u >= 0
constexpr std::int32_t kNoiseBoundHigh = kClampHigh - 255;  // u + noise <= 513 for u <= 255

// Round to nearest, halves to even, of numerator / denominator (both non-negative).
int roundHalfEven(long long numerator, long long denominator) {
    const long long q = numerator / denominator;
    const long long twiceRem = 2 * (numerator % denominator);
    if (twiceRem > denominator || (twiceRem == denominator && (q & 1))) return static_cast<int>(q + 1);
    return static_cast<int>(q);
}

}  // namespace

ScreeningState::ScreeningState() : builtIn(std::make_unique<MatrixCells>()) {
    makeDefaultMatrix(*builtIn);
    makeNoiseTable(*this, 2);
}

bool ScreeningState::selectSlotMatrix(int plane) {
    if (plane < 0 || plane >= kPlaneSlots) return false;
    const MatrixSlot& slot = slots[static_cast<std::size_t>(plane)];
    if (slot.empty()) return false;
    currentSlot = plane;
    size1 = slot.size1;
    size2 = slot.size2;
    return true;
}

void makeDefaultMatrix(MatrixCells& cells) {
    static constexpr int kM4[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};
    static constexpr int kD[2][2] = {{3, 1}, {0, 2}};
    int m8[8][8];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) m8[4 * a + r][4 * b + c] = 4 * kM4[r][c] + kD[a][b];
    int m16[16][16];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) m16[8 * a + r][8 * b + c] = 4 * m8[r][c] + kD[a][b];
    // Stored transposed.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            cells[static_cast<std::size_t>(r * kMatrixSide + c)] = static_cast<std::uint8_t>(m16[c][r]);
}

void makeNoiseTable(ScreeningState& state, std::int32_t amount) {
    // 2N + 1 and R(n) - N in 32-bit wrapping arithmetic, as the generator's range is unsigned.
    const std::uint32_t n = static_cast<std::uint32_t>(amount);
    const std::uint32_t range = 2u * n + 1u;
    for (std::size_t i = 0; i < state.noise.size(); ++i) {
        const auto value = static_cast<std::int32_t>(state.random.next(range) - n);
        state.noise[i] = value;
        state.kernelNoise[i] = std::clamp(value, kNoiseBoundLow, kNoiseBoundHigh);
    }
    for (int k = kClampLow; k <= kClampHigh; ++k)
        state.clampTable[static_cast<std::size_t>(k - kClampLow)] = static_cast<std::uint8_t>(std::clamp(k, 0, 255));
}

void makeErrorDiffusionLevels(LevelTable& table, int levels) {
    if (levels <= 0) {
        for (int i = 0; i < 256; ++i)
            table[static_cast<std::size_t>(i)] = i < 129 ? LevelEntry{0, 1} : LevelEntry{255, 0};
        return;
    }
    const int l = std::min(levels, 255);  // a drop count is one byte
    for (int i = 0; i < 256; ++i) {
        int best = 0;
        int bestDistance = 1 << 30;
        for (int b = 0; b <= l; ++b) {
            const int distance = std::abs(i - b * 255 / l);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = b;
            }
        }
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(best * 255 / l),
                                               static_cast<std::uint8_t>(l - best)};
    }
}

void makeMatrixLevels(LevelTable& table, int levels) {
    const int l = std::clamp(levels, 1, 255);  // a drop count is one byte
    const int s = 65536 / l;
    for (int i = 0; i < 256; ++i) {
        const int level = l - (i * 256 / s);
        const int value = roundHalfEven(static_cast<long long>(i * 256 % s) * 255, s);
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(level)};
    }
    table[254].value = 255;
    table[255].value = 255;
}

void setLevels(ScreeningState& state, int method, int mainLevels, int splitLevels) {
    if (method != 0) {
        makeMatrixLevels(state.mainLevels, mainLevels);
        makeMatrixLevels(state.splitLevels, splitLevels);
    } else {
        makeErrorDiffusionLevels(state.mainLevels, mainLevels);
        makeErrorDiffusionLevels(state.splitLevels, splitLevels);
    }
}

void setScreenAngle(ScreenPosition& position, double degrees) {
    double a = degrees;
    if (!(a >= 0)) a = 0;  // also NaN
    if (a > 90) a = 90;
    const double radians = a * (std::numbers::pi / 180.0);
    // Round half to even, the default rounding mode.
    position = {0, 0, static_cast<std::int32_t>(std::nearbyint(std::cos(radians) * 65536.0)),
                static_cast<std::int32_t>(std::nearbyint(std::sin(radians) * 65536.0))};
}

void errorDiffusionKernel(const std::uint8_t* source, std::uint8_t* destination, std::int32_t* errorRow,
                          std::int32_t direction, std::int32_t, std::int32_t, std::int32_t width, std::uint32_t,
                          std::uint32_t, ScreeningState& state) {
    if (!source || !destination || !errorRow) return;
    const LevelTable& levels = state.levels();
    const std::int32_t* noise = state.kernelNoise.data();
    const std::uint8_t* clamp = state.clampTable.data() - kClampLow;
    std::uint32_t k = state.random.next(256);

    const std::ptrdiff_t step = direction > 0 ? 1 : -1;
    std::ptrdiff_t x = direction > 0 ? 0 : width - 1;
    std::int32_t* err = errorRow + (direction > 0 ? x : x + 2);
    std::int32_t r = 0, c = 0, d = 0;
    for (std::int32_t n = 0; n < width; ++n, x += step, err += step) {
        r = (r + *err + 8) / 16;
        const std::int32_t u = clamp[source[x] + r];
        k = (k + 1) & 255;
        const std::int32_t w = clamp[u + noise[k]];
        const LevelEntry entry = levels[static_cast<std::size_t>(w)];
        destination[x] = entry.level;
        const std::int32_t q = w - entry.value;
        // A pixel that matched its level exactly passes nothing on and leaves the
        // error row and the carried terms as they are.
        if (q != 0) {
            *err = c + 3 * q;
            c = d + 5 * q;
            d = q;
        }
        r = 7 * q;
    }
    if (width > 0) *err = c;
}

namespace {

// One row of the matrix kernel for matrices of sizes1 x size2 (both 1 ... 256) and steps
// of at most one cell per pixel: the cell indices advance by 0 or 1 per pixel, so they are
// kept as running remainders and recomputed by division only when an accumulator wraps.
void matrixRowSmallSteps(const std::uint8_t* source, std::uint8_t* destination, std::int32_t width,
                         std::uint32_t a, std::uint32_t b, std::uint32_t cosStep, std::uint32_t sinStep,
                         std::uint32_t size1, std::uint32_t size2, const std::uint8_t* matrix,
                         const LevelTable& levels, const std::int32_t* noise, std::uint32_t k) {
    std::uint32_t row = (a >> 16) % size1;
    std::uint32_t col = (b >> 16) % size2;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t na = a + cosStep;
        const std::uint32_t nb = b - sinStep;
        if (na < a) {
            row = (na >> 16) % size1;
        } else {
            row += (na >> 16) - (a >> 16);
            if (row >= size1) row -= size1;
        }
        if (nb > b) {
            col = (nb >> 16) % size2;
        } else {
            col -= (b >> 16) - (nb >> 16);
            if (col >= size2) col += size2;  // stepped below 0 (unsigned)
        }
        a = na;
        b = nb;
        k = (k + 1) & 255;
        const LevelEntry entry = levels[source[x]];
        const std::int32_t t = entry.value;
        const std::int32_t threshold = matrix[row * kMatrixSide + col];
        const std::uint8_t level = static_cast<std::uint8_t>(entry.level - (t + noise[k] > threshold ? 1 : 0));
        destination[x] = t > 253 ? 0 : level;
    }
}

// The general row: any steps, any sizes (1 ... 256, or 255 meaning an even cell walk).
void matrixRowGeneral(const std::uint8_t* source, std::uint8_t* destination, std::int32_t width, std::uint32_t a,
                      std::uint32_t b, std::uint32_t cosStep, std::uint32_t sinStep, std::uint32_t size1,
                      std::uint32_t size2, const std::uint8_t* matrix, const LevelTable& levels,
                      const std::int32_t* noise, std::uint32_t k) {
    const bool evenWalk = size1 == static_cast<std::uint32_t>(kEmptySlotSize);
    const std::int32_t cutoff = evenWalk ? 250 : 253;
    for (std::int32_t x = 0; x < width; ++x) {
        a += cosStep;
        b -= sinStep;
        std::uint32_t row, col;
        if (evenWalk) {
            row = (a >> 16) & 254;
            col = (b >> 16) & 254;
        } else {
            row = (a >> 16) % size1;
            col = (b >> 16) % size2;
        }
        k = (k + 1) & 255;
        const LevelEntry entry = levels[source[x]];
        const std::int32_t t = entry.value;
        if (t > cutoff) {
            destination[x] = 0;
        } else {
            const std::int32_t threshold = matrix[row * kMatrixSide + col];
            destination[x] = static_cast<std::uint8_t>(entry.level - (t + noise[k] > threshold ? 1 : 0));
        }
    }
}

}  // namespace

void matrixKernel(const std::uint8_t* source, std::uint8_t* destination, std::int32_t*, std::int32_t,
                  std::int32_t cosStep, std::int32_t sinStep, std::int32_t width, std::uint32_t posA,
                  std::uint32_t posB, ScreeningState& state) {
    if (!source || !destination) return;
    const auto c = static_cast<std::uint32_t>(cosStep);
    const auto s = static_cast<std::uint32_t>(sinStep);
    const std::uint32_t bStart = posB + static_cast<std::uint32_t>(width) * s;
    const std::uint32_t k = state.random.next(256);
    const auto size1 = static_cast<std::uint32_t>(state.size1);
    const auto size2 = static_cast<std::uint32_t>(state.size2);
    if (size1 < 1 || size1 > 256 || size2 < 1 || size2 > 256) return;  // never loaded that way
    if (size1 != static_cast<std::uint32_t>(kEmptySlotSize) && c <= 65536 && s <= 65536)
        matrixRowSmallSteps(source, destination, width, posA, bStart, c, s, size1, size2, state.matrix(),
                            state.levels(), state.kernelNoise.data(), k);
    else
        matrixRowGeneral(source, destination, width, posA, bStart, c, s, size1, size2, state.matrix(),
                         state.levels(), state.kernelNoise.data(), k);
}

void splitTwoWay(std::uint8_t* dark, std::uint8_t* light, int lastPixel, int bitsPerPixel) {
    if (bitsPerPixel == 2) {
        for (int x = 0; x <= lastPixel; ++x) {
            if (dark[x] > 3) {
                dark[x] = static_cast<std::uint8_t>(dark[x] - 3);
                light[x] = 0;
            } else {
                light[x] = dark[x];
                dark[x] = 0;
            }
        }
    } else {
        for (int x = 0; x <= lastPixel; ++x) {
            light[x] = dark[x] & 1;
            dark[x] = static_cast<std::uint8_t>(dark[x] >> 1);
        }
    }
}

void splitThreeWay(std::uint8_t* dark, std::uint8_t* medium, std::uint8_t* light, int lastPixel,
                   int bitsPerPixel) {
    for (int x = 0; x <= lastPixel; ++x) {
        const std::uint8_t count = dark[x];
        std::uint8_t dk = 0, md = 0, lt = 0;
        if (bitsPerPixel == 2) {
            if (count > 6)
                dk = static_cast<std::uint8_t>(count - 6);
            else if (count >= 4)
                md = static_cast<std::uint8_t>(count - 3);
            else
                lt = count;
        } else if (count == 3) {
            dk = 1;
        } else {
            lt = count & 1;
            md = static_cast<std::uint8_t>(count >> 1);
        }
        dark[x] = dk;
        medium[x] = md;
        light[x] = lt;
    }
}

}  // namespace quendra::separation
