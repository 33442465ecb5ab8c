#include "output/plane_workers.h"

#include "output/print_engine_packing.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quendra::output {

// --- ScreeningLane

namespace {

// What a lane reads before its first call.
const separation::ScreeningTables& noTables() {
    static const separation::ScreeningTables tables;
    return tables;
}

}  // namespace

ScreeningLane::ScreeningLane() : state_(noTables()) {}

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
