// The bytes of the separation tables, as one digest per way of building them, so that a
// change to the speed of the build can be checked to leave every table as it was:
//
//   bench_table_digest [--only RECORD MODE CHANNELS] PROFILE.icc ...
//
// For each profile: its records GMA_0 ... GMA_3, the record defaults, GMA_0 with the
// K Clip method and the mapping off; 4, 6 and 8 channels; RGB and L*a*b* tables. One
// line a build: profile, record, colour mode, channels and the FNV-1a digest of the
// tables. Run it before and after a change and compare the outputs (diff). --only makes
// just that one build (e.g. "--only GMA_0 1 4"), for counting what a build does under a
// profiler such as callgrind.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "model/gma_record.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "plugin/activation.h"
#include "plugin/driver.h"
#include "separation/separation_tables.h"

namespace {

using namespace quendra;

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The one build --only asks for; an empty record makes every build.
struct Only {
    std::string record;
    int mode = 0, channels = 0;
    bool wants(const std::string& r, int m, int c) const {
        return record.empty() || (r == record && m == mode && c == channels);
    }
};

int digestProfile(const std::filesystem::path& profile, const std::filesystem::path& dir, const Only& only) {
    plugin::Driver driver(plugin::Services{
        std::make_shared<platform::Registry>(dir / "registry"), std::make_shared<platform::ManualTickClock>(0),
        std::make_shared<platform::ScriptedUi>(), nullptr,
        platform::Folders::fixed(dir, dir, dir / "tmp", dir / "tmp" / "Corvane")});
    driver.settings.ProfileName.assign(profile.string());
    driver.settings.Ucr = {0.4, 0.5, 0.7, 1.0, 900, 1};
    driver.separation.switches.disableCachedLut = true;
    driver.separation.buildThreads = 1;
    const platform::IniFile ini = platform::IniFile::load(profile);
    static constexpr const char* kRecords[] = {"GMA_0", "GMA_1", "GMA_2", "GMA_3", "defaults", "kclip", "off"};
    for (const char* name : kRecords) {
        colour::GmaRecord& rec = driver.settings.Gma;
        const std::string n = name;
        if (n == "defaults") colour::setGmaDefaults(rec);
        else colour::readGmaRecord(ini, n == "kclip" || n == "off" ? "GMA_0" : name, rec);
        if (n == "kclip") rec.method = colour::kMethodKClip;
        rec.disabled = n == "off" ? 1 : 0;
        for (const int mode : {1, 2})
            for (const int channels : {4, 6, 8}) {
                if (!only.wants(n, mode, channels)) continue;
                plugin::buildSeparationTables(driver, mode, channels);
                std::printf("%s %s mode %d channels %d %016" PRIx64 "\n", profile.filename().c_str(), name, mode,
                            channels, fnv1a(driver.separation.tables.bytes()));
                std::fflush(stdout);
            }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Only only;
    int first = 1;
    if (argc >= 5 && std::string(argv[1]) == "--only") {
        only = {argv[2], std::atoi(argv[3]), std::atoi(argv[4])};
        first = 5;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--only RECORD MODE CHANNELS] PROFILE.icc ...\n", argv[0]);
        return 2;
    }
    char tmpl[] = "/tmp/quendra-digest-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir / "tmp");
    int rc = 0;
    try {
        for (int i = first; i < argc; ++i) rc |= digestProfile(std::filesystem::absolute(argv[i]), dir, only);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
