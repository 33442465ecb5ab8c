#pragma once
// Screening the planes of a row side by side on a few persistent threads.
//
// Each plane of a row depends only on its own buffer, its error row and its screen
// position; what the planes share is the job's screening state: the level table in use,
// the current matrix and the generator that hands every kernel call one number. A
// ScreeningLane is a state of its own for one plane's call: copies of the job's noise,
// clamp and level tables, the job's current matrix (borrowed) and the generator where
// the plane's draw finds it when the planes are screened one after the other. The rows
// so come out byte for byte the same on any number of threads.
//
// The job's matrices (loadScreens) must not change while the engine has a row in flight;
// the job loads them before SetupRow.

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

// A screening state of its own for one plane's kernel call: copies of the job's noise,
// clamp and level tables with diffusion step tables built for them, and for each call
// the job's level table in use, current matrix (borrowed) and generator.
class ScreeningLane {
public:
    ScreeningLane();
    ~ScreeningLane();
    ScreeningLane(const ScreeningLane&) = delete;
    ScreeningLane& operator=(const ScreeningLane&) = delete;

    // Copies the job's tables and builds the step tables as setLevels(method, mainLevels,
    // splitLevels) built the job's; allocates. Done when the job's tables are made.
    void prepare(const separation::ScreeningState& job, int method, int mainLevels, int splitLevels);
    // The job's tables as they stand for one call: the level table in use, the current
    // matrix and its sizes, the generator. Allocates nothing while the job's noise, clamp
    // and level tables are the ones prepared; `job` keeps its matrices until the next
    // borrow or the lane's end.
    void borrow(const separation::ScreeningState& job);
    separation::ScreeningState& state() { return state_; }

private:
    bool sameTables(const separation::ScreeningState& job) const;
    void adopt(const separation::ScreeningState& job);

    separation::ScreeningState state_;
    int method_ = -1, mainLevels_ = 0, splitLevels_ = 0;   // method -1: not prepared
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

    void prepare(const separation::ScreeningState& job, int method, int mainLevels, int splitLevels) {
        workers.wait();
        for (ScreeningLane& lane : lanes) lane.prepare(job, method, mainLevels, splitLevels);
    }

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
