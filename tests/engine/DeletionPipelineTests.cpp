#include "engine/DeletionPipeline.h"

#include "platform/WorkPool.h"
#include "support/HeldWorkPool.h"

#include <gtest/gtest.h>

#include <QSet>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace vessa {
namespace {

ScannableItem item(const QString& path, qint64 size = 10)
{
    return ScannableItem::atPath(path, size, true, EnrichmentKey{"url:" + path}, std::nullopt);
}

// Records which items it deleted, on which thread, and which ran at the same time as another
// whose path holds or lies inside theirs. Paths under "/fail" fail; paths under "/alone" are
// not to be deleted alongside others. Says it freed each item's size.
class RecordingExecutor final : public CleanupExecuting {
public:
    qint64 deleteItem(const ScannableItem& item) override
    {
        {
            std::lock_guard lock(mutex_);
            for (const QString& other : running_) {
                if (other == item.url || other.startsWith(item.url + '/') || item.url.startsWith(other + '/'))
                    overlapped_ = true;
            }
            running_.insert(item.url);
            deleted_.push_back(item.url);
            threads_.push_back(std::this_thread::get_id());
        }
        std::this_thread::yield();
        {
            std::lock_guard lock(mutex_);
            running_.remove(item.url);
        }
        if (item.url.startsWith("/fail")) throw std::runtime_error(("could not delete " + item.url).toStdString());
        return item.size;
    }
    bool deletesAlongsideOthers(const ScannableItem& item) const override { return !item.url.startsWith("/alone"); }

    std::vector<QString> deleted() const
    {
        std::lock_guard lock(mutex_);
        return deleted_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    bool overlapped() const
    {
        std::lock_guard lock(mutex_);
        return overlapped_;
    }

private:
    mutable std::mutex mutex_;
    QSet<QString> running_;
    std::vector<QString> deleted_;
    std::vector<std::thread::id> threads_;
    bool overlapped_ = false;
};

// What the caller hears for each item, asked for in order: the bytes freed when deleted, else
// the failure.
std::vector<std::string> askInOrder(DeletionPipeline& pipeline, const std::vector<ScannableItem>& items)
{
    std::vector<std::string> heard;
    for (const auto& i : items) {
        try {
            heard.push_back(std::to_string(pipeline.deleteItem(i)));
        } catch (const std::exception& error) {
            heard.emplace_back(error.what());
        }
    }
    return heard;
}

TEST(DeletionPipeline, EveryItemOnceOutcomesInOrderAndOverlappingItemsNeverAtOnce)
{
    std::vector<ScannableItem> items;
    std::vector<std::string> expected;
    // Each item's freed figure reaches its caller, whether it went ahead or when asked for.
    for (int n = 0; n < 60; ++n) {
        const QString path = QString(n % 7 == 3 ? "/fail/%1" : n % 11 == 5 ? "/alone/%1" : "/v/%1").arg(n);
        items.push_back(item(path, 100 + n));
        expected.push_back(path.startsWith("/fail") ? ("could not delete " + path).toStdString()
                                                    : std::to_string(100 + n));
    }
    // A folder and an item inside it, and one place listed twice: none of these go ahead.
    for (const char* path : {"/nest", "/nest/inner", "/twice"}) {
        items.push_back(item(path));
        expected.emplace_back("10");
    }
    ScannableItem twice = item("/twice", 7);
    twice.id = "/twice#second";
    items.push_back(twice);
    expected.emplace_back("7");

    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        WorkPool pool(threads);
        auto executor = std::make_shared<RecordingExecutor>();
        std::vector<std::string> heard;
        {
            DeletionPipeline pipeline(executor, items, {}, pool);
            heard = askInOrder(pipeline, items);
        }
        EXPECT_EQ(heard, expected);
        auto deleted = executor->deleted();
        ASSERT_EQ(deleted.size(), items.size());
        EXPECT_EQ(QSet<QString>(deleted.begin(), deleted.end()).size(), qsizetype(items.size()) - 1);
        EXPECT_FALSE(executor->overlapped());
        // Items kept back go on the caller's thread when asked for.
        const auto caller = std::this_thread::get_id();
        for (std::size_t n = 0; n < deleted.size(); ++n) {
            if (deleted[n].startsWith("/alone") || deleted[n].startsWith("/nest") || deleted[n] == "/twice") {
                EXPECT_EQ(executor->threads()[n], caller) << deleted[n].toStdString();
            }
        }
    }
}

TEST(DeletionPipeline, AnItemOutsideTheRunIsDeletedWhenAskedFor)
{
    WorkPool pool(2);
    auto executor = std::make_shared<RecordingExecutor>();
    DeletionPipeline pipeline(executor, {item("/v/a")}, {}, pool);
    pipeline.deleteItem(item("/v/other"));
    ASSERT_EQ(executor->deleted().size(), 1u);
    EXPECT_EQ(executor->deleted().front(), "/v/other");
    EXPECT_EQ(executor->threads().front(), std::this_thread::get_id());
}

TEST(DeletionPipeline, OnceStoppedNothingThatHadNotBegunBegins)
{
    // The only pool thread is held, so every item started ahead stays queued.
    test::HeldWorkPool held;
    auto executor = std::make_shared<RecordingExecutor>();
    std::stop_source stop;
    std::vector<ScannableItem> items;
    for (int n = 0; n < 10; ++n) items.push_back(item(QString("/v/%1").arg(n)));
    {
        DeletionPipeline pipeline(executor, items, stop.get_token(), held.pool);
        pipeline.deleteItem(items[0]);  // run here; the next ones are queued behind the held thread
        stop.request_stop();
        held.release();
        held.holder().join();
    }
    EXPECT_EQ(executor->deleted(), std::vector<QString>{"/v/0"});
}

}  // namespace
}  // namespace vessa
