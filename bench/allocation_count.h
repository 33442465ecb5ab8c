#pragma once
// Heap allocations seen by a benchmark program: its operator new is the counting one of
// the test support (tests/support/counting_allocator.cpp, built into the benchmarks that
// count), switched on at the first look.

#include "support/counting_allocator.h"

namespace quendra::bench {

inline long allocationCount() {
    static const bool on = (quendra::test::countAllocations(true), true);
    (void)on;
    return quendra::test::allocationsCounted();
}

}  // namespace quendra::bench
