#pragma once
// Screening the planes of rows side by side on a few persistent threads.
//
// Each plane of a row depends only on its own buffer, its error row and its screen
// position; what the planes share is the job's screening tables (read only) and its
// cursor: the level table in use, the current matrix and the generator that hands every
// kernel call one number. A ScreeningLane is a cursor of its own for one plane's call,
// over the job's tables, with the generator where the plane's draw finds it when the
// planes are screened one after the other. The rows so come out byte for byte the same
// on any number of threads.
//
// Rows are queued: the job prepares the next rows while the workers screen the rows
// before, each plane in row order (a plane's error row carries from one row into the
// next), the planes of a row side by side, and then send them in order. A worker takes
// a plane, or the sending, for a few rows at a time; one that finds nothing to take
// sleeps until rows are queued, and the calling thread sleeps while the queue is full.
// Error diffusion on a plane's worker cuts each row into pieces whose carried errors run
// side by side (separation::errorDiffusionPieces), in a scratch of steps of each plane's own.
//
// The job's tables must not change while the engine has rows queued: the job loads its
// matrices and noise before SetupRow, and the engine waits for the queued rows before
// it sets new level tables.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>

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

    // Plane call t, with a step per pixel of scratch for error diffusion.
    void screen(int t, std::span<std::uint32_t> steps);
};

// Threads of a print, the calling one included: `asked` when it is above 0 (at most 64; 1:
// the planes one after the other on the calling thread), otherwise the processors this
// process may run on.
int screeningThreads(int asked);

// Rows narrower than this are screened on the calling thread alone: handing the planes
// over would cost more than it saves.
constexpr int kSideBySideMinWidth = 1024;

// Rows queued at most, and how many make a hand-off: sleeping workers are woken once a
// plane has that many rows waiting, and a full queue lets the calling thread go on once
// that many rows are screened (a row's plane is some tens of microseconds of work, a
// wake-up some microseconds of the waker's time and more of the sleeper's).
constexpr int kRowsQueued = 16;
constexpr int kRowsPerHandOff = 4;

// A queued row: the calls of its planes, each with a lane of its own, the set of plane
// buffers it was prepared in (once sent, the set the job fills next), its packed planes,
// and the engine's ink set and pixel depth as they were when it was queued.
struct QueuedRow {
    RowScreening calls;
    std::array<ScreeningLane, 8> lanes;
    std::array<std::unique_ptr<std::uint8_t[]>, 8> store;
    std::array<std::uint8_t*, 8> buffers{};
    PackedRow packed;
    std::int32_t inkSet = 0;
    std::int32_t bitsPerPixel = 1;
    std::atomic<int> pending{0};   // planes whose calls are not yet made
};

// What the engine does with every screened row, in row order, on a worker (it sends it).
using FinishRow = void (*)(void* context, QueuedRow& row);

// What the engine keeps for screening side by side: the queue of rows and the workers,
// which end first.
class PlaneScreening {
public:
    // `threads` workers for `planes` planes; every queued row with plane buffers of
    // `bufferBytes` and PackBits buffers of `packedBytes`.
    PlaneScreening(int threads, int planes, std::size_t bufferBytes, std::size_t packedBytes);
    ~PlaneScreening();   // the queued rows are screened, then the workers stop
    PlaneScreening(const PlaneScreening&) = delete;
    PlaneScreening& operator=(const PlaneScreening&) = delete;

    int threads() const { return workers_.threads(); }
    // Every screened row is given to `finish` before it counts as done; only while empty().
    void setFinisher(FinishRow finish, void* context);
    bool full() const { return handedOff_.load(std::memory_order_relaxed) - released_ == kRowsQueued; }
    bool empty() const { return handedOff_.load(std::memory_order_relaxed) == released_; }
    // The row the next hand-off takes, to be filled in; only while not full().
    QueuedRow& next() { return rows_[slot(handedOff_.load(std::memory_order_relaxed))]; }
    // Queues next() with its calls as they stand.
    void handOff();
    // The oldest queued row when all its planes are screened (and it is finished, with a
    // finisher), else nullptr; what a task threw is thrown here.
    QueuedRow* oldestDone();
    // The oldest row is sent: its place takes a later row.
    void release();
    // The queued rows are screened but not finished, and released (a job given up).
    void drop();
    // While full(): blocks until the oldest rows (a hand-off of them) are screened.
    void waitForRoom();
    // Blocks until every queued row is done.
    void waitForAll();
    // The job's tables are about to change: no row may still be screened with the old ones.
    void prepare() { waitForAll(); }

private:
    struct alignas(64) Chain {
        std::atomic<std::uint32_t> next{0};   // the row this plane call is made for next
        std::atomic<bool> taken{false};       // a worker is making its calls
        std::unique_ptr<std::uint32_t[]> stepStore;   // the scratch of its calls
        std::span<std::uint32_t> steps;
    };

    static std::size_t slot(std::uint32_t row) { return row % kRowsQueued; }
    static void serve(void* context, int worker);
    bool takeWork(int worker);
    bool takeChain(int chain);
    bool takeFinishing();
    bool finishWaiting() const;
    bool workWaiting() const;
    bool workWaitingFor(int worker) const;
    bool done(std::uint32_t row) const;
    void screen(int call, std::uint32_t row);
    void rowDone(std::uint32_t row);
    void fail();
    void wakeWorkers();   // the calling thread's
    void wakeWorker();
    void waitFor(std::uint32_t row);

    std::array<QueuedRow, kRowsQueued> rows_;
    std::array<Chain, 8> chains_;
    int chainCount_ = 0;
    Chain finishing_;                       // next: the rows finished so far
    FinishRow finisher() const { return finish_.load(std::memory_order_acquire); }

    std::atomic<FinishRow> finish_{nullptr};   // set while the workers run
    std::atomic<void*> finishContext_{nullptr};
    alignas(64) std::atomic<std::uint32_t> handedOff_{0};   // rows queued so far
    std::uint32_t released_ = 0;                            // rows sent so far (the calling thread's)
    std::uint32_t wokenAt_ = 0;                             // handedOff_ when the workers were last woken
    alignas(64) std::atomic<std::uint32_t> signal_{0};      // counts the calling thread's wake-ups
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stop_{false};
    alignas(64) std::atomic<std::uint32_t> screened_{0};    // counts the rows done
    std::atomic<std::uint32_t> awaited_{0};                 // the row the calling thread waits for
    std::atomic<bool> waiting_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> dropping_{false};
    std::exception_ptr error_;
    platform::WorkerPool workers_;                          // last: stopped before the rest goes
};

}  // namespace quendra::output
