#include "viewmodels/DeletionPlanning.h"

#include "probes/ByteCountFormatter.h"
#include "model/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vessa {
namespace {

ScannableItem item(const QString& path, qint64 size)
{
    return ScannableItem{path,        path.section('/', -1, -1, QString::SectionSkipEmpty),
                         path,        size,
                         true,        EnrichmentKey{"url:" + path},
                         std::nullopt};
}

CleanupGroup group(const QString& id, std::vector<ScannableItem> items)
{
    CleanupGroup g;
    g.id = id;
    g.items = std::move(items);
    return g;
}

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
    const QSet<FileUrl> selected = {"/h/x", "/h/z", "/h/w", "/h/gone"};
    struct Case {
        const char* name;
        std::optional<QSet<FileUrl>> restrictedTo;
        QStringList expected;
    };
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
    const auto plan = DeletionPlanning::plan(groups, {"/h/a/b", "/h/a", "/h/ab"}, std::nullopt);
    ASSERT_EQ(paths(plan), (QStringList{"/h/ab", "/h/a"}));
    EXPECT_TRUE(plan.entries[0].riders.isEmpty());
    EXPECT_EQ(plan.entries[1].riders, (QList<FileUrl>{"/h/a/b", "/h/a/c"}));
    EXPECT_EQ(plan.entries[1].confirmedRiders, 1);

    DeletionPlanning::Tally tally;
    const auto leaving = DeletionPlanning::record(plan, {1, std::nullopt}, tally);
    EXPECT_EQ(leaving, (QList<FileUrl>{"/h/a", "/h/a/b", "/h/a/c"}));
    EXPECT_EQ(tally.deletedCount, 2);
    EXPECT_EQ(tally.freedBytes, 10);

    const auto remaining = DeletionPlanning::remainingGroups(groups, tally.deletedPaths);
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].id, "inner");
    EXPECT_EQ(remaining[0].items, (std::vector<ScannableItem>{item("/h/ab", 7)}));
}

TEST(DeletionPlan, AFailedItemStaysAndNamesItsReason)
{
    const std::vector<CleanupGroup> groups = {group("g", {item("/h/a", 10), item("/h/a/c", 3), item("/h/b", 5)})};
    const auto plan = DeletionPlanning::plan(groups, {"/h/a", "/h/b"}, std::nullopt);
    DeletionPlanning::Tally tally;
    EXPECT_TRUE(DeletionPlanning::record(plan, {0, QString("Permission denied")}, tally).isEmpty());
    DeletionPlanning::record(plan, {1, std::nullopt}, tally);
    EXPECT_EQ(tally.errorTexts, QStringList{"a: Permission denied"});
    EXPECT_EQ(tally.deletedCount, 1);
    const auto remaining = DeletionPlanning::remainingGroups(groups, tally.deletedPaths);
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
    const auto remaining = DeletionPlanning::remainingGroups(groups, {"/h/x"});
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].id, "kept");
    EXPECT_EQ(remaining[0].items, (std::vector<ScannableItem>{item("/h/y", 2), item("/h/z", 3)}));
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
        bool records;
    };
    const Case cases[] = {
        {"nothing selected", 0, 0, {}, std::nullopt, LocalizedStrings::cleanupSuccess(0, zero), false},
        {"success", 2, 10'000'000, {}, std::nullopt, LocalizedStrings::cleanupSuccess(2, ten), true},
        {"all failed",
         0,
         0,
         {"a: x", "b: y"},
         QString("a: x\nb: y"),
         LocalizedStrings::text(LocalizedStrings::errorDeleteFailed),
         false},
        {"partial",
         1,
         10,
         {"a: x", "b: y"},
         QString("a: x\nb: y"),
         LocalizedStrings::cleanupPartialFailure(1, 2),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeletionPlanning::Tally tally{c.deleted, c.freed, c.errors, {}};
        const auto conclusion = DeletionPlanning::conclude(tally);
        EXPECT_EQ(conclusion.errorDetail, c.detail);
        EXPECT_EQ(conclusion.message, c.message);
        EXPECT_EQ(conclusion.recordsCleanup, c.records);
    }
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
        [](const ScannableItem& deleted) {
            if (deleted.name == "c") throw std::logic_error("boom");
        },
        std::stop_token{}, tally, [&](QList<FileUrl> ids) { batches.push_back(ids); }, 2, std::chrono::hours(1));
    EXPECT_TRUE(completed);
    EXPECT_EQ(batches, (std::vector<QList<FileUrl>>{{"/h/a", "/h/b"}, {"/h/d"}, {"/h/e"}}));
    EXPECT_EQ(tally.errorTexts, QStringList{"c: boom"});
    EXPECT_EQ(tally.deletedCount, 4);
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
        [&](const ScannableItem& deleted) {
            attempted << deleted.url;
            stop.request_stop();  // the model goes while this item is under way
        },
        stop.get_token(), tally, [&](QList<FileUrl>) { ++batches; });
    EXPECT_FALSE(completed);
    EXPECT_EQ(attempted, QStringList{"/h/a"});
    EXPECT_EQ(batches, 0);
}

}  // namespace
}  // namespace vessa
