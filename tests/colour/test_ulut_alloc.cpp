// Lookup ink values allocates nothing: every global operator new of this test program
// is counted while colours are looked up (the table build does it 65^3 times).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/image_preview.h"
#include "colour/ulut.h"
#include "test_image_preview_fixture.h"

// GCC takes the free() in the replaced delete for a mismatch with the replaced new once
// both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t n, std::size_t align = 0) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                : std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try { return allocate(n); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try { return allocate(n); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// The counter, for the other allocation tests of this program.
namespace quendra::test {
void countAllocations(bool on) { counting = on; }
long allocationsCounted() { return allocations.load(); }
void resetAllocationCount() { allocations = 0; }
}  // namespace quendra::test

namespace {

using namespace quendra;

// The lookups of a table build's corner and centre cells, RGB and L*a*b*, both methods,
// with and without a prepared adjusted monitor boundary, and with the record disabled.
TEST(LookupInkValuesAllocation, NoneInsideTheLookup) {
    // The counter sees this program's allocations.
    counting = true;
    void* probe = ::operator new(16);
    counting = false;
    ::operator delete(probe);
    ASSERT_EQ(allocations.load(), 1);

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
                allocations = 0;
                counting = true;
                for (int c1 = 0; c1 <= 256; c1 += 32)
                    for (int c2 = 0; c2 <= 256; c2 += 32)
                        for (int c3 = 0; c3 <= 256; c3 += 32) {
                            sum += colour::lookupInkValues(engine, c1, c2, c3, false)[0];
                            sum += colour::lookupInkValues(engine, c1 * 100 / 256, c2 - 128, c3 - 128, true)[1];
                        }
                counting = false;
                EXPECT_EQ(allocations.load(), 0) << "method " << method << " disabled " << disabled
                                                 << " prepared " << prepared;
            }
    }
    EXPECT_GT(sum, 0);
}

}  // namespace
