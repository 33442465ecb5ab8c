#pragma once
// Screening the planes of a row side by side on a few persistent threads.
//
// Each plane of a row depends only on its own buffer, its error row and its screen
// position; what the planes share is the job's screening tables (read only) and its
// cursor: the level table in use, the current matrix and the generator that hands every
// kernel call one number. A ScreeningLane is a cursor of its own for one plane's call,
// over the job's tables, with the generator where the plane's draw finds it when the
// planes are screened one after the other. The rows so come out byte for byte the same
// on any number of threads.
//
// The job's tables must not change while the engine has a row in flight: the job loads
// its matrices and noise before SetupRow, and the engine waits for the workers before it
// sets new level tables.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"
#include "separation/screening.h"

namespace quendra::output {

// One plane's kernel call: a cursor of its own (the level table in use, the current
// matrix and its sizes, the generator where the plane's draw finds it) over the job's
// screening tables, which every lane of the row reads.
class ScreeningLane {
public:
    ScreeningLane();
    ScreeningLane(const ScreeningLane&) = delete;
    ScreeningLane& operator=(const ScreeningLane&) = delete;

    // The job's cursor as it stands for one call; allocates nothing.
    void borrow(const separation::ScreeningState& job) { state_.follow(job); }
    separation::ScreeningState& state() { return state_; }

private:
    separation::ScreeningState state_;
};

// One plane's kernel call of a row.
struct PlaneCall {
    std::uint8_t* buffer;
    std::int32_t* errorRow;
    separation::ScreenPosition position;
    ScreeningLane* lane;
    int plane;
};

// A row's planes packed and compressed by the workers: the PackBits bytes of each plane
// and their count, 0 when they would not fit (a row set up for another pixel depth).
struct PackedRow {
    std::array<std::unique_ptr<std::uint8_t[]>, 8> store;
    std::array<std::uint8_t*, 8> bytes{};
    std::array<int, 8> length{};
};

// The kernel calls of one row, in the one-thread order.
struct RowScreening {
    separation::ScreenPlaneRow routine = nullptr;
    std::int32_t direction = 1, width = 0;
    int count = 0;
    std::array<PlaneCall, 8> planes{};
    // When set, each plane is also packed in place and compressed into it after screening.
    PackedRow* packInto = nullptr;
    int bitsPerPixel = 1;
    std::size_t packedSize = 0;

    // The task of plane call t.
    static void screen(void* context, int t);
};

// Threads of a print, the calling one included: `asked` when it is above 0 (at most 64; 1:
// the planes one after the other on the calling thread), otherwise the processors this
// process may run on.
int screeningThreads(int asked);

// Rows narrower than this are screened on the calling thread alone: handing the planes
// over would cost more than it saves.
constexpr int kSideBySideMinWidth = 1024;

// What the engine keeps for screening side by side: one lane per plane, the calls of
// the row being screened and, for a row screened while the job prepares the next one,
// a second set of plane buffers and the row in flight. The workers end first.
struct PlaneScreening {
    // `threads` workers; for `planes` planes spare buffers of `bufferBytes` and two sets of
    // PackBits buffers of `packedBytes`.
    PlaneScreening(int threads, int planes, std::size_t bufferBytes, std::size_t packedBytes);
    ~PlaneScreening() = default;

    // The job's tables are about to change: no row may still be screened with the old ones.
    void prepare() { workers.wait(); }

    std::array<ScreeningLane, 8> lanes;
    RowScreening row;
    std::array<std::unique_ptr<std::uint8_t[]>, 8> spareStore;
    std::array<std::uint8_t*, 8> spare{};       // the set of plane buffers the job does not fill now
    bool inFlight = false;                       // the row in `spare` is not sent yet
    PackedRow* flightPacked = nullptr;           // its packed planes, when the workers pack them
    std::array<PackedRow, 2> packedRows;         // taken in turn by the rows
    int nextPacked = 0;
    platform::WorkerPool workers;                        // last: stopped before the rest goes
};

}  // namespace quendra::output
