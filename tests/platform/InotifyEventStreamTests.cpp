#include "platform/InotifyEventStream.h"
#include "platform/SerialQueue.h"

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
    struct Batch {
        QStringList paths;
        Clock::time_point at;
    };

    FileEventStream::Callback callback()
    {
        return [this](const QStringList& paths) {
            if (onBatch) onBatch(paths);
            std::lock_guard held(mutex_);
            batches_.push_back({paths, Clock::now()});
            changed_.notify_all();
        };
    }

    // The index of the first batch at or after `from` that holds path, or -1 after timeout.
    int waitFor(const QString& path, std::size_t from = 0, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock held(mutex_);
        int found = -1;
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
    Watching(const QStringList& roots, double latency, InotifyEventStream::Options options = {})
    {
        stream_ = InotifyEventStream::create(roots, latency, recorder.callback(), options);
        EXPECT_NE(stream_, nullptr);
        queue_.sync([&] {
            stream_->setDispatchQueue(&queue_);
            EXPECT_TRUE(stream_->start());
        });
    }
    ~Watching() { release(); }

    void release()
    {
        queue_.sync([&] { stream_.reset(); });
    }
    InotifyEventStream& stream() { return *stream_; }
    SerialQueue& queue() { return queue_; }

    Recorder recorder;

private:
    SerialQueue queue_{"test.inotify"};
    std::unique_ptr<InotifyEventStream> stream_;
};

void write(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append)) << path.toStdString();
    file.write(bytes);
}

void rename(const QString& from, const QString& to)
{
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
        test::TempHome home;
        home.makeFile("root/a/old.txt", 1);
        home.makeFile("root/a/b/old.txt", 1);
        Watching watching({home.at("root")}, 0.01);
        c.change(home);
        EXPECT_GE(watching.recorder.waitFor(home.at(c.folder)), 0)
            << watching.recorder.allPaths().join(" ").toStdString();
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
    const int first = watching.recorder.waitFor(home.at("root/new/deep/deeper"));
    ASSERT_GE(first, 0) << watching.recorder.allPaths().join(" ").toStdString();
    EXPECT_GE(watching.recorder.waitFor(home.at("root")), 0);
    write(home.at("root/new/deep/deeper/later.txt"));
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
    ASSERT_GE(watching.recorder.waitFor(home.at("root")), 0);
    const std::size_t afterMoves = watching.recorder.count();

    write(home.at("root/incoming/inner/new.txt"));
    write(home.at("outside/leaving/inner/new.txt"));
    write(home.at("root/mark/new.txt"));
    EXPECT_GE(watching.recorder.waitFor(home.at("root/incoming/inner"), afterMoves), 0);
    ASSERT_GE(watching.recorder.waitFor(home.at("root/mark"), afterMoves), 0);
    for (const QString& path : watching.recorder.allPaths()) {
        EXPECT_FALSE(path.startsWith(home.at("root/leaving"))) << path.toStdString();
        EXPECT_FALSE(path.startsWith(home.at("outside"))) << path.toStdString();
    }
}

TEST(InotifyEventStream, LinksAreNotFollowed)
{
    test::TempHome home;
    home.makeFolder("target");
    home.makeFolder("root/mark");
    home.makeLink("root/link", home.at("target"));
    home.makeLink("linked-root", home.at("target"));
    Watching watching({home.at("root"), home.at("linked-root")}, 0.01);
    write(home.at("target/file.txt"));
    write(home.at("root/mark/file.txt"));
    ASSERT_GE(watching.recorder.waitFor(home.at("root/mark")), 0);
    EXPECT_EQ(watching.recorder.allPaths(), QStringList{home.at("root/mark")});
    EXPECT_EQ(watching.stream().watchCount(), 2u);
}

TEST(InotifyEventStream, FirstChangeAfterAQuietSpellComesAtOnceLaterOnesAfterTheLatency)
{
    test::TempHome home;
    for (const char* folder : {"root/a", "root/b", "root/c", "root/d"}) home.makeFolder(folder);
    constexpr auto latency = 300ms;
    Watching watching({home.at("root")}, std::chrono::duration<double>(latency).count());

    const auto written = Clock::now();
    write(home.at("root/a/f"));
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
    EXPECT_GE(batch.at - firstAt, latency - 20ms);
    EXPECT_TRUE(batch.paths.contains(home.at("root/b")) && batch.paths.contains(home.at("root/c")))
        << batch.paths.join(" ").toStdString();
}

TEST(InotifyEventStream, WatchLimitKeepsWhatItHasAndSaysSo)
{
    test::TempHome home;
    for (const char* folder : {"root/a/x", "root/b", "root/c"}) home.makeFolder(folder);
    {
        Watching unlimited({home.at("root")}, 0.01);
        EXPECT_FALSE(unlimited.stream().watchLimitReached());
        EXPECT_EQ(unlimited.stream().watchCount(), 5u);
    }
    Watching limited({home.at("root")}, 0.01, InotifyEventStream::Options{2, {}});
    EXPECT_TRUE(limited.stream().watchLimitReached());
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
    for (const char* folder : {"one/a/b/c/d/e", "two/x/y/z"}) home.makeFolder(folder);
    Watching limited({home.at("one"), home.at("two")}, 0.01, InotifyEventStream::Options{4, {}});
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
    const Case cases[] = {
        {"65536\n", nullptr, 16384}, {"8192", nullptr, 2048}, {"3", nullptr, 1}, {"garbage", nullptr, 2048},
        {"-5", nullptr, 2048}, {nullptr, nullptr, 2048},
        // A user namespace limited below the system's allowance: its limit holds.
        {"192496", "2000", 500}, {"2000", "192496", 500}, {nullptr, "2000", 500}, {"garbage", "2000", 500},
        {"8192", "0", 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "(missing)") + " / " + (c.inNamespace ? c.inNamespace : "(missing)"));
        const QString user = c.user ? home.makeFile("max_user_watches", QByteArray(c.user)) : home.at("absent");
        const QString inNamespace =
            c.inNamespace ? home.makeFile("max_inotify_watches", QByteArray(c.inNamespace)) : home.at("absent");
        EXPECT_EQ(InotifyEventStream::defaultWatchLimit(user, inNamespace), c.limit);
    }
}

TEST(InotifyEventStream, WhenTheAllowanceRunsOutATenthOfOurWatchesGoesBack)
{
    test::TempHome home;
    for (int i = 0; i < 24; ++i) home.makeFolder(QStringLiteral("root/%1/deep").arg(i));
    // Another program holds the rest of the allowance: the 21st watch finds none left.
    constexpr int allowance = 20;
    auto added = std::make_shared<std::atomic<int>>(0);
    InotifyEventStream::Options options;
    options.watchLimit = 1000;
    options.addWatch = [added](int fd, const char* path, std::uint32_t mask) {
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
    EXPECT_EQ(watching.stream().watchCount(), std::size_t(allowance - allowance / 10));

    // What we gave back stays free: a new folder takes no watch, and the root still reports.
    home.makeFolder("root/new");
    EXPECT_GE(watching.recorder.waitFor(home.at("root")), 0);
    watching.queue().sync([] {});
    EXPECT_EQ(watching.stream().watchCount(), std::size_t(allowance - allowance / 10));
}

TEST(InotifyEventStream, QueueOverflowReportsEveryRoot)
{
    QFile limitFile("/proc/sys/fs/inotify/max_queued_events");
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
    write(home.at("root/two"));
    queue.sync([] {});
    queue.sync([] {});
    EXPECT_EQ(calls, 1);
}

TEST(InotifyEventStream, StopEndsReportsAndStartWatchesAfresh)
{
    test::TempHome home;
    home.makeFolder("root/a");
    Watching watching({home.at("root")}, 0.01);
    watching.queue().sync([&] { watching.stream().stop(); });
    EXPECT_EQ(watching.stream().watchCount(), 0u);
    write(home.at("root/a/while-stopped"));
    watching.queue().sync([&] { EXPECT_TRUE(watching.stream().start()); });
    write(home.at("root/after-restart"));
    ASSERT_GE(watching.recorder.waitFor(home.at("root")), 0);
    EXPECT_FALSE(watching.recorder.allPaths().contains(home.at("root/a")));
}
