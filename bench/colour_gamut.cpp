// The boundary queries of gamut mapping and the monitor boundary build.
// Each benchmark reports the heap allocations made inside its timed loop.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "colour/colour_engine.h"
#include "allocation_count.h"
#include "colour/usegment.h"

namespace {

using namespace quendra::colour;

struct Ray {
    double hue, elevation, radius, focalJ;
};

// The fixed seed gives every run the same rays, so timings of two builds compare like with like.
// Hue spans almost the full circle from -pi to pi, and elevation stops at 1.5, just short of pi/2.
std::vector<Ray> rays(std::size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> hue(-3.14159, 3.14159), elevation(-1.5, 1.5), radius(2.0, 80.0),
        focal(1.0, 99.0);
    std::vector<Ray> v(n);
    for (auto& r : v) r = {hue(rng), elevation(rng), radius(rng), focal(rng)};
    return v;
}

class CountAllocations {
public:
    // The count starts here, so declare this object after the setup and directly before the loop;
    // anything allocated earlier is left out. The destructor takes the difference, and
    // kAvgIterations divides it by the iterations: 200 allocations over 100 iterations show as 2.
    explicit CountAllocations(benchmark::State& state) : state_(state), start_(quendra::bench::allocationCount()) {}
    ~CountAllocations() {
        state_.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(quendra::bench::allocationCount() - start_),
                                                            benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    long start_;
};

void BM_BoundaryDistanceAlongRay(benchmark::State& state) {
    const auto engine = std::make_unique<ColourEngine>();
    const SegmentTable& table = engine->gamut.monitor;
    const float black = engine->gamut.monitorBlackJ;
    const auto cases = rays(4096);
    std::size_t i = 0;
    CountAllocations count(state);
    for (auto _ : state) {
        // The mask works as a cheap modulo only because 4096 is a power of two: index 4095 is
        // followed by 4096 & 4095 = 0. Change the ray count and the mask together.
        const Ray& r = cases[i++ & 4095];
        benchmark::DoNotOptimize(boundaryDistanceAlongRay(table, r.hue, r.elevation, r.radius, r.focalJ, black));
    }
}
BENCHMARK(BM_BoundaryDistanceAlongRay);

void BM_RadialBoundaryDistance(benchmark::State& state) {
    const auto engine = std::make_unique<ColourEngine>();
    const auto cases = rays(4096);
    std::size_t i = 0;
    CountAllocations count(state);
    for (auto _ : state) {
        const Ray& r = cases[i++ & 4095];
        benchmark::DoNotOptimize(
            radialBoundaryDistance(engine->gamut.monitor, r.hue, r.elevation, r.radius, 5.0, 10.0));
    }
}
BENCHMARK(BM_RadialBoundaryDistance);

void BM_BuildMonitorBoundary(benchmark::State& state) {
    const auto engine = std::make_unique<ColourEngine>();
    CountAllocations count(state);
    for (auto _ : state) {
        // One engine is reused, so each iteration rebuilds the boundary in place and the engine's
        // construction stays outside the timing.
        buildMonitorBoundary(*engine);
        benchmark::DoNotOptimize(engine->gamut.monitor.points.data());
    }
    state.SetLabel("25350 samples");
}
BENCHMARK(BM_BuildMonitorBoundary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
