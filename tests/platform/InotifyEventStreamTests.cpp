/*
 * Exercises InotifyEventStream on real folders in a temporary home. Most tests start a stream on
 * its own SerialQueue through Watching, change the disk, and wait through Recorder for the folder
 * paths the callback delivers. Options inject a watch limit, the home path and an addWatch hook.
 * With these, tests can force the watch limit, an exhausted kernel allowance, or a change that
 * lands just before a watch is added. A closing contract test runs the same cases against the real
 * stream and the fake from FakeFileEventStreams and expects the same answers.
 */
#include "platform/InotifyEventStream.h"
#include "platform/SerialQueue.h"

#include "support/FakeFileEventStream.h"
#include "support/OtherFileSystem.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vessa;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Collects the batches a stream reports and lets a test wait for a path to show up.
class Recorder {
public:
    // Each delivery is kept with the time it was recorded, so the latency test can measure the
    // spacing between batches.
    struct Batch {
        QStringList paths;
        Clock::time_point at;
    };

    FileEventStream::Callback callback()
    {
        // onBatch runs before the mutex is taken, so a test may block the stream's queue inside it
        // without also blocking waitFor or batches on other threads.
        return [this](const QStringList& paths) {
            if (onBatch) onBatch(paths);
            std::lock_guard held(mutex_);
            batches_.push_back({paths, Clock::now()});
            // Wakes every waitFor so its predicate rescans the batches recorded so far.
            changed_.notify_all();
        };
    }

    // The index of the first batch at or after `from` that holds path, or -1 after timeout.
    int waitFor(const QString& path, std::size_t from = 0, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock held(mutex_);
        int found = -1;
        // The predicate scans again from `from` on each wakeup and stores the first matching
        // index. If the timeout passes with no match, found stays -1.
        changed_.wait_for(held, timeout, [&] {
            for (std::size_t i = from; i < batches_.size(); ++i) {
                if (batches_[i].paths.contains(path)) {
                    found = int(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Returns a copy taken under the lock, so callers can iterate while the stream keeps
    // appending.
    std::vector<Batch> batches() const
    {
        std::lock_guard held(mutex_);
        return batches_;
    }

    QStringList allPaths() const
    {
        QStringList all;
        for (const Batch& batch : batches()) all += batch.paths;
        return all;
    }

    // Tests pass this count as `from` to waitFor, so only batches that arrive after a given step
    // can satisfy the wait.
    std::size_t count() const { return batches().size(); }

    // Runs on the stream's queue before a batch is recorded.
    std::function<void(const QStringList&)> onBatch;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Batch> batches_;
};

// A stream on its own queue, started at construction and released on the queue at the end.
class Watching {
public:
    // latency is in seconds: 0.01 is 10 ms.
    Watching(const QStringList& roots, double latency, InotifyEventStream::Options options = {})
    {
        stream_ = InotifyEventStream::create(roots, latency, recorder.callback(), options);
        EXPECT_NE(stream_, nullptr);
        // setDispatchQueue and start run on the queue that deliveries use. The sync means that any
        // change a test makes after construction happens after the stream has started.
        queue_.sync([&] {
            stream_->setDispatchQueue(&queue_);
            EXPECT_TRUE(stream_->start());
        });
    }
    ~Watching() { release(); }

    void release()
    {
        // The stream is destroyed on its own serial queue, so destruction cannot interleave with a
        // callback running there.
        queue_.sync([&] { stream_.reset(); });
    }
    InotifyEventStream& stream() { return *stream_; }
    SerialQueue& queue() { return queue_; }

    // Declared before stream_, so the Recorder that the stream's callback captures by `this`
    // already exists when the stream is created.
    Recorder recorder;

private:
    SerialQueue queue_{"test.inotify"};
    std::unique_ptr<InotifyEventStream> stream_;
};

void write(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    // Opens for append, so writing to an existing file changes its contents instead of replacing
    // the file. The ASSERT aborts only this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append)) << path.toStdString();
    file.write(bytes);
}

void rename(const QString& from, const QString& to)
{
    // Calls POSIX rename directly, so the move is a single rename of the directory entry.
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

}  // namespace

TEST(InotifyEventStream, ReportsTheFolderWhoseContentsChanged)
{
    struct Case {
        const char* name;
        std::function<void(test::TempHome&)> change;
        const char* folder;
    };
    // Each change is expected to be reported as the folder that holds the changed entry. Removing
    // root/a/b is therefore reported as root/a, its parent.
    const Case cases[] = {
        {"new file", [](test::TempHome& h) { write(h.at("root/a/new.txt")); }, "root/a"},
        {"written file", [](test::TempHome& h) { write(h.at("root/a/b/old.txt"), "more"); }, "root/a/b"},
        {"removed file", [](test::TempHome& h) { QFile::remove(h.at("root/a/old.txt")); }, "root/a"},
        {"renamed file", [](test::TempHome& h) { rename(h.at("root/a/old.txt"), h.at("root/a/renamed.txt")); },
         "root/a"},
        {"file in the root", [](test::TempHome& h) { write(h.at("root/top.txt")); }, "root"},
        {"removed folder", [](test::TempHome& h) { QDir(h.at("root/a/b")).removeRecursively(); }, "root/a"},
        {"permissions", [](test::TempHome& h) { QFile::setPermissions(h.at("root/a/old.txt"), QFile::ReadOwner); },
         "root/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home and stream per case, so batches from one case cannot satisfy the wait of
        // another.
        test::TempHome home;
        home.makeFile("root/a/old.txt", 1);
        home.makeFile("root/a/b/old.txt", 1);
        Watching watching({home.at("root")}, 0.01);
        c.change(home);
        EXPECT_GE(watching.recorder.waitFor(home.at(c.folder)), 0)
            << watching.recorder.allPaths().join(" ").toStdString();
        // Whatever else arrives, no reported path may lie outside the watched root.
        for (const QString& path : watching.recorder.allPaths()) {
            EXPECT_TRUE(path == home.at("root") || path.startsWith(home.at("root/"))) << path.toStdString();
        }
    }
}

TEST(InotifyEventStream, ChangesBeforeTheStartAreNeverReported)
{
    test::TempHome home;
    home.makeFolder("root/mark");
    home.makeFolder("root/early");
    // Written before the stream exists. root/mark is written after the start, and waiting for it
    // shows that deliveries are flowing, which makes the absence of root/early meaningful.
    write(home.at("root/early/made-before.txt"));
    Watching watching({home.at("root")}, 0.01);
    write(home.at("root/mark/after.txt"));
    EXPECT_GE(watching.recorder.waitFor(home.at("root/mark")), 0);
    EXPECT_FALSE(watching.recorder.allPaths().contains(home.at("root/early")));
}

TEST(InotifyEventStream, NewFoldersAreWatchedAndWhatTheyAlreadyHoldIsReported)
{
    test::TempHome home;
    home.makeFolder("root");
    Watching watching({home.at("root")}, 0.01);
    // Made in one go, likely before the stream has watched the new folders.
    home.makeFile("root/new/deep/deeper/early.txt", 1);
    // The deepest new folder must be reported even though its file may have been made before the
    // folder had a watch.
    const int first = watching.recorder.waitFor(home.at("root/new/deep/deeper"));
    ASSERT_GE(first, 0) << watching.recorder.allPaths().join(" ").toStdString();
    EXPECT_GE(watching.recorder.waitFor(home.at("root")), 0);
    write(home.at("root/new/deep/deeper/later.txt"));
    // The search starts after the first match, so a later batch is needed. This proves the new
    // deep folder is now watched, not just scanned once.
    EXPECT_GT(watching.recorder.waitFor(home.at("root/new/deep/deeper"), std::size_t(first) + 1), first);
}

TEST(InotifyEventStream, MovedFoldersAreFollowedInAndDroppedOut)
{
    test::TempHome home;
    home.makeFile("outside/incoming/inner/file.txt", 1);
    home.makeFile("root/leaving/inner/file.txt", 1);
    home.makeFolder("root/mark");
    Watching watching({home.at("root")}, 0.01);

    rename(home.at("outside/incoming"), home.at("root/incoming"));
    rename(home.at("root/leaving"), home.at("outside/leaving"));
    // Waiting for the root, which holds both moved entries, confirms that the moves were seen.
    // afterMoves then marks where the later checks begin.
    ASSERT_GE(watching.recorder.waitFor(home.at("root")), 0);
    const std::size_t afterMoves = watching.recorder.count();

    write(home.at("root/incoming/inner/new.txt"));
    write(home.at("outside/leaving/inner/new.txt"));
    write(home.at("root/mark/new.txt"));
    // A write inside the folder that moved in must be reported, so the moved-in tree now has
    // watches.
    EXPECT_GE(watching.recorder.waitFor(home.at("root/incoming/inner"), afterMoves), 0);
    ASSERT_GE(watching.recorder.waitFor(home.at("root/mark"), afterMoves), 0);
    // A write in the tree that moved out must not be reported, and nothing under the outside
    // folder may appear.
    for (const QString& path : watching.recorder.allPaths()) {
        EXPECT_FALSE(path.startsWith(home.at("root/leaving"))) << path.toStdString();
        EXPECT_FALSE(path.startsWith(home.at("outside"))) << path.toStdString();
    }
}

// A root that is a link to a folder on the home's file system is followed there, once: links
// below it are not, and what is reported is named through the root as given.
TEST(InotifyEventStream, ALinkedRootIsFollowedOnceAndNoLinkBelowIt)
{
    test::TempHome home;
    home.makeFolder("target/sub");
    home.makeFolder("elsewhere");
    home.makeFolder("root/mark");
    home.makeLink("root/link", home.at("elsewhere"));
    home.makeLink("target/inner", home.at("elsewhere"));
    home.makeLink("linked-root", home.at("target"));
    // The second option is given the home's path. Both a plain root and a linked root are watched.
    Watching watching({home.at("root"), home.at("linked-root")}, 0.01, {std::nullopt, home.path(), {}});
    // 4 watches: root, root/mark, target and target/sub. The links root/link and target/inner are
    // not followed, so elsewhere gets no watch.
    EXPECT_EQ(watching.stream().watchCount(), 4u);  // root, root/mark, target, target/sub
    write(home.at("elsewhere/file.txt"));
    write(home.at("target/sub/file.txt"));
    write(home.at("root/mark/file.txt"));
    ASSERT_GE(watching.recorder.waitFor(home.at("root/mark")), 0);
    // The change in target/sub is reported as linked-root/sub, the name given as the root.
    ASSERT_GE(watching.recorder.waitFor(home.at("linked-root/sub")), 0);
    for (const QString& path : watching.recorder.allPaths()) {
        EXPECT_TRUE(path == home.at("root/mark") || path == home.at("linked-root/sub")) << path.toStdString();
    }
    EXPECT_TRUE(watching.stream().seesEverything());
}

// A link whose target lies on another file system counts as absent: it is not watched.
TEST(InotifyEventStream, ALinkedRootOnAnotherFileSystemIsAbsent)
{
    test::TempHome home;
    // Skips when no folder on a different file system can be made.
    const auto other = test::folderOnAnotherFileSystem(home.path());
    if (!other) GTEST_SKIP() << "no second file system at /dev/shm";
    home.makeFolder("root");
    home.makeLink("linked-root", other->path());
    Watching watching({home.at("root"), home.at("linked-root")}, 0.01, {std::nullopt, home.path(), {}});
    // The linked root gets no watch of its own. The extra watch is on the home, to notice
    // linked-root appearing.
    EXPECT_EQ(watching.stream().watchCount(), 1u + 1u);  // root, and home watched for linked-root to appear
    write(other->path() + "/file.txt");
    write(home.at("root/file.txt"));
    ASSERT_GE(watching.recorder.waitFor(home.at("root")), 0);
    // The write on the other file system is not reported, so the only path is the plain root.
    EXPECT_EQ(watching.recorder.allPaths(), QStringList{home.at("root")});
}

// A root missing at the start, or removed and made again, is watched once it is there: its
// appearance is reported and so is every later change inside it.
TEST(InotifyEventStream, RootsThatAppearOrComeBackAreWatched)
{
    struct Case {
        const char* name;
        const char* root;
        std::function<void(test::TempHome&)> before;  // the state at the start
        std::function<void(test::TempHome&)> change;  // what makes the root (again)
    };
    // mark exists in every case as a second root that is present from the start. root exists at
    // the start only in the last two cases.
    const Case cases[] = {
        {"made after the start", "root", [](test::TempHome& h) { h.makeFolder("mark"); },
         [](test::TempHome& h) { h.makeFile("root/a/early.txt", 1); }},
        {"made two levels down", "top/mid/root", [](test::TempHome& h) { h.makeFolder("mark"); },
         [](test::TempHome& h) { h.makeFile("top/mid/root/a/early.txt", 1); }},
        {"removed and made again", "root",
         [](test::TempHome& h) {
             h.makeFolder("mark");
             h.makeFile("root/a/old.txt", 1);
         },
         [](test::TempHome& h) {
             ASSERT_TRUE(QDir(h.at("root")).removeRecursively());
             h.makeFile("root/a/early.txt", 1);
         }},
        {"moved away and back", "root",
         [](test::TempHome& h) {
             h.makeFolder("mark");
             h.makeFile("root/a/old.txt", 1);
         },
         [](test::TempHome& h) {
             rename(h.at("root"), h.at("parked"));
             rename(h.at("parked"), h.at("root"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        c.before(home);
        const QString root = home.at(c.root);
        // Both roots are passed, so the stream starts with one root present and possibly one
        // missing.
        Watching watching({root, home.at("mark")}, 0.01);
        c.change(home);
        // The root's appearance, or its return, must be reported under the root path itself.
        ASSERT_GE(watching.recorder.waitFor(root), 0) << watching.recorder.allPaths().join(" ").toStdString();
        // Later waits only count batches after this index, so the appearance report cannot satisfy
        // them.
        const std::size_t seen = watching.recorder.count();
        write(root + "/a/later.txt");
        EXPECT_GE(watching.recorder.waitFor(root + "/a", seen), 0) << watching.recorder.allPaths().join(" ").toStdString();
        // A folder made inside it afterwards is watched too.
        home.makeFolder(QString(c.root) + "/a/new");
        const std::size_t made = watching.recorder.count();
        write(root + "/a/new/file.txt");
        EXPECT_GE(watching.recorder.waitFor(root + "/a/new", made), 0);
        // Once the root is back and watched, the stream must no longer report that it misses
        // anything.
        EXPECT_TRUE(watching.stream().seesEverything());
        // Nothing outside the roots is reported.
        for (const QString& path : watching.recorder.allPaths()) {
            // mark is allowed too, because it is a watched root.
            EXPECT_TRUE(path == root || path.startsWith(root + "/") || path == home.at("mark")) << path.toStdString();
        }
    }
}

// A root that comes back, or a folder on the way to it that appears, just before the folder
// above it gets its watch raises no event on that watch: the stream looks again after watching.
TEST(InotifyEventStream, ARootThatComesBackWhileItsParentGetsAWatchIsWatched)
{
    struct Case {
        const char* name;
        const char* root;
        std::function<void(test::TempHome&)> before;
        std::function<void(test::TempHome&)> away;     // after the start; empty: nothing
        std::function<void(test::TempHome&)> arrives;  // run as the folder above gets its watch
    };
    const Case cases[] = {
        {"moved away and back", "root", [](test::TempHome& h) { h.makeFile("root/a/old.txt", 1); },
         [](test::TempHome& h) { rename(h.at("root"), h.at("parked")); },
         [](test::TempHome& h) { rename(h.at("parked"), h.at("root")); }},
        {"made two levels down", "top/mid/root", [](test::TempHome&) {}, nullptr,
         [](test::TempHome& h) { h.makeFile("top/mid/root/a/early.txt", 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        c.before(home);
        const QString root = home.at(c.root);
        // Starts armed only when there is no away step, so the hook fires during the initial
        // watching. Otherwise it is armed just before the root is taken away, so the start cannot
        // use it up.
        auto armed = std::make_shared<std::atomic<bool>>(c.away == nullptr);
        InotifyEventStream::Options options;
        options.addWatch = [&home, &c, armed](int fd, const char* path, std::uint32_t mask) {
            // Runs arrives just before the real inotify_add_watch, and at most once because
            // exchange disarms it. The root appears before the watch exists, so that watch raises
            // no event for it.
            if ((mask & IN_MASK_ADD) && armed->exchange(false)) c.arrives(home);
            return ::inotify_add_watch(fd, path, mask);
        };
        Watching watching({root}, 0.01, options);
        if (c.away) {
            armed->store(true);
            c.away(home);
            ASSERT_GE(watching.recorder.waitFor(root), 0);
        }
        // An empty sync returns once the queue has finished the work already queued, including the
        // watch that fired the hook.
        watching.queue().sync([] {});
        // If the hook never fired, the race was not exercised, so the rest of the case would prove
        // nothing.
        ASSERT_FALSE(armed->load()) << "the folder above the root was never watched";
        const std::size_t seen = watching.recorder.count();
        // A later write inside the root must be reported, which shows the stream found the root by
        // looking again after adding the watch.
        write(root + "/a/later.txt");
        EXPECT_GE(watching.recorder.waitFor(root + "/a", seen), 0)
            << watching.recorder.allPaths().join(" ").toStdString();
    }
}

// The application's own folders lie under watched ones: neither their creation nor anything
// written inside them is a change.
TEST(InotifyEventStream, IgnoredFoldersAndTheirCreationAreNeverReported)
{
    test::TempHome home;
    home.makeFolder("root/share/existing-own");
    home.makeFolder("root/mark");
    Recorder recorder;
    auto stream = InotifyEventStream::create({home.at("root")}, 0.01, recorder.callback());
    SerialQueue queue("test.ignored");
    queue.sync([&] {
        // One ignored path does not exist yet and one ends in a slash. Both forms must be matched.
        stream->setIgnoredPaths({home.at("root/share/Own"), home.at("root/share/existing-own/")});
        stream->setDispatchQueue(&queue);
        ASSERT_TRUE(stream->start());
    });
    // 3 watches: root, share and mark. existing-own is ignored, so it gets none.
    EXPECT_EQ(stream->watchCount(), 3u);  // root, share, mark
    // Creating the ignored Own folder, and a file two levels into it, must not be reported as a
    // change to share.
    home.makeFile("root/share/Own/storage-inventory.json", 1);
    write(home.at("root/share/existing-own/defaults.json"));
    // A permission change on the ignored folder itself is not reported either.
    QFile::setPermissions(home.at("root/share/existing-own"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write(home.at("root/mark/file.txt"));
    ASSERT_GE(recorder.waitFor(home.at("root/mark")), 0);
    // The stream is destroyed before paths are read, so no batch can arrive after the check.
    queue.sync([&] { stream.reset(); });
    // Exactly one path is expected: the only change made outside the ignored folders.
    EXPECT_EQ(recorder.allPaths(), QStringList{home.at("root/mark")});
}

TEST(InotifyEventStream, FirstChangeAfterAQuietSpellComesAtOnceLaterOnesAfterTheLatency)
{
    test::TempHome home;
    for (const char* folder : {"root/a", "root/b", "root/c", "root/d"}) home.makeFolder(folder);
    constexpr auto latency = 300ms;
    // 300 ms becomes 0.3 seconds for the latency parameter.
    Watching watching({home.at("root")}, std::chrono::duration<double>(latency).count());

    const auto written = Clock::now();
    write(home.at("root/a/f"));
    // Waits at most 250 ms, less than the latency, so the first change after a quiet spell must be
    // delivered at once, as batch 0.
    const int first = watching.recorder.waitFor(home.at("root/a"), 0, latency - 50ms);
    ASSERT_EQ(first, 0) << "the first change waited for the latency";
    const auto firstAt = watching.recorder.batches()[0].at;
    EXPECT_LT(firstAt - written, latency);

    // Changes right after a delivery are held back and arrive together.
    write(home.at("root/b/f"));
    write(home.at("root/c/f"));
    write(home.at("root/d/f"));
    const int second = watching.recorder.waitFor(home.at("root/d"), 1);
    ASSERT_GE(second, 1);
    const auto batch = watching.recorder.batches()[std::size_t(second)];
    // 20 ms of slack: the held batch must arrive at least 280 ms after the first one.
    EXPECT_GE(batch.at - firstAt, latency - 20ms);
    // b and c must travel in the same batch as d, which shows that the held changes were merged.
    EXPECT_TRUE(batch.paths.contains(home.at("root/b")) && batch.paths.contains(home.at("root/c")))
        << batch.paths.join(" ").toStdString();
}

TEST(InotifyEventStream, WatchLimitKeepsWhatItHasAndSaysSo)
{
    test::TempHome home;
    for (const char* folder : {"root/a/x", "root/b", "root/c"}) home.makeFolder(folder);
    {
        // Without a limit, all 5 folders are watched: root, a, a/x, b and c.
        Watching unlimited({home.at("root")}, 0.01);
        EXPECT_FALSE(unlimited.stream().watchLimitReached());
        EXPECT_TRUE(unlimited.stream().seesEverything());
        EXPECT_EQ(unlimited.stream().watchCount(), 5u);
    }
    // A limit of 2 leaves 3 of those folders unwatched. The stream keeps the 2 watches it has and
    // reports that it does not see everything.
    Watching limited({home.at("root")}, 0.01, InotifyEventStream::Options{2, {}, {}});
    EXPECT_TRUE(limited.stream().watchLimitReached());
    EXPECT_FALSE(limited.stream().seesEverything());
    EXPECT_EQ(limited.stream().watchCount(), 2u);
    // The root is watched first, so changes directly in it still arrive.
    write(home.at("root/file.txt"));
    EXPECT_GE(limited.recorder.waitFor(home.at("root")), 0);
}

TEST(InotifyEventStream, PastTheLimitTheRootsAndShallowLevelsOfEveryRootAreWatched)
{
    // Deep trees under the first root must not use up the share before the second root's
    // first level is watched.
    test::TempHome home;
    // Six levels under one, three under two.
    for (const char* folder : {"one/a/b/c/d/e", "two/x/y/z"}) home.makeFolder(folder);
    // With a limit of 4, a breadth-first order gives one, two, one/a and two/x. Depth-first under
    // one would use all 4 watches before two/x.
    Watching limited({home.at("one"), home.at("two")}, 0.01, InotifyEventStream::Options{4, {}, {}});
    EXPECT_TRUE(limited.stream().watchLimitReached());
    EXPECT_EQ(limited.stream().watchCount(), 4u);
    write(home.at("two/x/file.txt"));
    EXPECT_GE(limited.recorder.waitFor(home.at("two/x")), 0);
}

TEST(InotifyEventStream, OurShareIsAQuarterOfTheAllowanceInForce)
{
    test::TempHome home;
    struct Case {
        const char* user;         // fs.inotify.max_user_watches; nullptr: no such file
        const char* inNamespace;  // the user namespace's max_inotify_watches; nullptr: none
        std::size_t limit;
    };
    // The share is a quarter of the allowance in force: 65536 gives 16384, 8192 gives 2048, and 3
    // gives 1 rather than 0. An unreadable, negative or missing value is treated as 8192, giving
    // 2048. When both limits are given, the smaller one counts, so 2000 against 192496 gives 500.
    // A namespace limit of "0" is ignored, so 8192 gives 2048.
    const Case cases[] = {
        {"65536\n", nullptr, 16384}, {"8192", nullptr, 2048}, {"3", nullptr, 1}, {"garbage", nullptr, 2048},
        {"-5", nullptr, 2048}, {nullptr, nullptr, 2048},
        // A user namespace limited below the system's allowance: its limit holds.
        {"192496", "2000", 500}, {"2000", "192496", 500}, {nullptr, "2000", 500}, {"garbage", "2000", 500},
        {"8192", "0", 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "(missing)") + " / " + (c.inNamespace ? c.inNamespace : "(missing)"));
        // Missing limits point at a file that is never made, so the function sees a path that does
        // not exist.
        const QString user = c.user ? home.makeFile("max_user_watches", QByteArray(c.user)) : home.at("absent");
        const QString inNamespace =
            c.inNamespace ? home.makeFile("max_inotify_watches", QByteArray(c.inNamespace)) : home.at("absent");
        EXPECT_EQ(InotifyEventStream::defaultWatchLimit(user, inNamespace), c.limit);
    }
}

TEST(InotifyEventStream, WhenTheAllowanceRunsOutATenthOfOurWatchesGoesBack)
{
    test::TempHome home;
    // 24 folders with a deep child each, plus the root, want 49 watches. That is well under the
    // limit of 1000 but over the allowance of 20.
    for (int i = 0; i < 24; ++i) home.makeFolder(QStringLiteral("root/%1/deep").arg(i));
    // Another program holds the rest of the allowance: the 21st watch finds none left.
    constexpr int allowance = 20;
    auto added = std::make_shared<std::atomic<int>>(0);
    InotifyEventStream::Options options;
    options.watchLimit = 1000;
    options.addWatch = [added](int fd, const char* path, std::uint32_t mask) {
        // Once 20 real watches have been added, every further add fails with ENOSPC, as when the
        // kernel's allowance is used up.
        if (added->load() >= allowance) {
            errno = ENOSPC;
            return -1;
        }
        const int wd = ::inotify_add_watch(fd, path, mask);
        if (wd >= 0) ++*added;
        return wd;
    };
    Watching watching({home.at("root")}, 0.01, options);
    EXPECT_TRUE(watching.stream().watchLimitReached());
    // The 21st add fails, and a tenth of the 20 (2) goes back, leaving 18.
    EXPECT_EQ(watching.stream().watchCount(), std::size_t(allowance - allowance / 10));

    // What we gave back stays free: a new folder takes no watch, and the root still reports.
    home.makeFolder("root/new");
    EXPECT_GE(watching.recorder.waitFor(home.at("root")), 0);
    // Drains the queue, so the new folder has been handled before the count is checked again.
    watching.queue().sync([] {});
    EXPECT_EQ(watching.stream().watchCount(), std::size_t(allowance - allowance / 10));
}

TEST(InotifyEventStream, QueueOverflowReportsEveryRoot)
{
    QFile limitFile("/proc/sys/fs/inotify/max_queued_events");
    // Reads the kernel's per-instance event queue limit. The test skips when it cannot be read or
    // exceeds 65536, which keeps the flood loop short.
    const int limit = limitFile.open(QIODevice::ReadOnly) ? limitFile.readAll().trimmed().toInt() : 0;
    if (limit <= 0 || limit > 65536) GTEST_SKIP() << "the kernel's event queue limit is " << limit;

    test::TempHome home;
    home.makeFolder("busy/flood");
    home.makeFolder("quiet");
    const QByteArray first = QFile::encodeName(home.makeFile("busy/flood/one", 1));
    const QByteArray second = QFile::encodeName(home.makeFile("busy/flood/two", 1));
    Watching watching({home.at("busy"), home.at("quiet")}, 0.01);

    // Hold the queue inside the first report while the kernel's queue fills up.
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool held = false;
    // Blocks the stream's queue inside its first delivery, so the stream cannot read events while
    // the kernel queue fills.
    watching.recorder.onBatch = [&](const QStringList&) {
        if (held) return;
        held = true;
        entered.set_value();
        released.wait();
    };
    write(home.at("busy/trigger"));
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
    // Alternating names keep the kernel from merging the events into one.
    for (int i = 0; i <= limit + 16; ++i) ::utimensat(AT_FDCWD, (i % 2 ? first : second).constData(), nullptr, 0);
    release.set_value();

    // The search starts at batch 1 to skip the trigger. After an overflow every root is reported,
    // including quiet, where nothing changed.
    EXPECT_GE(watching.recorder.waitFor(home.at("quiet"), 1), 1);
    EXPECT_GE(watching.recorder.waitFor(home.at("busy"), 1), 1);
}

TEST(InotifyEventStream, ReleasingFromInsideTheCallbackEndsTheStream)
{
    test::TempHome home;
    home.makeFolder("root");
    SerialQueue queue("test.release");
    std::unique_ptr<InotifyEventStream> stream;
    std::promise<void> released;
    int calls = 0;
    // The callback destroys the stream that is calling it, on the stream's own queue.
    stream = InotifyEventStream::create({home.at("root")}, 0.01, [&](const QStringList&) {
        ++calls;
        stream.reset();
        released.set_value();
    });
    queue.sync([&] {
        stream->setDispatchQueue(&queue);
        stream->start();
    });
    write(home.at("root/one"));
    ASSERT_EQ(released.get_future().wait_for(5s), std::future_status::ready);
    // This write comes after the stream is gone and must not produce a second call.
    write(home.at("root/two"));
    // Two empty syncs let the queue run any work it still holds, and any work that work queues,
    // before calls is counted.
    queue.sync([] {});
    queue.sync([] {});
    EXPECT_EQ(calls, 1);
}

TEST(InotifyEventStream, StopEndsReportsAndStartWatchesAfresh)
{
    test::TempHome home;
    home.makeFolder("root/a");
    Watching watching({home.at("root")}, 0.01);
    // stop runs on the queue, like every other call to the stream here.
    watching.queue().sync([&] { watching.stream().stop(); });
    // Stopping releases every watch.
    EXPECT_EQ(watching.stream().watchCount(), 0u);
    write(home.at("root/a/while-stopped"));
    watching.queue().sync([&] { EXPECT_TRUE(watching.stream().start()); });
    write(home.at("root/after-restart"));
    ASSERT_GE(watching.recorder.waitFor(home.at("root")), 0);
    // The write made while stopped is not reported after the restart: start watches afresh instead
    // of catching up.
    EXPECT_FALSE(watching.recorder.allPaths().contains(home.at("root/a")));
}

namespace {

// A stream under the contract: the real one, whose changes are made on disk, or the tests' fake,
// which is told of them.
class StreamUnderTest {
public:
    virtual ~StreamUnderTest() = default;
    virtual void change(const QString& folder) = 0;  // something inside folder changed
    virtual void recreate(const QString& root) = 0;  // the root was removed and made again
    virtual void stop() = 0;
    virtual void start() = 0;
    Recorder recorder;
};

// Changes are made on disk, so they reach the callback through the kernel.
class RealStream final : public StreamUnderTest {
public:
    RealStream(const QString& root, const QStringList& ignored)
    {
        stream_ = InotifyEventStream::create({root}, 0.01, recorder.callback());
        queue_.sync([&] {
            stream_->setIgnoredPaths(ignored);
            stream_->setDispatchQueue(&queue_);
            stream_->start();
        });
    }
    ~RealStream() override { queue_.sync([&] { stream_.reset(); }); }
    void change(const QString& folder) override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        // The counter gives every change a new file name, so each call creates an entry rather
        // than appending to an old one.
        write(folder + "/file-" + QString::number(++writes_));
    }
    void recreate(const QString& root) override
    {
        // The root is removed and made again, then a file is written in it so something changes
        // inside the new root.
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root));
        change(root);
    }
    void stop() override { queue_.sync([&] { stream_->stop(); }); }
    void start() override { queue_.sync([&] { stream_->start(); }); }

private:
    SerialQueue queue_{"test.contract.real"};
    std::unique_ptr<InotifyEventStream> stream_;
    int writes_ = 0;
};

// Changes are reported straight to the fake, so ignored paths and the stopped state must be
// applied by the fake itself.
class FakeStream final : public StreamUnderTest {
public:
    FakeStream(const QString& root, const QStringList& ignored)
    {
        stream_ = streams_.factory()({root}, 0.01, recorder.callback());
        queue_.sync([&] {
            stream_->setIgnoredPaths(ignored);
            stream_->setDispatchQueue(&queue_);
            stream_->start();
        });
    }
    ~FakeStream() override { queue_.sync([&] { stream_.reset(); }); }
    void change(const QString& folder) override { streams_.report({folder}); }
    void recreate(const QString& root) override { streams_.report({root}); }
    void stop() override { queue_.sync([&] { stream_->stop(); }); }
    void start() override { queue_.sync([&] { stream_->start(); }); }

private:
    SerialQueue queue_{"test.contract.fake"};
    test::FakeFileEventStreams streams_;
    std::unique_ptr<FileEventStream> stream_;
};

}  // namespace

// One contract for the real stream and the fake the view models' tests use: what a case does is
// made on disk for the real stream and told to the fake, and both must answer alike.
TEST(FileEventStreamContract, RealAndFakeStreamsReportAlike)
{
    struct Case {
        const char* name;
        std::function<void(StreamUnderTest&, test::TempHome&)> act;
        QStringList reported;     // relative to the home
        QStringList notReported;  // relative to the home
    };
    const Case cases[] = {
        {"a change is reported as its folder", [](StreamUnderTest& s, test::TempHome& h) { s.change(h.at("root/a")); },
         {"root/a"}, {}},
        {"ignored folders and all under them are never reported",
         [](StreamUnderTest& s, test::TempHome& h) {
             s.change(h.at("root/own"));
             s.change(h.at("root/own/deep"));
         },
         {}, {"root/own", "root/own/deep"}},
        {"nothing is reported while stopped",
         [](StreamUnderTest& s, test::TempHome& h) {
             s.stop();
             s.change(h.at("root/a"));
             s.start();
         },
         {}, {"root/a"}},
        {"a root made again is reported", [](StreamUnderTest& s, test::TempHome& h) { s.recreate(h.at("root")); },
         {"root"}, {}},
    };
    for (const bool real : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(real ? "real: " : "fake: ") + c.name);
            test::TempHome home;
            // root/own/deep exists from the start, so the ignored folder already has contents when
            // the stream begins.
            for (const char* folder : {"root/a", "root/mark", "root/own/deep"}) home.makeFolder(folder);
            const QStringList ignored{home.at("root/own")};
            std::unique_ptr<StreamUnderTest> stream;
            if (real) {
                stream = std::make_unique<RealStream>(home.at("root"), ignored);
            } else {
                stream = std::make_unique<FakeStream>(home.at("root"), ignored);
            }
            c.act(*stream, home);
            // Every case ends with a change to root/mark. Waiting for it gives a point after which
            // missing reports count as never sent.
            stream->change(home.at("root/mark"));
            ASSERT_GE(stream->recorder.waitFor(home.at("root/mark")), 0);
            for (const QString& folder : c.reported) {
                EXPECT_GE(stream->recorder.waitFor(home.at(folder)), 0) << folder.toStdString();
            }
            // Read after the waits, so it includes every batch that has arrived so far.
            const QStringList all = stream->recorder.allPaths();
            for (const QString& folder : c.notReported) EXPECT_FALSE(all.contains(home.at(folder))) << folder.toStdString();
        }
    }
}
