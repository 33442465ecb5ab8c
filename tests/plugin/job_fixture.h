#pragma once
// A print job on a test instance of its own: the default settings record, a spooler
// in memory, no screening noise, no cache files; and the host call order of a job
// driven the way a host drives the exports.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/print_file_decoder.h"
#include "platform/memory_spooler.h"
#include "boundary/boundary.h"
#include "plugin/job.h"
#include "plugin_fixture.h"

namespace quendra::test {

// Four data rows of one source row, as the host hands them over.
struct DataRow {
    std::vector<std::uint8_t> r0, r1, r2, r3;
    explicit DataRow(int width, std::uint8_t v0 = 0, std::uint8_t v1 = 0, std::uint8_t v2 = 0, std::uint8_t v3 = 0)
        : r0(static_cast<std::size_t>(width) + 8, v0), r1(static_cast<std::size_t>(width) + 8, v1),
          r2(static_cast<std::size_t>(width) + 8, v2), r3(static_cast<std::size_t>(width) + 8, v3) {}
};

// Colour mode 5 with tag 1: pixel x prints black of amount k[x] (255 = full ink) and nothing else.
inline DataRow blackRow(const std::vector<std::uint8_t>& k) {
    DataRow row(static_cast<int>(k.size()), 0, 0, 0, 1);
    std::copy(k.begin(), k.end(), row.r0.begin());
    return row;
}

struct JobSize {
    int sourceWidth, sourceHeight, outputWidth, outputHeight;
    int colourMode = 5;
};

// What a job left behind.
struct JobRun {
    bool prepareFailed = false;
    std::vector<bool> rowResults;              // Plugin_PrintRow results of the output rows
    std::array<std::int32_t, 8> order{};       // plane emitted at each transfer position
    std::string bytes;                         // the document
};

struct JobWorld : PluginWorld {
    std::shared_ptr<platform::MemorySpooler> spooler = std::make_shared<platform::MemorySpooler>();

    JobWorld() {
        driver.services().spooler = spooler;
        plugin::initializePlugin(driver);
        driver.settings.NoiseAmount = 0;
        driver.separation.switches.disableCachedLut = true;
    }

    // The host call order: prepare, open, document, one page whose output row r takes
    // source row (SH - 1) * r div (OH - 1), handed over only when it changes; then the
    // end of the document, closing and finalising. sourceRow(s) gives source row s.
    // beforeClose runs after the last row with the job still in place.
    JobRun run(const JobSize& size, const std::function<DataRow(int)>& sourceRow,
               const std::function<void()>& beforeClose = {}) {
        JobRun out;
        plugin::Driver& d = driver;
        out.prepareFailed = plugin::preparePrintJob(d, size.sourceWidth, size.sourceHeight, size.outputWidth,
                                                    size.outputHeight, size.colourMode, "Test job");
        if (!out.prepareFailed && plugin::openPrinter(d) == 0) {
            plugin::startDoc(d, "Test document");
            plugin::startPage(d, 1);
            int previous = -1;
            DataRow row(size.sourceWidth);
            for (int r = 0; r < size.outputHeight; ++r) {
                const int s = size.outputHeight > 1
                                  ? static_cast<int>(std::int64_t{size.sourceHeight - 1} * r / (size.outputHeight - 1))
                                  : 0;
                if (s != previous) {
                    row = sourceRow(s);
                    plugin::printRow(d, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(),
                                     size.sourceWidth, -1);
                    previous = s;
                }
                out.rowResults.push_back(plugin::printRow(d, row.r0.data(), row.r1.data(), row.r2.data(),
                                                          row.r3.data(), size.sourceWidth, r));
                if (d.job.Status == 1) break;
            }
            if (beforeClose) beforeClose();
            if (d.job.Status != 1) plugin::endPage(d);
            plugin::endDoc(d);
        }
        if (d.printJob.engine && d.printJob.engine->Row) out.order = d.printJob.engine->Row->Order;
        plugin::closePrinter(d);
        plugin::finalizePrintJob(d);
        if (!spooler->documents.empty()) out.bytes = spooler->lastBytes();
        return out;
    }
};

// Dots per plane and row of a print file: dots[plane][row] = the pixels with a dot.
struct DecodedDots {
    output::PrintFileLayout layout;
    std::vector<std::vector<std::vector<int>>> dots;

    DecodedDots(const std::string& bytes, const std::array<std::int32_t, 8>& order) {
        const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
        layout = output::parsePrintFile(file);
        output::PrintFileRows rows(layout, file);
        dots.assign(8, std::vector<std::vector<int>>(static_cast<std::size_t>(layout.rowCount)));
        for (int y = 0; y < layout.rowCount; ++y)
            for (int position = 0; position < layout.planeCount; ++position) {
                const auto levels = rows.levels(y, position);
                auto& out = dots[static_cast<std::size_t>(order[static_cast<std::size_t>(position)])]
                                [static_cast<std::size_t>(y)];
                for (std::size_t x = 0; x < levels.size(); ++x)
                    if (levels[x]) out.push_back(static_cast<int>(x));
            }
    }

    std::size_t count(int plane) const {
        std::size_t n = 0;
        for (const auto& row : dots[static_cast<std::size_t>(plane)]) n += row.size();
        return n;
    }
};

}  // namespace quendra::test
