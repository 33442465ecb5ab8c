// The GMA editor's drag step: one mouse move while an anchor is dragged, as the window
// handles it (the record changed, the graph, the hue slice and both hue bars redrawn).
// It has to keep up with 30 moves a second: under 33 ms a step.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "colour/colour_engine.h"
#include "platform/ui.h"
#include "profiles/gma_editor/forms/gma_editor_form.h"
#include "profiles/gma_editor/gma_editing.h"
#include "profiles/gma_editor/gma_editor_pictures.h"

namespace {

namespace fs = std::filesystem;
using namespace quendra;

// The sample profile of the build (bench/ and apps/quendra/ are folders of the same build).
fs::path sampleProfile() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path() / "apps" / "quendra" / "Profiles" / "Quendra_CMYK_Normal.icc";
}

void BM_DragStep(benchmark::State& state) {
    colour::ColourEngine engine;
    platform::ScriptedUi ui;
    const fs::path profile = sampleProfile();
    if (!fs::exists(profile)) {
        state.SkipWithError("no sample profile: build quendra first");
        return;
    }
    profiles::gma_editor::Tfmakegma form(ui, engine, profile, nullptr);
    auto& graph = form["GraphBox"];
    form.mouse(graph, platform::ui::Form::Mouse::Down, 27, 75);
    int y = 75;
    for (auto _ : state) {
        y = y == 10 ? 140 : y - 1;
        form.mouse(graph, platform::ui::Form::Mouse::Move, 27, y);
        benchmark::DoNotOptimize(form["SliceBox"].picture.data());
    }
    form.mouse(graph, platform::ui::Form::Mouse::Up, 27, y);
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

// The parts of a step on their own.
void BM_SliceOnly(benchmark::State& state) {
    colour::ColourEngine engine;
    const fs::path profile = sampleProfile();
    if (fs::exists(profile)) colour::loadProfileColourData(engine, profile);
    for (auto _ : state) {
        const auto figures = profiles::gma_editor::sliceFigures(engine, 27);
        benchmark::DoNotOptimize(profiles::gma_editor::renderHueSlice(figures).data());
    }
}
BENCHMARK(BM_SliceOnly)->Unit(benchmark::kMillisecond);

void BM_GraphOnly(benchmark::State& state) {
    colour::GmaRecord rec{};
    colour::setGmaDefaults(rec);
    for (auto _ : state)
        benchmark::DoNotOptimize(profiles::gma_editor::renderParameterGraph(rec, 0, 27, {std::nullopt, "Red  0.500"}).data());
}
BENCHMARK(BM_GraphOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
