// Lookup ink values allocates nothing: every global operator new of this test program
// is counted while colours are looked up (the table build does it 65^3 times).
#include <gtest/gtest.h>

#include <new>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/image_preview.h"
#include "colour/ulut.h"
#include "support/counting_allocator.h"
#include "image_preview_fixture.h"

namespace {

using namespace quendra;

// The lookups of a table build's corner and centre cells, RGB and L*a*b*, both methods,
// with and without a prepared adjusted monitor boundary, and with the record disabled.
TEST(LookupInkValuesAllocation, NoneInsideTheLookup) {
    // The counter sees this program's allocations.
    test::countAllocations(true);
    void* probe = ::operator new(16);
    test::countAllocations(false);
    ::operator delete(probe);
    ASSERT_EQ(test::allocationsCounted(), 1);

    test::TempDir dir;
    colour::ColourEngine engine;
    const auto profile = test::writePreviewProfile(dir.path());
    colour::loadProfileColourData(engine, profile);
    colour::loadLookupTable(engine.lookupTable, colour::profileLookupTablePath(profile));
    ASSERT_TRUE(engine.lookupTable.valid);
    platform::Bitmap picture(4, 4, 24);
    long sum = 0;
    for (int prepared = 0; prepared < 2; ++prepared) {
        if (prepared) colour::setPreviewImage(engine, picture, 8);
        colour::GmaRecord rec = engine.gma.active;
        for (int method : {colour::kMethodDefault, colour::kMethodKClip})
            for (int disabled : {0, 1}) {
                rec.method = method;
                rec.disabled = disabled;
                colour::setActiveGmaRecord(engine, rec);
                test::resetAllocationCount();
                test::countAllocations(true);
                for (int c1 = 0; c1 <= 256; c1 += 32)
                    for (int c2 = 0; c2 <= 256; c2 += 32)
                        for (int c3 = 0; c3 <= 256; c3 += 32) {
                            sum += colour::lookupInkValues(engine, c1, c2, c3, false)[0];
                            sum += colour::lookupInkValues(engine, c1 * 100 / 256, c2 - 128, c3 - 128, true)[1];
                        }
                test::countAllocations(false);
                EXPECT_EQ(test::allocationsCounted(), 0) << "method " << method << " disabled " << disabled
                                                 << " prepared " << prepared;
            }
    }
    EXPECT_GT(sum, 0);
}

}  // namespace
