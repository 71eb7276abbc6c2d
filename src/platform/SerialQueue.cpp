/*
 * Runs work one piece at a time on a single worker thread: queued tasks, timers and handlers for
 * readable descriptors. The thread starts on the first async, addReadSource or at call and sleeps
 * in poll on an eventfd plus every registered descriptor; each change writes to the eventfd so the
 * loop wakes and rebuilds its poll set. State is shared by the queue and the thread, so it
 * outlives a thread left detached. Each pass drains tasks, then due timers, then readable sources,
 * always calling them outside the mutex and checking stopping before each one.
 */
#include "platform/SerialQueue.h"

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vessa {
namespace {

// Linux thread names hold 15 bytes; a name is never cut inside a UTF-8 sequence.
QByteArray threadNameFor(const QString& label)
{
    QByteArray name = label.toUtf8();
    if (name.size() <= 15) return name;
    // Bytes 0 to 14 are kept; the loop steps back while the byte at the cut is a continuation byte
    // (10xxxxxx). Example: a two-byte character at bytes 14 and 15 gives cut 14, so 14 bytes
    // remain.
    qsizetype cut = 15;
    while (cut > 0 && (static_cast<unsigned char>(name.at(cut)) & 0xC0) == 0x80) --cut;
    return name.left(cut);
}

using Handler = std::shared_ptr<std::function<void()>>;

}  // namespace

struct SerialQueue::State {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    struct Source {
        int fd;
        Handler handler;
    };
    std::map<SourceID, Source> sources;
    struct Timer {
        std::chrono::steady_clock::time_point deadline;
        Handler handler;
    };
    std::map<SourceID, Timer> timers;
    // Sources and timers draw from one counter starting at 1, so 0 can mean a refused
    // registration.
    SourceID nextID = 1;
    bool stopping = false;
    bool started = false;
    // Atomic so that isCurrent can read it without taking the mutex.
    std::atomic<std::thread::id> threadID{};
    // Stays -1 when eventfd fails; the loop then looks again every 10 ms.
    int wakeFd = -1;
    QByteArray threadName;

    ~State()
    {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void wake() const
    {
        if (wakeFd < 0) return;
        const std::uint64_t one = 1;
        // The result is ignored: a counter already above zero keeps poll woken anyway.
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    static void run(const std::shared_ptr<State>& self);
    void startLocked(const std::shared_ptr<State>& self, std::thread& thread);
};

void SerialQueue::State::run(const std::shared_ptr<State>& self)
{
    State& s = *self;
    pthread_setname_np(pthread_self(), s.threadName.constData());
    std::vector<pollfd> polled;
    std::vector<SourceID> polledIDs;
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard held(s.mutex);
            if (s.stopping) return;
            // Slot 0 is always the wake descriptor, with a placeholder ID so polledIDs lines up
            // with polled.
            polled.assign(1, pollfd{s.wakeFd, POLLIN, 0});
            polledIDs.assign(1, 0);
            for (const auto& [id, source] : s.sources) {
                polled.push_back(pollfd{source.fd, POLLIN, 0});
                polledIDs.push_back(id);
            }
            if (!s.tasks.empty()) {
                // Pending tasks make poll only look, not wait; with neither tasks nor timers the
                // wait is unbounded.
                timeoutMs = 0;
            } else if (s.wakeFd < 0) {
                // Without a wake-up descriptor new work is noticed by looking again shortly.
                timeoutMs = 10;
            } else if (!s.timers.empty()) {
                // A linear scan, since the map is ordered by ID, not by deadline.
                auto earliest = s.timers.begin()->second.deadline;
                for (const auto& [id, timer] : s.timers) earliest = std::min(earliest, timer.deadline);
                const auto wait = earliest - std::chrono::steady_clock::now();
                // Round up so a timer is never woken for just before its deadline.
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
                // Example: a deadline 2.3 ms away waits 3 ms; a past one waits 0; a wait is capped
                // at a minute.
                timeoutMs = ms <= 0 ? 0 : int(std::min<std::int64_t>(ms, s.wakeFd < 0 ? 10 : 60'000));
            }
        }
        const int ready = ::poll(polled.data(), polled.size(), timeoutMs);
        if (ready > 0 && (polled[0].revents & POLLIN)) {
            std::uint64_t count = 0;
            // Reading resets the eventfd counter to zero, so the next poll blocks again.
            [[maybe_unused]] const auto read = ::read(s.wakeFd, &count, sizeof count);
        }

        // Queued work first, one piece at a time, each taken under the lock.
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard held(s.mutex);
                // Checked before every task, so a destructor running meanwhile stops the queue
                // after the current one.
                if (s.stopping) return;
                if (s.tasks.empty()) break;
                task = std::move(s.tasks.front());
                s.tasks.pop_front();
            }
            // Outside the lock, so a task can queue more; those run in this same drain, before any
            // timer.
            task();
        }

        // Then the timers that are due.
        for (;;) {
            Handler handler;
            {
                std::lock_guard held(s.mutex);
                if (s.stopping) return;
                // The earliest deadline goes first; equal deadlines in the order they were set.
                const auto now = std::chrono::steady_clock::now();
                auto due = s.timers.end();
                // Strict less-than keeps the first of equal deadlines, and iteration goes by ID,
                // which grows with each call to at: ties fire in the order they were set.
                for (auto it = s.timers.begin(); it != s.timers.end(); ++it) {
                    if (it->second.deadline <= now &&
                        (due == s.timers.end() || it->second.deadline < due->second.deadline)) {
                        due = it;
                    }
                }
                if (due != s.timers.end()) {
                    handler = std::move(due->second.handler);
                    // Erased before it fires, so a timer fires once and a later cancelTimer finds
                    // nothing.
                    s.timers.erase(due);
                }
            }
            if (!handler) break;
            (*handler)();
        }

        // Then the descriptors that are readable and still registered.
        if (ready > 0) {
            // From 1, past the wake descriptor; the set was taken before the handlers above ran,
            // so each source is looked up again.
            for (std::size_t i = 1; i < polled.size(); ++i) {
                if ((polled[i].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
                Handler handler;
                {
                    std::lock_guard held(s.mutex);
                    if (s.stopping) return;
                    const auto found = s.sources.find(polledIDs[i]);
                    if (found == s.sources.end()) continue;
                    // A copy keeps the handler alive should it remove its own source.
                    handler = found->second.handler;
                }
                (*handler)();
            }
        }
    }
}

void SerialQueue::State::startLocked(const std::shared_ptr<State>& self, std::thread& thread)
{
    // Only the first call starts a thread, and none once the queue is stopping.
    if (started || stopping) return;
    started = true;
    // The lambda holds its own reference to State, so a detached thread never outlives it.
    thread = std::thread([self] { run(self); });
    // Stored while the caller still holds the mutex, so the thread takes no task before isCurrent
    // can recognise it.
    threadID.store(thread.get_id());
}

SerialQueue::SerialQueue(QString label) : label_(std::move(label)), state_(std::make_shared<State>())
{
    state_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state_->threadName = threadNameFor(label_);
}

SerialQueue::~SerialQueue()
{
    // Swapped out under the lock and destroyed at the end of this scope, after the join.
    std::deque<std::function<void()>> dropped;
    std::map<SourceID, State::Source> droppedSources;
    std::map<SourceID, State::Timer> droppedTimers;
    {
        std::lock_guard held(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->tasks);
        droppedSources.swap(state_->sources);
        droppedTimers.swap(state_->timers);
    }
    state_->wake();
    if (thread_.joinable()) {
        // Destroyed from its own thread, a join would wait on itself; detached, run returns at its
        // next stopping check.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    // The dropped work is destroyed here, outside the lock: what it holds may call back in.
}

QString SerialQueue::threadName() const
{
    return QString::fromUtf8(state_->threadName);
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard held(state_->mutex);
        // Once destruction has begun, the task is dropped without running.
        if (state_->stopping) return;
        state_->tasks.push_back(std::move(task));
        state_->startLocked(state_, thread_);
    }
    state_->wake();
}

bool SerialQueue::sync(std::function<void()> task)
{
    // On the queue's own thread the task runs inline, since waiting for it would never end.
    if (isCurrent()) {
        task();
        return true;
    }
    auto ran = std::make_shared<bool>(false);
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    // The guard fires when the queued call is destroyed: after it ran, or when it was dropped.
    std::shared_ptr<void> guard(nullptr, [finished](void*) { finished->set_value(); });
    async([task = std::move(task), ran, guard = std::move(guard)] {
        task();
        *ran = true;
    });
    done.wait();
    // False when the queue stopped before the task ran.
    return *ran;
}

bool SerialQueue::isCurrent() const
{
    return state_->threadID.load() == std::this_thread::get_id();
}

SerialQueue::SourceID SerialQueue::addReadSource(int fd, std::function<void()> onReadable)
{
    SourceID id = 0;
    {
        std::lock_guard held(state_->mutex);
        if (state_->stopping) return 0;
        id = state_->nextID++;
        state_->sources.emplace(id, State::Source{fd, std::make_shared<std::function<void()>>(std::move(onReadable))});
        state_->startLocked(state_, thread_);
    }
    state_->wake();
    return id;
}

void SerialQueue::removeSource(SourceID id)
{
    Handler removed;
    {
        std::lock_guard held(state_->mutex);
        const auto found = state_->sources.find(id);
        if (found == state_->sources.end()) return;
        // Moved out so that the handler is destroyed after the unlock; a copy taken by the running
        // loop stays alive until it returns.
        removed = std::move(found->second.handler);
        state_->sources.erase(found);
    }
    // Wakes the loop so that its poll set drops the descriptor.
    state_->wake();
}

SerialQueue::SourceID SerialQueue::after(std::chrono::steady_clock::duration delay, std::function<void()> fire)
{
    // The delay becomes a steady-clock deadline counted from now.
    return at(std::chrono::steady_clock::now() + delay, std::move(fire));
}

SerialQueue::SourceID SerialQueue::at(std::chrono::steady_clock::time_point deadline, std::function<void()> fire)
{
    SourceID id = 0;
    {
        std::lock_guard held(state_->mutex);
        if (state_->stopping) return 0;
        id = state_->nextID++;
        state_->timers.emplace(id, State::Timer{deadline, std::make_shared<std::function<void()>>(std::move(fire))});
        state_->startLocked(state_, thread_);
    }
    state_->wake();
    return id;
}

void SerialQueue::cancelTimer(SourceID id)
{
    Handler removed;
    {
        std::lock_guard held(state_->mutex);
        const auto found = state_->timers.find(id);
        if (found == state_->timers.end()) return;
        removed = std::move(found->second.handler);
        // No wake: at worst the loop wakes at the cancelled deadline and finds nothing due.
        state_->timers.erase(found);
    }
}

}  // namespace vessa
