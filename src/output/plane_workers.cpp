#include "output/plane_workers.h"

#include "output/print_engine_packing.h"
#include "platform/atomic_wait.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quendra::output {

// --- ScreeningLane

namespace {

// What a lane reads before its first call.
const separation::ScreeningTables& noTables() {
    static const separation::ScreeningTables tables;
    return tables;
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// How long a thread that finds nothing to do looks again before it sleeps: a few
// microseconds, less than one plane of a row takes, so that a worker catching up with
// the job, or the job with the workers, does not sleep for a moment's wait.
constexpr auto kSpinTime = std::chrono::microseconds(4);

template <typename Done>
bool spinFor(Done&& done) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (done()) return true;
            relax();
        }
        if (std::chrono::steady_clock::now() - start >= kSpinTime) return done();
    }
}

}  // namespace

ScreeningLane::ScreeningLane() : state_(noTables()) {}

// --- RowScreening

void RowScreening::screen(int t, std::span<std::uint32_t> steps) {
    const PlaneCall& p = planes[static_cast<std::size_t>(t)];
    // Error diffusion of a plane on a thread of its own: the row in pieces side by side.
    if (routine == separation::errorDiffusionKernel)
        separation::errorDiffusionPieces({p.buffer, p.buffer, p.errorRow}, direction, width, p.lane->state(), steps);
    else
        routine(p.buffer, p.buffer, p.errorRow, direction, p.position.cosStep, p.position.sinStep, width,
                p.position.posA, p.position.posB, p.lane->state());
    if (PackedRow* packed = packInto) {
        const auto plane = static_cast<std::size_t>(p.plane);
        const int lastIndex = packRow(p.buffer, width - 1, bitsPerPixel);
        packed->length[plane] = packBitsBound(static_cast<std::size_t>(lastIndex) + 1) > packedSize
                                    ? 0
                                    : packBits(p.buffer, lastIndex, packed->bytes[plane]) + 1;
    }
}

int screeningThreads(int asked) {
    if (asked > 0) return std::min(asked, 64);
    return std::min(platform::processorsAvailable(), 64);
}

// --- PlaneScreening

PlaneScreening::PlaneScreening(int threads, int planes, std::size_t bufferBytes, std::size_t packedBytes)
    : chainCount_(std::clamp(planes, 0, 8)), workers_(threads) {
    for (int i = 0; i < chainCount_; ++i) {
        Chain& c = chains_[static_cast<std::size_t>(i)];
        const std::size_t steps = separation::errorDiffusionPiecesScratch(static_cast<std::int32_t>(bufferBytes));
        c.stepStore.reset(new std::uint32_t[steps]);
        c.steps = {c.stepStore.get(), steps};
    }
    for (QueuedRow& row : rows_) {
        for (int i = 0; i < chainCount_; ++i) {
            const auto p = static_cast<std::size_t>(i);
            row.store[p].reset(new std::uint8_t[bufferBytes]());
            row.buffers[p] = row.store[p].get();
            row.packed.store[p].reset(new std::uint8_t[packedBytes]());
            row.packed.bytes[p] = row.packed.store[p].get();
        }
        row.calls.packedSize = packedBytes;
    }
    workers_.startEach(serve, this);
}

PlaneScreening::~PlaneScreening() {
    stop_.store(true, std::memory_order_seq_cst);
    signal_.fetch_add(1, std::memory_order_seq_cst);
    platform::wakeAll(signal_);
    try {
        workers_.wait();
    } catch (...) {
    }
}

void PlaneScreening::serve(void* context, int worker) {
    PlaneScreening& self = *static_cast<PlaneScreening*>(context);
    for (;;) {
        if (self.takeWork(worker)) continue;
        if (spinFor([&] { return self.workWaitingFor(worker); })) continue;
        // Asleep until signalled. A thread that queues work looks at sleepers_ after it, this
        // thread for work after it counts itself in: one of the two sees the other.
        const std::uint32_t seen = self.signal_.load(std::memory_order_seq_cst);
        self.sleepers_.fetch_add(1, std::memory_order_seq_cst);
        const bool stopping = self.stop_.load(std::memory_order_seq_cst);
        if (!stopping && !self.workWaitingFor(worker)) {
            platform::waitWhileEqual(self.signal_, seen);
            // Woken for work this worker does not take: the wake goes on to another sleeper.
            if (!self.workWaitingFor(worker) && self.workWaiting() && self.sleepers_.load() > 1) self.wakeWorker();
        }
        self.sleepers_.fetch_sub(1, std::memory_order_relaxed);
        if (stopping && !self.workWaiting()) return;
    }
}

void PlaneScreening::setFinisher(FinishRow finish, void* context) {
    if (!empty()) throw std::logic_error("The finisher changes while rows are queued");
    // The workers look for it while they wait, from the start: the context goes first.
    finishContext_.store(context, std::memory_order_relaxed);
    finish_.store(finish, std::memory_order_release);
}

bool PlaneScreening::workWaiting() const {
    const std::uint32_t queued = handedOff_.load(std::memory_order_seq_cst);
    for (int t = 0; t < chainCount_; ++t) {
        const Chain& c = chains_[static_cast<std::size_t>(t)];
        if (c.next.load(std::memory_order_relaxed) != queued && !c.taken.load(std::memory_order_relaxed)) return true;
    }
    return finishWaiting();
}

bool PlaneScreening::workWaitingFor(int worker) const {
    return worker >= chainCount_ && finisher() ? finishWaiting() : workWaiting();
}

// The next row to finish is screened and no worker is finishing.
bool PlaneScreening::finishWaiting() const {
    if (!finisher() || finishing_.taken.load(std::memory_order_relaxed)) return false;
    const std::uint32_t row = finishing_.next.load(std::memory_order_relaxed);
    return row != handedOff_.load(std::memory_order_acquire) &&
           rows_[slot(row)].pending.load(std::memory_order_acquire) == 0;
}

bool PlaneScreening::done(std::uint32_t row) const {
    if (finisher()) return static_cast<std::int32_t>(finishing_.next.load(std::memory_order_acquire) - row) > 0;
    return rows_[slot(row)].pending.load(std::memory_order_acquire) == 0;
}

// Work for the worker: the plane calls of its own chain first, then those of the others,
// then the finishing; a worker beyond the planes only finishes (a plane that changes its
// worker takes its error row to another processor's cache). False when there was none to
// take.
bool PlaneScreening::takeWork(int worker) {
    if (worker >= chainCount_ && finisher()) return takeFinishing();
    bool took = false;
    for (int k = 0; k < chainCount_; ++k) took = takeChain((worker + k) % chainCount_) || took;
    return takeFinishing() || took;
}

// The queued calls of one plane, at most a hand-off of them.
bool PlaneScreening::takeChain(int chain) {
    Chain& c = chains_[static_cast<std::size_t>(chain)];
    if (c.next.load(std::memory_order_relaxed) == handedOff_.load(std::memory_order_acquire)) return false;
    if (c.taken.load(std::memory_order_relaxed) || c.taken.exchange(true, std::memory_order_acquire)) return false;
    // The calling thread wakes one sleeper; each one woken wakes the next while work waits
    // for a worker, so that the waking is spread over the workers.
    if (sleepers_.load(std::memory_order_relaxed) > 0 && workWaiting()) wakeWorker();
    std::uint32_t row = c.next.load(std::memory_order_relaxed);
    for (int n = 0; n < kRowsPerHandOff && row != handedOff_.load(std::memory_order_acquire); ++n) {
        screen(chain, row);
        c.next.store(++row, std::memory_order_release);
    }
    c.taken.store(false, std::memory_order_release);
    return true;
}

// The screened rows in order, at most two hand-offs of them.
bool PlaneScreening::takeFinishing() {
    if (!finishWaiting()) return false;
    if (finishing_.taken.exchange(true, std::memory_order_acquire)) return false;
    if (sleepers_.load(std::memory_order_relaxed) > 0 && workWaiting()) wakeWorker();
    std::uint32_t row = finishing_.next.load(std::memory_order_relaxed);
    for (int n = 0; n < 2 * kRowsPerHandOff && row != handedOff_.load(std::memory_order_acquire); ++n) {
        QueuedRow& queued = rows_[slot(row)];
        if (queued.pending.load(std::memory_order_acquire) != 0) break;
        if (!failed_.load(std::memory_order_relaxed) && !dropping_.load(std::memory_order_relaxed)) {
            try {
                finisher()(finishContext_.load(std::memory_order_relaxed), queued);
            } catch (...) {
                fail();
            }
        }
        finishing_.next.store(row + 1, std::memory_order_seq_cst);
        rowDone(row++);
    }
    finishing_.taken.store(false, std::memory_order_release);
    return true;
}

void PlaneScreening::fail() {
    if (!failed_.exchange(true)) error_ = std::current_exception();
}

void PlaneScreening::screen(int call, std::uint32_t row) {
    QueuedRow& queued = rows_[slot(row)];
    if (call < queued.calls.count && !failed_.load(std::memory_order_relaxed)) {
        try {
            queued.calls.screen(call, chains_[static_cast<std::size_t>(call)].steps);
        } catch (...) {
            fail();
        }
    }
    if (queued.pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (!finisher()) return rowDone(row);
    // A sleeping worker is woken to finish a hand-off of rows, not each one.
    if (row + 1 - finishing_.next.load(std::memory_order_relaxed) >= static_cast<std::uint32_t>(kRowsPerHandOff) &&
        sleepers_.load(std::memory_order_seq_cst) > 0 && finishWaiting())
        wakeWorker();
}

// The calling thread may wait for the row (see waitFor).
void PlaneScreening::rowDone(std::uint32_t row) {
    screened_.fetch_add(1, std::memory_order_seq_cst);
    if (waiting_.load(std::memory_order_seq_cst) && awaited_.load(std::memory_order_relaxed) == row)
        platform::wakeAll(screened_);
}

void PlaneScreening::handOff() {
    QueuedRow& row = next();
    row.pending.store(chainCount_, std::memory_order_relaxed);
    const std::uint32_t queued = handedOff_.fetch_add(1, std::memory_order_seq_cst) + 1;
    // Sleeping workers are woken for a hand-off of rows, not for each.
    if (queued - wokenAt_ >= static_cast<std::uint32_t>(kRowsPerHandOff) &&
        sleepers_.load(std::memory_order_seq_cst) > 0)
        wakeWorkers();
}

void PlaneScreening::wakeWorkers() {
    wokenAt_ = handedOff_.load(std::memory_order_relaxed);
    wakeWorker();
}

void PlaneScreening::wakeWorker() {
    signal_.fetch_add(1, std::memory_order_seq_cst);
    platform::wakeOne(signal_);
}

QueuedRow* PlaneScreening::oldestDone() {
    if (empty() || !done(released_)) return nullptr;
    QueuedRow& row = rows_[slot(released_)];
    if (failed_.load(std::memory_order_acquire)) {
        // Every row queued ends before the error is thrown, so that no worker still reads a
        // row the job refills.
        waitForAll();
        released_ = handedOff_.load(std::memory_order_relaxed);
        failed_.store(false, std::memory_order_relaxed);
        std::rethrow_exception(std::exchange(error_, nullptr));
    }
    return &row;
}

void PlaneScreening::drop() {
    dropping_.store(true, std::memory_order_relaxed);
    waitForAll();
    released_ = handedOff_.load(std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    error_ = nullptr;
    dropping_.store(false, std::memory_order_relaxed);
}

void PlaneScreening::release() {
    if (!empty()) ++released_;
}

void PlaneScreening::waitForRoom() {
    if (!full()) return;
    waitFor(released_ + kRowsPerHandOff - 1);
}

void PlaneScreening::waitForAll() {
    const std::uint32_t queued = handedOff_.load(std::memory_order_relaxed);
    for (std::uint32_t row = released_; row != queued; ++row) waitFor(row);
}

void PlaneScreening::waitFor(std::uint32_t row) {
    auto isDone = [&] { return done(row); };
    if (isDone()) return;
    // Rows queued since the workers slept are theirs now: nothing else would wake them.
    if (sleepers_.load(std::memory_order_seq_cst) > 0) wakeWorkers();
    if (spinFor(isDone)) return;
    awaited_.store(row, std::memory_order_relaxed);
    waiting_.store(true, std::memory_order_seq_cst);
    for (;;) {
        const std::uint32_t seen = screened_.load(std::memory_order_seq_cst);
        if (isDone()) break;
        if (sleepers_.load(std::memory_order_seq_cst) > 0) wakeWorkers();
        platform::waitWhileEqual(screened_, seen);
    }
    waiting_.store(false, std::memory_order_relaxed);
}

}  // namespace quendra::output
