// The octree quantizer on a 320 × 320 photograph, the size of a preview image.
#include <benchmark/benchmark.h>

#include "platform/color_quantizer.h"
#include "platform/image_io.h"

namespace {

using namespace quendra::platform;

// The photograph box-filtered down to 320 × 320, as a 24-bit bitmap.
const Bitmap& preview() {
    // Decoding and shrinking happen once, on the first call, ahead of either timed loop.
    static const Bitmap bmp = [] {
        const Image photo = readImage(QUENDRA_SOURCE_DIR "/../shared/data/astronaut.png");
        constexpr int side = 320;
        Bitmap out(side, side, 24);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Each target pixel averages the source pixels from x0 up to x1. With a width of
                // 512, x = 1 covers columns 1 and 2. The max keeps at least one column when the
                // photograph is narrower than 320, so n is never zero.
                const int x0 = x * photo.width / side, x1 = std::max(x0 + 1, (x + 1) * photo.width / side);
                const int y0 = y * photo.height / side, y1 = std::max(y0 + 1, (y + 1) * photo.height / side);
                unsigned sum[3] = {}, n = 0;
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx, ++n)
                        for (int c = 0; c < 3; ++c) sum[c] += photo.row(sy)[3 * sx + c];
                std::uint8_t* d = out.scanLine(y) + 3 * x;
                // Adding n / 2 rounds to nearest: a sum of 7 over 2 pixels gives 4. The index 2 -
                // c turns RGB into the bitmap's BGR order.
                for (int c = 0; c < 3; ++c) d[2 - c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
            }
        return out;
    }();
    return bmp;
}

void BM_QuantizePreview(benchmark::State& state) {
    const Bitmap& bmp = preview();
    std::size_t colours = 0;
    for (auto _ : state) {
        // A new quantizer per iteration keeps colours from an earlier pass out of this one.
        ColorQuantizer q(static_cast<int>(state.range(0)));
        q.add(bmp);
        colours = q.palette().size();
        benchmark::DoNotOptimize(colours);
    }
    state.counters["colours"] = static_cast<double>(colours);
}
BENCHMARK(BM_QuantizePreview)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_IndexOfEveryPixel(benchmark::State& state) {
    const Bitmap& bmp = preview();
    ColorQuantizer q(1000);
    q.add(bmp);
    // The result is dropped; calling it here keeps palette building out of the timed lookups.
    q.palette();
    for (auto _ : state) {
        long sum = 0;
        for (int y = 0; y < bmp.height(); ++y) {
            const std::uint8_t* p = bmp.scanLine(y);
            // Bytes are stored blue first, hence the reversed indices. Summing the results keeps
            // the lookups from being optimized away.
            for (int x = 0; x < bmp.width(); ++x, p += 3) sum += q.indexOf({p[2], p[1], p[0]});
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_IndexOfEveryPixel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
