// A profile directory of 1000 profiles listed, read and scored against the current
// settings, best first (quendra profile list), and the best one found (Find closest
// profile). Each profile is the sample profile the build compiles (apps/quendra/Profiles)
// with its search information varied, else a synthetic one of the same size with
// curves, black-generation tables and a boundary; target: under 1 s for the folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/records.h"
#include "profiles/profile_info.h"

namespace {

using namespace quendra;
namespace fs = std::filesystem;

// Sets the number of files written, the list size the benchmark insists on, and the items counted
// per iteration.
constexpr int kProfiles = 1000;

// Everything of a profile after its [Search Info] section.
std::string profileBody() {
    std::error_code ec;
    // The build root is two levels above the running binary; with an empty path from a failed link
    // read, the open below simply decides whether the sample is used.
    const fs::path built = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "apps" / "quendra" /
                           "Profiles" / "Quendra_CMYK_Normal.icc";
    if (std::ifstream in(built, std::ios::binary); in) {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Starting one character past the heading's bracket finds the next section, and next + 1
        // then drops the newline so the body begins with its bracket.
        const std::size_t next = text.find("\n[", text.find("[Search Info]") + 1);
        if (next != std::string::npos) {
            // Timings depend on which body was used, so the choice is reported, on stderr to keep
            // it out of results written to stdout.
            std::fprintf(stderr, "profiles made from %s\n", built.c_str());
            return text.substr(next + 1);
        }
    }
    std::fprintf(stderr, "profiles are synthetic\n");
    std::string body = "[Profile Info]\nProfile_Desc=Synthetic\n\n[PrintedSettings]\nUCR_X1=1\nUCR_Y1=0.5\n"
                       "UCR_X2=1\nUCR_Y2=0\nUCR_MaxInk=817\nUCR_MODE=1\nInkset=0\n\n[Curves]\n";
    // Appends one line holding the identity curve, key=0,1,...,255, with a comma after each value
    // but the last, which ends the line.
    auto table = [&](const char* key) {
        body += key;
        body += '=';
        for (int i = 0; i < 256; ++i) body += std::to_string(i) + (i < 255 ? "," : "\n");
    };
    for (const char* k : {"Black", "Cyan", "Magenta", "Yellow", "Orange", "Green", "Red", "Blue"}) table(k);
    body += "\n[Black Generation]\n";
    for (const char* k : {"KR_TO_L", "L_TO_KR", "CR_TO_L", "L_TO_CR", "MR_TO_L", "L_TO_MR", "YR_TO_L", "L_TO_YR"})
        table(k);
    body += "\n[GBD]\nCOUNT=119\n";
    // The keys run from 0 to 118, so the number of lines has to stay equal to the COUNT written
    // above.
    for (int i = 0; i < 119; ++i) body += std::to_string(i) + "=" + std::string(60, 'Q') + "\n";
    return body;
}

// Owns the temporary directory and holds the settings both benchmarks score against; the directory
// is removed when the program ends.
struct Folder {
    fs::path dir;
    profiles::ProfileInfo wanted;
    plugin::UcrSettings working{0, 0, 1, 1, 1020, 1};

    Folder() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/quendra-bench-profiles-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string body = profileBody();
        const char* outputs[] = {"DRAFT", "NORMAL", "HIRES", "CUSTOM"};
        const char* media[] = {"Glossy", "Matte", "Canvas", "Film", "Generic"};
        for (int n = 0; n < kProfiles; ++n) {
            std::ofstream out(dir / ("Profile_" + std::to_string(n) + ".icc"), std::ios::binary);
            // Multiples of 17 become TRC, 59 of the 1000 files, and the rest CLR. The resolution
            // follows the output category: n % 4 == 0 gives both DRAFT and 150.
            out << "[Search Info]\nProfile_Catagory=" << (n % 17 ? "CLR" : "TRC")
                << "\nGeneric_Profile=0\nPRN_Catagory=Quendra_Pro\nINK_Set=CMYK\nINK_Catagory=Ink" << n % 3
                << "\nMEDIA_Catagory=" << media[n % 5] << "\nOutput_Catagory=" << outputs[n % 4] << "\n\n"
                << "[PrintedSettings]\nXResolution=" << (n % 4 ? 300 : 150) << "\n" << body;
        }
        // Several files carry all the categories wanted here, the first being 58 (Ink1, Film,
        // HIRES, 300) and the next 118. File 238 differs only in being TRC, as 238 is 14 times 17.
        wanted.profileCategory.assign("CLR");
        wanted.printerCategory.assign("Quendra_Pro");
        wanted.inkSetName.assign("CMYK");
        wanted.inkCategory.assign("Ink1");
        wanted.mediaCategory.assign("Film");
        wanted.outputCategory.assign("HIRES");
        wanted.xResolution = wanted.yResolution = 300;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The files are written once, on the first call, which both benchmarks make before their timed
// loops.
Folder& folder() {
    static Folder f;
    return f;
}

void BM_ListAndScoreProfiles(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) {
        auto list = profiles::listProfiles(f.dir, f.wanted, f.working);
        // Sorting is part of the measured time. Being stable, it leaves profiles of equal score in
        // the order listProfiles returned them.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
        if (list.size() != kProfiles) state.SkipWithError("not every profile was listed");
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kProfiles);
}
BENCHMARK(BM_ListAndScoreProfiles)->Unit(benchmark::kMillisecond);

void BM_FindBestProfile(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) {
        const std::string best = profiles::findBestProfile(f.dir, f.wanted, f.working);
        // An empty name counts as nothing found and fails the run, so a search that gave up early
        // isn't reported as a quick one.
        if (best.empty()) state.SkipWithError("no best profile");
        benchmark::DoNotOptimize(best.data());
    }
    state.SetItemsProcessed(state.iterations() * kProfiles);
}
BENCHMARK(BM_FindBestProfile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
