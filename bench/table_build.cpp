// The separation tables of a job: a cold build of all 65^3 cells through the profile
// (one thread and worker threads; the tables are the same byte for byte), without and
// with gamut mapping (the default GMA record and the profile's records, as a print pays
// for them), and a build that finds its tables in the cache. A cold build is the whole
// build a print pays: the profile activated, the mapping prepared (the monitor boundary
// after the record's tone step), every cell separated and the profile activated again
// without its table. The profile is $QUENDRA_SAMPLE_PROFILE when set, else the sample
// profile the build compiles (apps/quendra/Profiles), else a synthetic one with a
// boundary, curves and a compiled lookup table.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "../tests/separation/table_profile.h"
#include "model/gma_record.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "plugin/driver.h"
#include "plugin/activation.h"
#include "separation/separation_tables.h"

namespace {

using namespace quendra;

struct World {
    std::filesystem::path dir;
    std::filesystem::path profile;
    std::unique_ptr<plugin::Driver> driver;

    World() {
        char tmpl[] = "/tmp/quendra-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::create_directories(dir / "tmp");
        std::error_code ec;
        const auto built = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
                           "apps" / "quendra" / "Profiles" / "Quendra_CMYK_Normal.icc";
        if (const char* p = std::getenv("QUENDRA_SAMPLE_PROFILE"); p && *p)
            profile = p;
        else if (std::filesystem::is_regular_file(built, ec))
            profile = built;
        else
            profile = test::writeSampleProfile(dir / "Profiles", "Sample.icc");
        std::fprintf(stderr, "profile: %s\n", profile.c_str());
        driver = std::make_unique<plugin::Driver>(plugin::Services{
            std::make_shared<platform::Registry>(dir / "registry"), std::make_shared<platform::ManualTickClock>(0),
            std::make_shared<platform::ScriptedUi>(), nullptr,
            platform::Folders::fixed(dir, dir, dir / "tmp", dir / "tmp" / "Corvane")});
        driver->settings.ProfileName.assign(profile.string());
        driver->settings.Ucr = {0.4, 0.5, 0.7, 1.0, 900, 1};
    }
    ~World() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

World& world() {
    static World w;
    return w;
}

void BM_ColdTableBuild(benchmark::State& state) {
    World& w = world();
    w.driver->separation.switches.disableCachedLut = true;
    w.driver->separation.buildThreads = static_cast<int>(state.range(0));
    const plugin::DriverSettings before = w.driver->settings;
    if (state.range(2) == 1) {
        colour::setGmaDefaults(w.driver->settings.Gma);
        w.driver->settings.Gma.disabled = 0;
    } else if (state.range(2) >= 2) {
        // The profile's own records: 2 its "Default" (GMA_0), 3 its "Photo" (GMA_3), 4 its
        // "Accurate" (GMA_1), 5 its "Saturation" (GMA_2).
        static constexpr const char* kRecords[] = {"GMA_0", "GMA_3", "GMA_1", "GMA_2"};
        colour::readGmaRecord(platform::IniFile::load(w.profile), kRecords[state.range(2) - 2], w.driver->settings.Gma);
        w.driver->settings.Gma.disabled = 0;
    }
    for (auto _ : state) {
        plugin::buildSeparationTables(*w.driver, 1, static_cast<int>(state.range(1)));
        benchmark::DoNotOptimize(w.driver->separation.tables.bytes().data());
    }
    w.driver->separation.switches.disableCachedLut = false;
    w.driver->settings = before;
}
BENCHMARK(BM_ColdTableBuild)
    ->ArgsProduct({{1, 8}, {4, 6}, {0, 1, 2, 3, 4, 5}})
    ->ArgNames({"threads", "channels", "gma"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CachedTableBuild(benchmark::State& state) {
    World& w = world();
    w.driver->separation.buildThreads = 8;
    const auto first = plugin::buildSeparationTables(*w.driver, 1, 4);
    if (!first.saved && !first.cacheUnchanged) state.SkipWithError("the cache file was not written");
    for (auto _ : state) {
        const auto o = plugin::buildSeparationTables(*w.driver, 1, 4);
        if (!o.loadedFromCache) state.SkipWithError("not loaded from the cache");
    }
}
BENCHMARK(BM_CachedTableBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cache load with its check against the same bytes read plainly (checked 0): the
// difference is what the check adds to a load. A job that loads also hashes its tables
// once more to see whether they must be written again: BM_CacheTablesHash.
void plainRead(const std::filesystem::path& file, std::span<std::uint8_t> bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    while (fd >= 0 && got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (fd >= 0) ::close(fd);
}

void BM_CacheRead(benchmark::State& state) {
    World& w = world();
    const int channels = static_cast<int>(state.range(0));
    const bool checked = state.range(1) != 0;
    w.driver->separation.buildThreads = 8;
    plugin::buildSeparationTables(*w.driver, 1, channels);
    const separation::SeparationTables built = w.driver->separation.tables;
    const auto id = separation::cacheIdentity(w.driver->settings, 1, channels);
    std::filesystem::create_directories(w.dir / "cache-read");
    const auto file = w.dir / "cache-read" / separation::cacheFileBaseName(id.key);
    if (!separation::saveCacheFile(file, id, built, w.dir)) state.SkipWithError("the cache file was not written");
    separation::SeparationTables tables;
    tables.allocate(channels);
    for (auto _ : state) {
        if (checked) {
            if (!separation::readCacheFile(file, id, tables, {}).loaded) state.SkipWithError("not loaded");
        } else {
            plainRead(file, tables.bytes());
        }
        benchmark::DoNotOptimize(tables.bytes().data());
    }
}
BENCHMARK(BM_CacheRead)
    ->ArgsProduct({{4, 6}, {0, 1}})
    ->ArgNames({"channels", "checked"})
    ->Unit(benchmark::kMicrosecond);

void BM_CacheTablesHash(benchmark::State& state) {
    separation::SeparationTables tables;
    tables.allocate(static_cast<int>(state.range(0)));
    const separation::CacheIdentity id{1, 2};
    for (auto _ : state) benchmark::DoNotOptimize(separation::cacheTablesHash(id, tables.bytes()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tables.bytes().size()));
}
BENCHMARK(BM_CacheTablesHash)->Arg(4)->Arg(6)->ArgName("channels")->Unit(benchmark::kMicrosecond);

// The serial part of every build: the profile activated with and without its lookup table.
void BM_ActivateProfile(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) plugin::activateProfile(*w.driver, w.profile.string(), state.range(0) != 0, 0.0);
}
BENCHMARK(BM_ActivateProfile)->Arg(0)->Arg(1)->ArgName("lut")->Unit(benchmark::kMillisecond);

// ---- The C library's maths functions a cold build calls ----
//
// Their exact results decide the tables' bytes, so the build cannot replace them: what they
// take alone on this machine is a floor under the build. The counts are those of one cold
// build (the sample profile's Default, 4 channels, RGB; counted with callgrind on
// `bench_table_digest --only GMA_0 1 4`; Photo makes the same calls, Saturation 4 % more
// atan2 and 8 % more sincos, Accurate 22 % fewer atan2, half the sincos: its polar blend is
// off). Arguments are drawn from the ranges the build gives
// each function. Throughput: every call independent of the one before (the least they can
// take); latency: each argument waits for the result before it, as in the chain of one cell.

struct LibmCall {
    const char* name;
    long callsPerBuild;
    double (*call)(double, double);
    double lo, hi;      // the first argument's range
    double second;      // the second argument, or NaN for a range like the first's
};

const LibmCall kLibmCalls[] = {
    {"log", 1373241, [](double x, double) { return std::log(x); }, 0.001, 100.0, 0.0},
    {"exp", 1373171, [](double x, double) { return std::exp(x); }, -8.0, 5.0, 0.0},
    {"atan2", 1058228, [](double y, double x) { return std::atan2(y, x); }, -100.0, 100.0, NAN},
    {"sincos", 513382, [](double x, double) { return std::sin(x) + std::cos(x); }, -3.14159, 3.14159, 0.0},
    {"pow", 277246, [](double x, double y) { return std::pow(x, y); }, 0.0, 1.0, 1.0555},
    {"atan", 274627, [](double x, double) { return std::atan(x); }, 0.0, 1.0, 0.0},
    // 274625 before the shifted hue left it out within half a turn.
    {"remainder", 443, [](double x, double y) { return std::remainder(x, y); }, -3.14159, 3.14159,
     2.0 * 3.14159265358979323846},
};

struct LibmArguments {
    std::vector<double> x, y;
    explicit LibmArguments(const LibmCall& c) : x(4096), y(4096) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> first(c.lo, c.hi);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = first(rng);
            y[i] = std::isnan(c.second) ? first(rng) : c.second;
        }
    }
};

void BM_LibmCall(benchmark::State& state) {
    const LibmCall& c = kLibmCalls[state.range(0)];
    const bool chained = state.range(1) != 0;
    const LibmArguments args(c);
    double carry = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        for (int n = 0; n < 64; ++n, ++i) {
            // 0 * a finite result is 0: the argument stays, but waits for the call before.
            const double x = chained ? args.x[i & 4095] + 0.0 * carry : args.x[i & 4095];
            const double r = c.call(x, args.y[i & 4095]);
            carry = chained ? r : carry + r;
        }
    }
    benchmark::DoNotOptimize(carry);
    state.SetLabel(c.name);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
    // What the calls of one cold build take at this speed.
    state.counters["build_ms"] = benchmark::Counter(64.0 / (static_cast<double>(c.callsPerBuild) * 1e3),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibmCall)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->ArgNames({"function", "chained"})
    ->Unit(benchmark::kNanosecond);

// All the calls of one build in their counts, nothing else: the floor the functions set.
void BM_LibmCallsOfABuild(benchmark::State& state) {
    const bool chained = state.range(0) != 0;
    std::vector<LibmArguments> args;
    for (const LibmCall& c : kLibmCalls) args.emplace_back(c);
    for (auto _ : state) {
        double carry = 0.0;
        for (std::size_t f = 0; f < std::size(kLibmCalls); ++f) {
            const LibmCall& c = kLibmCalls[f];
            const LibmArguments& a = args[f];
            for (long n = 0; n < c.callsPerBuild; ++n) {
                const auto k = static_cast<std::size_t>(n) & 4095;
                const double r = c.call(chained ? a.x[k] + 0.0 * carry : a.x[k], a.y[k]);
                carry = chained ? r : carry + r;
            }
        }
        benchmark::DoNotOptimize(carry);
    }
}
BENCHMARK(BM_LibmCallsOfABuild)->Arg(0)->Arg(1)->ArgName("chained")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
