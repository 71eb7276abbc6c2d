/*
 * Runs closures on a fixed set of threads that take them from a mutex-guarded queue, and wraps
 * single closures in WorkPiece, whose three-state atomic (waiting, running, ended) lets exactly
 * one of a pool thread, a joiner or drop win the claim. Work started as a WorkPiece carries the
 * posting thread's file-system ids and capabilities, which ActingWith takes on the pool thread and
 * restores afterwards. A fork counter bumped in each child lets a pool made before a fork see that
 * its threads are gone and run posted work inline. The idle_ and queued_ counters mirror the queue
 * for lock-free queries.
 */
#include "platform/WorkPool.h"

#include <algorithm>
#include <cstring>

#include <pthread.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vessa {

namespace {

// Version 3 header with pid 0, which capget and capset read as the calling thread; version 3 uses
// two data structs, hence the arrays of two.
__user_cap_header_struct capabilityHeader()
{
    return {_LINUX_CAPABILITY_VERSION_3, 0};
}

// Changes only the calling thread's rights; the results of the calls are not checked.
void take(const ThreadRights& rights)
{
    // The file-system ids first: changing them adjusts the capabilities, which are set after.
    ::setfsuid(rights.fileSystemUser);
    ::setfsgid(rights.fileSystemGroup);
    __user_cap_header_struct header = capabilityHeader();
    __user_cap_data_struct capabilities[2] = {rights.capabilities[0], rights.capabilities[1]};
    ::syscall(SYS_capset, &header, capabilities);
}

// Acts with the given rights on the calling thread while alive, when they differ from its own.
class ActingWith {
public:
    // Makes no change when the target rights are unknown, when the thread's own rights cannot be
    // read (there would be nothing to restore), or when they already match, so the common case
    // makes no capset call.
    explicit ActingWith(const ThreadRights& rights)
    {
        if (!rights.known) return;
        own_ = ThreadRights::ofCallingThread();
        if (!own_.known || own_ == rights) return;
        take(rights);
        changed_ = true;
    }
    ~ActingWith()
    {
        // Restores, only after an actual change, the rights read before it.
        if (changed_) take(own_);
    }
    ActingWith(const ActingWith&) = delete;
    ActingWith& operator=(const ActingWith&) = delete;

private:
    ThreadRights own_;
    bool changed_ = false;
};

// Counts the forks this process came through; a pool made before the last one has no threads here.
std::atomic<unsigned> forkGeneration{0};

// The first call registers, once, a child-side handler that bumps the counter after every later
// fork. The pool constructor calls this, so the handler exists before any pool. Example: a pool
// made at generation 0 sees 1 in a child, so leftBehind is true there.
unsigned currentForkGeneration()
{
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    return forkGeneration.load(std::memory_order_relaxed);
}

}  // namespace

ThreadRights ThreadRights::ofCallingThread()
{
    ThreadRights rights;
    // An id the kernel refuses changes nothing and answers the current one.
    rights.fileSystemUser = uid_t(::setfsuid(uid_t(-1)));
    rights.fileSystemGroup = gid_t(::setfsgid(gid_t(-1)));
    __user_cap_header_struct header = capabilityHeader();
    // known stays false when capget fails, and ActingWith then leaves the thread as it is.
    rights.known = ::syscall(SYS_capget, &header, rights.capabilities) == 0;
    return rights;
}

bool ThreadRights::operator==(const ThreadRights& other) const
{
    return fileSystemUser == other.fileSystemUser && fileSystemGroup == other.fileSystemGroup &&
           known == other.known && std::memcmp(capabilities, other.capabilities, sizeof capabilities) == 0;
}

WorkPool::WorkPool(unsigned threads) : forkGeneration_(currentForkGeneration())
{
    // Zero becomes one, so posted work always has a thread to run it.
    threads = std::max(1u, threads);
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

WorkPool::~WorkPool()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a thread between its predicate check and its wait cannot miss
        // it.
        stopping_ = true;
    }
    wake_.notify_all();
    // Threads drain the remaining queue before returning, so this waits for all queued work.
    for (auto& thread : threads_) thread.join();
}

WorkPool& WorkPool::shared()
{
    // Never destroyed: work still running when the process exits may reach it after static
    // objects are gone.
    static WorkPool* const pool = new WorkPool(std::max(1u, std::thread::hardware_concurrency()));
    return *pool;
}

bool WorkPool::leftBehind() const
{
    return forkGeneration.load(std::memory_order_relaxed) != forkGeneration_;
}

void WorkPool::post(std::function<void()> work)
{
    // The pool's threads do not exist in a forked child, so queued work would never run; it runs
    // on the caller instead.
    if (leftBehind()) {
        work();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        queued_.fetch_add(1, std::memory_order_relaxed);
    }
    wake_.notify_one();
}

void WorkPool::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Threads count as idle while waiting; hasIdleThread compares this with queued_, e.g. 3
        // idle and 2 queued leaves one thread free for new work.
        idle_.fetch_add(1, std::memory_order_relaxed);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        idle_.fetch_sub(1, std::memory_order_relaxed);
        // What was queued still runs: its owner waits for it.
        if (queue_.empty()) return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        queued_.fetch_sub(1, std::memory_order_relaxed);
        // Unlocked while the work runs, so other threads can take work and post does not block.
        lock.unlock();
        work();
        // Destroys the closure and what it holds, such as a WorkPiece pointer, before retaking the
        // lock.
        work = nullptr;
        lock.lock();
    }
}

std::shared_ptr<WorkPiece> WorkPiece::start(WorkPool& pool, std::function<void()> work)
{
    auto piece = std::make_shared<WorkPiece>(std::move(work));
    piece->rights_ = ThreadRights::ofCallingThread();
    // The closure holds its own shared_ptr, keeping the piece alive until the queue runs and
    // destroys it, even after the caller drops its handle.
    pool.post([piece] {
        // A joiner or drop that claimed the piece first leaves nothing for the pool thread to do.
        if (!piece->claim()) return;
        ActingWith acting(piece->rights_);
        piece->run();
    });
    return piece;
}

bool WorkPiece::claim()
{
    int expected = waiting;
    // Only the move from waiting to running succeeds, so at most one caller runs the work.
    return state_.compare_exchange_strong(expected, running, std::memory_order_acq_rel);
}

void WorkPiece::run()
{
    try {
        work_();
    } catch (...) {
        failure_ = std::current_exception();
    }
    work_ = nullptr;
    // Release pairs with join's acquire loads, so failure_ written above is visible there.
    state_.store(ended, std::memory_order_release);
    state_.notify_all();
}

bool WorkPiece::runIfNotBegun()
{
    if (!claim()) return false;
    run();
    return true;
}

bool WorkPiece::drop()
{
    int expected = waiting;
    // Moves waiting straight to ended: joiners return without running it, and the pool closure's
    // later claim fails.
    if (!state_.compare_exchange_strong(expected, ended, std::memory_order_acq_rel)) return false;
    work_ = nullptr;
    state_.notify_all();
    return true;
}

void WorkPiece::join()
{
    // Running an unbegun piece here lets a piece that waits for its own sub-pieces progress with
    // no free pool thread.
    runIfNotBegun();
    // Waits until the value leaves what was seen, re-reading until it is ended.
    for (int seen = state_.load(std::memory_order_acquire); seen != ended; seen = state_.load(std::memory_order_acquire))
        state_.wait(seen, std::memory_order_acquire);
    // A dropped piece has no failure, so joining it returns normally.
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace vessa
