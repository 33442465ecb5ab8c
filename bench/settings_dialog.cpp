// The settings dialog on Qt (offscreen) with a real profile: opening it (its three profile
// previews and the dither preview drawn) under 300 ms; a change of the dither or the
// black-generation controls redrawn under 50 ms.
// The driver's headers come before Qt's, whose keyword macros would rewrite them.
#include <filesystem>
#include <memory>

#include "platform/memory_spooler.h"
#include "platform/tick_clock.h"
#include "plugin/driver.h"
#include "plugin/settings.h"
#include "settings_ui/forms/settings_form.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "platform/qt/qt_form.h"
#include "platform/qt/qt_ui.h"

using namespace quendra;
namespace fs = std::filesystem;

namespace {

// Times the settings form opened from scratch and redrawn after single control changes. A Bench
// supplies the driver that each form works on, and a FormWindow puts the form on Qt. The redraw
// benchmarks open one form before their loop, so only the change and the event processing after it
// are timed. main must create the Qt application before any of them runs.
struct Bench {
    // dir comes before driver because driver's initialiser builds its registry and folders from
    // it. The process id keeps two runs at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("bench_settings_" + std::to_string(getpid()));
    plugin::Driver driver{plugin::Services{std::make_shared<platform::Registry>(dir / "registry"),
                                           std::make_shared<platform::ManualTickClock>(0),
                                           std::make_shared<platform::ScriptedUi>(),
                                           std::make_shared<platform::MemorySpooler>(),
                                           platform::Folders::fixed(dir, dir, dir / "tmp", dir / "tmp" / "Corvane")}};
    Bench() {
        plugin::resetSettings(driver.settings, driver.colour);
        std::error_code ec;
        // Two levels up from the executable is the build tree: /b/bench/x gives
        // /b/apps/quendra/Profiles. If the profile is missing, ProfileName stays as resetSettings
        // left it.
        const fs::path profile = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "apps" /
                                 "quendra" / "Profiles" / "Quendra_CMYK_Normal.icc";
        if (fs::exists(profile)) driver.settings.ProfileName = profile.string();
        std::fprintf(stderr, "profile: %s\n", std::string(driver.settings.ProfileName.view()).c_str());
    }
    ~Bench() {
        std::error_code ec;
        // With ec a failed removal is not thrown out of the destructor.
        fs::remove_all(dir, ec);
    }
};

void BM_OpenSettingsDialog(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        settings_ui::Tfsettings form(b.driver);
        form.Show();
        // Declared after form, so it is destroyed first, while the form it was built on still
        // exists. Both destructions fall inside the timed loop.
        platform::qt::FormWindow window(form, nullptr);
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.render());
    }
}

void BM_RedrawDitherPreview(benchmark::State& state) {
    Bench b;
    settings_ui::Tfsettings form(b.driver);
    form.Show();
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    int method = 0;
    for (auto _ : state) {
        form.click(form[std::string("Dither") + std::to_string(method)]);
        // Steps through Dither0 to Dither3 and back to Dither0, so no click repeats the control
        // clicked just before.
        method = (method + 1) % 4;
        QCoreApplication::processEvents();
    }
}

void BM_RedrawNoise(benchmark::State& state) {
    Bench b;
    settings_ui::Tfsettings form(b.driver);
    form.Show();
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    int noise = 0;
    for (auto _ : state) {
        form.typeText(form["NoiseEdit"], std::to_string(noise));
        // 7 and 128 share no factor, so all values from 0 to 127 come up before one repeats: 0, 7
        // ... 126, then 5. Each text typed differs from the last.
        noise = (noise + 7) % 128;
        QCoreApplication::processEvents();
    }
}

void BM_RedrawGcrCurve(benchmark::State& state) {
    Bench b;
    settings_ui::Tfsettings form(b.driver);
    form.Show();
    platform::qt::FormWindow window(form, nullptr);
    window.show();
    const char* presets[] = {"GcrNone", "GcrStandard", "GcrLight", "GcrTotal"};
    int i = 0;
    for (auto _ : state) {
        form.click(form[presets[i]]);
        // The 4 must match the length of presets, or the index would leave the array or skip a
        // name.
        i = (i + 1) % 4;
        QCoreApplication::processEvents();
    }
}

}  // namespace

BENCHMARK(BM_OpenSettingsDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawDitherPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawGcrCurve)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before the application is made, since Qt picks its platform then. The final 0
    // keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::qt::ensureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
