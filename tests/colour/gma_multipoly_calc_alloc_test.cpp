// Gamut map allocates nothing: the counting allocator of this test program watches
// every call, with both methods, with and without the tone step, into a boundary read
// from a profile and into one held in memory, for colours inside, on and far outside
// the gamuts, neutrals and values that are not numbers.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/usegment.h"
#include "platform/ini_file.h"
#include "support/counting_allocator.h"
#include "support/test_support.h"

namespace quendra::colour {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every kind of colour the table build and the previews hand over, and some they never do.
void mapColours(const ColourEngine& e) {
    for (double J = -10.0; J <= 120.0; J += 10.0)
        for (double a = -150.0; a <= 150.0; a += 25.0)
            for (double b = -150.0; b <= 150.0; b += 37.5) (void)gamutMap(e, {J, a, b});
    for (const Jab in : {Jab{50.0, 0.0, 0.0}, Jab{0.0, 0.0, 0.0}, Jab{100.0, 0.0, 0.0}, Jab{99.0, 0.5, 0.5},
                         Jab{kNaN, 10.0, 10.0}, Jab{50.0, kNaN, kNaN}, Jab{1e300, -1e300, 1e300},
                         Jab{std::numeric_limits<double>::infinity(), 5.0, 5.0}})
        (void)gamutMap(e, in);
}

TEST(GamutMapAllocation, NoneInsideTheMapping) {
    test::resetAllocationCount();
    test::countAllocations(true);
    void* probe = ::operator new(16);
    test::countAllocations(false);
    ::operator delete(probe);
    ASSERT_GT(test::allocationsCounted(), 0) << "the counter does not see this program's allocations";

    // A printer boundary from a profile file, and one held in memory (the monitor's, shrunk).
    test::TempDir dir;
    auto fromProfile = std::make_unique<ColourEngine>();
    {
        auto source = std::make_unique<ColourEngine>();
        platform::IniFile ini;
        SegmentTable printer = source->gamut.monitor;
        for (auto& p : printer.points) {
            p.J = static_cast<float>(50.0 + 0.7 * (p.J - 50.0));
            p.a *= 0.7f;
            p.b *= 0.7f;
            p.radius *= 0.7f;
        }
        writeBoundary(ini, printer, 18.0f);
        const auto path = dir.path() / "printer.icc";
        ini.saveAs(path);
        loadProfileColourData(*fromProfile, path);
    }
    auto inMemory = std::make_unique<ColourEngine>();
    inMemory->gamut.printer = inMemory->gamut.monitor;
    inMemory->gamut.destinationBlackJ = inMemory->gamut.monitorBlackJ;

    for (ColourEngine* e : {fromProfile.get(), inMemory.get()})
        for (bool prepared : {false, true}) {
            if (prepared) buildAdjustedMonitorBoundary(*e);
            for (int method : {int{kMethodDefault}, int{kMethodKClip}})
                for (bool toneStep : {false, true}) {
                    e->gma.active.method = method;
                    e->gma.toneStep = toneStep;
                    test::resetAllocationCount();
                    test::countAllocations(true);
                    mapColours(*e);
                    test::countAllocations(false);
                    EXPECT_EQ(test::allocationsCounted(), 0)
                        << "method " << method << " tone step " << toneStep << " prepared " << prepared;
                }
        }
    test::resetAllocationCount();   // as the program started
}

}  // namespace
}  // namespace quendra::colour
