#pragma once
// The driver's worker pool: a fixed set of threads that run the numbered tasks of a
// call, for the table build and for screening the planes of a row side by side. The
// threads stay for the pool's life; a call makes no thread and allocates nothing.
// While the host's thread waits it spins a little, then yields, then sleeps, so that a
// busy machine is not held up by it.

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "platform/module_hold.h"

namespace quendra::platform {

// The processors this process may run on (its affinity mask), at least 1.
int processorsAvailable();

// A fixed set of threads that run the numbered tasks of a call. No thread is made or
// memory allocated by a call.
class WorkerPool {
public:
    using Work = void (*)(void* context, int task);

    explicit WorkerPool(int threads);   // that many workers, at least one
    ~WorkerPool();                      // waits for the call in progress
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()); }
    // work(context, t) for t = 0 ... tasks - 1, each once, on the workers and the calling
    // thread; returns when all are done. The first exception a task throws is thrown again
    // here once every task has ended.
    void run(int tasks, Work work, void* context);
    // The same on the workers alone, returning at once; wait() ends the call (and throws
    // what a task threw). `context` must stay until then. A call in progress is waited for first.
    void start(int tasks, Work work, void* context);
    // work(context, w) once on every worker w = 0 ... threads() - 1, each on a thread of its
    // own (tasks that wait for one another, such as a pipeline's stages), returning at once;
    // wait() ends the call as for start().
    void startEach(Work work, void* context);
    void wait();

private:
    void serve(int index);
    void take();
    void begin(int tasks, Work work, void* context, bool each);

    ModuleHold module_;                       // the code the workers run stays loaded until they end
    std::vector<std::thread> workers_;
    Work work_ = nullptr;
    void* context_ = nullptr;
    int tasks_ = 0;
    bool inProgress_ = false;
    bool each_ = false;                       // every worker runs the task of its own index
    std::exception_ptr error_;
    std::atomic<bool> failed_{false};
    std::atomic<int> next_{0};
    std::atomic<int> busy_{0};                // workers still in the current call
    std::atomic<std::uint32_t> generation_{0};
    bool stop_ = false;
};

}  // namespace quendra::platform
