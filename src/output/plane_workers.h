#pragma once
// Screening the planes of a row side by side on a few persistent threads.
//
// Each plane of a row depends only on its own buffer, its error row and its screen
// position; what the planes share is the job's screening state: the level table in use,
// the current matrix and the generator that hands every kernel call one number. A
// ScreeningLane is a state of its own for one plane's call, holding the job's tables
// (borrowed, not copied where they are large), the level table and matrix the plane
// finds current and the generator where the plane's draw finds it when the planes are
// screened one after the other. The rows so come out byte for byte the same on any
// number of threads.

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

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

// A fixed set of threads that run the numbered tasks of one call to `run` together with
// the calling thread. No thread is made or memory allocated by `run`.
class PlaneWorkers {
public:
    using Work = void (*)(void* context, int task);

    // `threads` counts the calling thread: threads - 1 workers are started.
    explicit PlaneWorkers(int threads);
    ~PlaneWorkers();
    PlaneWorkers(const PlaneWorkers&) = delete;
    PlaneWorkers& operator=(const PlaneWorkers&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    // work(context, t) for t = 0 ... tasks - 1, each once; returns when all are done. The
    // first exception a task throws is thrown again here once every task has ended.
    void run(int tasks, Work work, void* context);

private:
    void serve();
    void take();

    std::vector<std::thread> workers_;
    Work work_ = nullptr;
    void* context_ = nullptr;
    int tasks_ = 0;
    std::exception_ptr error_;
    std::atomic<bool> failed_{false};
    std::atomic<int> next_{0};
    std::atomic<int> busy_{0};                // workers still in the current call
    std::atomic<std::uint32_t> generation_{0};
    bool stop_ = false;
};

// Threads for screening the planes of a row: QUENDRA_SCREEN_THREADS when it is a number
// from 1 to 64 (1: one plane after the other), otherwise the processors this process may
// run on. `asked` above 0 overrides both.
int screeningThreads(int asked);

// Rows narrower than this are screened on the calling thread alone: handing the planes
// over would cost more than it saves.
constexpr int kSideBySideMinWidth = 1024;

// What the engine keeps for screening side by side: the workers and one lane per plane.
struct PlaneScreening {
    explicit PlaneScreening(int threads) : workers(threads) {}
    void prepare(const separation::ScreeningState& job, int method, int mainLevels, int splitLevels) {
        for (ScreeningLane& lane : lanes) lane.prepare(job, method, mainLevels, splitLevels);
    }
    PlaneWorkers workers;
    std::array<ScreeningLane, 8> lanes;
};

}  // namespace quendra::output
