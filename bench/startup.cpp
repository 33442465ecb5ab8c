// The plug-in's own start-up work: the driver instance made (the colour engine with its
// monitor boundary, the monitor record of Monitors.ini applied) and Initialize_Plugin's
// work (the log file's address line, the stored settings read). The target is at most
// 3 ms for the two; `quendra info` as a whole is timed by bench/compare.sh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "boundary/boundary.h"
#include "colour/colour_engine.h"
#include "platform/memory_spooler.h"
#include "platform/registry.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "plugin/driver.h"

namespace {

using namespace quendra;

struct Folder {
    std::filesystem::path dir;
    Folder() {
        char tmpl[] = "/tmp/quendra-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::create_directories(dir / "tmp");
        // The monitor setups beside the host program, as the build tree has them.
        std::filesystem::copy_file(std::filesystem::path(QUENDRA_SOURCE_DIR) / "data" / "Monitors.ini",
                                   dir / "Monitors.ini");
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    plugin::Services services() const {
        return {std::make_shared<platform::Registry>(dir / "registry"), std::make_shared<platform::ManualTickClock>(0),
                std::make_shared<platform::ScriptedUi>(), std::make_shared<platform::MemorySpooler>(),
                platform::Folders::fixed(dir, dir, dir / "tmp", dir / "tmp" / "Corvane")};
    }
};

void BM_ColourEngine(benchmark::State& state) {
    for (auto _ : state) {
        auto engine = std::make_unique<colour::ColourEngine>();
        benchmark::DoNotOptimize(engine.get());
    }
}
BENCHMARK(BM_ColourEngine)->Unit(benchmark::kMillisecond);

// What a host's first call costs the plug-in: the instance and Initialize_Plugin.
void BM_PluginStart(benchmark::State& state) {
    Folder f;
    for (auto _ : state) {
        auto driver = std::make_unique<plugin::Driver>(f.services());
        plugin::initializePlugin(*driver);
        benchmark::DoNotOptimize(driver.get());
    }
}
BENCHMARK(BM_PluginStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
