#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/types.h>

namespace vessa {

// What the kernel checks file access against, which Linux keeps per thread: the file-system
// user and group and the capabilities. Work handed to a pool thread acts with the rights of
// the thread that handed it over, as a thread made for it would have inherited them.
struct ThreadRights {
    uid_t fileSystemUser = 0;
    gid_t fileSystemGroup = 0;
    __user_cap_data_struct capabilities[2]{};
    bool known = false;

    static ThreadRights ofCallingThread();
    bool operator==(const ThreadRights& other) const;
};

// Threads made once, for work that splits into pieces: walking and removing folder trees,
// deleting items side by side. Making threads per walk cost more than many walks themselves.
// A piece that no pool thread has begun is run by whoever waits for it, so a wait never
// depends on a free pool thread, and pieces may wait for pieces of their own.
class WorkPool {
public:
    explicit WorkPool(unsigned threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The process's pool: one thread per core, made on first use.
    static WorkPool& shared();

    unsigned threadCount() const { return unsigned(threads_.size()); }
    // Whether a pool thread waits for work now: splitting work further then pays.
    bool hasIdleThread() const
    {
        return !leftBehind() && idle_.load(std::memory_order_relaxed) > queued_.load(std::memory_order_relaxed);
    }

    // Whether every pool thread waits for work and none is queued: no pool thread is then inside
    // a library call that holds a lock (a fork() at such a moment leaves that lock held for good).
    bool isQuiet() const
    {
        return idle_.load(std::memory_order_acquire) == int(threads_.size()) &&
               queued_.load(std::memory_order_acquire) == 0;
    }

    // Runs work on a pool thread (in a child process made by fork(), at once on the calling
    // thread). Work must not throw.
    void post(std::function<void()> work);

private:
    void serve();
    // In a child made by fork() only the forking thread lives on: the pool's threads, and any
    // lock one of them held, stayed behind in the parent.
    bool leftBehind() const;

    unsigned forkGeneration_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::atomic<int> idle_{0};
    std::atomic<int> queued_{0};
    std::vector<std::thread> threads_;
};

// One piece of work that runs exactly once: on a pool thread, or on the first thread that
// joins it before any pool thread has begun it.
class WorkPiece {
public:
    // Queues work on pool; pieces are shared with the pool's queue, so they live as long as needed.
    static std::shared_ptr<WorkPiece> start(WorkPool& pool, std::function<void()> work);

    explicit WorkPiece(std::function<void()> work) : work_(std::move(work)) {}

    // Runs the piece here when no thread has begun it, else waits until it has ended; then
    // throws what the work threw.
    void join();
    // Runs the piece here when no thread has begun it; true when this call ran it.
    bool runIfNotBegun();
    // Makes sure a piece no thread has begun never runs; true when it had not begun.
    bool drop();

private:
    enum State : int { waiting, running, ended };
    bool claim();
    void run();

    std::function<void()> work_;
    ThreadRights rights_;
    std::exception_ptr failure_;
    std::atomic<int> state_{waiting};
};

}  // namespace vessa
