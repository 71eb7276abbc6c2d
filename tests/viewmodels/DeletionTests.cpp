/*
 * Tests a delete through CleanupViewModel from confirmation to the updated list, mostly with the
 * fake executor of ViewModelWorld and, in a later part, with the real SystemCleanupExecutor in a
 * temporary home. deleteSelected returns at once with the phase set to cleaning; the work runs off
 * the main thread and its results arrive through the event loop, so each test pumps events until
 * the phase changes. At the end the model updates groups, selection, totals, message, the
 * last-cleanup record and the saved scan cache. Gate holds the worker at a chosen item so a test
 * can look at the model mid-delete.
 */
#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ScanFakes.h"
#include "ViewModelFakes.h"

#include "engine/SystemCleanupExecutor.h"
#include "model/LocalizedStrings.h"
#include "platform/Locations.h"
#include "probes/ByteCountFormatter.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

QString bytes(qint64 count)
{
    // Formats a byte count with the same shared formatter the model's messages use, so expected
    // texts match exactly.
    return sharedByteCountFormatter().string(count);
}

std::vector<QString> urls(const std::vector<ScannableItem>& items)
{
    std::vector<QString> result;
    for (const auto& i : items) result.push_back(i.url);
    return result;
}

// Blocks the delete worker inside the executor until the test lets it go on.
class Gate {
public:
    // Marks the worker as waiting and wakes waitUntilWaiting before blocking until open is called;
    // waiting_ is never reset, so each Gate serves one hold and a second hold needs a new Gate.
    void wait()
    {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    // Gives up after ten seconds and returns false, so a worker that never arrives fails the test
    // instead of hanging it.
    bool waitUntilWaiting()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_; });
    }
    // Setting open_ under the mutex before notifying keeps the wait predicate from missing the
    // change.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool open_ = false;
};

TEST(Deletion, OutcomesTextsPhaseAndBookkeeping)
{
    struct Case {
        const char* name;
        std::vector<QString> failing;  // "throw" makes the executor throw a plain exception
        CleanupPhase phase;
        QString message;
        std::vector<QString> remaining;
        bool saved;     // the list as it now stands, for the next start
        bool recorded;  // as the last cleanup, in place of the earlier one
        qint64 freed;
    };
    const QString x = "/v/x", y = "/v/y", z = "/v/z";
    // In "success", x and y free 100 + 300 = 400 and the unselected z stays. In "partial", y fails
    // through failItem, so 100 is freed and the phase carries "y: no access". In "all failed", x
    // fails through failItem and y throws, and the two texts are joined in list order.
    const Case cases[] = {
        {"success", {}, CleanupPhase::idle(), LocalizedStrings::cleanupSuccess(2, bytes(400)), {z}, true, true, 400},
        // The list is saved as it stands, though another item failed; only a delete in which
        // nothing failed is the last cleanup.
        {"partial",
         {y},
         CleanupPhase::error("y: no access"),
         LocalizedStrings::cleanupPartialFailure(1, 1),
         {y, z},
         true,
         false,
         100},
        {"all failed",
         {x, "throw"},
         CleanupPhase::error("x: no access\ny: broken tool"),
         LocalizedStrings::text(LocalizedStrings::errorDeleteFailed),
         {x, y, z},
         false,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewModelWorld world;
        for (const auto& id : c.failing) {
            // "throw" is a marker for the hook below, not an item id.
            if (id != "throw") world.executor->failItem(id, "no access");
        }
        if (std::find(c.failing.begin(), c.failing.end(), "throw") != c.failing.end()) {
            // Only y throws, so x's failure still comes from failItem.
            world.executor->onDelete = [](const ScannableItem& deleted) {
                if (deleted.name == "y") throw std::runtime_error("broken tool");
            };
        }
        auto model = world.make();
        // An earlier record three days back with 777 bytes lets each case tell whether the delete
        // replaced it.
        const QDateTime earlierCleanup = world.clock->now().addDays(-3);
        model->setLastCleanupDate(earlierCleanup);
        model->setLastCleanupFreedBytes(777);
        // The clock moves on so that a new record's date differs from the earlier one.
        world.clock->advance(std::chrono::hours(1));
        const auto ix = item(x, 100), iy = item(y, 300), iz = item(z, 50);
        model->setGroups(
            {group("g1", CleanupSection::caches(), {ix, iy}), group("g2", CleanupSection::caches(), {iz})});
        model->setSelected(true, ix);
        model->setSelected(true, iy);
        const QThread* mainThread = QThread::currentThread();

        ASSERT_TRUE(model->deleteSelected());
        EXPECT_EQ(model->phase(), CleanupPhase::cleaning());
        ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));

        EXPECT_EQ(urls(world.executor->deleted()), (std::vector<QString>{x, y}));
        // Every executor call must have run off the main thread.
        for (QThread* thread : world.executor->threads()) EXPECT_NE(thread, mainThread);
        EXPECT_EQ(model->phase(), c.phase);
        EXPECT_EQ(model->cleanupMessage(), c.message);
        std::vector<QString> remaining;
        for (const auto& g : model->groups()) {
            for (const auto& i : urls(g.items)) remaining.push_back(i);
        }
        EXPECT_EQ(remaining, c.remaining);
        // The figures of what is left add up as if worked out from it afresh.
        EXPECT_EQ(model->totalBytes(), GroupConsolidation::distinctBytes(model->groups()));
        EXPECT_EQ(model->foundTotalBytes(), model->totalBytes());
        EXPECT_EQ(model->selectedBytes(), GroupConsolidation::selectedBytes(model->groups(), model->selectedItemIDs()));
        // Failed items stay selected so they can be tried again; deleted ones leave both sets.
        for (const auto& id : {x, y}) {
            // y counts as failed when it is listed by id or when the throwing hook is set.
            const bool failed = std::find(c.failing.begin(), c.failing.end(), id) != c.failing.end() ||
                                (id == y && std::find(c.failing.begin(), c.failing.end(), "throw") != c.failing.end());
            EXPECT_EQ(model->selectedItemIDs().contains(id), failed) << id.toStdString();
            EXPECT_EQ(model->userOverriddenIDs().contains(id), failed) << id.toStdString();
        }
        // The scan cache is written off the main thread; waiting first keeps the file check from
        // racing the write.
        model->waitForScanCacheWrites();
        // In "all failed" nothing was saved before or by the delete, so no file exists.
        EXPECT_EQ(QFile::exists(world.scanCachePath()), c.saved);
        EXPECT_EQ(model->lastCleanupDate(), c.recorded ? world.clock->now() : earlierCleanup);
        EXPECT_EQ(model->lastCleanupFreedBytes(), c.recorded ? c.freed : 777);
        // After a restart the list is what the delete left, beside the last cleanup shown now.
        if (c.saved) {
            const auto saved = world.scanCacheStore()->load();
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->lastCleanupDate, model->lastCleanupDate());
            EXPECT_EQ(saved->lastCleanupFreedBytes, model->lastCleanupFreedBytes());
            std::vector<QString> listed;
            for (const auto& g : saved->groups) {
                for (const auto& i : urls(g.items)) listed.push_back(i);
            }
            EXPECT_EQ(listed, c.remaining);
        }
    }
}

TEST(Deletion, TheFreedFigureIsWhatLeftTheDiskAndAFailedItemShowsWhatIsLeft)
{
    ViewModelWorld world;
    const QString cache = "/v/cache", linked = "/v/linked", store = "/v/store";
    // The store's files are hard-linked from elsewhere: deleting it frees nothing of them.
    world.executor->freeBytes(linked, 4096);
    world.executor->freeBytes(store, 0);
    world.executor->onDelete = [&](const ScannableItem& deleted) {
        if (deleted.url == cache)
            throw FileRemovalError::removalFailed(deleted.name, deleted.url,
                                                  {{cache + "/root-owned", EACCES, "Permission denied"}}, 9'300'000,
                                                  3'000'000);
    };
    auto model = world.make();
    const auto ic = item(cache, 12'300'000), il = item(linked, 50'000), is = item(store, 80'000);
    model->setGroups({group("g", CleanupSection::caches(), {ic, il, is})});
    for (const auto& i : {ic, il, is}) model->setSelected(true, i);

    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));

    // "linked" and "store" went and the cache failed, so the counts are 2 and 1.
    EXPECT_EQ(model->cleanupMessage(), LocalizedStrings::cleanupPartialFailure(2, 1));
    // A delete with a failure is not the last cleanup, though its list is saved.
    EXPECT_EQ(model->lastCleanupFreedBytes(), std::nullopt);
    // The failed item stays, selected, at the size of what is left of it.
    ASSERT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(model->groups()[0].items, (std::vector<ScannableItem>{item(cache, 3'000'000)}));
    EXPECT_TRUE(model->selectedItemIDs().contains(cache));
    // The found figure now is just what is left of the cache.
    EXPECT_EQ(model->foundTotalBytes(), 3'000'000);
    model->waitForScanCacheWrites();
    const auto saved = world.scanCacheStore()->load();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->groups.size(), 1u);
    EXPECT_EQ(saved->groups[0].items, (std::vector<ScannableItem>{item(cache, 3'000'000)}));

    // A clean delete says what it freed.
    world.executor->onDelete = {};
    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));
    EXPECT_EQ(model->cleanupMessage(), LocalizedStrings::cleanupSuccess(1, bytes(3'000'000)));
    EXPECT_EQ(model->lastCleanupFreedBytes(), std::optional<qint64>(3'000'000));
}

TEST(Deletion, WaitsOffTheMainThreadInListOrderAndRefusesMeanwhile)
{
    ViewModelWorld world;
    auto gate = std::make_shared<Gate>();
    world.executor->onDelete = [gate](const ScannableItem& deleted) {
        if (deleted.url == "/v/first") gate->wait();
    };
    auto model = world.make();
    const auto first = item("/v/first", 1), second = item("/v/second", 2), third = item("/v/third", 3);
    model->setGroups(
        {group("g1", CleanupSection::caches(), {first, second}), group("g2", CleanupSection::caches(), {third})});
    // The items are selected in reverse, yet the executor sees them in list order.
    for (const auto& i : {third, second, first}) model->setSelected(true, i);
    auto enricher = std::make_shared<FakeEnricher>();
    model->setEnricher(enricher);

    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(gate->waitUntilWaiting());
    EXPECT_EQ(model->phase(), CleanupPhase::cleaning());
    int ended = 0;
    // While cleaning, a scan is refused by calling its end callback at once and leaving the phase
    // as it was.
    model->startScan(false, [&] { ++ended; });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(model->phase(), CleanupPhase::cleaning());
    // A second delete is refused while the first is held at the gate.
    EXPECT_FALSE(model->deleteSelected());
    gate->open();
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    EXPECT_EQ(urls(world.executor->deleted()), (std::vector<QString>{"/v/first", "/v/second", "/v/third"}));
    EXPECT_TRUE(model->groups().empty());
}

// The busy line counts confirmed items as they are tried, failed ones included: an item with a
// selected item inside it counts for both.
TEST(Deletion, TheBusyLineSaysHowFarTheDeleteIs)
{
    ViewModelWorld world;
    auto gate = std::make_shared<Gate>();
    world.executor->onDelete = [gate](const ScannableItem& deleted) {
        if (deleted.url == "/v/second") gate->wait();
    };
    // "/v/third" fails; the busy line still counts it once it has been tried.
    world.executor->failItem("/v/third", "no access");
    auto model = world.make();
    const auto first = item("/v/first", 1), inner = item("/v/first/inner", 1), second = item("/v/second", 2),
               third = item("/v/third", 3);
    model->setGroups({group("g1", CleanupSection::caches(), {first, inner, second}),
                      group("g2", CleanupSection::caches(), {third})});
    for (const auto& i : {first, inner, second, third}) model->setSelected(true, i);
    std::vector<CleanupViewModel::DeletionProgress> told;
    QObject::connect(model.get(), &CleanupViewModel::deletionProgressChanged, [&] {
        if (model->deletionProgress()) told.push_back(*model->deletionProgress());
    });
    EXPECT_EQ(model->deletionStatusText(), "Deleting…");

    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(gate->waitUntilWaiting());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->deletionProgress() && model->deletionProgress()->done == 2; }));
    EXPECT_EQ(model->deletionProgress(), (CleanupViewModel::DeletionProgress{2, 4}));
    EXPECT_EQ(model->deletionStatusText(), "Deleting 2 of 4 items…");
    gate->open();
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));

    using P = CleanupViewModel::DeletionProgress;
    // The first report is 0 of 4. "first" then counts with its confirmed inner item, giving 2,
    // while "second" waits at the gate; "second" gives 3 and the failed "third" gives 4.
    EXPECT_EQ(told, (std::vector<P>{{0, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(model->deletionProgress(), std::nullopt);
    // Once the delete ends, the progress is cleared and the text falls back to the one without
    // figures.
    EXPECT_EQ(model->deletionStatusText(), "Deleting…");

    // One item takes the singular.
    auto lastGate = std::make_shared<Gate>();
    world.executor->onDelete = [lastGate](const ScannableItem&) { lastGate->wait(); };
    const auto last = item("/v/last", 1);
    model->setGroups({group("g3", CleanupSection::caches(), {last})});
    model->setSelected(true, last);
    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(lastGate->waitUntilWaiting());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->deletionProgress().has_value(); }));
    EXPECT_EQ(model->deletionStatusText(), "Deleting 0 of 1 item…");
    lastGate->open();
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));
}

// A long delete tells the main thread how far it is about a hundred times, not once per item.
TEST(Deletion, ProgressOfAThousandItemsComesInHundredths)
{
    ViewModelWorld world;
    auto model = world.make();
    std::vector<ScannableItem> items;
    for (int n = 0; n < 1000; ++n) items.push_back(item(QString("/v/item%1").arg(n), 1));
    model->setGroups({group("g", CleanupSection::caches(), items)});
    for (const auto& i : items) model->setSelected(true, i);
    std::vector<CleanupViewModel::DeletionProgress> told;
    QObject::connect(model.get(), &CleanupViewModel::deletionProgressChanged, [&] {
        if (model->deletionProgress()) told.push_back(*model->deletionProgress());
    });
    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));
    // 1000 items reported every 10 items gives 0, 10, … 1000, or 101 reports.
    ASSERT_EQ(told.size(), 101u);
    for (std::size_t n = 0; n < told.size(); ++n) EXPECT_EQ(told[n].done, qint64(n) * 10);
    EXPECT_EQ(told.back(), (CleanupViewModel::DeletionProgress{1000, 1000}));
}

TEST(Deletion, OnlyWhatWasConfirmedIsDeleted)
{
    ViewModelWorld world;
    auto model = world.make();
    const auto a = item("/v/a", 10), b = item("/v/b", 20), late = item("/v/late", 30);
    model->setGroups({group("g", CleanupSection::caches(), {a, b, late})});
    model->setSelected(true, a);
    model->setSelected(true, b);
    // The snapshot is what the confirmation shows: the ids of a and b, 10 + 20 = 30 bytes, 2 items
    // in 1 group.
    const auto snapshot = model->selectionSnapshot();
    EXPECT_EQ(snapshot.ids, (QSet<FileUrl>{a.id, b.id}));
    EXPECT_EQ(snapshot.bytes, 30);
    EXPECT_EQ(snapshot.itemCount, 2);
    EXPECT_EQ(snapshot.groupCount, 1);

    model->setSelected(true, late);  // selected while the confirmation was open
    model->setSelected(false, b);    // and one unselected
    // The delete keeps only confirmed ids that are still selected: "late" was never confirmed and
    // b was unselected, so only a goes.
    ASSERT_TRUE(model->deleteSelected(snapshot.ids));
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    EXPECT_EQ(urls(world.executor->deleted()), std::vector<QString>{"/v/a"});
    // An item selected after the confirmation stays selected for a later delete.
    EXPECT_TRUE(model->selectedItemIDs().contains(late.id));

    // An empty confirmation deletes nothing.
    ASSERT_TRUE(model->deleteSelected(QSet<FileUrl>{}));
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    EXPECT_EQ(world.executor->deleted().size(), 1u);
    EXPECT_EQ(model->cleanupMessage(), LocalizedStrings::cleanupSuccess(0, bytes(0)));
}

// The delete reads the list it was confirmed over, shared rather than copied: a group changed or
// added while the delete plans and runs changes the model's list, never the delete's.
TEST(Deletion, TheListChangedInPlaceDuringADeleteIsCopiedNotChangedUnderIt)
{
    ViewModelWorld world;
    auto gate = std::make_shared<Gate>();
    world.executor->onDelete = [gate](const ScannableItem& deleted) {
        if (deleted.url == "/v/i0") gate->wait();
    };
    auto model = world.make();
    // Long enough that the delete is still planning over the list when it changes.
    std::vector<ScannableItem> items;
    // 2000 items keep the delete busy planning while the list is changed below.
    for (int n = 0; n < 2000; ++n) items.push_back(item(QString("/v/i%1").arg(n), 1));
    model->setGroups({group("g1", CleanupSection::caches(), items)});
    QSet<FileUrl> all;
    for (const auto& i : items) all.insert(i.id);
    model->setSelectedItemIDs(all);

    ASSERT_TRUE(model->deleteSelected());
    const auto added = item("/v/added", 5), other = item("/v/other", 7);
    // Group 0 now holds the first item and a new one, and a second group is added; the model's
    // totals follow the new list at once.
    model->replaceGroup(0, group("g1", CleanupSection::caches(), {items[0], added}));
    model->appendGroup(group("g2", CleanupSection::caches(), {other}));
    ASSERT_EQ(model->groups().size(), 2u);
    EXPECT_EQ(model->groups()[0].items.size(), 2u);
    EXPECT_EQ(model->totalBytes(), 1 + 5 + 7);
    ASSERT_TRUE(gate->waitUntilWaiting());
    gate->open();
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));

    // Every confirmed item of the list as it was, and only those, went.
    EXPECT_EQ(world.executor->deleted().size(), items.size());
    ASSERT_EQ(model->groups().size(), 2u);
    // "/v/i0" left with the delete and the added item stays.
    EXPECT_EQ(urls(model->groups()[0].items), std::vector<QString>{"/v/added"});
    EXPECT_EQ(urls(model->groups()[1].items), std::vector<QString>{"/v/other"});
    EXPECT_EQ(model->totalBytes(), 5 + 7);
}

TEST(Deletion, ANestedItemGoesWithItsOuterFolder)
{
    ViewModelWorld world;
    auto model = world.make();
    const auto outer = item("/v/a", 100), inner = item("/v/a/b", 40), other = item("/v/c", 5);
    model->setGroups(
        {group("g1", CleanupSection::caches(), {inner, other}), group("g2", CleanupSection::caches(), {outer})});
    model->setSelected(true, inner);
    model->setSelected(true, outer);

    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));
    // Only the outer folder is handed to the executor; the inner item rides with it.
    EXPECT_EQ(urls(world.executor->deleted()), std::vector<QString>{"/v/a"});
    ASSERT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(urls(model->groups()[0].items), std::vector<QString>{"/v/c"});
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());
    EXPECT_EQ(model->lastCleanupFreedBytes(), 100);
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
    // The count is 2, the outer item and its confirmed inner one, and 100 bytes are freed, the
    // outer item's listed size, which the inner 40 does not add to.
    EXPECT_EQ(model->cleanupMessage(), LocalizedStrings::cleanupSuccess(2, bytes(100)));
}

TEST(Deletion, ADeleteStopsTheModelPassesAndARunningScanRefusesIt)
{
    ViewModelWorld world;
    auto model = world.make();
    auto d = item("/v/d", 10);
    auto discover = group("discover.caches", CleanupSection::caches(), {d}, Safety::revisar);
    discover.providerID = {"discover"};
    model->setGroups({discover});
    model->setSelected(true, d);
    auto enricher = std::make_shared<FakeEnricher>();
    auto reviewer = std::make_shared<FakeReviewer>();
    model->setEnricher(enricher);
    model->setReviewer(reviewer);
    model->setIsEnrichmentAvailable([] { return true; });
    model->setIsReviewAvailable([] { return true; });

    // A scan is set running while enrichment and review are active.
    model->setPhase(CleanupPhase::scanning());
    model->startEnrichment();
    model->startReview();
    ASSERT_TRUE(model->isEnriching());
    ASSERT_TRUE(model->isReviewing());
    // The refused delete still stops enrichment and review and clears the keys under analysis,
    // while the scan's phase and the list stay as they were.
    EXPECT_FALSE(model->deleteSelected());
    EXPECT_FALSE(model->isEnriching());
    EXPECT_FALSE(model->isReviewing());
    EXPECT_TRUE(model->analyzingKeys().empty());
    EXPECT_EQ(model->phase(), CleanupPhase::scanning());
    EXPECT_EQ(model->groups().size(), 1u);
    EXPECT_TRUE(world.executor->deleted().empty());
}

// With nothing being analysed, starting a delete announces no change that redraws the list:
// on a large list that redraw kept the main thread busy for a third of a second.
TEST(Deletion, StartingADeleteLeavesTheListAsItIsUntilTheEnd)
{
    ViewModelWorld world;
    auto model = world.make();
    const auto a = item("/v/a", 10), b = item("/v/b", 20);
    model->setGroups({group("g", CleanupSection::caches(), {a, b})});
    model->setSelected(true, a);
    int listChanges = 0;
    // These three signals redraw the list; none may fire when the delete starts.
    for (auto changed : {&CleanupViewModel::analyzingKeysChanged, &CleanupViewModel::groupsChanged,
                         &CleanupViewModel::aiDiscoveredURLsChanged}) {
        QObject::connect(model.get(), changed, [&] { ++listChanges; });
    }
    ASSERT_TRUE(model->deleteSelected());
    EXPECT_EQ(listChanges, 0);
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    // Exactly one change arrives, when the list that is left is set.
    EXPECT_EQ(listChanges, 1);  // the list that is left
    EXPECT_EQ(urls(model->groups().front().items), std::vector<QString>{b.url});
}

TEST(Deletion, AModelThatGoesMidDeleteWaitsForTheRunningItem)
{
    ViewModelWorld world;
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> opened = false;
    world.executor->onDelete = [gate](const ScannableItem& deleted) {
        if (deleted.url == "/v/first") gate->wait();
    };
    auto model = world.make();
    const auto first = item("/v/first", 1), second = item("/v/second", 2);
    model->setGroups({group("g", CleanupSection::caches(), {first, second})});
    model->setSelected(true, first);
    model->setSelected(true, second);
    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(gate->waitUntilWaiting());

    std::atomic<bool> destroying = false;
    // The opener waits until the model is being destroyed, then sleeps so the destruction has
    // started blocking before the gate opens.
    std::thread opener([&] {
        while (!destroying) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        opened = true;
        gate->open();
    });
    destroying = true;
    // Destroying the model blocks until the item under way returns from the executor.
    model.reset();
    EXPECT_TRUE(opened);  // the destruction waited for the item under way
    opener.join();
    // Events queued by the worker are given time to arrive after the model is gone.
    pumpEventsUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(world.executor->deleted().front().url, "/v/first");
}

TEST(Deletion, DeletedAndVanishedItemsLeaveThePendingReviewCandidates)
{
    ViewModelWorld world;
    world.executor->failItem("/v/failed", "in use");
    world.executor->onDelete = [](const ScannableItem& deleted) {
        if (deleted.url == "/v/vanished")
            throw FileRemovalError::removalFailed(deleted.name, deleted.url, {{deleted.url, ENOENT, "gone"}});
    };
    auto model = world.make();
    const auto gone = item("/v/deleted", 10), vanished = item("/v/vanished", 20), failed = item("/v/failed", 30);
    model->setGroups({group("g", CleanupSection::caches(), {gone, vanished, failed})});
    for (const auto& i : {gone, vanished, failed}) model->setSelected(true, i);
    std::vector<ScanReviewCandidate> candidates;
    for (const char* url : {"/v/deleted", "/v/deleted/inner", "/v/vanished", "/v/failed", "/v/other"})
        candidates.push_back(ScanReviewCandidate{url, 1, QString::fromUtf8(url).section('/', -1), true, std::nullopt});
    model->setPendingReviewCandidates(candidates);

    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));

    std::vector<QString> left;
    for (const auto& candidate : model->pendingReviewCandidates()) left.push_back(candidate.url);
    // The deleted item, anything below it ("/v/deleted/inner") and the vanished one leave the
    // pending candidates; the failed one and the unrelated one stay.
    EXPECT_EQ(left, (std::vector<QString>{"/v/failed", "/v/other"}));
    // The deleted and the vanished item make 2, the failed one 1.
    EXPECT_EQ(model->cleanupMessage(), LocalizedStrings::cleanupPartialFailure(2, 1));
    EXPECT_EQ(model->phase(), CleanupPhase::error("failed: in use"));
}

}  // namespace
}  // namespace vessa::test

namespace vessa::test {
namespace {

// A model whose executor is the one the application builds, over the world's home folder.
std::unique_ptr<CleanupViewModel> withRealExecutor(ViewModelWorld& world)
{
    const Locations locations(HomePlaces::at(world.home.path()), Locations::Environment{});
    auto model = std::make_unique<CleanupViewModel>(std::make_shared<SystemCleanupExecutor>(locations),
                                                    world.scanCacheStore(), world.enrichmentStore(),
                                                    world.demotedPathsStore(), world.notifier, world.services());
    return ViewModelWorld::restored(std::move(model));
}

// Moves the folder aside and puts a symbolic link at its old path, so anything reaching the folder
// by path lands in target; each step must succeed.
void swapForLink(const QString& folder, const QString& aside, const QString& target)
{
    ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(aside).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(folder).constData()), 0);
}

TEST(Deletion, AFolderOnTheWayThatBecameALinkFailsTheItemAndItsTargetStaysWhole)
{
    ViewModelWorld world;
    const QString home = world.home.path();
    const QByteArray thesis = "\\chapter{One} the work of a year";
    world.home.makeFile("Documents/work/item/thesis.tex", thesis);
    world.home.makeFile("p/item/cache.bin", 4000);
    auto model = withRealExecutor(world);
    const auto listed = item(home + "/p/item", 8192);
    model->setGroups({group("g", CleanupSection::caches(), {listed})});
    model->setSelected(true, listed);
    // Between the list and the delete, the folder on the way becomes a link into Documents.
    swapForLink(home + "/p", home + "/p-old", home + "/Documents/work");

    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));

    // The thesis behind the link is untouched, and the real folder, moved aside, still holds its
    // cache file.
    EXPECT_EQ(test::fileContents(home + "/Documents/work/item/thesis.tex"), thesis);
    EXPECT_TRUE(QFile::exists(home + "/p-old/item/cache.bin"));
    EXPECT_EQ(model->cleanupMessage(), LocalizedStrings::text(LocalizedStrings::errorDeleteFailed));
    ASSERT_EQ(model->phase().kind, CleanupPhase::Kind::error);
    // The failure names the path on the way that became a link.
    EXPECT_TRUE(model->phase().message.contains(home + "/p")) << model->phase().message.toStdString();
    ASSERT_EQ(model->groups().size(), 1u);
    // The failed item stays listed at its old size, stays selected, and no cleanup is recorded.
    EXPECT_EQ(model->groups()[0].items, std::vector<ScannableItem>{listed});
    EXPECT_TRUE(model->selectedItemIDs().contains(listed.id));
    EXPECT_FALSE(model->lastCleanupFreedBytes());
}

TEST(Deletion, TheMessageAndTheRecordSayWhatReallyLeftTheDisk)
{
    ViewModelWorld world;
    const QString home = world.home.path();
    world.home.makeFile(".cache/tool/own.bin", 6000);
    const QString report = world.home.makeFile("Documents/report.pdf", 30000);
    // The report gets a second hard link inside the cache, so deleting the cache removes that link
    // while the file stays on disk.
    ASSERT_EQ(
        ::link(QFile::encodeName(report).constData(), QFile::encodeName(home + "/.cache/tool/report.pdf").constData()),
        0);
    const auto blocks = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        return qint64(info.st_blocks) * 512;
    };
    // The report stays in Documents: only the cache's own file and folder leave the disk.
    const qint64 freed = blocks(home + "/.cache/tool") + blocks(home + "/.cache/tool/own.bin");
    auto model = withRealExecutor(world);
    // The listed size of 45056 is ignored in favour of what the executor reports as freed.
    const auto cache = item(home + "/.cache/tool", 45056);
    model->setGroups({group("g", CleanupSection::caches(), {cache})});
    model->setSelected(true, cache);

    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));

    EXPECT_EQ(model->phase(), CleanupPhase::idle());
    EXPECT_EQ(model->cleanupMessage(), LocalizedStrings::cleanupSuccess(1, bytes(freed)));
    EXPECT_EQ(model->lastCleanupFreedBytes(), std::optional<qint64>(freed));
    EXPECT_TRUE(QFile::exists(report));
}

TEST(Deletion, AFolderSwappedForALinkDuringDeletesNeverLeadsIntoTheLinksTarget)
{
    ViewModelWorld world;
    const QString home = world.home.path();
    const QByteArray thesis = "\\chapter{Two} the work of another year";
    const QString precious = world.home.makeFile("Documents/work/item/thesis.tex", thesis);
    const QByteArray p = QFile::encodeName(home + "/p");
    const QByteArray aside = QFile::encodeName(home + "/p-aside");
    const QByteArray target = QFile::encodeName(home + "/Documents/work");
    auto model = withRealExecutor(world);
    const auto listed = item(home + "/p/item", 8192);
    int gone = 0;
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        // The cache file is made again in runs that follow one in which the item went.
        if (!QFile::exists(home + "/p/item/cache.bin")) world.home.makeFile("p/item/cache.bin", 4000);
        model->setGroups({group("g", CleanupSection::caches(), {listed})});
        model->setSelected(true, listed);
        // The racer swaps the folder for a link into Documents and back, as fast as it can,
        // and always leaves the real folder in place when it stops.
        std::atomic<bool> stop{false};
        std::thread racer([&] {
            while (!stop.load()) {
                // When the rename fails, the loop tries again, so the folder is never replaced by
                // a link unless it was first moved aside.
                if (::rename(p.constData(), aside.constData()) != 0) continue;
                if (::symlink(target.constData(), p.constData()) == 0) {
                    std::this_thread::yield();
                    ::unlink(p.constData());
                }
                ::rename(aside.constData(), p.constData());
            }
        });
        const bool started = model->deleteSelected();
        const bool ended = pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); });
        // The racer is stopped and joined before any assertion: an ASSERT that returns with a
        // joinable std::thread would end the process.
        stop = true;
        racer.join();
        ASSERT_TRUE(started);
        ASSERT_TRUE(ended);
        ASSERT_EQ(test::fileContents(precious), thesis);
        ASSERT_TRUE(QFile::exists(home + "/Documents/work/item"));
        // A run in which the folder was a link at the wrong moment may fail and keep the item;
        // only runs in which it went are counted.
        if (!QFile::exists(home + "/p/item")) ++gone;
    }
    // The item itself still goes whenever the folder was in place.
    EXPECT_GT(gone, 0);
}

}  // namespace
}  // namespace vessa::test

namespace vessa::test {

// The hero's indexed figure used to keep its figure after a delete until a restart. It follows
// the delete as the found figure does: what is still listed, each place and each hard-linked
// file once; a figure not shown (nothing indexed since the start) stays unshown.
TEST(Deletion, TheIndexedFigureFollowsWhatIsStillListed)
{
    // x and z each hold one of the two links of an 80-byte file.
    const LinkedFile shared{2049, 77, 80, 2, 1};
    const auto linked = [&](const QString& path, qint64 size) {
        ScannableItem made = item(path, size);
        made.linkedFiles = LinkedFiles({shared});
        return made;
    };
    // Found total: 100 + 300 + 100, less the 80 of the shared file counted twice, is 420.
    const auto x = linked("/v/x", 100), y = item("/v/y", 300), z = linked("/v/z", 100);
    const auto npm = group("cache.npm", CleanupSection::caches(), {x, y});
    const auto pip = group("cache.pip", CleanupSection::caches(), {z});
    enum class Came { scanned, restored, restoredThenNpmScannedAgain };
    struct Case {
        const char* name;
        Came came;
        std::vector<ScannableItem> deleted;
        bool fails;
        qint64 indexedBefore;
        qint64 indexedAfter;
    };
    // Deleting y leaves 100 + 100 − 80 = 120. Deleting x leaves z, which now holds the last link
    // and counts its file, with y: 100 + 300 = 400. Everything leaves 0, and a failed delete keeps
    // 420. Restored with nothing indexed shows 0 and stays so. When npm is scanned again, x + y
    // index 400 before, and deleting z leaves those 400.
    const Case cases[] = {
        {"scanned: an item that shares nothing", Came::scanned, {y}, false, 420, 120},
        {"scanned: one link of a shared file, the other now frees it", Came::scanned, {x}, false, 420, 400},
        {"scanned: everything", Came::scanned, {x, y, z}, false, 420, 0},
        {"scanned: a delete that fails changes nothing", Came::scanned, {y}, true, 420, 420},
        {"restored: nothing indexed, nothing shown", Came::restored, {y}, false, 0, 0},
        {"scanned in part: from the delete on, what is listed",
         Came::restoredThenNpmScannedAgain,
         {z},
         false,
         400,
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewModelWorld world;
        std::vector<std::pair<GroupMetadata, std::optional<CleanupGroup>>> probes = {{metadataOf(npm), npm}};
        if (c.came == Came::scanned) {
            probes.emplace_back(metadataOf(pip), pip);
        } else {
            // The restored cases start from a saved snapshot of both groups with 420 found, so pip
            // comes only from the cache.
            world.scanCacheStore()->save(ScanCacheSnapshot{world.clock->now(), 420, {npm, pip}, {}, {}, {}});
        }
        auto services = world.services();
        services.scanEngineFactory = engineOver(probes, world.clock, world.home.path());
        auto model = world.make(std::move(services));
        if (c.came != Came::restored) {
            bool ended = false;
            model->startScan(c.came == Came::restoredThenNpmScannedAgain, [&] { ended = true; });
            ASSERT_TRUE(pumpEventsUntil([&] { return ended; }));
        }
        ASSERT_EQ(model->foundTotalBytes(), 420);
        ASSERT_EQ(model->indexedBytes(), c.indexedBefore);
        QSet<FileUrl> selected;
        for (const ScannableItem& deleted : c.deleted) {
            selected.insert(deleted.id);
            // In the failing case each selected item fails through the fake executor.
            if (c.fails) world.executor->failItem(deleted.id, "no access");
        }
        model->setSelectedItemIDs(selected);

        ASSERT_TRUE(model->deleteSelected());
        ASSERT_TRUE(pumpEventsUntil([&] { return !model->phase().isBusy(); }));
        EXPECT_EQ(model->indexedBytes(), c.indexedAfter);
        // Whenever the indexed figure is shown, after the delete it must equal the found figure of
        // what is still listed.
        if (c.indexedBefore >= 1) {
            EXPECT_EQ(model->indexedBytes(), model->foundTotalBytes());
        }
    }
}

}  // namespace vessa::test
