// Reading a picture row by row: a plain PNG against the same pixels interlaced (read
// pass by pass into rows, three bytes a pixel), 2400 x 1600 RGBA at 16 bits a sample.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <vector>

#include "../tests/reliability/reliability_fixture.h"
#include "platform/image_io.h"

namespace {

namespace fs = std::filesystem;
using quendra::platform::ImageReader;

const fs::path& picture(bool interlaced) {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "bench_image_read.XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        quendra::test::writeTestPng(fs::path(pattern) / "plain.png", 2400, 1600, false, 16, true);
        quendra::test::writeTestPng(fs::path(pattern) / "interlaced.png", 2400, 1600, true, 16, true);
        return fs::path(pattern);
    }();
    static const fs::path plain = dir / "plain.png", adam7 = dir / "interlaced.png";
    return interlaced ? adam7 : plain;
}

void BM_ReadRows(benchmark::State& state) {
    const bool interlaced = state.range(0) != 0;
    const fs::path& file = picture(interlaced);
    for (auto _ : state) {
        ImageReader reader(file);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(reader.info().width) * 3);
        for (int y = 0; y < reader.info().height; ++y) reader.readRow(row);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * 2400 * 1600);
    state.SetLabel(interlaced ? "interlaced" : "plain");
}
BENCHMARK(BM_ReadRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
