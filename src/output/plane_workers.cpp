#include "output/plane_workers.h"

#include "output/print_engine_packing.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quendra::output {

// --- ScreeningLane

ScreeningLane::ScreeningLane() {
    // The matrix is always the job's.
    state_.builtIn.reset();
}

ScreeningLane::~ScreeningLane() { (void)state_.builtIn.release(); }

void ScreeningLane::prepare(const separation::ScreeningState& job, int method, int mainLevels, int splitLevels) {
    method_ = method;
    mainLevels_ = mainLevels;
    splitLevels_ = splitLevels;
    adopt(job);
}

bool ScreeningLane::sameTables(const separation::ScreeningState& job) const {
    const separation::ScreeningState& s = state_;
    return s.kernelNoise == job.kernelNoise && s.clampTable == job.clampTable &&
           std::memcmp(s.mainLevels.data(), job.mainLevels.data(), sizeof s.mainLevels) == 0 &&
           std::memcmp(s.splitLevels.data(), job.splitLevels.data(), sizeof s.splitLevels) == 0;
}

void ScreeningLane::adopt(const separation::ScreeningState& job) {
    separation::ScreeningState& s = state_;
    s.noise = job.noise;
    s.clampTable = job.clampTable;
    s.kernelNoise = job.kernelNoise;
    // Step tables for the job's noise; when the job's level tables are not the ones of
    // these numbers, the kernel sees that the step tables do not match and works without.
    if (method_ >= 0) separation::setLevels(s, method_, mainLevels_, splitLevels_);
    s.mainLevels = job.mainLevels;
    s.splitLevels = job.splitLevels;
}

void ScreeningLane::borrow(const separation::ScreeningState& job) {
    if (!sameTables(job)) adopt(job);
    separation::ScreeningState& s = state_;
    s.splitLevelsInUse = job.splitLevelsInUse;
    s.size1 = job.size1;
    s.size2 = job.size2;
    s.accumulatorA = job.accumulatorA;
    s.accumulatorB = job.accumulatorB;
    s.random = job.random;
    // The current matrix, whichever array holds it, as the lane's own: only read.
    separation::MatrixCells* matrix =
        job.currentSlot >= 0 ? job.slots[static_cast<std::size_t>(job.currentSlot)].cells.get() : job.builtIn.get();
    s.currentSlot = -1;
    (void)s.builtIn.release();
    s.builtIn.reset(matrix);
}

// --- RowScreening, PlaneScreening

void RowScreening::screen(void* context, int t) {
    RowScreening& row = *static_cast<RowScreening*>(context);
    const PlaneCall& p = row.planes[static_cast<std::size_t>(t)];
    row.routine(p.buffer, p.buffer, p.errorRow, row.direction, p.position.cosStep, p.position.sinStep, row.width,
                p.position.posA, p.position.posB, p.lane->state());
    if (PackedRow* packed = row.packInto) {
        const auto plane = static_cast<std::size_t>(p.plane);
        const int lastIndex = packRow(p.buffer, row.width - 1, row.bitsPerPixel);
        packed->length[plane] = packBitsBound(static_cast<std::size_t>(lastIndex) + 1) > row.packedSize
                                    ? 0
                                    : packBits(p.buffer, lastIndex, packed->bytes[plane]) + 1;
    }
}

PlaneScreening::PlaneScreening(int threads, int planes, std::size_t bufferBytes, std::size_t packedBytes)
    : workers(threads) {
    for (int i = 0; i < planes && i < 8; ++i) {
        const auto p = static_cast<std::size_t>(i);
        spareStore[p].reset(new std::uint8_t[bufferBytes]());
        spare[p] = spareStore[p].get();
        for (PackedRow& packed : packedRows) {
            packed.store[p].reset(new std::uint8_t[packedBytes]());
            packed.bytes[p] = packed.store[p].get();
        }
    }
    row.packedSize = packedBytes;
}

int screeningThreads(int asked) {
    if (asked > 0) return std::min(asked, 64);
    return std::min(platform::processorsAvailable(), 64);
}

}  // namespace quendra::output
