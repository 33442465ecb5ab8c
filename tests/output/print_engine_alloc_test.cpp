// Printing a row allocates nothing: every global operator new of this test program
// is counted while a row is printed.
#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "support/counting_allocator.h"

namespace quendra::output {
namespace {

// A printer that keeps what it is sent in memory reserved beforehand.
class ReservedConnection final : public platform::PrinterConnection {
public:
    // The connection writes into a vector owned by the spooler, so the spooler has to outlive it.
    explicit ReservedConnection(std::vector<std::uint8_t>& sink) : sink_(sink) {}
    bool startDoc(std::string_view, std::string_view, std::string_view) override { return true; }
    bool startPage() override { return true; }
    bool write(const void* data, std::size_t length, std::size_t& written) override {
        // Cutting the write to the free capacity keeps insert from reallocating, which would count
        // as an allocation. Running out of room shows as a short write and a false result instead.
        written = std::min(length, sink_.capacity() - sink_.size());
        auto* p = static_cast<const std::uint8_t*>(data);
        sink_.insert(sink_.end(), p, p + written);
        return written == length;
    }
    bool endPage() override { return true; }
    bool endDoc() override { return true; }
    void close() override {}

private:
    std::vector<std::uint8_t>& sink_;
};

// Owns the memory that receives the print data and hands out connections to it. The sink is public
// so that the test can reserve it before opening and measure it afterwards.
class ReservedSpooler final : public platform::Spooler {
public:
    std::vector<std::uint8_t> sink;
    std::vector<platform::PrinterEntry> printers() override { return {{"Reserved", "reserved", "", "", true}}; }
    std::unique_ptr<platform::PrinterConnection> openPrinter(std::string_view) override {
        return std::make_unique<ReservedConnection>(sink);
    }
    std::uint32_t lastError() override { return 0; }
    void clearLastError() override {}
    std::string errorText(std::uint32_t) override { return "\n"; }
};

TEST(PrintEngineMemory, PrintingARowAllocatesNothing) {
    struct Case {
        int inkSet, dotMode, ditherType;
    } cases[] = {{4, 3, 1}, {3, 0, 0}, {2, 5, 5}, {5, 1, 2}, {0, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inkSet) + "/" + std::to_string(c.dotMode) + "/" + std::to_string(c.ditherType));
        ReservedSpooler spooler;
        // 4 MiB is ample: 4 rows of 8 planes with 12000 pixels at 2 bits take about 97,000 bytes
        // even when nothing compresses.
        spooler.sink.reserve(1 << 22);
        separation::ScreeningState screening;
        platform::ScriptedUi ui;
        plugin::DriverSettings settings{};
        auto engine = TPrintEngine_Multi::Class.create({spooler, screening, ui, settings.Unidirectional, settings.Passes});
        TPrintEngine& e = *engine;
        // Dot mode and ink set are settled before SetupRow is given Planes and BitsPerPixel.
        e.DotMode = c.dotMode;
        e.SetInkSet(c.inkSet);
        separation::loadScreens(screening, c.ditherType);
        e.SetDitherType(c.ditherType);
        separation::makeNoiseTable(screening, 4);
        e.OutputWidth = 12000;
        e.OutputHeight = 4;
        e.SetupRow(e.Planes, e.BitsPerPixel, 12000, c.ditherType == 0);
        e.SetupPlanes();
        e.SetScreenAngles(std::array<double, 8>{45, 15, 75, 90, 15, 45, 55, 75});
        // Opening and starting the document stay outside the counted stretch, since they may
        // allocate.
        ASSERT_TRUE(e.Open(0, "Memory", ""));
        e.StartDoc();

        quendra::test::resetAllocationCount();
        quendra::test::countAllocations(true);
        for (int y = 0; y < 4; ++y) {
            test::EngineFixture::fillRow(e, y, test::channelsOf(c.inkSet));
            test::EngineFixture::nextRow(e, y);
            e.StartCut();
            e.Vector(6, 1.5f, 2.5f);
            e.EndCut();
        }
        // Counting stops before the checks, because the test framework may allocate strings of its
        // own.
        quendra::test::countAllocations(false);
        EXPECT_EQ(quendra::test::allocationsCounted(), 0);
        EXPECT_FALSE(e.Error);
        // Without this an engine that printed nothing would pass: more than 32 bytes must have
        // arrived for the 4 rows.
        EXPECT_GT(spooler.sink.size(), 4u * 8);
        e.EndDoc();
        e.Close();
    }
}

// Guards the test above against a counter that is stuck at 0: a vector of 100 ints makes exactly
// one allocation.
TEST(PrintEngineMemory, TheCounterSeesAllocations) {
    quendra::test::resetAllocationCount();
    quendra::test::countAllocations(true);
    std::vector<int> v(100);
    quendra::test::countAllocations(false);
    // Access through a volatile pointer keeps the compiler from dropping the vector and its
    // allocation.
    volatile int* p = v.data();
    p[7] = 3;
    EXPECT_EQ(quendra::test::allocationsCounted(), 1);
    EXPECT_EQ(v[7], 3);
}

}  // namespace
}  // namespace quendra::output
