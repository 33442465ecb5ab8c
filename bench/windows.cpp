// Opening each of the driver's windows on Qt (offscreen): the form built from its table,
// its widgets made, shown and laid out. Target: under 150 ms each.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "colour/colour_engine.h"
#include "gamut_tools/forms/black_generation_form.h"
#include "output/forms/output_forms.h"
#include "platform/qt/qt_form.h"
#include "platform/qt/qt_ui.h"
#include "plugin/settings.h"
#include "settings_ui/forms/custom_media_form.h"
#include "settings_ui/forms/help_popup.h"

using namespace quendra;

namespace {

// Times a window from the making of its form to its rendered picture. Each benchmark passes
// openWindow a callable that returns a new form by owning pointer, and openWindow calls it once
// per iteration, so no widget state carries over. What the forms refer to, such as an engine,
// settings or quietUi, is made outside the loop and is not timed.
template <typename MakeForm>
void openWindow(benchmark::State& state, MakeForm&& make) {
    for (auto _ : state) {
        auto form = make();
        // Holds on to the form by reference, so it must go first; the reverse order of destruction
        // sees to that.
        platform::qt::FormWindow window(*form, nullptr);
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.render());
    }
}

// Shared by the custom media, help and status forms, and at namespace scope so that it outlives
// them all.
platform::ScriptedUi quietUi;

void BM_OpenBlackGeneration(benchmark::State& state) {
    colour::ColourEngine engine;
    openWindow(state, [&] { return std::make_unique<gamut_tools::Tfblackgeneration>(engine); });
}
void BM_OpenCustomMedia(benchmark::State& state) {
    plugin::DriverSettings s{};
    colour::ColourEngine engine;
    // Fills the zeroed settings before the form is made from them.
    plugin::resetSettings(s, engine);
    openWindow(state, [&] { return std::make_unique<settings_ui::Tfcustommedia>(s, quietUi); });
}
void BM_OpenHelpPopup(benchmark::State& state) {
    // The last field is 2000 characters without a space, so the text offers no word break.
    settings_ui::HelpTopic topic{"Screening", "Page:  Dither", "", std::string(2000, 'x')};
    openWindow(state, [&] { return std::make_unique<settings_ui::TfhelpPopup>(quietUi, topic, "Dither", "/"); });
}
void BM_OpenStatus(benchmark::State& state) {
    openWindow(state, [&] { return std::make_unique<output::Tprintstatusform>(quietUi); });
}
void BM_OpenProgress(benchmark::State& state) {
    openWindow(state, [&] { return std::make_unique<output::Tfprogress>(); });
}
void BM_OpenSpool(benchmark::State& state) {
    openWindow(state, [&] { return std::make_unique<output::Tfspoolfile>(); });
}

}  // namespace

BENCHMARK(BM_OpenBlackGeneration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCustomMedia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHelpPopup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProgress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSpool)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Set before ensureApplication, which needs the platform name; a value from the environment
    // wins.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::qt::ensureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
