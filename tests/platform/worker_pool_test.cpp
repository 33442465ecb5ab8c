// The worker pool: every task of every call runs once, and a task's error reaches the caller;
// startEach gives every worker a task of its own.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/worker_pool.h"

namespace quendra::platform {
namespace {

// One pool serves 500 calls of 1 to 8 tasks, so calls with fewer tasks than the four workers and
// calls with more follow one another, and a task lost or repeated between calls shows in the
// totals.
TEST(WorkerPool, EveryTaskRunsOnceOnEveryCall) {
    struct Tally {
        std::atomic<int> calls{0};
        std::array<std::atomic<int>, 8> perTask{};
    } tally;
    WorkerPool workers(4);
    EXPECT_EQ(workers.threads(), 4);
    for (int round = 0; round < 500; ++round)
        workers.run(1 + round % 8, [](void* c, int t) {
            auto& tl = *static_cast<Tally*>(c);
            tl.calls.fetch_add(1);
            tl.perTask[static_cast<std::size_t>(t)].fetch_add(1);
        }, &tally);
    int expected = 0;
    // 62 full cycles of 36 tasks and a rest of 1 + 2 + 3 + 4 give 2242.
    for (int round = 0; round < 500; ++round) expected += 1 + round % 8;
    EXPECT_EQ(tally.calls.load(), expected);
    EXPECT_EQ(tally.perTask[0].load(), 500);
    // Task 7 exists only in rounds with round % 8 == 7, which come 62 times; task 0 is in every
    // round.
    EXPECT_EQ(tally.perTask[7].load(), 500 / 8);
}

TEST(WorkerPool, ATaskErrorReachesTheCaller) {
    WorkerPool workers(3);
    EXPECT_THROW(workers.run(6, [](void*, int t) { if (t == 4) throw std::runtime_error("task"); }, nullptr),
                 std::runtime_error);
    // The same pool is used again: the error of the call before must neither stop the workers nor
    // be thrown a second time.
    int n = 0;
    workers.run(1, [](void* c, int) { ++*static_cast<int*>(c); }, &n);
    EXPECT_EQ(n, 1);
}

TEST(WorkerPool, StartRunsOnTheWorkersWhileTheCallerWorks) {
    WorkerPool workers(2);
    std::atomic<int> done{0};
    workers.start(5, [](void* c, int) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &done);
    // The tasks write to a local variable, so the wait has to come before the read and before the
    // variable ends.
    workers.wait();
    EXPECT_EQ(done.load(), 5);
    EXPECT_GE(processorsAvailable(), 1);
}

// Tasks that wait for one another end only when each has a thread of its own.
TEST(WorkerPool, StartEachRunsEveryWorkerOnItsOwnTask) {
    struct Meeting {
        std::atomic<int> arrived{0};
        std::array<std::atomic<int>, 5> perTask{};
        std::atomic<bool> metAll{true};
    } meeting;
    WorkerPool workers(5);
    for (int round = 0; round < 20; ++round) {
        // Resetting the counter here is sound because wait() ended the round before; no worker
        // still reads it.
        meeting.arrived = 0;
        workers.startEach([](void* c, int w) {
            auto& m = *static_cast<Meeting*>(c);
            m.perTask[static_cast<std::size_t>(w)].fetch_add(1);
            m.arrived.fetch_add(1);
            // The deadline turns a missing worker into a failed check of metAll instead of a test
            // that hangs.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (m.arrived.load() < 5)
                if (std::chrono::steady_clock::now() > until) {
                    m.metAll = false;
                    return;
                }
            // Thrown only after the meeting, so the error cannot keep another worker from
            // arriving.
            if (w == 3) throw std::runtime_error("task");
        }, &meeting);
        EXPECT_THROW(workers.wait(), std::runtime_error);
    }
    EXPECT_TRUE(meeting.metAll.load());
    for (auto& n : meeting.perTask) EXPECT_EQ(n.load(), 20);
    std::atomic<int> n{0};
    workers.run(3, [](void* c, int) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &n);
    EXPECT_EQ(n.load(), 3);
}

}  // namespace
}  // namespace quendra::platform
