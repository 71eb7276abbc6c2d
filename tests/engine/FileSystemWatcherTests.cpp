/*
 * Tests a file system watcher by giving it a stream factory whose fake streams write every call,
 * and the thread it ran on, into a shared StreamLog. The watcher gets paths, a latency and a
 * handler, and creates a stream only when started. It hands that stream its serial queue and tears
 * it down with stop, invalidate and release. fire replays a batch through the callback the factory
 * captured, on the queue the stream was given. The last test uses the default stream on a
 * temporary home to check that real file creations reach the handler.
 */
#include "engine/FileSystemWatcher.h"

#include "platform/SerialQueue.h"

#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>

#include <pthread.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

// Returns the calling thread's name, so tests can check that stream work and handler calls ran on
// the watcher's queue.
std::string currentThreadName()
{
    // Zeroed so the buffer stays terminated even if the call writes nothing into it.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Records what the watcher does with its streams, and on which thread.
struct StreamLog {
    // Guards calls and threads, which the watcher's queue thread writes while the test thread
    // reads them.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::string> threads;
    // Counts only streams actually handed out, because it is incremented after the refusal check.
    int created = 0;
    // Makes the factory return nullptr, which the watcher must treat as having no stream.
    bool refuseCreation = false;
    // Read back by every FakeStream, so a test sets these before start and the stream reports
    // them.
    bool limitReached = false;
    bool seesEverything = true;
    // The last list given to setIgnoredPaths, checked to see what reached the stream before it
    // started.
    QStringList ignored;
    QStringList paths;
    double latency = 0;
    FileEventStream::Callback callback;  // kept past the stream's release, like a stray event
    // Set by setDispatchQueue; fire needs it to deliver batches the way a real stream does.
    SerialQueue* queue = nullptr;

    // Appends the call and the current thread's name together under one lock, so the two vectors
    // stay index-aligned.
    void record(const std::string& call)
    {
        std::lock_guard held(mutex);
        calls.push_back(call);
        threads.push_back(currentThreadName());
    }
    // Returns a copy taken under the lock, so callers can compare it while the watcher may still
    // be recording.
    std::vector<std::string> recorded()
    {
        std::lock_guard held(mutex);
        return calls;
    }
};

// Records each stream operation by name, and the destructor records "release", so tests can see
// the exact teardown order.
class FakeStream final : public FileEventStream {
public:
    explicit FakeStream(StreamLog& log) : log_(log) {}
    ~FakeStream() override { log_.record("release"); }
    void setDispatchQueue(SerialQueue* queue) override
    {
        log_.queue = queue;
        log_.record("setDispatchQueue");
    }
    bool start() override
    {
        log_.record("start");
        return true;
    }
    void stop() override { log_.record("stop"); }
    void invalidate() override { log_.record("invalidate"); }
    bool watchLimitReached() const override { return log_.limitReached; }
    bool seesEverything() const override { return log_.seesEverything; }
    void setIgnoredPaths(const QStringList& paths) override { log_.ignored = paths; }

private:
    // A reference, so the log must outlive every stream; each test declares its log before its
    // watcher for this reason.
    StreamLog& log_;
};

// Records "create" before checking refusal, so refused attempts still show in the log; after a
// refusal and a retry the log reads "create", "create", …
FileEventStreamFactory fakeFactory(StreamLog& log)
{
    return [&log](const QStringList& paths, double latency,
                  FileEventStream::Callback callback) -> std::unique_ptr<FileEventStream> {
        log.record("create");
        if (log.refuseCreation) return nullptr;
        ++log.created;
        log.paths = paths;
        log.latency = latency;
        log.callback = std::move(callback);
        return std::make_unique<FakeStream>(log);
    };
}

// Delivers a batch the way a stream does: on the watcher's queue.
void fire(StreamLog& log, const QStringList& paths)
{
    // sync blocks until the handler has run, so a test can check what it received right after fire
    // returns.
    log.queue->sync([&] { log.callback(paths); });
}

using Calls = std::vector<std::string>;

}  // namespace

// Two cases: an empty path list never yields a stream even after repeated starts, and a watcher
// with paths that is never started never creates one.
TEST(FileSystemWatcher, WatchesNothingUntilStartedAndNothingWithoutPaths)
{
    StreamLog log;
    {
        FileSystemWatcher watcher(
            {}, 3.0, [](const QSet<QString>&) {}, fakeFactory(log));
        for (int i = 0; i < 3; ++i) watcher.start();
        watcher.waitForPendingWork();
    }
    EXPECT_EQ(log.recorded(), Calls{});

    FileSystemWatcher idle(
        {"/a"}, 3.0, [](const QSet<QString>&) {}, fakeFactory(log));
    idle.waitForPendingWork();
    EXPECT_EQ(log.recorded(), Calls{});
}

// Repeated starts share one stream and repeated stops tear it down once; a start after a stop
// builds a fresh stream, so created ends at 2.
TEST(FileSystemWatcher, StartCreatesOneStreamOverThePathsAndStopReleasesIt)
{
    StreamLog log;
    FileSystemWatcher watcher(
        {"/home/u/Documents", "/home/u/Music"}, 3.0, [](const QSet<QString>&) {}, fakeFactory(log));
    watcher.stop();  // no stream yet: nothing happens
    watcher.start();
    watcher.start();
    watcher.waitForPendingWork();
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.paths, (QStringList{"/home/u/Documents", "/home/u/Music"}));
    EXPECT_EQ(log.latency, 3.0);
    EXPECT_EQ(log.recorded(), (Calls{"create", "setDispatchQueue", "start"}));

    watcher.stop();
    watcher.stop();
    watcher.start();
    watcher.waitForPendingWork();
    EXPECT_EQ(log.created, 2);
    EXPECT_EQ(log.recorded(), (Calls{"create", "setDispatchQueue", "start", "stop", "invalidate", "release", "create",
                                     "setDispatchQueue", "start"}));
    // Every stream operation runs on the watcher's own queue.
    EXPECT_EQ(log.threads, std::vector<std::string>(log.threads.size(), "com.vessa.fswat"));
}

// Destroying the watcher without waiting still runs the queued start first and then the full
// teardown.
TEST(FileSystemWatcher, ReleasingAStartedWatcherTearsTheStreamDown)
{
    StreamLog log;
    {
        FileSystemWatcher watcher(
            {"/a"}, 3.0, [](const QSet<QString>&) {}, fakeFactory(log));
        watcher.start();
    }
    EXPECT_EQ(log.recorded(), (Calls{"create", "setDispatchQueue", "start", "stop", "invalidate", "release"}));
}

// A refused stream leaves watchLimitReached false, and a later start tries the factory again and
// succeeds.
TEST(FileSystemWatcher, StreamThatCannotBeCreatedLeavesTheWatcherWithoutOne)
{
    StreamLog log;
    log.refuseCreation = true;
    FileSystemWatcher watcher(
        {"/a"}, 3.0, [](const QSet<QString>&) {}, fakeFactory(log));
    watcher.start();
    watcher.waitForPendingWork();
    EXPECT_FALSE(watcher.watchLimitReached());
    log.refuseCreation = false;
    watcher.start();
    watcher.waitForPendingWork();
    EXPECT_EQ(log.recorded(), (Calls{"create", "create", "setDispatchQueue", "start"}));
}

// An empty batch never reaches the handler, and duplicate paths collapse into one set entry: three
// entries become {"/a/b", "/c"}.
TEST(FileSystemWatcher, HandlerGetsEachNonEmptyBatchAsASet)
{
    struct Case {
        QStringList batch;
        std::optional<QSet<QString>> received;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"/a"}, QSet<QString>{"/a"}},
        {{"/a/b", "/c", "/a/b"}, QSet<QString>{"/a/b", "/c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch.join(",").toStdString());
        StreamLog log;
        std::vector<QSet<QString>> received;
        std::string thread;
        FileSystemWatcher watcher(
            {"/a"}, 3.0,
            [&](const QSet<QString>& paths) {
                received.push_back(paths);
                thread = currentThreadName();
            },
            fakeFactory(log));
        watcher.start();
        watcher.waitForPendingWork();
        fire(log, c.batch);
        if (c.received) {
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0], *c.received);
            EXPECT_EQ(thread, "com.vessa.fswat");
        } else {
            EXPECT_TRUE(received.empty());
        }
    }
}

// The log keeps the stream's callback alive past the watcher, so this checks that a late delivery
// is dropped and does not call the destroyed watcher's handler.
TEST(FileSystemWatcher, NoChangeReachesTheHandlerAfterRelease)
{
    StreamLog log;
    int calls = 0;
    {
        FileSystemWatcher watcher(
            {"/a"}, 3.0, [&](const QSet<QString>&) { ++calls; }, fakeFactory(log));
        watcher.start();
        watcher.waitForPendingWork();
    }
    ASSERT_TRUE(log.callback);
    log.callback({"/a"});  // an event the platform still had in flight
    EXPECT_EQ(calls, 0);
}

// The handler destroys its own watcher while running on the watcher's queue; the test fails if
// that teardown blocks instead of finishing within five seconds.
TEST(FileSystemWatcher, WatcherMayBeReleasedFromInsideItsHandler)
{
    StreamLog log;
    std::unique_ptr<FileSystemWatcher> watcher;
    std::promise<void> released;
    watcher = std::make_unique<FileSystemWatcher>(
        QStringList{"/a"}, 3.0,
        [&](const QSet<QString>&) {
            watcher.reset();
            released.set_value();
        },
        fakeFactory(log));
    watcher->start();
    watcher->waitForPendingWork();
    // Taken before the watcher goes, because the watcher owns the queue the batch is posted to.
    SerialQueue* queue = log.queue;
    // async instead of fire's sync, and the callback is copied, so the posted task does not depend
    // on the watcher or log.callback while the handler destroys the watcher.
    queue->async([callback = log.callback] { callback({"/a"}); });
    ASSERT_EQ(released.get_future().wait_for(5s), std::future_status::ready) << "release from the handler hung";
    EXPECT_EQ(log.recorded(), (Calls{"create", "setDispatchQueue", "start", "stop", "invalidate", "release"}));
}

// The limit comes only from a live stream, so it reads false before start even though the log says
// true.
TEST(FileSystemWatcher, ReportsTheWatchLimitOfItsStream)
{
    StreamLog log;
    log.limitReached = true;
    FileSystemWatcher watcher(
        {"/a"}, 3.0, [](const QSet<QString>&) {}, fakeFactory(log));
    EXPECT_FALSE(watcher.watchLimitReached());
    watcher.start();
    watcher.waitForPendingWork();
    EXPECT_TRUE(watcher.watchLimitReached());
}

// Only a running stream that watches all it was given sees everything.
TEST(FileSystemWatcher, SeesEverythingOnlyThroughAStreamThatDoes)
{
    // refuse makes creation fail, streamSeesAll is what the stream reports, started says whether
    // start runs, and seesAll is the expected result.
    struct Case {
        const char* name;
        bool refuse;
        bool streamSeesAll;
        bool started;
        bool seesAll;
    };
    const Case cases[] = {
        {"not started", false, true, false, false},
        {"running", false, true, true, true},
        {"running blind somewhere", false, false, true, false},
        {"no stream given", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamLog log;
        log.refuseCreation = c.refuse;
        log.seesEverything = c.streamSeesAll;
        FileSystemWatcher watcher(
            {"/a"}, 3.0, [](const QSet<QString>&) {}, fakeFactory(log));
        if (c.started) watcher.start();
        watcher.waitForPendingWork();
        EXPECT_EQ(watcher.seesEverything(), c.seesAll);
    }
}

// Ignored paths set before start must reach the stream that start creates.
TEST(FileSystemWatcher, HandsTheIgnoredFoldersToEachStreamBeforeItStarts)
{
    StreamLog log;
    FileSystemWatcher watcher(
        {"/h"}, 3.0, [](const QSet<QString>&) {}, fakeFactory(log));
    watcher.setIgnoredPaths({"/h/.local/share/Vessa", "/h/.config/Vessa"});
    watcher.start();
    watcher.waitForPendingWork();
    EXPECT_EQ(log.ignored, (QStringList{"/h/.local/share/Vessa", "/h/.config/Vessa"}));
}

// Uses the default stream factory on a real temporary home, with a short latency so batches arrive
// quickly.
TEST(FileSystemWatcher, ReportsRealChangesOnItsQueue)
{
    test::TempHome home;
    home.makeFolder("Documents/notes");
    home.makeFolder("Music");
    std::mutex mutex;
    std::condition_variable arrived;
    QSet<QString> seen;
    std::set<std::string> threads;
    FileSystemWatcher watcher({home.at("Documents"), home.at("Music")}, 0.02, [&](const QSet<QString>& paths) {
        std::lock_guard held(mutex);
        seen.unite(paths);
        threads.insert(currentThreadName());
        arrived.notify_all();
    });
    watcher.start();
    watcher.waitForPendingWork();
    home.makeFile("Documents/notes/today.txt", 10);
    home.makeFile("Music/song.mp3", 10);
    {
        std::unique_lock held(mutex);
        // Waits until both changes are seen or five seconds pass; the exact comparison below then
        // fails if anything is missing or extra.
        arrived.wait_for(held, 5s,
                         [&] { return seen.contains(home.at("Documents/notes")) && seen.contains(home.at("Music")); });
        // The handler receives the folders that changed, not the new files themselves.
        EXPECT_EQ(seen, (QSet<QString>{home.at("Documents/notes"), home.at("Music")}));
        EXPECT_EQ(threads, std::set<std::string>{"com.vessa.fswat"});
    }
    EXPECT_FALSE(watcher.watchLimitReached());
}
