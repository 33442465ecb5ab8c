// Rows of 12,000 pixels through TPrintEngine_Multi into a print file with the planes
// screened one after the other (threads 1) and side by side (threads 2 ... 9: one worker
// a plane beside the calling thread), error diffusion and the matrix kernel. The printed
// bytes are the same for every thread count (tests/output/print_engine_threads_test.cpp).
// "CPU us/row" is the processor time of every thread of the process a row, so that the
// time the workers spend waiting shows beside the row's real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <ctime>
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

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_RowOnThreads(benchmark::State& state) {
    const int inkSet = static_cast<int>(state.range(0));
    const int ditherType = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    auto spooler = platform::makeCupsSpooler();
    separation::ScreeningState screening;
    platform::TerminalUi ui;
    plugin::DriverSettings settings{};
    settings.Passes = 4;
    auto engine = output::TPrintEngine_Multi::Class.create({*spooler, screening, ui, settings.Unidirectional, settings.Passes});
    output::TPrintEngine& e = *engine;
    e.SetInkSet(inkSet);
    separation::loadScreens(screening, ditherType);
    e.SetDitherType(ditherType);
    separation::makeNoiseTable(screening, 2);
    e.OutputWidth = kWidth;
    e.OutputHeight = 1 << 20;
    e.SetScreenThreads(threads);
    e.SetupRow(e.Planes, e.BitsPerPixel, kWidth, ditherType == 0);
    e.SetupPlanes();
    e.SetScreenAngles(std::array<double, 8>{45, 15, 75, 90, 15, 45, 55, 75});
    const auto file =
        std::filesystem::temp_directory_path() / ("bench_print_engine_threads_" + std::to_string(::getpid()) + ".prn");
    if (!e.Open(-1, "bench", file.string())) {
        state.SkipWithError("cannot open the print file");
        return;
    }
    e.StartDoc();
    std::vector<std::vector<std::uint8_t>> channels(8, std::vector<std::uint8_t>(kWidth));
    for (int p = 0; p < 8; ++p)
        for (int x = 0; x < kWidth; ++x)
            channels[static_cast<std::size_t>(p)][static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>((x / 47 + p * 31 + (x * 13 % 29)) % 256);
    const int filled = inkSet == 1 || inkSet == 3 ? 6 : 4;
    int y = 0;
    const double cpuStart = processSeconds();
    for (auto _ : state) {
        e.ClearPlanes();
        for (int p = 0; p < filled && p < e.Row->PlaneCount; ++p)
            std::memcpy(e.Row->PlaneBuffer[static_cast<std::size_t>(p)], channels[static_cast<std::size_t>(p)].data(),
                        kWidth);
        e.Row->Direction = -e.Row->Direction;
        e.Row->RowIndex = y++;
        e.PrintRow(*e.Row);
    }
    e.EndDoc();
    e.Close();
    state.counters["CPU us/row"] = (processSeconds() - cpuStart) * 1e6 / std::max(y, 1);
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * static_cast<double>(y) / 1e6, benchmark::Counter::kIsRate);
    if (e.Error) state.SkipWithError("a write failed");
    std::filesystem::remove(file);
}
BENCHMARK(BM_RowOnThreads)
    ->ArgNames({"inkset", "dither", "threads"})
    ->ArgsProduct({{0, 5}, {0, 1}, {1, 2, 5, 9}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
