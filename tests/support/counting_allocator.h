#pragma once
// The counting allocator of the suites that show where no memory is allocated: every
// global operator new of such a test program is counted while counting is on. The
// replacement operators live in counting_allocator.cpp, which only those suites build
// (a program has them once).

namespace quendra::test {

void countAllocations(bool on);
long allocationsCounted();
void resetAllocationCount();

}  // namespace quendra::test
