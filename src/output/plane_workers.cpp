#include "output/plane_workers.h"

#include "output/print_engine_packing.h"
#include "platform/atomic_wait.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quendra::output {

namespace {

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// How a thread waits for the next row (workers) or the end of a row (the caller) before
// it sleeps: rows follow one another within a few hundred microseconds, and a sleeping
// thread takes tens of them to wake. It spins a little, then yields its processor between
// looks (so that on a busy machine the thread it waits for can run), then sleeps.
constexpr auto kSpinTime = std::chrono::microseconds(20);
constexpr auto kYieldTime = std::chrono::microseconds(300);

// Waits as above until `done()` or the time is up; returns done().
template <typename Done>
bool spinFor(Done&& done) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (done()) return true;
            relax();
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= kYieldTime) return done();
        if (waited >= kSpinTime) std::this_thread::yield();
    }
}

int processorsAvailable() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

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

// --- PlaneWorkers

PlaneWorkers::PlaneWorkers(int threads) {
    const int workers = std::max(1, threads);
    workers_.reserve(static_cast<std::size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { serve(); });
    } catch (...) {
        stop_ = true;
        generation_.fetch_add(1, std::memory_order_release);
        platform::wakeAll(generation_);
        for (std::thread& t : workers_) t.join();
        throw;
    }
}

PlaneWorkers::~PlaneWorkers() {
    try {
        wait();
    } catch (...) {
    }
    stop_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    platform::wakeAll(generation_);
    for (std::thread& t : workers_) t.join();
}

void PlaneWorkers::take() {
    for (;;) {
        const int t = next_.fetch_add(1, std::memory_order_relaxed);
        if (t >= tasks_) return;
        if (failed_.load(std::memory_order_relaxed)) continue;
        try {
            work_(context_, t);
        } catch (...) {
            if (!failed_.exchange(true)) error_ = std::current_exception();
        }
    }
}

void PlaneWorkers::serve() {
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t now = seen;
        spinFor([&] { return (now = generation_.load(std::memory_order_acquire)) != seen; });
        while (now == seen) {
            platform::waitWhileEqual(generation_, seen);
            now = generation_.load(std::memory_order_acquire);
        }
        seen = now;
        if (stop_) return;
        take();
        busy_.fetch_sub(1, std::memory_order_release);
        platform::wakeOne(busy_);
    }
}

void PlaneWorkers::begin(int tasks, Work work, void* context) {
    wait();
    work_ = work;
    context_ = context;
    tasks_ = tasks;
    error_ = nullptr;
    failed_.store(false, std::memory_order_relaxed);
    next_.store(0, std::memory_order_relaxed);
    busy_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    inProgress_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    platform::wakeAll(generation_);
}

void PlaneWorkers::start(int tasks, Work work, void* context) {
    if (tasks > 0) begin(tasks, work, context);
}

void PlaneWorkers::run(int tasks, Work work, void* context) {
    if (tasks <= 0) return;
    begin(tasks, work, context);
    take();
    wait();
}

void PlaneWorkers::wait() {
    if (!inProgress_) return;
    // Every worker leaves the call before the next one begins, so that the next call's
    // fields are never read by a late worker of this one.
    int left = 0;
    spinFor([&] { return (left = busy_.load(std::memory_order_acquire)) == 0; });
    while (left != 0) {
        platform::waitWhileEqual(busy_, left);
        left = busy_.load(std::memory_order_acquire);
    }
    inProgress_ = false;
    if (failed_.load(std::memory_order_acquire)) {
        failed_.store(false, std::memory_order_relaxed);
        std::rethrow_exception(std::exchange(error_, nullptr));
    }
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
    if (const char* v = std::getenv("QUENDRA_SCREEN_THREADS"); v && *v) {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (*end == '\0' && n >= 1 && n <= 64) return static_cast<int>(n);
    }
    return std::min(processorsAvailable(), 64);
}

}  // namespace quendra::output
