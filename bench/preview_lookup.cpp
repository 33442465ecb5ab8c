// The preview and the colour lookup at the sizes the driver uses them: Lookup ink values
// with gamut mapping (once per cell of a 65^3 table build), Map palette of 2002 entries
// (once per GMA change) and Set preview image of a 320 x 320 photograph.
// The .../Profile cases take $QUENDRA_SAMPLE_PROFILE when set, else the sample profile the
// build compiles (apps/quendra/Profiles/Quendra_CMYK_Normal.icc), with its own lookup
// table and printer boundary; without either they are skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/image_preview.h"
#include "colour/ulut.h"
#include "platform/image_io.h"

namespace {

using namespace quendra::colour;
using quendra::platform::Bitmap;

// A printer gamut of 60 % of the monitor's chroma, darker black; the tone and chroma step on.
void usePrinterGamut(ColourEngine& engine) {
    for (std::size_t n = 0; n < engine.gamut.printer.points.size(); ++n) {
        SegmentPoint& p = engine.gamut.printer.points[n];
        p = engine.gamut.monitor.points[n];
        p.a *= 0.6f;
        p.b *= 0.6f;
    }
    engine.gamut.destinationBlackJ = 12.0f;
    engine.gma.toneStep = true;
}

std::vector<std::uint8_t> rampTable() {
    std::vector<std::uint8_t> bytes(kLutFileSize, 0);
    bytes[0] = kLutFormat & 0xFF;
    bytes[1] = kLutFormat >> 8;
    for (std::size_t i = kLutHeaderSize; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

constexpr const char* kPhotos[] = {"astronaut.png", "coffee.png", "chelsea.png"};

// A photograph of the shared data reduced to 320 x 320 (a side shorter than 320 is kept).
const Bitmap& photo320(std::size_t which = 0) {
    static const std::vector<Bitmap> bmps = [] {
        std::vector<Bitmap> out;
        for (const char* name : kPhotos) {
            const Bitmap photo =
                quendra::platform::loadBitmap(std::string(QUENDRA_SOURCE_DIR "/../shared/data/") + name);
            out.push_back(resampleBox(photo, std::min(photo.width(), 320), std::min(photo.height(), 320)));
        }
        return out;
    }();
    return bmps[which];
}

std::filesystem::path sampleProfile() {
    if (const char* p = std::getenv("QUENDRA_SAMPLE_PROFILE"); p && *p) return p;
    std::error_code ec;
    const auto built = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "apps" /
                       "quendra" / "Profiles" / "Quendra_CMYK_Normal.icc";
    return std::filesystem::is_regular_file(built, ec) ? built : std::filesystem::path{};
}

// The engine as the driver has it after Plugin_Load_Profile with the table: the profile's
// boundary, white, black and GMA_0, its lookup table. False without a sample profile.
bool useSampleProfile(ColourEngine& engine, benchmark::State& state) {
    const std::filesystem::path profile = sampleProfile();
    if (profile.empty()) {
        state.SkipWithError("no sample profile");
        return false;
    }
    loadProfileColourData(engine, profile);
    setActiveGmaRecord(engine, engine.gma.active);
    loadLookupTable(engine.lookupTable, profileLookupTablePath(profile));
    if (!engine.lookupTable.valid) {
        state.SkipWithError("the sample profile has no valid lookup table");
        return false;
    }
    return true;
}

void BM_LookupInkValues(benchmark::State& state) {
    ColourEngine engine;
    usePrinterGamut(engine);
    readLookupTable(engine.lookupTable, rampTable());
    engine.gma.active.method = static_cast<std::int32_t>(state.range(0));
    std::mt19937 rng(1);
    std::vector<int> rgb(3 * 4096);
    for (int& v : rgb) v = static_cast<int>(rng() % 256);
    std::size_t i = 0;
    for (auto _ : state) {
        const InkValues ink = lookupInkValues(engine, rgb[i], rgb[i + 1], rgb[i + 2], false);
        benchmark::DoNotOptimize(ink);
        i = (i + 3) % rgb.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupInkValues)->Arg(0)->Arg(1)->ArgName("method");

void BM_LookupInkValuesLab(benchmark::State& state) {
    ColourEngine engine;
    usePrinterGamut(engine);
    readLookupTable(engine.lookupTable, rampTable());
    int i = 0, j = 0, k = 0;
    for (auto _ : state) {
        const InkValues ink = lookupInkValues(engine, 100 * i / 64, 4 * j - 128, 4 * k - 128, true);
        benchmark::DoNotOptimize(ink);
        if (++k == 65) k = 0, j = (j + 1) % 65, i = (j == 0) ? (i + 1) % 65 : i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupInkValuesLab);

// Through the sample profile: arg 0 as the table build runs (no preview palette, so the
// adjusted monitor boundary is the start-up one), arg 1 after a preview palette prepared it.
void BM_LookupInkValuesProfile(benchmark::State& state) {
    ColourEngine engine;
    if (!useSampleProfile(engine, state)) return;
    if (state.range(0)) {
        setPreviewImage(engine, photo320(), 500);
        mapPalette(engine);
    }
    std::mt19937 rng(1);
    std::vector<int> rgb(3 * 4096);
    for (int& v : rgb) v = static_cast<int>(rng() % 256);
    std::size_t i = 0;
    for (auto _ : state) {
        const InkValues ink = lookupInkValues(engine, rgb[i], rgb[i + 1], rgb[i + 2], false);
        benchmark::DoNotOptimize(ink);
        i = (i + 3) % rgb.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupInkValuesProfile)->Arg(0)->Arg(1)->ArgName("prepared");

void BM_MapPaletteProfile(benchmark::State& state) {
    ColourEngine engine;
    if (!useSampleProfile(engine, state)) return;
    setPreviewImage(engine, photo320(), 2000);
    for (auto _ : state) {
        mapPalette(engine);
        benchmark::DoNotOptimize(engine.preview.palette.data());
    }
    state.counters["entries"] = static_cast<double>(engine.preview.palette.size());
}
BENCHMARK(BM_MapPaletteProfile)->Unit(benchmark::kMillisecond);

void BM_MapPalette(benchmark::State& state) {
    ColourEngine engine;
    usePrinterGamut(engine);
    setPreviewImage(engine, photo320(), 2000);
    for (auto _ : state) {
        mapPalette(engine);
        benchmark::DoNotOptimize(engine.preview.palette.data());
    }
    state.counters["entries"] = static_cast<double>(engine.preview.palette.size());
}
BENCHMARK(BM_MapPalette)->Unit(benchmark::kMillisecond);

void BM_SetPreviewImage(benchmark::State& state) {
    ColourEngine engine;
    const Bitmap& bmp = photo320();
    for (auto _ : state) {
        setPreviewImage(engine, bmp, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(engine.preview.indexMap.data());
    }
}
BENCHMARK(BM_SetPreviewImage)->Arg(1000)->Arg(2000)->ArgName("colours")->Unit(benchmark::kMillisecond);

// 2000 colours, one photograph after the other (kPhotos).
void BM_SetPreviewImagePhoto(benchmark::State& state) {
    ColourEngine engine;
    const Bitmap& bmp = photo320(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        setPreviewImage(engine, bmp, 2000);
        benchmark::DoNotOptimize(engine.preview.indexMap.data());
    }
    state.SetLabel(std::string(kPhotos[state.range(0)]) + " " + std::to_string(bmp.width()) + "x" +
                   std::to_string(bmp.height()));
}
BENCHMARK(BM_SetPreviewImagePhoto)->DenseRange(0, 2)->ArgName("photo")->Unit(benchmark::kMillisecond);

void BM_SetPreviewFromBitmap(benchmark::State& state) {
    ColourEngine engine;
    const Bitmap photo = quendra::platform::loadBitmap(QUENDRA_SOURCE_DIR "/../shared/data/astronaut.png");
    for (auto _ : state) {
        setPreviewFromBitmap(engine, photo);
        benchmark::DoNotOptimize(engine.preview.indexMap.data());
    }
}
BENCHMARK(BM_SetPreviewFromBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
