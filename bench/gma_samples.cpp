// The GMA sample sheet: 24 small tiles of a 200 x 150 preview, each rendered with its own
// variant, built and printed as one L*a*b* job at 300 dpi (to a spooler in memory). The target
// is under 5 s for the whole print; the first iteration also builds the job's tables
// (the later ones read them from the cache).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../tests/separation/table_profile.h"
#include "boundary/boundary.h"
#include "charts/gma_samples.h"
#include "platform/memory_spooler.h"
#include "platform/registry.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "plugin/driver.h"
#include "plugin/job.h"

namespace {

using namespace quendra;

// Both sides must be at least 2, since the ramps divide by w - 1 and h - 1. The first byte climbs
// down the picture and the third across it, each reaching 255 on the last row or column (255 * 149
// / 149 for h = 150). The middle byte is a sawtooth: on row 0 it goes from 252 at x = 36 to 3 at x
// = 37.
platform::Bitmap picture(int w, int h) {
    platform::Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(255 * y / (h - 1));
            p[1] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
            p[2] = static_cast<std::uint8_t>(255 * x / (w - 1));
        }
    return b;
}

struct World {
    std::filesystem::path dir;
    std::shared_ptr<platform::MemorySpooler> spooler = std::make_shared<platform::MemorySpooler>();
    std::unique_ptr<plugin::Driver> driver;
    std::vector<charts::SampleVariant> variants;

    World() {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/quendra-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::create_directories(dir / "tmp");
        std::error_code ec;
        // The error_code overloads report failure without throwing, so when no built profile is
        // found the choice below falls to a sample profile written into the temporary folder.
        const auto built = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
                           "apps" / "quendra" / "Profiles" / "Quendra_CMYK_Normal.icc";
        const std::filesystem::path profile = std::filesystem::is_regular_file(built, ec)
                                                  ? built
                                                  : test::writeSampleProfile(dir / "Profiles", "Sample.icc");
        // The registry and the driver's folders all lie under dir, which the destructor removes.
        // The spooler is shared with World so that the benchmark can read the printed bytes
        // afterwards.
        driver = std::make_unique<plugin::Driver>(plugin::Services{
            std::make_shared<platform::Registry>(dir / "registry"), std::make_shared<platform::ManualTickClock>(0),
            std::make_shared<platform::ScriptedUi>(), spooler,
            platform::Folders::fixed(dir, dir, dir / "tmp", dir / "tmp" / "Corvane")});
        plugin::initializePlugin(*driver);
        // The profile name and resolution are set before loadProfile, which is given only the
        // driver and so has to find them there.
        driver->settings.ProfileName.assign(profile.string());
        driver->settings.XResolution = 300;
        driver->settings.YResolution = 300;
        plugin::loadProfile(*driver);
        const platform::Bitmap source = picture(200, 150);
        plugin::setPluginPreview(*driver, &source);
        for (int i = 0; i < 24; ++i) {
            colour::GmaRecord r = driver->colour.gma.active;
            r.description.assign("Variant " + std::to_string(i + 1));
            // Each variant starts from a fresh copy of the active record, so the steps do not
            // accumulate: variant 1 adds 0 and variant 24 adds 0.02 * 23 = 0.46.
            r.global[colour::kSaturation] += 0.02 * i;
            variants.push_back({r, std::string(r.description.view())});
        }
    }
    ~World() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_PrintSampleSheet(benchmark::State& state) {
    World w;
    // The size and the 24 tiles repeat the preview and the variants made in World; keep them in
    // step.
    const charts::SampleLayout layout = charts::layoutSamples(200, 150, 24, {});
    for (auto _ : state) {
        const auto sheet = charts::buildSampleSheet(w.driver->colour, w.variants, layout, nullptr, "[bench]  today");
        if (!sheet) {
            state.SkipWithError("no sheet");
            return;
        }
        // A true result means failure here; the messages collected by the scripted user interface
        // are then printed to explain it.
        if (charts::printLabPicture(*w.driver, *sheet, charts::sampleResolution(layout, charts::kSmallTileMm))) {
            for (const auto& m : static_cast<platform::ScriptedUi&>(w.driver->ui()).messages)
                std::fprintf(stderr, "%s\n", m.text.c_str());
            state.SkipWithError("the job failed");
            return;
        }
        // The reload is inside the timed loop, so its cost counts towards every iteration.
        plugin::loadProfile(*w.driver);
    }
    state.counters["tiles"] = 24;
    state.counters["printBytes"] = static_cast<double>(w.spooler->lastBytes().size());
}
// Three fixed iterations average one run that builds the tables with two that find them cached.
// Real time is reported because CPU time would miss waiting and work done on other threads.
BENCHMARK(BM_PrintSampleSheet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BuildSampleSheet(benchmark::State& state) {
    World w;
    const charts::SampleLayout layout = charts::layoutSamples(200, 150, 24, {});
    // Only the sheet is built here, without the print or reload, so comparing with the benchmark
    // above shows what those two cost.
    for (auto _ : state)
        benchmark::DoNotOptimize(charts::buildSampleSheet(w.driver->colour, w.variants, layout, nullptr, "t"));
}
BENCHMARK(BM_BuildSampleSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
