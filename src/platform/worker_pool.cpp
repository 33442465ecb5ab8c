#include "platform/worker_pool.h"

#include "platform/atomic_wait.h"

#include <algorithm>
#include <chrono>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quendra::platform {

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

}  // namespace

int processorsAvailable() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(int threads) {
    const int workers = std::max(1, threads);
    workers_.reserve(static_cast<std::size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i) workers_.emplace_back([this, i] { serve(i); });
    } catch (...) {
        stop_ = true;
        generation_.fetch_add(1, std::memory_order_release);
        platform::wakeAll(generation_);
        for (std::thread& t : workers_) t.join();
        throw;
    }
}

WorkerPool::~WorkerPool() {
    try {
        wait();
    } catch (...) {
    }
    stop_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    platform::wakeAll(generation_);
    for (std::thread& t : workers_) t.join();
}

void WorkerPool::take() {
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

void WorkerPool::serve(int index) {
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
        if (each_) {
            try {
                work_(context_, index);
            } catch (...) {
                if (!failed_.exchange(true)) error_ = std::current_exception();
            }
        } else {
            take();
        }
        busy_.fetch_sub(1, std::memory_order_release);
        platform::wakeOne(busy_);
    }
}

void WorkerPool::begin(int tasks, Work work, void* context, bool each) {
    wait();
    each_ = each;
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

void WorkerPool::start(int tasks, Work work, void* context) {
    if (tasks > 0) begin(tasks, work, context, false);
}

void WorkerPool::startEach(Work work, void* context) { begin(threads(), work, context, true); }

void WorkerPool::run(int tasks, Work work, void* context) {
    if (tasks <= 0) return;
    begin(tasks, work, context, false);
    take();
    wait();
}

void WorkerPool::wait() {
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

}  // namespace quendra::platform
