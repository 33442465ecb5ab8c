// Print engine speed on rows of 12,000 pixels, one core:
//   PackRow + PackBits in bytes of plane row (level numbers) per second, target >= 1 GB/s;
//   a whole 8-plane row of TPrintEngine_Multi (screen, pack, compress, write to a file
//   through the spooler's output-file mode), target <= 300 us.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

#include "output/print_engine_multi.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "model/records.h"
#include "separation/screening.h"

namespace {

using namespace quendra;

constexpr int kWidth = 12000;

// Level numbers of one plane row: a screened gradient (content 0 = the matrix kernel
// on a horizontal ramp), random dots of 50 % (1), or a row whose right third is blank (2).
std::vector<std::uint8_t> levelRow(int bits, int content) {
    std::vector<std::uint8_t> row(kWidth + 8, 0);
    const int maxLevel = bits == 2 ? 3 : 1;
    std::mt19937 rng(5);
    if (content == 0) {
        separation::ScreeningState state;
        separation::setLevels(state, 1, maxLevel, maxLevel);
        for (int x = 0; x < kWidth; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(255 - x * 255 / kWidth);
        separation::matrixKernel(row.data(), row.data(), nullptr, 1, 46341, 46341, kWidth, 0, 0, state);
    } else {
        const int end = content == 2 ? kWidth * 2 / 3 : kWidth;
        for (int x = 0; x < end; ++x)
            row[static_cast<std::size_t>(x)] = rng() % 2 ? static_cast<std::uint8_t>(1 + rng() % maxLevel) : 0;
    }
    return row;
}

void BM_PackRowPackBits(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const auto source = levelRow(bits, static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> work(source.size());
    std::vector<std::uint8_t> packed(output::packedBufferSize(kWidth, bits));
    std::size_t out = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size());   // packing works in place
        const int last = output::packRow(work.data(), kWidth - 1, bits);
        out += static_cast<std::size_t>(output::packBits(work.data(), last, packed.data())) + 1;
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth);
    state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(state.iterations()) / kWidth;
}
BENCHMARK(BM_PackRowPackBits)
    ->ArgNames({"bits", "content"})
    ->ArgsProduct({{1, 2}, {0, 1, 2}});

// The engine of a job writing into a print file, as Plugin_PrintRow drives it: the
// plane values are transferred (ClearPlanes and a copy), then PrintRow.
void BM_MultiRow(benchmark::State& state) {
    const int inkSet = static_cast<int>(state.range(0));
    const int dotMode = static_cast<int>(state.range(1));
    const int ditherType = static_cast<int>(state.range(2));
    const bool screen = state.range(3) != 0;
    auto spooler = platform::makeCupsSpooler();
    separation::ScreeningState screening;
    platform::TerminalUi ui;
    plugin::DriverSettings settings{};
    settings.Passes = 4;
    auto engine = output::TPrintEngine_Multi::Class.create({*spooler, screening, ui, settings.Unidirectional, settings.Passes});
    output::TPrintEngine& e = *engine;
    e.DotMode = dotMode;
    e.SetInkSet(inkSet);
    separation::loadScreens(screening, ditherType);
    e.SetDitherType(ditherType);
    separation::makeNoiseTable(screening, 2);
    e.OutputWidth = kWidth;
    e.OutputHeight = 1 << 20;
    e.SetupRow(e.Planes, e.BitsPerPixel, kWidth, ditherType == 0);
    e.SetupPlanes();
    e.SetScreenAngles(std::array<double, 8>{45, 15, 75, 90, 15, 45, 55, 75});

    const auto file = std::filesystem::temp_directory_path() / ("bench_print_engine_" + std::to_string(::getpid()) + ".prn");
    if (!e.Open(-1, "bench", file.string())) {
        state.SkipWithError("cannot open the print file");
        return;
    }
    e.StartDoc();
    // Eight channels of a photograph-like row: smooth ramps with some texture.
    std::vector<std::vector<std::uint8_t>> channels(8, std::vector<std::uint8_t>(kWidth));
    for (int p = 0; p < 8; ++p)
        for (int x = 0; x < kWidth; ++x)
            channels[static_cast<std::size_t>(p)][static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>((x / 47 + p * 31 + (x * 13 % 29)) % 256);
    const int planes = e.Row->PlaneCount;
    int filled = inkSet == 1 || inkSet == 3 ? 6 : 4;
    if (!screen) {
        // The engine's own part alone: rows already screened are packed, compressed and written.
        for (int p = 0; p < 8; ++p) channels[static_cast<std::size_t>(p)] = levelRow(e.BitsPerPixel, 0);
        e.Row->Flags.fill(0);
        e.InkSetType = -1;
        filled = planes;
    }
    int y = 0;
    for (auto _ : state) {
        e.ClearPlanes();
        for (int p = 0; p < filled && p < planes; ++p)
            std::memcpy(e.Row->PlaneBuffer[static_cast<std::size_t>(p)], channels[static_cast<std::size_t>(p)].data(), kWidth);
        e.Row->Direction = -e.Row->Direction;
        e.Row->RowIndex = y++;
        e.PrintRow(*e.Row);
    }
    e.EndDoc();
    e.Close();
    state.counters["bytes/row"] = static_cast<double>(e.BytesWritten) / static_cast<double>(std::max<int>(y, 1));
    if (e.Error) state.SkipWithError("a write failed");
    std::filesystem::remove(file);
}
BENCHMARK(BM_MultiRow)
    ->ArgNames({"inkset", "dotmode", "dither", "screen"})
    ->Args({4, 0, 1, 1})
    ->Args({4, 3, 1, 1})
    ->Args({3, 0, 2, 1})
    ->Args({5, 0, 1, 1})
    ->Args({5, 4, 3, 1})
    ->Args({5, 0, 5, 1})
    // Error diffusion on every ink set at both pixel depths.
    ->Args({0, 0, 0, 1})
    ->Args({0, 3, 0, 1})
    ->Args({1, 0, 0, 1})
    ->Args({1, 3, 0, 1})
    ->Args({2, 0, 0, 1})
    ->Args({2, 3, 0, 1})
    ->Args({3, 0, 0, 1})
    ->Args({3, 3, 0, 1})
    ->Args({4, 0, 0, 1})
    ->Args({4, 3, 0, 1})
    ->Args({5, 0, 0, 1})
    ->Args({5, 3, 0, 1})
    ->Args({5, 0, 1, 0})
    ->Args({5, 3, 1, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
