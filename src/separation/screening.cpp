#include "separation/screening.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace quendra::separation {

namespace {

constexpr std::int32_t kNoiseBoundLow = kClampLow;         // u + noise >= -256 for u >= 0
constexpr std::int32_t kNoiseBoundHigh = kClampHigh - 255;  // u + noise <= 513 for u <= 255

void refreshDiffusionTables(ScreeningTables& tables);

// Round to nearest, halves to even, of numerator / denominator (both non-negative).
int roundHalfEven(long long numerator, long long denominator) {
    const long long q = numerator / denominator;
    const long long twiceRem = 2 * (numerator % denominator);
    if (twiceRem > denominator || (twiceRem == denominator && (q & 1))) return static_cast<int>(q + 1);
    return static_cast<int>(q);
}

}  // namespace

ScreeningTables::ScreeningTables() : builtIn(std::make_unique<MatrixCells>()) { makeDefaultMatrix(*builtIn); }

ScreeningState::ScreeningState() : own_(std::make_unique<ScreeningTables>()), tables_(own_.get()) {
    makeNoiseTable(*this, 2);
}

ScreeningState::ScreeningState(const ScreeningTables& shared) : tables_(&shared) {}

ScreeningTables& ScreeningState::ownTables() {
    if (!own_) throw std::logic_error("A screening lane has no tables of its own");
    return *own_;
}

void ScreeningState::follow(const ScreeningState& job) {
    tables_ = job.tables_;
    splitLevelsInUse = job.splitLevelsInUse;
    currentSlot = job.currentSlot;
    size1 = job.size1;
    size2 = job.size2;
    accumulatorA = job.accumulatorA;
    accumulatorB = job.accumulatorB;
    random = job.random;
}

bool ScreeningState::selectSlotMatrix(int plane) {
    if (plane < 0 || plane >= kPlaneSlots) return false;
    const MatrixSlot& slot = tables_->slots[static_cast<std::size_t>(plane)];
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
    ScreeningTables& t = state.ownTables();
    // 2N + 1 and R(n) - N in 32-bit wrapping arithmetic, as the generator's range is unsigned.
    const std::uint32_t n = static_cast<std::uint32_t>(amount);
    const std::uint32_t range = 2u * n + 1u;
    for (std::size_t i = 0; i < t.noise.size(); ++i) {
        const auto value = static_cast<std::int32_t>(state.random.next(range) - n);
        t.noise[i] = value;
        t.kernelNoise[i] = t.kernelNoise[i + 256] =
            static_cast<std::int16_t>(std::clamp(value, kNoiseBoundLow, kNoiseBoundHigh));
    }
    for (int k = kClampLow; k <= kClampHigh; ++k)
        t.clampTable[static_cast<std::size_t>(k - kClampLow)] = static_cast<std::uint8_t>(std::clamp(k, 0, 255));
    refreshDiffusionTables(t);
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
    ScreeningTables& t = state.ownTables();
    if (method != 0) {
        makeMatrixLevels(t.mainLevels, mainLevels);
        makeMatrixLevels(t.splitLevels, splitLevels);
    } else {
        makeErrorDiffusionLevels(t.mainLevels, mainLevels);
        makeErrorDiffusionLevels(t.splitLevels, splitLevels);
    }
    refreshDiffusionTables(t);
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

namespace {

// One step of the direct path: the carry 7q to the next pixel, the pixel's error
// q = w - value(w) and its drop count.
struct alignas(8) DiffusionStep {
    std::int16_t carry;
    std::int16_t error;
    std::uint8_t level;
};

}  // namespace

// The steps for one level table and one noise table, by noise value and by the corrected
// plane value y = v + r (-255 ... 510): w = clamp(clamp(y) + noise), the step's carry 7q to
// the next pixel (q = w - value(w) being the pixel's error) and its drop count. The carries
// lie apart from the drop counts, two bytes each, so that the chain from one pixel to the
// next is one add, one division and one load, and the runs of small noise amounts stay in
// the first-level cache. (Runs of the error q beside them, to save the division by 7,
// measured no faster: the division is off the chain, the runs take first-level cache.)
struct DiffusionTables {
    static constexpr int kLowest = -255, kHighest = 510, kRun = kHighest - kLowest + 1;
    static constexpr std::size_t kMaxNoiseValues = 65;  // larger amounts take the direct path

    LevelTable levels;
    std::array<std::int16_t, 256> noise;
    std::vector<std::int16_t> carry;        // one run of kRun steps per distinct noise value
    std::vector<std::uint8_t> level;        // the same runs
    std::array<std::uint32_t, 256> origin;  // for noise index k: the step of y = 0
    std::array<std::int32_t, 512> originTwice;          // origin twice over: 256 in a row from any start
    std::array<std::int32_t, 512> originBackwardTwice;  // the same backwards: origin[255 - i]
    // The same steps for several planes screened side by side, in one word each: the carry
    // with the rounding term of the next pixel's sixteenth added in, 7q + 8, in bits 0 ... 15,
    // the drop count in bits 16 ... 23.
    std::vector<std::uint32_t> steps;

    static std::unique_ptr<DiffusionTables> make(const LevelTable& levels, const std::int16_t* noise) {
        std::array<std::int16_t, 256> values;
        std::copy(noise, noise + 256, values.begin());
        std::sort(values.begin(), values.end());
        const std::size_t distinct = static_cast<std::size_t>(std::unique(values.begin(), values.end()) - values.begin());
        if (distinct > kMaxNoiseValues) return nullptr;
        auto t = std::make_unique<DiffusionTables>();
        t->levels = levels;
        std::copy(noise, noise + 256, t->noise.begin());
        t->carry.resize(distinct * kRun);
        t->level.resize(distinct * kRun);
        for (std::size_t i = 0; i < distinct; ++i)
            for (int y = kLowest; y <= kHighest; ++y) {
                const int w = std::clamp(std::clamp(y, 0, 255) + values[i], 0, 255);
                const LevelEntry e = levels[static_cast<std::size_t>(w)];
                const std::size_t at = i * kRun + static_cast<std::size_t>(y - kLowest);
                t->carry[at] = static_cast<std::int16_t>(7 * (w - e.value));
                t->level[at] = e.level;
            }
        for (std::size_t k = 0; k < 256; ++k) {
            const auto i = static_cast<std::size_t>(std::lower_bound(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(distinct), noise[k]) - values.begin());
            t->origin[k] = static_cast<std::uint32_t>(i * kRun - kLowest);
            t->originTwice[k] = t->originTwice[k + 256] = static_cast<std::int32_t>(t->origin[k]);
            t->originBackwardTwice[255 - k] = t->originBackwardTwice[511 - k] = static_cast<std::int32_t>(t->origin[k]);
        }
        t->steps.resize(t->carry.size());
        for (std::size_t i = 0; i < t->steps.size(); ++i)
            t->steps[i] = static_cast<std::uint16_t>(t->carry[i] + 8) | std::uint32_t{t->level[i]} << 16;
        return t;
    }

    bool matches(const LevelTable& inUse, const std::int16_t* kernelNoise) const {
        return std::memcmp(levels.data(), inUse.data(), sizeof levels) == 0 &&
               std::memcmp(noise.data(), kernelNoise, sizeof noise) == 0;
    }
};

namespace {

void refreshDiffusionTables(ScreeningTables& t) {
    t.mainDiffusion = DiffusionTables::make(t.mainLevels, t.kernelNoise.data());
    t.splitDiffusion = DiffusionTables::make(t.splitLevels, t.kernelNoise.data());
}

}  // namespace

ScreeningTables::~ScreeningTables() = default;
ScreeningState::~ScreeningState() = default;

namespace {

// (sum < 0 ? biased : sum) >> 4 without a branch: the sign of the sum is as likely one way
// as the other, and a branch would stall the chain from one pixel to the next.
inline std::ptrdiff_t truncatedSixteenth(std::ptrdiff_t sum, std::ptrdiff_t biased) {
    std::ptrdiff_t quotient = sum >> 4;
    const std::ptrdiff_t biasedQuotient = biased >> 4;
#if defined(__GNUC__) && defined(__x86_64__)
    asm("test %[sum], %[sum]\n\tcmovs %[biased], %[quotient]"
        : [quotient] "+r"(quotient)
        : [sum] "r"(sum), [biased] "r"(biasedQuotient)
        : "cc");
#else
    if (sum < 0) quotient = biasedQuotient;
#endif
    return quotient;
}

}  // namespace

void errorDiffusionKernel(const std::uint8_t* source, std::uint8_t* destination, std::int32_t* errorRow,
                          std::int32_t direction, std::int32_t, std::int32_t, std::int32_t width, std::uint32_t,
                          std::uint32_t, ScreeningState& state) {
    if (!source || !destination || !errorRow) return;
    const LevelTable& levels = state.levels();
    const std::int16_t* noise = state.tables().kernelNoise.data();
    const DiffusionTables* tables = (state.splitLevelsInUse ? state.tables().splitDiffusion : state.tables().mainDiffusion).get();
    if (tables && !tables->matches(levels, noise)) tables = nullptr;  // tables changed by hand
    std::uint32_t k = state.random.next(256);

    const std::ptrdiff_t dx = direction > 0 ? 1 : -1;
    std::ptrdiff_t x = direction > 0 ? 0 : width - 1;
    std::int32_t* err = errorRow + (direction > 0 ? x : x + 2);
    std::int32_t c = 0, d = 0;
    // A pixel that matched its level exactly (q = 0) passes nothing on and leaves the error
    // row and the carried terms as they are.
    auto pass = [&](std::int32_t q, std::int32_t before) {
        const bool moved = q != 0;
        *err = moved ? c + 3 * q : before;
        c = moved ? d + 5 * q : c;
        d = moved ? q : d;
    };
    if (tables) {
        const std::int16_t* carries = tables->carry.data();
        const std::uint8_t* drops = tables->level.data();
        std::ptrdiff_t r = 0;  // the carry 7q of the pixel before
        for (std::int32_t n = 0; n < width; ++n, x += dx, err += dx) {
            k = (k + 1) & 255;
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(tables->origin[k]) + source[x];
            const std::int16_t* carryRow = carries + at;
            const std::uint8_t* dropRow = drops + at;
            const std::int32_t before = *err;
            // (r + before + 8) / 16 truncated: the floor of the sum, or of the sum plus 15
            // when it is negative; both sums are one add away from r.
            std::ptrdiff_t low = std::ptrdiff_t{before} + 8, high = low + 15;
#if defined(__GNUC__)
            asm("" : "+r"(carryRow), "+r"(dropRow), "+r"(low), "+r"(high));  // keep them whole, off the chain
#endif
            const std::ptrdiff_t sum = r + low, biased = r + high;
            const std::ptrdiff_t correction = truncatedSixteenth(sum, biased);
            r = carryRow[correction];
            destination[x] = dropRow[correction];
            pass(static_cast<std::int32_t>(r) / 7, before);
        }
    } else {
        DiffusionStep direct[kClampHigh - kClampLow + 1];  // by u + noise: w = clamp(u + noise)
        for (int i = kClampLow; i <= kClampHigh; ++i) {
            const int w = state.clamp(i);
            const LevelEntry e = levels[static_cast<std::size_t>(w)];
            const int q = w - e.value;
            direct[i - kClampLow] = {static_cast<std::int16_t>(7 * q), static_cast<std::int16_t>(q), e.level};
        }
        std::ptrdiff_t r = 0;
        for (std::int32_t n = 0; n < width; ++n, x += dx, err += dx) {
            k = (k + 1) & 255;
            const DiffusionStep* row = direct - kClampLow + noise[k];
            const std::int32_t before = *err;
            std::ptrdiff_t low = std::ptrdiff_t{before} + 8, high = low + 15;
#if defined(__GNUC__)
            asm("" : "+r"(row), "+r"(low), "+r"(high));
#endif
            const std::ptrdiff_t sum = r + low, biased = r + high;
            const std::ptrdiff_t u = std::clamp<std::ptrdiff_t>(source[x] + truncatedSixteenth(sum, biased), 0, 255);
            const DiffusionStep& step = row[u];
            r = step.carry;
            destination[x] = step.level;
            pass(step.error, before);
        }
    }
    if (width > 0) *err = c;
}

namespace {

// q from a step's rounded carry 7q + 8 in one multiplication: 7 is odd, so its inverse
// modulo 2^16 undoes the multiple exactly, for negative carries too (|7q| < 2^15).
constexpr std::uint16_t kInverseOfSeven = 0x6DB7;  // 7 * 0x6DB7 = 3 * 65536 + 1
inline std::int32_t errorOf(std::uint32_t step) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((step - 8u) * kInverseOfSeven));
}

// Up to four planes of one level table screened side by side, kLaneChunk pixels a pass,
// each pass in three steps. A pre-pass lays out each pixel's step run (noise and plane
// value) in a row of its own; the screening loop then keeps nothing but each plane's
// carry in a register, the planes' chains interleaved so that one pixel's look-up waits
// while the others' go on, and leaves the steps it took in a row; a last pass per plane
// turns them into the drop counts and the error row, eight pixels at a time (the error
// row where all eight passed error on).
constexpr int kLaneChunk = 256;

struct LaneChunk {
    alignas(64) std::int32_t run[kLaneChunk];    // by position in the pass: origin + plane value
    alignas(64) std::uint32_t step[kLaneChunk];  // the step taken
};

// The error row and the drop counts of the m pixels of a pass (D = 1: left to right, -1:
// right to left), from their steps and the errors of the last two pixels before them that
// passed error on, h1 (the last) and h2, which it moves on. A pixel with q = 0 passes
// nothing on and leaves its entry as it is; every other pixel's entry is 3q + 5 h1 + h2,
// as the one-plane kernel forms it with its carried terms.
template <int D>
void errorsIntoRow(const std::uint32_t* step, std::int32_t* err, std::uint8_t* drops, int m, std::int32_t& last,
                   std::int32_t& beforeLast) {
    std::int32_t h1 = last, h2 = beforeLast;  // in registers: the row may alias them
    int t = D > 0 ? 0 : m - 1;
    // Without branches: where some of the pixels passed error on and others not, which is
    // which is not to be foreseen.
    auto scalar = [&](int count) {
        for (int n = 0; n < count; ++n, t += D) {
            const std::int32_t e = errorOf(step[t]);
            const std::int32_t moved = -static_cast<std::int32_t>(e != 0);  // all ones or none
            err[t] = ((3 * e + 5 * h1 + h2) & moved) | (err[t] & ~moved);
            h2 = (h1 & moved) | (h2 & ~moved);
            h1 = e | (h1 & ~moved);
        }
    };
    int left = m;
#if defined(__SSE2__)
    const __m128i rounding = _mm_set1_epi16(8), inverse = _mm_set1_epi16(static_cast<std::int16_t>(kInverseOfSeven));
    for (; left >= 8; left -= 8) {
        const int lo = D > 0 ? t : t - 7;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + lo));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + lo + 4));
        const __m128i levels = _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(drops + lo), _mm_packus_epi16(levels, levels));
        const __m128i c = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        const int still = _mm_movemask_epi8(_mm_cmpeq_epi16(c, rounding));
        if (still == 0xFFFF) {  // nothing passed on: the entries and the history stay
            t += 8 * D;
            continue;
        }
        if (still != 0) {
            scalar(8);
            continue;
        }
        // The errors of the pixels before each, in processing order, shifted in from the history.
        const __m128i e = _mm_mullo_epi16(_mm_sub_epi16(c, rounding), inverse);
        __m128i p1, p2;
        if constexpr (D > 0) {
            p1 = _mm_insert_epi16(_mm_slli_si128(e, 2), h1, 0);
            p2 = _mm_insert_epi16(_mm_slli_si128(p1, 2), h2, 0);
            h1 = static_cast<std::int16_t>(_mm_extract_epi16(e, 7));
            h2 = static_cast<std::int16_t>(_mm_extract_epi16(e, 6));
        } else {
            p1 = _mm_insert_epi16(_mm_srli_si128(e, 2), h1, 7);
            p2 = _mm_insert_epi16(_mm_srli_si128(p1, 2), h2, 7);
            h1 = static_cast<std::int16_t>(_mm_extract_epi16(e, 0));
            h2 = static_cast<std::int16_t>(_mm_extract_epi16(e, 1));
        }
        // |3q + 5q' + q''| <= 9 * 255: sixteen bits hold the sum.
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(e, 1), e), _mm_slli_epi16(p1, 2)),
                                          _mm_add_epi16(p1, p2));
        const __m128i sign = _mm_srai_epi16(sum, 15);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(err + lo), _mm_unpacklo_epi16(sum, sign));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(err + lo + 4), _mm_unpackhi_epi16(sum, sign));
        t += 8 * D;
    }
#endif
    if (left > 0) {
        for (int n = 0, at = t; n < left; ++n, at += D) drops[at] = static_cast<std::uint8_t>(step[at] >> 16);
        scalar(left);
    }
    last = h1;
    beforeLast = h2;
}

// One pixel of a plane's carried chain: the step it takes, from the carry r = 7q + 8 of the
// pixel before, its error-row entry and its step run (noise and plane value); r becomes the
// step's carry. (r + before) / 16 truncated: plus 15 first where the sum is negative.
inline std::uint32_t chainStep(std::ptrdiff_t& r, std::ptrdiff_t before, const std::uint32_t* run) {
    std::ptrdiff_t sum = before, biased = before + 15;  // off the chain
#if defined(__GNUC__) && defined(__x86_64__)
    // On the chain: the add that gives the sum its sign, the select, the shift and the load
    // of the carry, sign-extended by the load itself. (The asm reads the step tables, which
    // nothing writes while a row is screened.)
    std::ptrdiff_t carry;
    asm("add %[r], %[sum]\n\t"
        "lea (%[r], %[biased]), %[biased]\n\t"
        "cmovs %[biased], %[sum]\n\t"
        "sar $4, %[sum]\n\t"
        "movswq (%[run], %[sum], 4), %[carry]"
        : [sum] "+r"(sum), [biased] "+r"(biased), [carry] "=r"(carry)
        : [r] "r"(r), [run] "r"(run)
        : "cc");
    r = carry;
    return run[sum];
#else
    sum += r;
    biased += r;
    if (sum >= 0) biased = sum;
    const std::uint32_t taken = run[biased >> 4];
    r = static_cast<std::int16_t>(taken);
    return taken;
#endif
}

// The carried chains of up to four rows of `width` pixels side by side (D = 1: left to right,
// -1: right to left), kLaneChunk pixels a pass: each lane's sources, error-row entries (entry
// of pixel x at errorRows[j][x]), draw and carry (8 at a row's start), which it moves on.
// After each pass, after(j, x0, m, step) takes lane j's steps of pixels x0 ... x0 + m - 1.
template <int Lanes, int D, typename After>
void diffuseChunks(const DiffusionTables& t, const std::uint8_t* const* sources, std::int32_t* const* errorRows,
                   const std::uint32_t* draws, std::int32_t width, std::ptrdiff_t* r, After&& after) {
    LaneChunk lanes[Lanes];
    const std::uint32_t* steps = t.steps.data();
    for (std::int32_t done = 0; done < width; done += kLaneChunk) {
        const int m = std::min<std::int32_t>(kLaneChunk, width - done);
        const std::int32_t x0 = D > 0 ? done : width - done - m;
        const std::int32_t* before[Lanes];
        for (int j = 0; j < Lanes; ++j) {
            // The noise index of pixel x: k + 1 + x left to right, k + width - x right to left.
            const std::uint32_t k = draws[j];
            const std::int32_t* origin =
                D > 0 ? t.originTwice.data() + ((k + 1u + static_cast<std::uint32_t>(x0)) & 255u)
                      : t.originBackwardTwice.data() + (255u - ((k + static_cast<std::uint32_t>(width - x0)) & 255u));
            const std::uint8_t* src = sources[j] + x0;
            std::int32_t* run = lanes[j].run;
            int i = 0;
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            for (; i + 16 <= m; i += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
                const __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                          _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
                for (int w = 0; w < 4; ++w) {
                    const auto* o = reinterpret_cast<const __m128i*>(origin + i + 4 * w);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(run + i + 4 * w), _mm_add_epi32(_mm_loadu_si128(o), words[w]));
                }
            }
#endif
            for (; i < m; ++i) run[i] = origin[i] + src[i];
            before[j] = errorRows[j] + x0;
        }
        auto pixel = [&](int i) {
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
            for (int j = 0; j < Lanes; ++j) {
                LaneChunk& lane = lanes[j];
                lane.step[i] = chainStep(r[j], before[j][i], steps + lane.run[i]);
            }
        };
        if constexpr (D > 0)
            for (int i = 0; i < m; ++i) pixel(i);
        else
            for (int i = m - 1; i >= 0; --i) pixel(i);
        for (int j = 0; j < Lanes; ++j) after(j, x0, m, lanes[j].step);
    }
}

template <int Lanes, int D>
void diffuseSideBySide(const DiffusionTables& t, const DiffusionPlane* planes, const std::uint32_t* draws,
                       std::int32_t width) {
    std::ptrdiff_t r[Lanes];
    std::int32_t last[Lanes] = {}, beforeLast[Lanes] = {};  // the last two errors passed on
    std::int32_t* errorRows[Lanes];                          // entry of pixel x: errorRows[j][x]
    const std::uint8_t* sources[Lanes];
    for (int j = 0; j < Lanes; ++j) {
        errorRows[j] = planes[j].errorRow + (D > 0 ? 0 : 2);
        sources[j] = planes[j].source;
        r[j] = 8;
    }
    diffuseChunks<Lanes, D>(t, sources, errorRows, draws, width, r,
                            [&](int j, std::int32_t x0, int m, const std::uint32_t* step) {
                                errorsIntoRow<D>(step, errorRows[j] + x0, planes[j].destination + x0, m, last[j],
                                                 beforeLast[j]);
                            });
    // The entry one beyond the last pixel takes what the row carried on.
    if (width > 0)
        for (int j = 0; j < Lanes; ++j) errorRows[j][D > 0 ? width : -1] = beforeLast[j] + 5 * last[j];
}

template <int Lanes>
void diffuseSideBySide(const DiffusionTables& t, const DiffusionPlane* planes, const std::uint32_t* draws,
                       std::int32_t direction, std::int32_t width) {
    if (direction > 0)
        diffuseSideBySide<Lanes, 1>(t, planes, draws, width);
    else
        diffuseSideBySide<Lanes, -1>(t, planes, draws, width);
}

// One plane's row cut into pieces whose carried chains run side by side, for a thread that
// screens that plane alone. Positions n run in the row's direction (pixel n left to right,
// width - 1 - n right to left). Piece j takes `span` positions from j * (span - lead), the
// last piece the few left over after it as well. A piece after the first starts `lead`
// positions early, in the piece before, from a guessed carry (8, the row's first). Where the
// carry it has on reaching its own first position is the one the piece before ends with,
// every step it took there on is the row's own (a pixel's step depends on the carry and on
// nothing else that a piece carries); where not, the row's carry goes on from there step by
// step until the two meet. Then the errors and drop counts as above, piece after piece.
constexpr int kPieces = 4;
constexpr int kPieceLead = 32;

template <int D>
void diffusePieces(const DiffusionTables& t, const DiffusionPlane& plane, std::uint32_t k, std::int32_t width,
                   std::uint32_t* scratch) {
    constexpr int L = kPieces, W = kPieceLead;
    const std::int32_t span = (width - W) / L + W;
    const std::int32_t rest = width - (L * span - (L - 1) * W);  // 0 ... L - 1 positions at the end
    std::int32_t* errorRow = plane.errorRow + (D > 0 ? 0 : 2);  // entry of pixel x: errorRow[x]
    const std::uint32_t* steps = t.steps.data();
    // Piece j as a row of its own: its first pixel in memory, its sources, entries and draw,
    // and its steps (scratch j * span ... in memory order).
    std::int32_t first[L];
    const std::uint8_t* sources[L];
    std::int32_t* errorRows[L];
    std::uint32_t draws[L];
    std::ptrdiff_t r[L];
    for (int j = 0; j < L; ++j) {
        const std::int32_t start = j * (span - W);
        first[j] = D > 0 ? start : width - start - span;
        sources[j] = plane.source + first[j];
        errorRows[j] = errorRow + first[j];
        draws[j] = k + static_cast<std::uint32_t>(start);
        r[j] = 8;
    }
    diffuseChunks<L, D>(t, sources, errorRows, draws, span, r,
                        [&](int j, std::int32_t x0, int m, const std::uint32_t* step) {
                            std::memcpy(scratch + j * span + x0, step, static_cast<std::size_t>(m) * sizeof *step);
                        });
    // The step of position p of piece j, from the carry before it, into its scratch.
    auto redo = [&](int j, std::int32_t p, std::ptrdiff_t& carry) {
        const std::int32_t x = D > 0 ? p : span - 1 - p;
        const std::uint32_t* run =
            steps + t.origin[(draws[j] + 1u + static_cast<std::uint32_t>(p)) & 255u] + sources[j][x];
        std::uint32_t& taken = scratch[j * span + x];
        const std::uint32_t guessed = taken;
        taken = chainStep(carry, errorRows[j][x], run);
        return static_cast<std::int16_t>(guessed) == carry;
    };
    for (int j = 1; j < L; ++j) {
        std::ptrdiff_t carry = r[j - 1];
        if (carry == static_cast<std::int16_t>(scratch[j * span + (D > 0 ? W - 1 : span - W)])) continue;
        std::int32_t p = W;
        while (p < span && !redo(j, p, carry)) ++p;
        if (p == span) r[j] = carry;
    }
    // The few positions after the last piece.
    std::uint32_t* tail = scratch + L * span;   // in memory order
    const std::int32_t tailFirst = D > 0 ? width - rest : 0;
    for (std::int32_t n = width - rest; n < width; ++n) {
        const std::int32_t x = D > 0 ? n : width - 1 - n;
        const std::uint32_t* run =
            steps + t.origin[(k + 1u + static_cast<std::uint32_t>(n)) & 255u] + plane.source[x];
        tail[x - tailFirst] = chainStep(r[L - 1], errorRow[x], run);
    }
    std::int32_t last = 0, beforeLast = 0;
    for (int j = 0; j < L; ++j) {
        // The piece's own positions: all of the first piece's, the others' after the lead.
        const std::int32_t own = j == 0 ? 0 : W;
        const std::int32_t x0 = D > 0 ? own : 0;
        errorsIntoRow<D>(scratch + j * span + x0, errorRows[j] + x0, plane.destination + first[j] + x0, span - own,
                         last, beforeLast);
    }
    if (rest > 0)
        errorsIntoRow<D>(tail, errorRow + tailFirst, plane.destination + tailFirst, rest, last, beforeLast);
    errorRow[D > 0 ? width : -1] = beforeLast + 5 * last;
}

}  // namespace

void errorDiffusionPlanes(const DiffusionPlane* planes, int count, std::int32_t direction, std::int32_t width,
                          ScreeningState& state) {
    const DiffusionTables* tables =
        (state.splitLevelsInUse ? state.tables().splitDiffusion : state.tables().mainDiffusion).get();
    if (tables && !tables->matches(state.levels(), state.tables().kernelNoise.data())) tables = nullptr;
    if (!tables || width < kLaneChunk || count > kPlaneSlots) {
        for (int i = 0; i < count; ++i) {
            const DiffusionPlane& p = planes[i];
            errorDiffusionKernel(p.source, p.destination, p.errorRow, direction, 0, 0, width, 0, 0, state);
        }
        return;
    }
    // Planes side by side, four at most; a plane with a missing buffer draws nothing and
    // screens nothing, as its own call would. A plane that would be alone takes its own
    // call, last, as it draws last.
    constexpr int kMaxLanes = 4;
    std::array<DiffusionPlane, kPlaneSlots> ready;
    std::array<std::uint32_t, kPlaneSlots> draws;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const DiffusionPlane& p = planes[i];
        if (p.source && p.destination && p.errorRow) ready[static_cast<std::size_t>(n++)] = p;
    }
    const bool lonePlane = n % kMaxLanes == 1;
    if (lonePlane) --n;
    for (int i = 0; i < n; ++i) draws[static_cast<std::size_t>(i)] = state.random.next(256);
    for (int i = 0; i < n;) {
        const int lanes = std::min(n - i, kMaxLanes);
        const auto at = static_cast<std::size_t>(i);
        switch (lanes) {
            case 2: diffuseSideBySide<2>(*tables, &ready[at], &draws[at], direction, width); break;
            case 3: diffuseSideBySide<3>(*tables, &ready[at], &draws[at], direction, width); break;
            default: diffuseSideBySide<4>(*tables, &ready[at], &draws[at], direction, width); break;
        }
        i += lanes;
    }
    if (lonePlane) {
        const DiffusionPlane& p = ready[static_cast<std::size_t>(n)];
        errorDiffusionKernel(p.source, p.destination, p.errorRow, direction, 0, 0, width, 0, 0, state);
    }
}

std::size_t errorDiffusionPiecesScratch(std::int32_t width) {
    return static_cast<std::size_t>(std::max(width, 0)) + kPieces * (kPieceLead + 1);
}

void errorDiffusionPieces(const DiffusionPlane& plane, std::int32_t direction, std::int32_t width,
                          ScreeningState& state, std::span<std::uint32_t> scratch) {
    const DiffusionTables* tables =
        (state.splitLevelsInUse ? state.tables().splitDiffusion : state.tables().mainDiffusion).get();
    if (tables && !tables->matches(state.levels(), state.tables().kernelNoise.data())) tables = nullptr;
    if (!tables || !plane.source || !plane.destination || !plane.errorRow || width < kPieces * kLaneChunk ||
        scratch.size() < errorDiffusionPiecesScratch(width)) {
        errorDiffusionKernel(plane.source, plane.destination, plane.errorRow, direction, 0, 0, width, 0, 0, state);
        return;
    }
    const std::uint32_t k = state.random.next(256);
    if (direction > 0)
        diffusePieces<1>(*tables, plane, k, width, scratch.data());
    else
        diffusePieces<-1>(*tables, plane, k, width, scratch.data());
}

namespace {

// The matrix step for every plane value v, as (value(v) << 8) | level(v): the pixel prints
// level(v) drops when value(v) + noise does not exceed the threshold, one fewer (as a
// byte) when it does. Near-white values print nothing: their value part lies far below
// any threshold minus noise, and their level part is 0.
using MatrixStepTable = std::array<std::int32_t, 256>;

void makeMatrixStepTable(const LevelTable& levels, std::int32_t cutoff, MatrixStepTable& table) {
    for (std::size_t v = 0; v < 256; ++v) {
        const LevelEntry e = levels[v];
        // The cut-off belongs to the lightest band: a band top elsewhere (value 254 at
        // plane value 85 of three levels) would otherwise print no ink in a dark tone.
        if (e.value > cutoff && e.level <= 1)
            table[v] = -1024 * 256;
        else
            table[v] = e.value * 256 + e.level;
    }
}

constexpr int kChunk = 256;  // pixels per pass; also the noise period
using CellChunk = std::array<std::uint32_t, kChunk>;

// The cell offsets (row * 256 + column) of the next kChunk pixels, advancing the walk; four
// pixels at a time in vector lanes. Pixel x of a row reads row (A + (x + 1) C) >> 16 and
// column (B' - (x + 1) S) >> 16 of the matrix, both reduced to its sizes.
using Lanes = std::uint32_t __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));
using FloatLanes = float __attribute__((vector_size(16)));

struct LatticeWalk {
    Lanes a, b, cosStep4, sinStep4;
    LatticeWalk(std::uint32_t a0, std::uint32_t b0, std::uint32_t c, std::uint32_t s)
        : a(Lanes{a0 + c, a0 + 2 * c, a0 + 3 * c, a0 + 4 * c}),
          b(Lanes{b0 - s, b0 - 2 * s, b0 - 3 * s, b0 - 4 * s}),
          cosStep4(Lanes{} + 4 * c),
          sinStep4(Lanes{} + 4 * s) {}
    void advance() {
        a += cosStep4;
        b -= sinStep4;
    }
};

// Sizes that divide 65536 take a mask of the accumulators, which also holds across their
// 32-bit wrap; so does the even walk of size 255 (rows and columns "and 254").
struct MaskWalk : LatticeWalk {
    Lanes rowMask, colMask;
    MaskWalk(std::uint32_t a0, std::uint32_t b0, std::uint32_t c, std::uint32_t s, std::uint32_t rowBits,
             std::uint32_t colBits)
        : LatticeWalk(a0, b0, c, s), rowMask(Lanes{} + (rowBits << 8)), colMask(Lanes{} + colBits) {}
    void next(CellChunk& cells) {
        for (std::size_t j = 0; j < kChunk; j += 4) {
            const Lanes cell = ((a >> 8) & rowMask) | ((b >> 16) & colMask);
            std::memcpy(&cells[j], &cell, sizeof cell);
            advance();
        }
    }
};

// Other sizes 1 ... 256: h mod n for h < 65536 by a float reciprocal. floor((h + 1/2) / n)
// lies at least 1/(2n) from the next integer, far beyond the rounding error of the single
// precision product, so the quotient and the remainder are exact.
struct ModuloWalk : LatticeWalk {
    FloatLanes size1, size2, inverse1, inverse2;
    ModuloWalk(std::uint32_t a0, std::uint32_t b0, std::uint32_t c, std::uint32_t s, std::uint32_t n1,
               std::uint32_t n2)
        : LatticeWalk(a0, b0, c, s),
          size1(FloatLanes{} + static_cast<float>(n1)),
          size2(FloatLanes{} + static_cast<float>(n2)),
          inverse1(FloatLanes{} + 1.0f / static_cast<float>(n1)),
          inverse2(FloatLanes{} + 1.0f / static_cast<float>(n2)) {}
    static IntLanes remainder(Lanes high, FloatLanes size, FloatLanes inverse) {
        const FloatLanes h = __builtin_convertvector(reinterpret_cast<IntLanes>(high), FloatLanes);
        const IntLanes q = __builtin_convertvector((h + 0.5f) * inverse, IntLanes);
        return __builtin_convertvector(h - __builtin_convertvector(q, FloatLanes) * size, IntLanes);
    }
    void next(CellChunk& cells) {
        for (std::size_t j = 0; j < kChunk; j += 4) {
            const Lanes ha = a >> 16, hb = b >> 16;
            const IntLanes cell = (remainder(ha, size1, inverse1) << 8) | remainder(hb, size2, inverse2);
            std::memcpy(&cells[j], &cell, sizeof cell);
            advance();
        }
    }
};

// The same sizes, cheaper where neither accumulator wraps within a chunk: there the high
// part of A + t C never passes 65536, so (A + t C) >> 16 mod n is the high part of
// (A + t C) mod (n << 16), which follows from its value at the start of the chunk by one
// add and one conditional subtract per step (and likewise for B, which walks down).
struct ReducedModuloWalk : ModuloWalk {
    std::uint32_t cosStep, sinStep;
    IntLanes range1, range2;  // n << 16
    IntLanes up1, down2;      // 4C mod range1, 4S mod range2
    ReducedModuloWalk(std::uint32_t a0, std::uint32_t b0, std::uint32_t c, std::uint32_t s, std::uint32_t n1,
                      std::uint32_t n2)
        : ModuloWalk(a0, b0, c, s, n1, n2),
          cosStep(c),
          sinStep(s),
          range1(IntLanes{} + static_cast<std::int32_t>(n1 << 16)),
          range2(IntLanes{} + static_cast<std::int32_t>(n2 << 16)),
          up1(IntLanes{} + static_cast<std::int32_t>((4ull * c) % (n1 << 16))),
          down2(IntLanes{} + static_cast<std::int32_t>((4ull * s) % (n2 << 16))) {}
    void next(CellChunk& cells) {
        // The chunk's first pixel is lane 0 now, its last lane 3 after kChunk / 4 - 1 steps.
        const std::uint64_t lastA = std::uint64_t{a[0]} + std::uint64_t{kChunk - 1} * cosStep;
        const std::uint64_t fallB = std::uint64_t{kChunk - 1} * sinStep;
        if (lastA >> 32 || fallB > b[0]) {
            ModuloWalk::next(cells);
            return;
        }
        const IntLanes low = IntLanes{} + 0xFFFF;
        IntLanes ra = (remainder(a >> 16, size1, inverse1) << 16) | (reinterpret_cast<IntLanes>(a) & low);
        IntLanes rb = (remainder(b >> 16, size2, inverse2) << 16) | (reinterpret_cast<IntLanes>(b) & low);
        const IntLanes rowBits = IntLanes{} + ~0xFF;
        for (std::size_t j = 0; j < kChunk; j += 4) {
            const IntLanes cell = ((ra >> 8) & rowBits) | (rb >> 16);
            std::memcpy(&cells[j], &cell, sizeof cell);
            ra += up1;
            ra -= (ra >= range1) & range1;
            rb -= down2;
            rb += (rb < 0) & range2;
        }
        a += cosStep4 * (kChunk / 4);
        b -= sinStep4 * (kChunk / 4);
    }
};

// One pass of kChunk pixels through any level table: gather the step of each plane value
// and the threshold of each cell, compare with the noise.
void screenChunkWithTable(const std::uint8_t* src, std::uint8_t* dst, int n, const CellChunk& cells,
                          const std::uint8_t* matrix, const MatrixStepTable& steps, const std::int16_t* noise) {
    for (int j = 0; j < n; ++j) {
        const std::int32_t step = steps[src[j]];
        const std::int32_t above = (step >> 8) + noise[j] > matrix[cells[static_cast<std::size_t>(j)]] ? 1 : 0;
        dst[j] = static_cast<std::uint8_t>(step - above);
    }
}

// The same for the one-level matrix table (1-bit dot modes), without its look-up: there
// value(v) is v up to 128 and v - 1 above, so value(v) + noise > threshold exactly when
// v > y + [y >= 128] with y = threshold - noise; 254 and 255 print nothing. Only the
// thresholds are gathered; the rest is plain array arithmetic that vectorises.
void screenChunkOneLevel(const std::uint8_t* src, std::uint8_t* dst, int n, const CellChunk& cells,
                         const std::uint8_t* matrix, const std::int16_t* noise) {
    alignas(16) std::uint8_t threshold[kChunk];
    alignas(16) std::uint8_t value[kChunk];
    alignas(16) std::uint8_t out[kChunk];
    for (std::size_t j = 0; j < kChunk; j += 4) {
        threshold[j] = matrix[cells[j]];
        threshold[j + 1] = matrix[cells[j + 1]];
        threshold[j + 2] = matrix[cells[j + 2]];
        threshold[j + 3] = matrix[cells[j + 3]];
    }
    std::memcpy(value, src, static_cast<std::size_t>(n));
    if (n < kChunk) std::memset(value + n, 255, static_cast<std::size_t>(kChunk - n));
    for (int j = 0; j < kChunk; ++j) {
        const std::int16_t y = static_cast<std::int16_t>(threshold[j] - noise[j]);
        const std::int16_t limit = static_cast<std::int16_t>(y + (y >= 128 ? 1 : 0));
        const std::int16_t v = value[j];
        out[j] = static_cast<std::uint8_t>(v <= limit && v < 254 ? 1 : 0);
    }
    std::memcpy(dst, out, static_cast<std::size_t>(n));
}

// The one-level matrix table, built once.
const LevelTable& oneLevelTable() {
    static const LevelTable table = [] {
        LevelTable t{};
        makeMatrixLevels(t, 1);
        return t;
    }();
    return table;
}

template <class Walk>
void screenMatrixRow(Walk walk, const std::uint8_t* source, std::uint8_t* destination, std::int32_t width,
                     const std::uint8_t* matrix, const LevelTable& levels, std::int32_t cutoff,
                     const std::int16_t* noise, std::uint32_t k) {
    const bool oneLevel = cutoff == 253 && std::memcmp(levels.data(), oneLevelTable().data(), sizeof(LevelTable)) == 0;
    MatrixStepTable steps;
    if (!oneLevel) makeMatrixStepTable(levels, cutoff, steps);
    CellChunk cells;
    for (std::int32_t x0 = 0; x0 < width; x0 += kChunk) {
        walk.next(cells);
        const int n = std::min<std::int32_t>(kChunk, width - x0);
        const std::int16_t* nz = noise + ((k + 1 + static_cast<std::uint32_t>(x0)) & 255);  // period-doubled table
        if (oneLevel)
            screenChunkOneLevel(source + x0, destination + x0, n, cells, matrix, nz);
        else
            screenChunkWithTable(source + x0, destination + x0, n, cells, matrix, steps, nz);
    }
}

bool powerOfTwo(std::uint32_t n) { return n && (n & (n - 1)) == 0; }

}  // namespace

void matrixKernel(const std::uint8_t* source, std::uint8_t* destination, std::int32_t*, std::int32_t,
                  std::int32_t cosStep, std::int32_t sinStep, std::int32_t width, std::uint32_t posA,
                  std::uint32_t posB, ScreeningState& state) {
    if (!source || !destination) return;
    const auto size1 = static_cast<std::uint32_t>(state.size1);
    const auto size2 = static_cast<std::uint32_t>(state.size2);
    if (size1 < 1 || size1 > 256 || size2 < 1 || size2 > 256) return;  // never loaded that way
    const bool evenWalk = size1 == static_cast<std::uint32_t>(kEmptySlotSize);

    const std::int32_t cutoff = evenWalk ? 250 : 253;
    const auto c = static_cast<std::uint32_t>(cosStep);
    const auto s = static_cast<std::uint32_t>(sinStep);
    const std::uint32_t b = posB + static_cast<std::uint32_t>(width) * s;
    const std::uint32_t k = state.random.next(256);
    const std::uint8_t* matrix = state.matrix();
    const LevelTable& levels = state.levels();
    const std::int16_t* noise = state.tables().kernelNoise.data();
    if (evenWalk)
        screenMatrixRow(MaskWalk(posA, b, c, s, 254, 254), source, destination, width, matrix, levels, cutoff, noise, k);
    else if (powerOfTwo(size1) && powerOfTwo(size2))
        screenMatrixRow(MaskWalk(posA, b, c, s, size1 - 1, size2 - 1), source, destination, width, matrix, levels,
                        cutoff, noise, k);
    else
        screenMatrixRow(ReducedModuloWalk(posA, b, c, s, size1, size2), source, destination, width, matrix, levels, cutoff,
                        noise, k);
}

namespace {

// Drop counts sixteen at a time; comparisons give all ones or zero in each byte.
using ByteLanes = std::uint8_t __attribute__((vector_size(16)));
constexpr int kByteLanes = 16;

ByteLanes loadBytes(const std::uint8_t* p) {
    ByteLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void storeBytes(std::uint8_t* p, ByteLanes v) { std::memcpy(p, &v, sizeof v); }
using ByteMask = std::int8_t __attribute__((vector_size(16)));  // what a comparison gives
ByteLanes mask(ByteMask m) { return reinterpret_cast<ByteLanes>(m); }

}  // namespace

void splitTwoWay(std::uint8_t* dark, std::uint8_t* light, int lastPixel, int bitsPerPixel) {
    const int n = lastPixel + 1;
    int x = 0;
    if (bitsPerPixel == 2) {
        for (; x + kByteLanes <= n; x += kByteLanes) {
            const ByteLanes count = loadBytes(dark + x);
            const ByteLanes above = mask(count > 3);
            storeBytes(light + x, count & ~above);
            storeBytes(dark + x, (count - 3) & above);
        }
        for (; x < n; ++x) {
            if (dark[x] > 3) {
                dark[x] = static_cast<std::uint8_t>(dark[x] - 3);
                light[x] = 0;
            } else {
                light[x] = dark[x];
                dark[x] = 0;
            }
        }
    } else {
        for (; x + kByteLanes <= n; x += kByteLanes) {
            const ByteLanes count = loadBytes(dark + x);
            storeBytes(light + x, count & 1);
            storeBytes(dark + x, count >> 1);
        }
        for (; x < n; ++x) {
            light[x] = dark[x] & 1;
            dark[x] = static_cast<std::uint8_t>(dark[x] >> 1);
        }
    }
}

void splitThreeWay(std::uint8_t* dark, std::uint8_t* medium, std::uint8_t* light, int lastPixel,
                   int bitsPerPixel) {
    const int n = lastPixel + 1;
    int x = 0;
    for (; x + kByteLanes <= n; x += kByteLanes) {
        const ByteLanes count = loadBytes(dark + x);
        ByteLanes dk, md, lt;
        if (bitsPerPixel == 2) {
            const ByteLanes high = mask(count > 6), low = mask(count < 4);
            dk = (count - 6) & high;
            md = (count - 3) & ~(high | low);
            lt = count & low;
        } else {
            const ByteLanes three = mask(count == 3);
            dk = three & 1;
            md = (count >> 1) & ~three;
            lt = count & 1 & ~three;
        }
        storeBytes(dark + x, dk);
        storeBytes(medium + x, md);
        storeBytes(light + x, lt);
    }
    for (; x < n; ++x) {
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
