// The screening kernels on rows of 12,000 pixels, beside plain reference loops measured
// in the same run on the same rows: a textbook serpentine Floyd-Steinberg (integer, two
// error rows, threshold 128) for the error-diffusion kernel, and a plain 16 x 16
// threshold loop for the matrix kernel. Every benchmark reports "allocs": heap
// allocations per iteration (must be 0) and the time per pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "separation/screening.h"
#include "allocation_count.h"

namespace {

using namespace quendra::separation;

constexpr int kWidth = 12000;
constexpr int kRows = 16;

// Image-like rows: slow ramps with a little texture, different on every row.
const std::vector<std::vector<std::uint8_t>>& sampleRows() {
    static const std::vector<std::vector<std::uint8_t>> rows = [] {
        std::vector<std::vector<std::uint8_t>> out(kRows, std::vector<std::uint8_t>(kWidth + 8));
        std::uint32_t seed = 12345;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int ramp = (x * 255 / kWidth + y * 16) % 256;
                out[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>(std::clamp(ramp + static_cast<int>(seed >> 28) - 8, 0, 255));
            }
        return out;
    }();
    return rows;
}

// The machine is shared: run with --benchmark_repetitions=N and read the "_min" rows.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void report(benchmark::State& state, long allocationsBefore) {
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(quendra::bench::allocationCount() - allocationsBefore) / static_cast<double>(state.iterations()));
    state.counters["ns_per_pixel"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kWidth, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- references ------------------------------------------------------------------------

// Textbook serpentine Floyd-Steinberg, 1 bit: errors in 1/16, 7-3-5-1 to the neighbours.
void BM_ReferenceFloydSteinberg(benchmark::State& state) {
    const auto& rows = sampleRows();
    std::vector<std::uint8_t> out(kWidth + 8);
    std::vector<std::int32_t> current(kWidth + 2), next(kWidth + 2);
    int y = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        const std::uint8_t* src = rows[static_cast<std::size_t>(y % kRows)].data();
        std::int32_t* cur = current.data() + 1;
        std::int32_t* nxt = next.data() + 1;
        if (y % 2 == 0) {
            for (int x = 0; x < kWidth; ++x) {
                const int old = src[x] + (cur[x] + 8) / 16;
                const int level = old < 128 ? 0 : 255;
                out[static_cast<std::size_t>(x)] = level ? 0 : 1;
                const int q = old - level;
                cur[x + 1] += 7 * q;
                nxt[x - 1] += 3 * q;
                nxt[x] += 5 * q;
                nxt[x + 1] += q;
            }
        } else {
            for (int x = kWidth - 1; x >= 0; --x) {
                const int old = src[x] + (cur[x] + 8) / 16;
                const int level = old < 128 ? 0 : 255;
                out[static_cast<std::size_t>(x)] = level ? 0 : 1;
                const int q = old - level;
                cur[x - 1] += 7 * q;
                nxt[x + 1] += 3 * q;
                nxt[x] += 5 * q;
                nxt[x - 1] += q;
            }
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), 0);
        benchmark::DoNotOptimize(out.data());
        ++y;
    }
    report(state, before);
}
BENCHMARK(BM_ReferenceFloydSteinberg)->ComputeStatistics("min", minimum);

// The same with the error for the next pixel carried in a register, as most
// implementations write it.
void BM_ReferenceFloydSteinbergCarry(benchmark::State& state) {
    const auto& rows = sampleRows();
    std::vector<std::uint8_t> out(kWidth + 8);
    std::vector<std::int32_t> current(kWidth + 2), next(kWidth + 2);
    int y = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        const std::uint8_t* src = rows[static_cast<std::size_t>(y % kRows)].data();
        std::int32_t* cur = current.data() + 1;
        std::int32_t* nxt = next.data() + 1;
        const int step = y % 2 == 0 ? 1 : -1;
        int x = y % 2 == 0 ? 0 : kWidth - 1;
        int carry = 0;
        for (int n = 0; n < kWidth; ++n, x += step) {
            const int old = src[x] + (cur[x] + carry + 8) / 16;
            const int level = old < 128 ? 0 : 255;
            out[static_cast<std::size_t>(x)] = level ? 0 : 1;
            const int q = old - level;
            carry = 7 * q;
            nxt[x - step] += 3 * q;
            nxt[x] += 5 * q;
            nxt[x + step] += q;
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), 0);
        benchmark::DoNotOptimize(out.data());
        ++y;
    }
    report(state, before);
}
BENCHMARK(BM_ReferenceFloydSteinbergCarry)->ComputeStatistics("min", minimum);

// Plain ordered dither with a 16 x 16 threshold matrix, 1 bit.
void BM_ReferenceThreshold16(benchmark::State& state) {
    const auto& rows = sampleRows();
    std::vector<std::uint8_t> out(kWidth + 8);
    std::uint8_t matrix[16 * 16];
    for (int i = 0; i < 256; ++i) matrix[i] = static_cast<std::uint8_t>((i * 97) & 255);
    int y = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        const std::uint8_t* src = rows[static_cast<std::size_t>(y % kRows)].data();
        const std::uint8_t* m = matrix + (y & 15) * 16;
        for (int x = 0; x < kWidth; ++x) out[static_cast<std::size_t>(x)] = src[x] > m[x & 15] ? 0 : 1;
        benchmark::DoNotOptimize(out.data());
        ++y;
    }
    report(state, before);
}
BENCHMARK(BM_ReferenceThreshold16)->ComputeStatistics("min", minimum);

// ---- the kernels -----------------------------------------------------------------------

void BM_ErrorDiffusionKernel(benchmark::State& state) {
    const auto& rows = sampleRows();
    auto screening = std::make_unique<ScreeningState>();
    loadScreens(*screening, 0);
    makeNoiseTable(*screening, static_cast<std::int32_t>(state.range(0)));
    setLevels(*screening, 0, static_cast<int>(state.range(1)), static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> out(kWidth + 8);
    std::vector<std::int32_t> error(kWidth + 8);
    int y = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        errorDiffusionKernel(rows[static_cast<std::size_t>(y % kRows)].data(), out.data(), error.data(),
                             y % 2 == 0 ? 1 : -1, 65536, 0, kWidth, 0, 0, *screening);
        benchmark::DoNotOptimize(out.data());
        ++y;
    }
    report(state, before);
}
BENCHMARK(BM_ErrorDiffusionKernel)->ComputeStatistics("min", minimum)->ArgNames({"noise", "levels"})->Args({2, 1})->Args({0, 1})->Args({2, 3})->Args({5, 1})->Args({8, 1})->Args({16, 1})->Args({32, 1})->Args({40, 1});

// `count` planes of one level table, rows of the sample in turn: one call for them all
// (`together`) or one call per plane.
void diffusePlanes(benchmark::State& state, std::size_t count, std::int32_t noise, int levels, bool together) {
    const auto& rows = sampleRows();
    auto screening = std::make_unique<ScreeningState>();
    loadScreens(*screening, 0);
    makeNoiseTable(*screening, noise);
    setLevels(*screening, 0, levels, levels);
    std::vector<std::vector<std::uint8_t>> out(count, std::vector<std::uint8_t>(kWidth + 8));
    std::vector<std::vector<std::int32_t>> error(count, std::vector<std::int32_t>(kWidth + 8));
    std::vector<DiffusionPlane> planes(count);
    int y = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        const int direction = y % 2 == 0 ? 1 : -1;
        for (std::size_t p = 0; p < count; ++p)
            planes[p] = {rows[(static_cast<std::size_t>(y) + p) % kRows].data(), out[p].data(), error[p].data()};
        if (together) {
            errorDiffusionPlanes(planes.data(), static_cast<int>(count), direction, kWidth, *screening);
        } else {
            for (const DiffusionPlane& p : planes)
                errorDiffusionKernel(p.source, p.destination, p.errorRow, direction, 65536, 0, kWidth, 0, 0, *screening);
        }
        benchmark::DoNotOptimize(out[0].data());
        ++y;
    }
    report(state, before);
    state.counters["ns_per_plane_pixel"] = benchmark::Counter(static_cast<double>(count) * kWidth * static_cast<double>(state.iterations()),
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Four planes of a row: range(0) 1 = one call for the four, 0 = four one-plane calls;
// range(1) the noise amount.
void BM_ErrorDiffusionFourPlanes(benchmark::State& state) {
    diffusePlanes(state, 4, static_cast<std::int32_t>(state.range(1)), 1, state.range(0) != 0);
}
BENCHMARK(BM_ErrorDiffusionFourPlanes)->ComputeStatistics("min", minimum)->ArgNames({"together", "noise"})->Args({0, 2})->Args({1, 2})->Args({0, 5})->Args({1, 5})->Args({0, 32})->Args({1, 32});

// The planes of one level table as the engine screens them on one thread: range(0) 1 =
// one call for them all, 0 = one call per plane; range(1) planes, range(2) levels (1: 1-bit
// dots, 3: 2-bit dots). Noise amount 2, as a job sets it.
void BM_ErrorDiffusionPlanes(benchmark::State& state) {
    diffusePlanes(state, static_cast<std::size_t>(state.range(1)), 2, static_cast<int>(state.range(2)), state.range(0) != 0);
}
BENCHMARK(BM_ErrorDiffusionPlanes)
    ->ComputeStatistics("min", minimum)
    ->ArgNames({"together", "planes", "levels"})
    ->ArgsProduct({{0, 1}, {2, 4, 6, 8}, {1, 3}});

// One plane alone, as a thread that screens one plane screens it: range(0) 0 = the one-plane
// kernel, 1 = the row in pieces side by side; range(1) levels (1: 1-bit dots, 3: 2-bit dots).
void BM_ErrorDiffusionOnePlane(benchmark::State& state) {
    const auto& rows = sampleRows();
    auto screening = std::make_unique<ScreeningState>();
    loadScreens(*screening, 0);
    makeNoiseTable(*screening, 2);
    const int levels = static_cast<int>(state.range(1));
    setLevels(*screening, 0, levels, levels);
    std::vector<std::uint8_t> out(kWidth + 8);
    std::vector<std::int32_t> error(kWidth + 8);
    std::vector<std::uint32_t> steps(errorDiffusionPiecesScratch(kWidth));
    const bool pieces = state.range(0) != 0;
    int y = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        const int direction = y % 2 == 0 ? 1 : -1;
        const std::uint8_t* source = rows[static_cast<std::size_t>(y % kRows)].data();
        if (pieces)
            errorDiffusionPieces({source, out.data(), error.data()}, direction, kWidth, *screening, steps);
        else
            errorDiffusionKernel(source, out.data(), error.data(), direction, 65536, 0, kWidth, 0, 0, *screening);
        benchmark::DoNotOptimize(out.data());
        ++y;
    }
    report(state, before);
}
BENCHMARK(BM_ErrorDiffusionOnePlane)->ComputeStatistics("min", minimum)->ArgNames({"pieces", "levels"})->ArgsProduct({{0, 1}, {1, 3}});

// Matrix kernel: range(0) dither type (1 default 16 x 16, 2 FINEDITHER, 4 FINEDITHER1),
// range(1) screen angle in degrees, range(2) levels (1: 1-bit dots, 3: 2-bit dots).
void BM_MatrixKernel(benchmark::State& state) {
    const auto& rows = sampleRows();
    auto screening = std::make_unique<ScreeningState>();
    loadScreens(*screening, static_cast<int>(state.range(0)));
    makeNoiseTable(*screening, 2);
    setLevels(*screening, 1, static_cast<int>(state.range(2)), 1);
    ScreenPosition position;
    setScreenAngle(position, static_cast<double>(state.range(1)));
    std::vector<std::uint8_t> out(kWidth + 8);
    int y = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        advanceScreenPosition(position);
        matrixKernel(rows[static_cast<std::size_t>(y % kRows)].data(), out.data(), nullptr, 1, position.cosStep,
                     position.sinStep, kWidth, position.posA, position.posB, *screening);
        benchmark::DoNotOptimize(out.data());
        ++y;
    }
    report(state, before);
}
BENCHMARK(BM_MatrixKernel)
    ->ComputeStatistics("min", minimum)
    ->ArgNames({"dither", "angle", "levels"})
    ->Args({1, 0, 1})
    ->Args({1, 45, 1})
    ->Args({1, 15, 1})
    ->Args({2, 45, 1})
    ->Args({4, 45, 1})
    ->Args({1, 45, 3})
    ->Args({4, 45, 3});

void BM_SplitThreeWay(benchmark::State& state) {
    std::vector<std::uint8_t> dark(kWidth + 8), medium(kWidth + 8), light(kWidth + 8);
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        for (int x = 0; x < kWidth; ++x) dark[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x % 10);
        splitThreeWay(dark.data(), medium.data(), light.data(), kWidth - 1, 2);
        benchmark::DoNotOptimize(light.data());
    }
    report(state, before);
}
BENCHMARK(BM_SplitThreeWay)->ComputeStatistics("min", minimum);

}  // namespace

BENCHMARK_MAIN();
