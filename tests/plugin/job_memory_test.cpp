// A longer print needs no more memory: a job ten times as long makes exactly as many
// allocations (every global operator new of this test program is counted). Rows are
// separated into, resampled from and printed out of buffers made by Prepare_PrintJob.
#include <gtest/gtest.h>

#include "job_fixture.h"
#include "support/counting_allocator.h"

namespace quendra::test {
namespace {

// A printer that forgets what it is sent.
class DiscardingSpooler final : public platform::Spooler {
    class Connection final : public platform::PrinterConnection {
    public:
        bool startDoc(std::string_view, std::string_view, std::string_view) override { return true; }
        bool startPage() override { return true; }
        bool write(const void*, std::size_t length, std::size_t& written) override {
            written = length;
            return true;
        }
        bool endPage() override { return true; }
        bool endDoc() override { return true; }
        void close() override {}
    };

public:
    std::vector<platform::PrinterEntry> printers() override { return {{"Sink", "Sink", "sink", "sink", true}}; }
    std::unique_ptr<platform::PrinterConnection> openPrinter(std::string_view) override {
        return std::make_unique<Connection>();
    }
    std::uint32_t lastError() override { return 0; }
    void clearLastError() override {}
    std::string errorText(std::uint32_t) override { return {}; }
};

// Allocations of the rows of a job with `rows` source and output rows, from the second row on.
long rowAllocations(int colourMode, int rows) {
    JobWorld w;
    w.driver.services().spooler = std::make_shared<DiscardingSpooler>();
    w.driver.settings.Gma.method = 2;   // plain tables, without asking
    EXPECT_FALSE(plugin::preparePrintJob(w.driver, 300, rows, 900, rows, colourMode, "long"));
    EXPECT_EQ(plugin::openPrinter(w.driver), 0);
    plugin::startDoc(w.driver, "long");
    plugin::startPage(w.driver, 1);
    DataRow row(300, 0, 0, 0, 0);
    for (int x = 0; x < 300; ++x) {
        row.r0[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x);
        row.r1[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(255 - x % 256);
        row.r2[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 7);
    }
    long before = 0;
    for (int r = 0; r < rows; ++r) {
        plugin::printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 300, -1);
        plugin::printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 300, r);
        // After the first row's refresh; the clock stands, so no other refresh comes (their
        // texts, and with them their allocations, grow with the figures shown).
        if (r == 0) {
            test::countAllocations(true);
            before = test::allocationsCounted();
        }
    }
    const long made = test::allocationsCounted() - before;
    test::countAllocations(false);
    plugin::endPage(w.driver);
    plugin::endDoc(w.driver);
    plugin::closePrinter(w.driver);
    plugin::finalizePrintJob(w.driver);
    return made;
}

TEST(JobMemory, ALongerPrintMakesNoMoreAllocations) {
    for (int mode : {1, 5}) {
        SCOPED_TRACE("colour mode " + std::to_string(mode));
        const long shortJob = rowAllocations(mode, 400);
        const long longJob = rowAllocations(mode, 4000);
        // The preview fills at most 200 thumbnail rows, and both jobs fill all of them.
        EXPECT_EQ(longJob, shortJob);
    }
}

}  // namespace
}  // namespace quendra::test
