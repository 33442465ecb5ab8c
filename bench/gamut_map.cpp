// Gamut map per colour, with both methods and the tone and chroma step on, into a
// printer gamut built from a simple CMYK print model; preparing a record. Each
// benchmark reports the heap allocations made inside its timed loop.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "colour/color_conversions.h"
#include "allocation_count.h"
#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/usegment.h"

namespace {

using namespace quendra::colour;

class CountAllocations {
public:
    explicit CountAllocations(benchmark::State& state) : state_(state), start_(quendra::bench::allocationCount()) {}
    ~CountAllocations() {
        state_.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(quendra::bench::allocationCount() - start_),
                                                            benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    long start_;
};

// A CMYK print: broad-band dyes with unwanted absorptions on a paper that reflects 88 %,
// with 2 % surface reflection, as Lab and then Jab under the print conditions. Enough
// to give a printer gamut of a realistic size and shape (black near J = 12).
Lab printLab(double c, double m, double y, double k) {
    // Reflectance in three broad bands (red, green, blue) of the ink layers.
    auto band = [&](double dc, double dm, double dy) {
        return 0.02 + 0.86 * (1 - dc * c) * (1 - dm * m) * (1 - dy * y) * (1 - 0.9 * k);
    };
    const double r = band(0.88, 0.15, 0.03), g = band(0.35, 0.85, 0.12), b = band(0.18, 0.3, 0.88);
    const double X = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double Z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    const double fx = f(X / 0.968), fy = f(Y), fz = f(Z / 0.8867);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// The printer boundary of the print model, sampled and gap-filled like the monitor's.
void buildPrinterBoundary(ColourEngine& e) {
    GamutBoundaries& g = e.gamut;
    resetTable(g.printer, 5.0f);
    constexpr int n = 17;
    double blackJ = 100.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int l = 0; l < n; ++l)
                for (double k : {0.0, 0.5, 1.0}) {
                    const Jab p = labToJab(e.conversions, printLab(i / 16.0, j / 16.0, l / 16.0, k));
                    addSample(g.printer, p.J, p.a, p.b);
                    blackJ = std::min(blackJ, p.J);
                }
    for (int s = 0; s < kHueSectors; ++s) fillElevationGaps(g.printer, s, 100.0, blackJ);
    for (int b = 0; b < kElevationBands; ++b) fillHueGaps(g.printer, b);
    g.destinationBlackJ = static_cast<float>(blackJ);
}

// Colours of a monitor image: the whole RGB cube, neutralised, as the table build sees them.
std::vector<Jab> monitorColours(const ColourEngine& e, std::size_t count) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Jab> v(count);
    for (auto& c : v) {
        const Rgb8 rgb{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                       static_cast<std::uint8_t>(byte(rng))};
        c = neutraliseMonitorBlack(e.conversions, rgbToJab(e.conversions, rgb));
    }
    return v;
}

std::unique_ptr<ColourEngine> engineWithRecord(int method, bool prepared) {
    auto e = std::make_unique<ColourEngine>();
    buildPrinterBoundary(*e);
    GmaRecord& rec = e->gma.active;
    rec.method = method;
    for (int n = 0; n < kHueAnchors; ++n) {
        rec.anchors[n].H[0] = 0.05 * std::sin(n);      // hue shift
        rec.anchors[n].H[1] = 0.2;                      // spread / cusp chroma
        rec.anchors[n].H[2] = 0.1 * std::cos(n);        // target / cusp lightness
        rec.anchors[n].H[3] = 0.02;                     // L skew
        rec.anchors[n].H[4] = 0.1;                      // L range
        rec.anchors[n].H[5] = 0.05;                     // C range
        rec.anchors[n].H[6] = 0.1 * std::sin(2.0 * n);  // polar blend
    }
    e->gma.toneStep = true;
    if (prepared) buildAdjustedMonitorBoundary(*e);
    return e;
}

void mapColours(benchmark::State& state, int method, bool prepared) {
    const auto e = engineWithRecord(method, prepared);
    const auto colours = monitorColours(*e, 4096);
    std::size_t i = 0;
    CountAllocations count(state);
    for (auto _ : state) benchmark::DoNotOptimize(gamutMap(*e, colours[i++ & 4095]));
}

void BM_GamutMap_Default(benchmark::State& state) { mapColours(state, kMethodDefault, true); }
void BM_GamutMap_KClip(benchmark::State& state) { mapColours(state, kMethodKClip, true); }
// Before any preview palette: the adjusted monitor boundary is the start-up table.
void BM_GamutMap_Default_Unprepared(benchmark::State& state) { mapColours(state, kMethodDefault, false); }
// Lightness following the cusp (H7 0.5 everywhere): with the cusp table a table build
// makes once (table 1), and with the two grid samples worked out for each colour (table 0).
void BM_GamutMap_CuspFollowing(benchmark::State& state) {
    const auto e = engineWithRecord(kMethodDefault, true);
    for (auto& a : e->gma.active.anchors) a.H[7] = 0.5;
    const auto colours = monitorColours(*e, 4096);
    std::optional<CuspTableScope> cusps;
    if (state.range(0) != 0) cusps.emplace(*e);
    std::size_t i = 0;
    CountAllocations count(state);
    for (auto _ : state) benchmark::DoNotOptimize(gamutMap(*e, colours[i++ & 4095]));
}
BENCHMARK(BM_GamutMap_Default);
BENCHMARK(BM_GamutMap_CuspFollowing)->Arg(0)->Arg(1)->ArgName("table");
BENCHMARK(BM_GamutMap_KClip);
BENCHMARK(BM_GamutMap_Default_Unprepared);

void BM_BuildAdjustedMonitorBoundary(benchmark::State& state) {
    const auto e = engineWithRecord(kMethodDefault, false);
    CountAllocations count(state);
    for (auto _ : state) {
        buildAdjustedMonitorBoundary(*e);
        benchmark::DoNotOptimize(e->gamut.adjustedMonitor.points.data());
    }
}
BENCHMARK(BM_BuildAdjustedMonitorBoundary);

}  // namespace

BENCHMARK_MAIN();
