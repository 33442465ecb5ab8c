// The profile manager on a directory of 1000 profiles (the sample profile the build
// compiles, its search information varied): opening it (reading every profile, filling
// the filters, building the tree) and choosing a filter entry (the tree rebuilt).
// Targets: under 1 s to open, under 100 ms to filter.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "plugin/driver.h"
#include "profiles/forms/profile_manager_form.h"

namespace {

using namespace quendra;
namespace fs = std::filesystem;

constexpr int kProfiles = 1000;

// Returns the sample profile from the section after [Search Info] onwards, so World can put its
// own search information in front. If the file can't be read or has no later section, a two-line
// body stands in.
std::string sampleBody() {
    std::error_code ec;
    // The path is worked out from the running binary, two levels up, so the working directory
    // doesn't matter. A failed link read gives an empty path rather than an exception.
    const fs::path built = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "apps" / "quendra" /
                           "Profiles" / "Quendra_CMYK_Normal.icc";
    std::ifstream in(built, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // If [Search Info] is missing, npos + 1 wraps to 0 and the search starts at the top. In
    // "[Search Info]\nA=1\n\n[Profile Info]" the match is at 18, and the text is kept from 19, the
    // bracket.
    const std::size_t next = text.find("\n[", text.find("[Search Info]") + 1);
    return next == std::string::npos ? std::string("[Profile Info]\nProfile_Desc=Synthetic\n") : text.substr(next + 1);
}

struct World {
    fs::path dir;
    std::unique_ptr<plugin::Driver> driver;
    World() {
        char tmpl[] = "/tmp/quendra-bench-manager-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "Profiles");
        const std::string body = sampleBody();
        const char* outputs[] = {"DRAFT", "NORMAL", "HIRES", "CUSTOM"};
        const char* media[] = {"glossy", "MATTE", "Canvas", "film (a4)", "semi-gloss"};
        // The four remainders repeat together only after 420 files. File 9 gets Printer 2, Ink0,
        // semi-gloss and NORMAL.
        for (int n = 0; n < kProfiles; ++n) {
            std::ofstream out(dir / "Profiles" / ("Profile_" + std::to_string(n) + ".icc"), std::ios::binary);
            out << "[Search Info]\nProfile_Catagory=CLR\nGeneric_Profile=0\nPRN_Catagory=Printer " << n % 7
                << "\nINK_Set=cmyk\nINK_Catagory=Ink" << n % 3 << "\nMEDIA_Catagory=" << media[n % 5]
                << "\nOutput_Catagory=" << outputs[n % 4] << "\n\n"
                << body;
        }
        driver = std::make_unique<plugin::Driver>(plugin::Services{
            std::make_shared<platform::Registry>(dir / "registry"), std::make_shared<platform::ManualTickClock>(0),
            std::make_shared<platform::ScriptedUi>(), nullptr,
            platform::Folders::fixed(dir, dir, dir, dir)});
    }
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the program.
    ~World() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built on the first call and shared by both benchmarks, which call it before their loops so that
// writing the files isn't timed.
World& world() {
    static World w;
    return w;
}

void BM_OpenManager(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        profiles::Tfprofilemanager form(*w.driver, w.dir / "Profiles");
        // A short listing would look like a fast one, so it fails the run instead.
        if (form.profiles().size() != kProfiles) state.SkipWithError("not every profile was listed");
        benchmark::DoNotOptimize(form.tree().data());
    }
    state.SetItemsProcessed(state.iterations() * kProfiles);
}
BENCHMARK(BM_OpenManager)->Unit(benchmark::kMillisecond);

void BM_FilterManager(benchmark::State& state) {
    World& w = world();
    profiles::Tfprofilemanager form(*w.driver, w.dir / "Profiles");
    auto& media = form["MediaFilter"];
    int entry = 0;
    for (auto _ : state) {
        // Stepping before selecting makes each choice differ from the last when there are at least
        // two entries: six entries give 1, 2, 3, 4, 5, 0.
        entry = (entry + 1) % static_cast<int>(media.items.size());
        form.select(media, entry);
        benchmark::DoNotOptimize(form.tree().data());
    }
}
BENCHMARK(BM_FilterManager)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
