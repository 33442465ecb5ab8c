// The job's own work per row, on rows of 12,000 pixels, one core: the table walk of a
// data row into 4, 6 or 8 channel rows (through the tables' cell-by-cell copy, as a job
// reads them, and through the plain tables), the direct separation of colour mode 5, and the
// resampling of the channel rows into the engine's planes (1:1 and enlarged 2x).
// Reported as pixels per second; the whole job aims at well above 64 Mpixel/s.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "colour/colour_engine.h"
#include "output/print_engine_multi.h"
#include "platform/memory_spooler.h"
#include "platform/ui.h"
#include "plugin/job_rows.h"
#include "model/records.h"
#include "separation/screening.h"
#include "separation/separation_tables.h"

namespace {

using namespace quendra;

constexpr int kWidth = 12000;

// A photograph-like row: a smooth walk with some noise.
std::vector<std::uint8_t> imageRow(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> row(kWidth + 8);
    int v = 128;
    for (auto& b : row) {
        v = std::clamp(v + static_cast<int>(rng() % 9) - 4, 0, 255);
        b = static_cast<std::uint8_t>(v);
    }
    return row;
}

// range(2) = 1: the one pixel at a time walk, for comparison.
void BM_TableWalk(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    separation::SeparationTables tables;
    tables.allocate(channels);
    std::mt19937 rng(1);
    for (auto& b : tables.bytes()) b = static_cast<std::uint8_t>(rng());
    const plugin::TableWalker walker(tables, state.range(1) != 0);
    plugin::ChannelRows rows;
    rows.allocate(channels, kWidth);
    const auto r0 = imageRow(2), r1 = imageRow(3), r2 = imageRow(4);
    for (auto _ : state) {
        if (state.range(2)) walker.walkPlain(1, r0.data(), r1.data(), r2.data(), kWidth, rows);
        else walker.walk(1, r0.data(), r1.data(), r2.data(), kWidth, rows);
        benchmark::DoNotOptimize(rows.row(0));
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_TableWalk)->ArgNames({"channels", "interleaved", "plain"})->ArgsProduct({{4, 6, 8}, {1, 0}, {0, 1}});

void BM_DirectSeparation(benchmark::State& state) {
    auto engine = std::make_unique<colour::ColourEngine>();
    plugin::ChannelRows rows;
    rows.allocate(4, kWidth);
    const auto r0 = imageRow(2), r1 = imageRow(3), r2 = imageRow(4);
    const std::vector<std::uint8_t> tag(kWidth + 8, 0);
    for (auto _ : state) {
        plugin::separateRowDirect(*engine, r0.data(), r1.data(), r2.data(), tag.data(), kWidth, rows);
        benchmark::DoNotOptimize(rows.row(0));
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_DirectSeparation);

void BM_Resample(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    platform::MemorySpooler spooler;
    separation::ScreeningState screening;
    platform::ScriptedUi ui;
    plugin::DriverSettings settings{};
    auto engine = output::TPrintEngine_Multi::Class.create({spooler, screening, ui, settings.Unidirectional, settings.Passes});
    engine->SetInkSet(0);
    engine->SetupRow(engine->Planes, engine->BitsPerPixel, kWidth * scale, false);
    plugin::ChannelRows rows;
    rows.allocate(4, kWidth);
    plugin::ResampleMap map;
    map.build(kWidth, kWidth * scale);
    for (auto _ : state) {
        plugin::transferChannelRows(rows, map, *engine);
        benchmark::DoNotOptimize(engine->Row->PlaneBuffer[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * scale);
}
BENCHMARK(BM_Resample)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
