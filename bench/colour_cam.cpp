// The appearance model and the monitor RGB -> CAM Jab path, beside LittleCMS's
// CIECAM02 and its double-precision sRGB -> Lab transform measured in the same run.
// Every benchmark reports "allocs": heap allocations per iteration (must be 0).
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdlib>
#include <vector>

#include "colour/color_conversions.h"
#include "allocation_count.h"

namespace {

using namespace quendra::colour;

// A spread of object colours, cycled through so no result can be folded away.
std::vector<Xyz> sampleColours() {
    std::vector<Xyz> out;
    // The count must stay a power of two that matches the & 63 in the loops, which wraps the index
    // without a division.
    for (int i = 0; i < 64; ++i) {
        const double t = i / 63.0;
        // t runs from 0 to 1 inclusive, so the colours go from (0.05, 0.04, 0.9) to (0.85, 0.94,
        // 0.05).
        out.push_back({0.05 + 0.8 * t * t, 0.04 + 0.9 * t, 0.9 - 0.85 * t});
    }
    return out;
}

void countAllocations(benchmark::State& state, long before) {
    // kAvgIterations divides the difference by the iterations: 120 before and 1120 after 1000
    // iterations gives 1.
    state.counters["allocs"] = benchmark::Counter(double(quendra::bench::allocationCount() - before), benchmark::Counter::kAvgIterations);
}

void BM_Cam97ForwardInverse(benchmark::State& state) {
    const ColourState s;
    const std::vector<Xyz> colours = sampleColours();
    std::size_t i = 0;
    // Read after the setup, so that building the vectors stays out of the difference. The first
    // call in the process also switches the counting on.
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        // One iteration times a forward and an inverse step together, as the LittleCMS benchmark
        // below does.
        const Jab jab = camForward(s.printConditions, colours[i++ & 63]);
        benchmark::DoNotOptimize(camInverse(s.printConditions, jab));
    }
    countAllocations(state, before);
}
BENCHMARK(BM_Cam97ForwardInverse);

void BM_LittleCmsCam02ForwardReverse(benchmark::State& state) {
    cmsViewingConditions vc{};
    vc.whitePoint = {96.8, 100.0, 88.67};
    vc.Yb = 20.0;
    vc.La = 80.0;
    vc.surround = AVG_SURROUND;
    // Lets the library work out the degree of adaptation from La and the surround.
    vc.D_value = D_CALCULATE;
    cmsHANDLE cam = cmsCIECAM02Init(nullptr, &vc);
    std::vector<cmsCIEXYZ> colours;
    // The white point above is on a scale of 100, so the samples are scaled to match: (0.05, 0.04,
    // 0.9) becomes (5, 4, 90).
    for (const Xyz& x : sampleColours()) colours.push_back({100 * x.X, 100 * x.Y, 100 * x.Z});
    std::size_t i = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        cmsJCh jch;
        cmsCIEXYZ back;
        cmsCIECAM02Forward(cam, &colours[i++ & 63], &jch);
        cmsCIECAM02Reverse(cam, &jch, &back);
        benchmark::DoNotOptimize(back);
    }
    countAllocations(state, before);
    cmsCIECAM02Done(cam);
}
BENCHMARK(BM_LittleCmsCam02ForwardReverse);

std::vector<Rgb8> sampleRgb() {
    std::vector<Rgb8> out;
    // 37 and 11 are odd, so each channel takes all 256 values once in a scattered order. For i = 7
    // the entry is (7, 3, 178), as 259 & 255 is 3 and 255 - 77 is 178.
    for (int i = 0; i < 256; ++i)
        out.push_back({std::uint8_t(i), std::uint8_t((i * 37) & 255), std::uint8_t(255 - ((i * 11) & 255))});
    return out;
}

void BM_RgbToJabNeutralised(benchmark::State& state) {
    const ColourState s;
    const std::vector<Rgb8> colours = sampleRgb();
    std::size_t i = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(neutraliseMonitorBlack(s, rgbToJab(s, colours[i++ & 255])));
    countAllocations(state, before);
}
BENCHMARK(BM_RgbToJabNeutralised);

void BM_LabToJab(benchmark::State& state) {
    const ColourState s;
    std::vector<Lab> colours;
    // Converted ahead of the loop with the same state, so only labToJab is timed.
    for (const Xyz& x : sampleColours()) colours.push_back(xyzToLab(s, x));
    std::size_t i = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(labToJab(s, colours[i++ & 63]));
    countAllocations(state, before);
}
BENCHMARK(BM_LabToJab);

void BM_LittleCmsSrgbToLabDouble(benchmark::State& state) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // NOCACHE keeps the library from answering a repeated pixel from its cache.
    cmsHTRANSFORM xf = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    std::vector<double> colours;
    // Stored flat, three doubles in 0..1 per colour, hence the factor 3 in the index: i = 257
    // wraps to colour 1, at element 3.
    for (const Rgb8& c : sampleRgb()) colours.insert(colours.end(), {c.R / 255.0, c.G / 255.0, c.B / 255.0});
    std::size_t i = 0;
    const long before = quendra::bench::allocationCount();
    for (auto _ : state) {
        double out[3];
        cmsDoTransform(xf, &colours[3 * (i++ & 255)], out, 1);
        benchmark::DoNotOptimize(out);
    }
    // Taken before the clean-up, so releasing the transform and profiles cannot affect the
    // counter.
    countAllocations(state, before);
    cmsDeleteTransform(xf);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
}
BENCHMARK(BM_LittleCmsSrgbToLabDouble);

}  // namespace

BENCHMARK_MAIN();
