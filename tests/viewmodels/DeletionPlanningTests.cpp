/*
 * Tests the pure steps of a delete, which run in order. `plan` turns groups, a selection and an
 * optional restriction into ordered entries, where confirmed items inside a confirmed outer item
 * ride with it. `execute` calls a delete callback per entry, hands over batches of leaving IDs and
 * honours a stop. `record` folds one outcome into a `Tally`. `remainingGroups` removes what left,
 * and `conclude` turns the tally into a message and bookkeeping flags. Most cases use paths alone,
 * and a few run the real `SystemCleanupExecutor` in a temporary home to pin link handling,
 * vanished items and failure texts.
 */
#include "viewmodels/DeletionPlanning.h"

#include "engine/DeletionErrors.h"
#include "engine/SystemCleanupExecutor.h"
#include "model/LocalizedStrings.h"
#include "platform/SafeRemove.h"
#include "probes/ByteCountFormatter.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include <sys/stat.h>

namespace vessa {
namespace {

// Builds a selectable item at path, named after its last non-empty path section, so "/h/a/c" is
// named "c" and its error texts read "c: …"; no linked files are set.
ScannableItem item(const QString& path, qint64 size)
{
    return ScannableItem{path,        path.section('/', -1, -1, QString::SectionSkipEmpty),
                         path,        size,
                         true,        EnrichmentKey{"url:" + path},
                         std::nullopt, {}};
}

// Only the id and the items are set, so every other group field keeps its default.
CleanupGroup group(const QString& id, std::vector<ScannableItem> items)
{
    CleanupGroup g;
    g.id = id;
    g.items = std::move(items);
    return g;
}

// Stands for what the executor reported for the plan entry at entryIndex; with the defaults,
// outcome(1) is a success of the second entry that freed nothing.
DeletionPlanning::Outcome outcome(qsizetype entryIndex, std::optional<QString> failure = std::nullopt,
                                  qint64 freedBytes = 0)
{
    DeletionPlanning::Outcome result;
    result.entryIndex = entryIndex;
    result.failure = std::move(failure);
    result.freedBytes = freedBytes;
    return result;
}

// Lists the entry urls in plan order, so whole plans can be compared with one expectation.
QStringList paths(const DeletionPlanning::Plan& plan)
{
    QStringList result;
    for (const auto& entry : plan.entries) result << entry.item.url;
    return result;
}

TEST(DeletionPlan, CandidatesAreSelectedConfirmedAndListedOnceInListOrder)
{
    const std::vector<CleanupGroup> groups = {
        group("g1", {item("/h/x", 1), item("/h/y", 2), item("/h/z", 3)}),
        group("g2", {item("/h/w", 4), item("/h/x", 1)}),
    };
    // "/h/gone" is selected but listed nowhere, and "/h/x" is listed in both groups.
    const QSet<FileUrl> selected = {"/h/x", "/h/z", "/h/w", "/h/gone"};
    struct Case {
        const char* name;
        std::optional<QSet<FileUrl>> restrictedTo;
        QStringList expected;
    };
    // Without a restriction, "/h/x" appears once at its first place, "/h/y" is unselected and
    // "/h/gone" has no item. A restriction keeps only what is both selected and in it, which here
    // is "/h/w". An empty restriction, unlike none, plans nothing.
    const Case cases[] = {
        {"no restriction", std::nullopt, {"/h/x", "/h/z", "/h/w"}},
        {"restricted", QSet<FileUrl>{"/h/w", "/h/y", "/h/gone"}, {"/h/w"}},
        {"empty restriction", QSet<FileUrl>{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paths(DeletionPlanning::plan(groups, selected, c.restrictedTo)), c.expected);
    }
}

TEST(DeletionPlan, NestedCandidatesAndListedInnerItemsRideWithTheirOuterItem)
{
    // The inner folder comes first in list order and is itself confirmed; an unselected item
    // inside the outer folder and a same-named sibling outside it are listed too.
    const std::vector<CleanupGroup> groups = {
        group("inner", {item("/h/a/b", 4), item("/h/ab", 7)}),
        group("outer", {item("/h/a", 10), item("/h/a/c", 3)}),
    };
    // "/h/ab" starts with "/h/a" as text but is not inside it, so prefix matching must stop at a
    // path separator.
    const auto plan = DeletionPlanning::plan(groups, {"/h/a/b", "/h/a", "/h/ab"}, std::nullopt);
    // "/h/a/b" gets no entry of its own because "/h/a" holds it; "/h/ab" comes first because its
    // group is listed first.
    ASSERT_EQ(paths(plan), (QStringList{"/h/ab", "/h/a"}));
    EXPECT_TRUE(plan.entries[0].riders.isEmpty());
    // Riders hold every listed item inside the outer one, selected or not, while confirmedRiders
    // counts only the selected ones: here just "/h/a/b".
    EXPECT_EQ(plan.entries[1].riders, (QList<FileUrl>{"/h/a/b", "/h/a/c"}));
    EXPECT_EQ(plan.entries[1].confirmedRiders, 1);

    DeletionPlanning::Tally tally;
    // A success returns the outer url followed by its riders. The count is 2, the outer item plus
    // one confirmed rider; the unselected "/h/a/c" leaves the list uncounted.
    const auto leaving = DeletionPlanning::record(plan, outcome(1, std::nullopt, 9), tally);
    EXPECT_EQ(leaving, (QList<FileUrl>{"/h/a", "/h/a/b", "/h/a/c"}));
    EXPECT_EQ(tally.deletedCount, 2);
    EXPECT_EQ(tally.freedBytes, 9);  // what the executor freed, not the listed sizes

    // The "outer" group is emptied by the leaving IDs and dropped.
    const auto remaining = DeletionPlanning::remainingGroups(groups, tally.leftIDs);
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].id, "inner");
    EXPECT_EQ(remaining[0].items, (std::vector<ScannableItem>{item("/h/ab", 7)}));
}

TEST(DeletionPlan, WhatLiesBelowALinkInsideAnItemNeitherRidesWithItNorIsResolved)
{
    const std::vector<CleanupGroup> groups = {
        group("g", {item("/h/a", 10), item("/h/a/l/x", 4), item("/h/a/l/y", 3), item("/h/a/z", 2), item("/h/b", 1)}),
    };
    QStringList looked;
    // Only "/h/a/l" answers as a link; every path handed to the callback is recorded so the test
    // can check which were asked.
    const auto plan =
        DeletionPlanning::plan(groups, {"/h/a", "/h/a/l/x", "/h/a/z", "/h/b"}, std::nullopt, [&](const QString& path) {
            looked << path;
            return path == "/h/a/l";
        });
    // The item below the link goes first, at its listed path; the link's own holder after it.
    ASSERT_EQ(paths(plan), (QStringList{"/h/a/l/x", "/h/a", "/h/b"}));
    // "/h/a/l/y" is unselected and lies below the link, so it neither rides nor gets an entry of
    // its own.
    EXPECT_EQ(plan.entries[1].riders, QList<FileUrl>{"/h/a/z"});
    EXPECT_EQ(plan.entries[1].confirmedRiders, 1);
    // Tried on its own when the holder cannot go: only what the holder's removal would reach.
    ASSERT_EQ(plan.entries[1].inside.size(), 1u);
    EXPECT_EQ(plan.entries[1].inside[0].item.url, "/h/a/z");
    // Only folders inside a holding item are looked at, each once.
    EXPECT_EQ(looked.size(), QSet<QString>(looked.begin(), looked.end()).size());
    for (const QString& path : looked) EXPECT_TRUE(path.startsWith("/h/a")) << path.toStdString();
}

TEST(DeletionPlan, AFailedItemStaysAndNamesItsReason)
{
    const std::vector<CleanupGroup> groups = {group("g", {item("/h/a", 10), item("/h/a/c", 3), item("/h/b", 5)})};
    // Only the outer "/h/a" and "/h/b" are selected; "/h/a/c" is an unselected rider of "/h/a".
    const auto plan = DeletionPlanning::plan(groups, {"/h/a", "/h/b"}, std::nullopt);
    DeletionPlanning::Tally tally;
    // A failed entry makes nothing leave, and its reason is prefixed with the item's name.
    EXPECT_TRUE(DeletionPlanning::record(plan, outcome(0, QString("Permission denied")), tally).isEmpty());
    DeletionPlanning::record(plan, outcome(1), tally);
    EXPECT_EQ(tally.errorTexts, QStringList{"a: Permission denied"});
    EXPECT_EQ(tally.deletedCount, 1);
    // Because "/h/a" failed, its unselected rider "/h/a/c" stays listed with it; only "/h/b" is
    // removed.
    const auto remaining = DeletionPlanning::remainingGroups(groups, tally.leftIDs);
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].items, (std::vector<ScannableItem>{item("/h/a", 10), item("/h/a/c", 3)}));
}

TEST(DeletionPlan, RemainingGroupsDropsEmptiedAndEmptyGroupsAndKeepsOrder)
{
    const std::vector<CleanupGroup> groups = {
        group("empty", {}),
        group("emptied", {item("/h/x", 1)}),
        group("kept", {item("/h/y", 2), item("/h/x", 1), item("/h/z", 3)}),
    };
    // "empty" is dropped though nothing was removed from it. "kept" loses "/h/x" while "/h/y" and
    // "/h/z" keep their order.
    const auto remaining = DeletionPlanning::remainingGroups(groups, {"/h/x"});
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].id, "kept");
    EXPECT_EQ(remaining[0].items, (std::vector<ScannableItem>{item("/h/y", 2), item("/h/z", 3)}));
}

// Links of a file: (links it has, links inside the item) of the one file with inode 7.
ScannableItem linked(const QString& path, quint32 links, quint32 inside)
{
    ScannableItem made = item(path, 100);
    made.linkedFiles = LinkedFiles({LinkedFile{1, 7, 40, links, inside}});
    return made;
}

TEST(DeletionPlan, WhatStaysLearnsTheHardLinksThatWentWithTheDeletedItems)
{
    struct Case {
        const char* name;
        std::vector<ScannableItem> listed;
        QList<FileUrl> left;
        quint32 linksAfter;  // of the file, as /h/app tells it
    };
    // Each case lowers the link count by the links the leaving items held, counting an item inside
    // another leaving item only once. For "the store goes", 3 − 1 = 2. In the nested case,
    // "/h/store" already holds the link of "/h/store/v3", so 4 − 2 = 2 rather than 4 − 3. For "two
    // places go", 4 − 1 − 1 = 2, and in the last case 3 stays 3.
    const Case cases[] = {
        {"the store goes", {linked("/h/store", 3, 1), linked("/h/app", 3, 1)}, {"/h/store"}, 2},
        {"a listed item inside the store goes with it, its links not twice",
         {linked("/h/store", 4, 2), linked("/h/store/v3", 4, 1), linked("/h/app", 4, 2)},
         {"/h/store", "/h/store/v3"},
         2},
        {"two places go", {linked("/h/a", 4, 1), linked("/h/b", 4, 1), linked("/h/app", 4, 2)}, {"/h/a", "/h/b"}, 2},
        {"nothing linked goes", {item("/h/plain", 1), linked("/h/app", 3, 1)}, {"/h/plain"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto remaining = DeletionPlanning::remainingGroups({group("g", c.listed)}, c.left);
        ASSERT_EQ(remaining.size(), 1u);
        // "/h/app" is listed last and never in the left list, so it is the item whose linked file
        // is checked.
        const ScannableItem& app = remaining[0].items.back();
        ASSERT_EQ(app.url, "/h/app");
        ASSERT_EQ(app.linkedFiles.size(), 1u);
        EXPECT_EQ(app.linkedFiles.files().front().linkCount, c.linksAfter);
    }
}

TEST(DeletionOutcome, ConclusionTextsAndBookkeeping)
{
    const QString zero = sharedByteCountFormatter().string(0);
    const QString ten = sharedByteCountFormatter().string(10'000'000);
    struct Case {
        const char* name;
        qint64 deleted;
        qint64 freed;
        QStringList errors;
        std::optional<QString> detail;
        QString message;
        bool records;  // the last cleanup's date and freed bytes
        bool saves;    // the list as it now stands
    };
    // In these cases savesList holds when something was deleted or bytes were freed: the last case
    // deleted nothing but freed 4096 bytes. recordsCleanup holds only with deletions and no
    // errors. errorDetail joins the error texts with newlines. cleanupPartialFailure takes the
    // deleted count and the number of errors, 1 and 2 here.
    const Case cases[] = {
        {"nothing selected", 0, 0, {}, std::nullopt, LocalizedStrings::cleanupSuccess(0, zero), false, false},
        {"success", 2, 10'000'000, {}, std::nullopt, LocalizedStrings::cleanupSuccess(2, ten), true, true},
        {"all failed",
         0,
         0,
         {"a: x", "b: y"},
         QString("a: x\nb: y"),
         LocalizedStrings::text(LocalizedStrings::errorDeleteFailed),
         false,
         false},
        // What did go is saved, failures beside it or not, but only a delete in which nothing
        // failed is the last cleanup.
        {"partial",
         1,
         10,
         {"a: x", "b: y"},
         QString("a: x\nb: y"),
         LocalizedStrings::cleanupPartialFailure(1, 2),
         false,
         true},
        {"failed, but part of it went",
         0,
         4096,
         {"a: x"},
         QString("a: x"),
         LocalizedStrings::text(LocalizedStrings::errorDeleteFailed),
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeletionPlanning::Tally tally;
        tally.deletedCount = c.deleted;
        tally.freedBytes = c.freed;
        tally.errorTexts = c.errors;
        const auto conclusion = DeletionPlanning::conclude(tally);
        EXPECT_EQ(conclusion.errorDetail, c.detail);
        EXPECT_EQ(conclusion.message, c.message);
        EXPECT_EQ(conclusion.recordsCleanup, c.records);
        EXPECT_EQ(conclusion.savesList, c.saves);
    }
    // Pins the English sentence so a change of wording in LocalizedStrings shows here.
    EXPECT_EQ(LocalizedStrings::cleanupSuccess(2, ten), "Deleted 2 items and freed " + ten + ".");
}

TEST(DeletionWorker, BatchesOutcomesAndTurnsAnyExceptionIntoThatItemsFailure)
{
    const std::vector<CleanupGroup> groups = {
        group("g", {item("/h/a", 1), item("/h/b", 2), item("/h/c", 3), item("/h/d", 4), item("/h/e", 5)})};
    const auto plan = DeletionPlanning::plan(groups, {"/h/a", "/h/b", "/h/c", "/h/d", "/h/e"}, std::nullopt);
    std::vector<QList<FileUrl>> batches;
    DeletionPlanning::Tally tally;
    const bool completed = DeletionPlanning::execute(
        plan,
        [](const ScannableItem& deleted) -> qint64 {
            // A plain std::logic_error thrown by the callback must become the text "c: boom" for
            // that item instead of leaving execute.
            if (deleted.name == "c") throw std::logic_error("boom");
            return deleted.size;
        },
        std::stop_token{}, tally, [&](QList<FileUrl> ids) { batches.push_back(ids); }, 2, std::chrono::hours(1));
    EXPECT_TRUE(completed);
    EXPECT_EQ(batches, (std::vector<QList<FileUrl>>{{"/h/a", "/h/b"}, {"/h/d"}, {"/h/e"}}));
    EXPECT_EQ(tally.errorTexts, QStringList{"c: boom"});
    EXPECT_EQ(tally.deletedCount, 4);
    // 1 + 2 + 4 + 5: the 3 bytes of the failed "c" are not counted.
    EXPECT_EQ(tally.freedBytes, 12);
}

TEST(DeletionWorker, AStopLetsTheRunningItemFinishAndStartsNoOther)
{
    const std::vector<CleanupGroup> groups = {group("g", {item("/h/a", 1), item("/h/b", 2)})};
    const auto plan = DeletionPlanning::plan(groups, {"/h/a", "/h/b"}, std::nullopt);
    std::stop_source stop;
    QStringList attempted;
    int batches = 0;
    DeletionPlanning::Tally tally;
    const bool completed = DeletionPlanning::execute(
        plan,
        [&](const ScannableItem& deleted) -> qint64 {
            attempted << deleted.url;
            stop.request_stop();  // the model goes while this item is under way
            return 0;
        },
        stop.get_token(), tally, [&](QList<FileUrl>) { ++batches; });
    // A stopped run reports that it did not complete, and the item that finished during the stop
    // is handed over in no batch.
    EXPECT_FALSE(completed);
    EXPECT_EQ(attempted, QStringList{"/h/a"});
    EXPECT_EQ(batches, 0);
}

bool existsNoFollow(const QString& path)
{
    // lstat does not follow a final link, so a link counts as present even when its target is
    // gone, and a removed link counts as gone while its target stays.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QStringList urlsOf(const std::vector<ScannableItem>& items)
{
    QStringList result;
    for (const auto& i : items) result << i.url;
    return result;
}

// Runs a whole delete of the selected ids with deleteItem, as the delete worker does.
DeletionPlanning::Tally deleteAll(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected,
                                  const DeletionPlanning::DeleteItem& deleteItem,
                                  const DeletionPlanning::IsLink& isLink = {})
{
    DeletionPlanning::Tally tally;
    const auto plan = DeletionPlanning::plan(groups, selected, std::nullopt, isLink);
    // No stop is ever requested here, so an incomplete run would fail the test.
    EXPECT_TRUE(DeletionPlanning::execute(plan, deleteItem, std::stop_token{}, tally, [](QList<FileUrl>) {}));
    return tally;
}

TEST(DeletionWorker, ItemsListedBelowALinkFailForTheLinkAndStayListed)
{
    // "sl" is a link to "real": removing it removes the link alone. What is listed below it is
    // never deleted where the link leads: it is tried first, at its listed path, fails for the
    // link, and stays listed; it never rides with the link.
    struct Case {
        const char* name;
        bool innerSelected;
        QStringList handed;  // as handed to the executor, relative to home
        qint64 count;
        qsizetype errors;
    };
    // With both selected, "sl/keep-x" is tried first at its listed path and fails because the path
    // runs through the link; then "sl" goes, giving one deletion and one error. With the link
    // alone, only "sl" is handed over and nothing fails.
    const Case cases[] = {
        {"both selected", true, {"sl/keep-x", "sl"}, 1, 1},
        {"link alone selected", false, {"sl"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome root;
        const QString home = root.makeFolder("home");
        const QString blob = root.makeFile("home/real/keep-x/blob", "thesis, chapter one");
        // "home/sl" becomes a symbolic link to the real folder that holds the blob.
        root.makeLink("home/sl", home + "/real");
        const std::vector<CleanupGroup> groups = {group("g", {item(home + "/sl", 0), item(home + "/sl/keep-x", 100)})};
        QSet<FileUrl> selected{home + "/sl"};
        if (c.innerSelected) selected.insert(home + "/sl/keep-x");

        SystemCleanupExecutor executor(HomePlaces::at(home));
        QStringList handed;
        const auto tally = deleteAll(
            groups, selected,
            [&](const ScannableItem& deleted) {
                // The home prefix and its slash are cut off, so the expectations stay independent
                // of the temporary folder.
                handed << deleted.url.mid(home.size() + 1);
                return executor.deleteItem(deleted);
            },
            &SafeRemove::isLink);

        EXPECT_EQ(handed, c.handed);
        ASSERT_EQ(tally.errorTexts.size(), c.errors) << tally.errorTexts.join("\n").toStdString();
        if (c.errors > 0) {
            // The failure names the link path the item was listed under.
            EXPECT_TRUE(tally.errorTexts[0].contains(home + "/sl")) << tally.errorTexts[0].toStdString();
        }
        EXPECT_EQ(tally.deletedCount, c.count);
        EXPECT_FALSE(existsNoFollow(home + "/sl"));
        // The blob lies behind the link, so unchanged contents show the delete never went through
        // to the target.
        EXPECT_EQ(test::fileContents(blob), "thesis, chapter one");
        QStringList listed;
        for (const auto& g : DeletionPlanning::remainingGroups(groups, tally.leftIDs))
            for (const QString& url : urlsOf(g.items)) listed << url.mid(home.size() + 1);
        // In both cases "sl/keep-x" is still listed: it either failed or was never tried, and it
        // never rode with the link.
        EXPECT_EQ(listed, QStringList{"sl/keep-x"});
    }
}

TEST(DeletionWorker, WhatIsLeftOfAFailedItemIsItsNewSizeAndWhatWentIsFreed)
{
    const std::vector<CleanupGroup> groups = {group("g", {item("/h/cache", 12'300'000), item("/h/other", 500)})};
    const auto tally = deleteAll(groups, {"/h/cache", "/h/other"}, [](const ScannableItem& deleted) -> qint64 {
        if (deleted.url == "/h/cache")
            throw FileRemovalError::removalFailed(deleted.name, deleted.url,
                                                  {{"/h/cache/root-owned", EACCES, "Permission denied"}}, 9'300'000,
                                                  3'000'000);
        return deleted.size;
    });
    EXPECT_EQ(tally.deletedCount, 1);
    // 9,300,000 freed by the failed cache plus the 500 of "/h/other", which is the only item
    // counted as deleted.
    EXPECT_EQ(tally.freedBytes, 9'300'500);
    EXPECT_EQ(tally.errorTexts.size(), 1);
    // remeasured carries the new size of the failed item, so it stays listed at 3,000,000 instead
    // of 12,300,000.
    const auto remaining = DeletionPlanning::remainingGroups(groups, tally.leftIDs, tally.remeasured);
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].items, (std::vector<ScannableItem>{item("/h/cache", 3'000'000)}));
    EXPECT_TRUE(DeletionPlanning::conclude(tally).savesList);
    EXPECT_FALSE(DeletionPlanning::conclude(tally).recordsCleanup);
}

TEST(DeletionWorker, WhenAnOuterItemFailsEachConfirmedItemInsideIsTriedAndReported)
{
    const std::vector<CleanupGroup> groups = {
        group("outer", {item("/h/.cache", 100)}),
        group("inner", {item("/h/.cache/pip", 40), item("/h/.cache/pip/http", 10), item("/h/.cache/npm", 20)}),
    };
    const QSet<FileUrl> selected{"/h/.cache", "/h/.cache/pip", "/h/.cache/pip/http"};
    struct Case {
        const char* name;
        QStringList failing;
        QStringList attempted;
        qint64 count;
        qint64 freed;
        qsizetype errors;
        QStringList listed;
    };
    // In "inner goes" the outer item fails, "/h/.cache/pip" goes with its confirmed rider ("http"
    // is never tried), so 2 count and 40 bytes are freed. In "inner fails too", "http" is tried on
    // its own, freeing 10, and two errors stand. In "outer goes", the outer item counts with its
    // two confirmed riders and every item inside it leaves, the unselected npm included.
    const Case cases[] = {
        {"inner goes", {"/h/.cache"}, {"/h/.cache", "/h/.cache/pip"}, 2, 40, 1, {"/h/.cache", "/h/.cache/npm"}},
        {"inner fails too",
         {"/h/.cache", "/h/.cache/pip"},
         {"/h/.cache", "/h/.cache/pip", "/h/.cache/pip/http"},
         1,
         10,
         2,
         {"/h/.cache", "/h/.cache/pip", "/h/.cache/npm"}},
        {"outer goes", {}, {"/h/.cache"}, 3, 100, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList attempted;
        const auto tally = deleteAll(groups, selected, [&](const ScannableItem& deleted) {
            attempted << deleted.url;
            if (c.failing.contains(deleted.url)) throw std::runtime_error("in use");
            return deleted.size;
        });
        EXPECT_EQ(attempted, c.attempted);
        EXPECT_EQ(tally.deletedCount, c.count);
        EXPECT_EQ(tally.freedBytes, c.freed);
        EXPECT_EQ(tally.errorTexts.size(), c.errors) << tally.errorTexts.join("\n").toStdString();
        QStringList listed;
        for (const auto& g : DeletionPlanning::remainingGroups(groups, tally.leftIDs)) listed << urlsOf(g.items);
        EXPECT_EQ(listed, c.listed);
    }
}

TEST(DeletionWorker, AnItemAlreadyGoneIsDeletedAndFreesNothing)
{
    test::TempHome root;
    const QString home = root.makeFolder("home");
    // The executor's freed figure is disk usage, so the present file's allocated blocks, times 512
    // bytes each as lstat reports them, are measured before the delete.
    const QString present = root.makeFile("home/present", 10);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(present).constData(), &info), 0);
    const qint64 presentBlocks = qint64(info.st_blocks) * 512;
    const std::vector<CleanupGroup> groups = {
        group("g", {item(home + "/vanished", 500), item(home + "/gone-folder/vanished", 300), item(present, 10)})};
    SystemCleanupExecutor executor(HomePlaces::at(home));
    // "/h/vanished" and "gone-folder/vanished" do not exist; the executor counts them as deleted
    // without error and frees nothing for them.
    const auto tally = deleteAll(groups, {home + "/vanished", home + "/gone-folder/vanished", present},
                                 [&](const ScannableItem& deleted) { return executor.deleteItem(deleted); });
    EXPECT_TRUE(tally.errorTexts.isEmpty()) << tally.errorTexts.join("\n").toStdString();
    EXPECT_EQ(tally.deletedCount, 3);
    EXPECT_EQ(tally.freedBytes, presentBlocks);
    EXPECT_TRUE(DeletionPlanning::remainingGroups(groups, tally.leftIDs).empty());
    EXPECT_EQ(DeletionPlanning::conclude(tally).message,
              LocalizedStrings::cleanupSuccess(3, sharedByteCountFormatter().string(presentBlocks)));
}

TEST(DeletionWorker, EveryFailureSentenceNamesTheItemOnce)
{
    test::TempHome root;
    const QString home = root.makeFolder("home");
    // The file lies outside the executor's home places, so deleting it must fail with a sentence
    // that names it.
    const QString outside = root.makeFile("outside/kept", 1);
    // The name contains a newline and the display label is "Old build"; the reason below quotes
    // the label, and errorText then adds no prefix.
    ScannableItem labelled = item(home + "/odd\nname", 1);
    labelled.displayLabel = "Old build";
    const std::vector<CleanupGroup> groups = {group("g", {item(outside, 1)})};
    SystemCleanupExecutor executor(HomePlaces::at(home));
    const auto tally =
        deleteAll(groups, {outside}, [&](const ScannableItem& deleted) { return executor.deleteItem(deleted); });
    ASSERT_EQ(tally.errorTexts.size(), 1);
    // The sentence already names the item, so no "kept: " prefix is added on top.
    EXPECT_EQ(tally.errorTexts[0].count("kept"), 2) << "the name once, and the path once";
    EXPECT_FALSE(tally.errorTexts[0].startsWith("kept: ")) << tally.errorTexts[0].toStdString();
    // A reason that does not name the item gets the name in front, also when the name is a
    // fragment of the reason.
    EXPECT_EQ(DeletionPlanning::errorText(item("/h/a", 1), "Permission denied"), "a: Permission denied");
    EXPECT_EQ(DeletionPlanning::errorText(labelled, "Could not delete \u201cOld build\u201d: busy"),
              "Could not delete \u201cOld build\u201d: busy");
}

TEST(DeletionWorker, ATrashRecordLeftBehindIsReportedAndTheItemCountsAsDeleted)
{
    const std::vector<CleanupGroup> groups = {group("g", {item("/h/Trash/files/x", 70)})};
    // trashRecordLeft reports that the item left, leaving a trash info record behind at the given
    // path; 70 is the freed figure that reaches the tally.
    const auto tally = deleteAll(groups, {"/h/Trash/files/x"}, [](const ScannableItem& deleted) -> qint64 {
        throw FileRemovalError::trashRecordLeft(deleted.name, "/h/Trash/info/x.trashinfo",
                                                {{"/h/Trash/info", ENOTDIR, "Not a directory"}}, 70);
    });
    EXPECT_EQ(tally.deletedCount, 1);
    EXPECT_EQ(tally.freedBytes, 70);
    // The leftover record is a notice, not an error, so the item counts as deleted and nothing
    // stays listed.
    EXPECT_TRUE(tally.errorTexts.isEmpty());
    ASSERT_EQ(tally.notices.size(), 1);
    EXPECT_TRUE(tally.notices[0].contains("/h/Trash/info/x.trashinfo")) << tally.notices[0].toStdString();
    EXPECT_TRUE(DeletionPlanning::remainingGroups(groups, tally.leftIDs).empty());
    const auto conclusion = DeletionPlanning::conclude(tally);
    EXPECT_EQ(conclusion.message, LocalizedStrings::cleanupSuccess(1, sharedByteCountFormatter().string(70)));
    // The notice becomes the detail beside a success message, and both the cleanup record and the
    // saved list go ahead.
    EXPECT_EQ(conclusion.errorDetail, tally.notices[0]);
    EXPECT_TRUE(conclusion.recordsCleanup);
    EXPECT_TRUE(conclusion.savesList);
}

}  // namespace
}  // namespace vessa
