// The soft-proof window's redraws on a photograph fitted into 320 x 320 with the sample
// profile: a change of a global value (bar moved and let go: re-map the palette, draw the
// proof into its box) and the lightness-chroma slice, plain and coloured; dragging the
// anchor's hue bar (patches, strip and marker, no re-mapping).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "colour/colour_engine.h"
#include "platform/image_io.h"
#include "platform/ui.h"
#include "profiles/gma_preview/forms/preview_gma_form.h"

namespace {

using namespace quendra;

std::filesystem::path sampleProfile() {
    if (const char* p = std::getenv("QUENDRA_SAMPLE_PROFILE"); p && *p) return p;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "apps" / "quendra" /
           "Profiles" / "Quendra_CMYK_Normal.icc";
}

struct Window {
    std::unique_ptr<colour::ColourEngine> engine = std::make_unique<colour::ColourEngine>();
    platform::ScriptedUi ui;
    std::unique_ptr<profiles::gma_preview::TFPREVIEWGMA> form;
    Window() {
        colour::loadProfileColourData(*engine, sampleProfile());
        const platform::Bitmap photo =
            platform::loadBitmap(std::string(QUENDRA_SOURCE_DIR "/../shared/data/coffee.png"));
        colour::setPreviewFromBitmap(*engine, photo);
        form = std::make_unique<profiles::gma_preview::TFPREVIEWGMA>(*engine, ui);
        form->loadRecord(engine->gma.active, false);
        form->mouse((*form)["P3"], platform::ui::Form::Mouse::Down, 30, 10);   // probe the Red anchor
    }
};

void BM_GlobalValueRedrawsTheProof(benchmark::State& state) {
    Window w;
    int position = 40;
    for (auto _ : state) {
        position = position == 40 ? 60 : 40;
        w.form->scroll((*w.form)["sccontrast"], position);   // change, end of scroll: Apply and the proof
        benchmark::DoNotOptimize((*w.form)["p"].picture.data());
    }
    state.counters["palette"] = static_cast<double>(w.engine->preview.palette.size());
}
BENCHMARK(BM_GlobalValueRedrawsTheProof)->Unit(benchmark::kMillisecond);

void BM_Slice(benchmark::State& state) {
    Window w;
    const bool coloured = state.range(0) != 0;
    platform::Bitmap slice(281, 113, 24);
    for (auto _ : state) {
        profiles::gma_preview::paintGamutSlice(*w.engine, w.form->probe(), coloured, slice);
        benchmark::DoNotOptimize(slice.data());
    }
}
BENCHMARK(BM_Slice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HueBarDrag(benchmark::State& state) {
    Window w;
    platform::ui::Control& bar = (*w.form)["ScrollBar2"];
    int position = 0;
    for (auto _ : state) {
        position = position == 10 ? -10 : 10;
        bar.position = position;
        bar.onChange();   // one step of a drag: the end of the scroll comes when the user lets go
    }
}
BENCHMARK(BM_HueBarDrag)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
