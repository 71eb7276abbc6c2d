/*
 * Widget tests for the cleanup screen, written with GoogleTest and QTest against a fake view
 * model. They check which page and scan banner the view picks for each scan state, how toggles and
 * searches select items, how scroll requests wait for a delay on a fake clock, how the hero and
 * footer figures are built, and that a delete runs without blocking the window. The fixture builds
 * the model from a `ViewModelWorld`, gives the view a recording revealer, and turns motion off.
 * Each test changes the model and then calls `settle()`, so the view shows the new state before
 * the checks run.
 */
#include "model/Localization.h"
#include "platform/gui/FileRevealing.h"
#include "ui/components/AIRefiningChip.h"
#include "ui/components/CleanupActionBar.h"
#include "probes/ByteCountFormatter.h"
#include "model/LocalizedStrings.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupItemList.h"
#include "ui/components/CleanupRowDivider.h"
#include "ui/components/DeleteConfirmationSheet.h"
#include "ui/components/Motion.h"
#include "ui/components/TriStateCheckbox.h"
#include "ui/components/PreparingScanBanner.h"
#include "ui/components/StorageBar.h"
#include "ui/components/ScanProgressBanner.h"
#include "ui/screens/CleanupHeroView.h"
#include "ui/screens/CleanupSectionView.h"
#include "ui/screens/CleanupToolbar.h"
#include "ui/screens/CleanupView.h"

#include "viewmodels/GroupFixtures.h"
#include "viewmodels/ViewModelFakes.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vessa;
using namespace vessa::test;

namespace {

// Records each path handed to `reveal`, in call order, so a test can compare the exact path asked
// for, spaces included.
class RecordingRevealer final : public FileRevealing {
public:
    void reveal(const QString& path) override { revealed.push_back(path); }
    std::vector<QString> revealed;
};

// Many groups of many items, so that the list is taller than the window.
std::vector<CleanupGroup> tallList()
{
    // Builds 12 groups of 3 items each, 36 items in all; item sizes grow with the group index, so
    // group g holds 3000*(g+1) bytes and the last group, at 36000 bytes, is the largest.
    std::vector<CleanupGroup> groups;
    const CleanupSection sections[] = {CleanupSection::caches(), CleanupSection::development(),
                                       CleanupSection::downloads()};
    // `g % 3` cycles through the three sections, so each section gets four groups.
    for (int g = 0; g < 12; ++g) {
        std::vector<ScannableItem> items;
        for (int i = 0; i < 3; ++i) {
            // Paths follow the pattern /h/g<g>/i<i>, which other tests rely on, for example the
            // search "g1/i0" or selecting /h/g0/i0 (1000 bytes) and /h/g1/i0 (2000 bytes).
            items.push_back(item(QStringLiteral("/h/g%1/i%2").arg(g).arg(i), 1000 * (g + 1)));
        }
        groups.push_back(group(QStringLiteral("group%1").arg(g), sections[g % 3], std::move(items)));
    }
    return groups;
}

// Shared fixture: a fresh model, revealer and view for every test, with the window size fixed so
// the tall list overflows it.
class CleanupScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Motion is a global switch; with it off, visibility and geometry settle without waiting
        // for animations, and TearDown turns it back on for other tests.
        Motion::setEnabled(false);
        model = world.make();
        revealer = std::make_shared<RecordingRevealer>();
        // The view is given the model by reference, so TearDown must destroy the view before the
        // model.
        view = std::make_unique<CleanupView>(*model, world.clock, revealer);
        // 500 pixels is shorter than the list from `tallList()`, so the scroll bar gets a non-zero
        // range for the scroll tests.
        view->resize(800, 500);
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        Motion::setEnabled(true);
    }
    void settle()
    {
        // Delivers queued events first, then asks the view to refresh at once; the batch test
        // below calls only `processEvents()` when it wants to see that the view has not refreshed
        // yet.
        QCoreApplication::processEvents();
        view->refreshNow();
    }
    void listScan(std::vector<CleanupGroup> groups)
    {
        model->setGroups(std::move(groups));
        // A last scan date is what marks the list as scanned: in the page table below, an empty
        // list with a date shows noResults, while one without a date shows awaitingScan.
        model->setLastScanDate(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
        settle();
    }
    // Reads the list's vertical scroll position; 0 means the top of the list.
    int scrollValue() const { return view->listScrollArea()->verticalScrollBar()->value(); }

    ViewModelWorld world;
    std::unique_ptr<CleanupViewModel> model;
    std::shared_ptr<RecordingRevealer> revealer;
    std::unique_ptr<CleanupView> view;
};

}  // namespace

// Drives the view through a table of model states and checks the chosen page and which of the two
// scan banners is visible.
TEST_F(CleanupScreen, MainAreaAndScanBannerFollowTheScanState)
{
    view->show();
    const QDateTime date(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    const auto groups = tallList();
    using Page = CleanupView::Page;
    struct Case {
        const char* name;
        CleanupPhase phase;
        bool hasDate;
        bool hasGroups;
        QString search;
        bool hasProgress;
        Page page;
        const char* banner;  // "", "preparing" or "progress"
    };
    // The cases trace these rules. With no date and no groups, idle shows awaitingScan and
    // scanning shows the skeleton. Groups show results unless the search hides all of them
    // (noMatches). A search over an empty list still shows noResults. The preparing banner appears
    // while scanning without progress, the progress banner while scanning with progress, and
    // neither appears in idle, cleaning or error.
    const Case cases[] = {
        {"first launch", CleanupPhase::idle(), false, false, {}, false, Page::awaitingScan, ""},
        {"first scan starting", CleanupPhase::scanning(), false, false, {}, false, Page::skeleton, "preparing"},
        {"first scan under way", CleanupPhase::scanning(), false, false, {}, true, Page::skeleton, "progress"},
        {"first groups in", CleanupPhase::scanning(), false, true, {}, true, Page::results, "progress"},
        {"restored empty list", CleanupPhase::idle(), true, false, {}, false, Page::noResults, ""},
        {"results", CleanupPhase::idle(), true, true, {}, false, Page::results, ""},
        {"search matches nothing", CleanupPhase::idle(), true, true, QStringLiteral("zzz"), false, Page::noMatches, ""},
        {"search matches nothing while scanning", CleanupPhase::scanning(), true, true, QStringLiteral("zzz"), true,
         Page::noMatches, "progress"},
        {"deleting the last shown groups", CleanupPhase::cleaning(), true, true, QStringLiteral("zzz"), false,
         Page::noMatches, ""},
        {"a search over an empty list", CleanupPhase::idle(), true, false, QStringLiteral("zzz"), false,
         Page::noResults, ""},
        {"failed delete", CleanupPhase::error(QStringLiteral("x")), true, true, {}, false, Page::results, ""},
        {"never scanned, after an error", CleanupPhase::error(QStringLiteral("x")), false, false, {}, false,
         Page::awaitingScan, ""},
    };
    // Every case sets all five inputs, so nothing is carried over from the previous case; the
    // phase is set last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setGroups(c.hasGroups ? groups : std::vector<CleanupGroup>{});
        model->setLastScanDate(c.hasDate ? std::optional<QDateTime>(date) : std::nullopt);
        model->setSearchText(c.search);
        model->setScanProgress(c.hasProgress ? std::optional<ScanProgress>(ScanProgress{}) : std::nullopt);
        model->setPhase(c.phase);
        settle();
        EXPECT_EQ(view->page(), c.page);
        // `findChild` is expected to find one banner of each kind, and both are checked in every
        // case so that at most one of them shows.
        EXPECT_EQ(view->findChild<PreparingScanBanner*>()->isVisible(), std::string(c.banner) == "preparing");
        EXPECT_EQ(view->findChild<ScanProgressBanner*>()->isVisible(), std::string(c.banner) == "progress");
    }
}

// A search that shows nothing says so and names what was searched, not that the scan found nothing.
TEST_F(CleanupScreen, ASearchWithNoMatchNamesTheSearch)
{
    view->show();
    listScan(tallList());
    // The search text has spaces around it; the title checked below quotes it trimmed.
    model->setSearchText(QStringLiteral("  no such thing "));
    settle();
    ASSERT_EQ(view->page(), CleanupView::Page::noMatches);
    auto* state = view->findChild<QWidget*>(QStringLiteral("noMatches"));
    ASSERT_NE(state, nullptr);
    auto* title = state->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    // The title must be the noMatches text formatted with the trimmed term, and must differ from
    // the title used when a scan finds nothing.
    EXPECT_EQ(title->text(), Localization::formatted(QStringLiteral("empty.noMatches.title %@"),
                                                     {QStringLiteral("no such thing")}, QString()));
    EXPECT_TRUE(title->text().contains(QStringLiteral("no such thing")));
    EXPECT_NE(title->text(), Localization::text(QStringLiteral("empty.noResults.title")));

    // This text matches the path /h/g1/i0, so a result comes back and the page returns to results.
    model->setSearchText(QStringLiteral("g1/i0"));
    settle();
    EXPECT_EQ(view->page(), CleanupView::Page::results);
}

TEST_F(CleanupScreen, ScanButtonIsDisabledWhileAScanOrADeleteRuns)
{
    // The toolbar is built on its own over the same model; scanning is allowed only in idle and
    // error, not while a scan or a delete runs.
    CleanupToolbar toolbar(*model);
    const std::pair<CleanupPhase, bool> cases[] = {
        {CleanupPhase::idle(), true},
        {CleanupPhase::scanning(), false},
        {CleanupPhase::cleaning(), false},
        {CleanupPhase::error(QStringLiteral("x")), true},
    };
    for (const auto& [phase, enabled] : cases) {
        model->setPhase(phase);
        EXPECT_EQ(toolbar.scanAction()->isEnabled(), enabled);
    }
    // Typing into the toolbar's field writes straight through to the model's search text.
    QTest::keyClicks(toolbar.searchField(), QStringLiteral("np"));
    EXPECT_EQ(model->searchText(), QStringLiteral("np"));
}

TEST_F(CleanupScreen, SectionsSeparateTheirGroupsWithDividers)
{
    // One caches group and three development groups give two sections whose child order can be
    // checked.
    std::vector<CleanupGroup> groups;
    groups.push_back(group(QStringLiteral("one"), CleanupSection::caches(), {item(QStringLiteral("/h/a"), 10)}));
    for (int i = 0; i < 3; ++i) {
        groups.push_back(group(QStringLiteral("dev%1").arg(i), CleanupSection::development(),
                               {item(QStringLiteral("/h/d%1").arg(i), 10)}));
    }
    listScan(groups);
    std::vector<std::vector<QString>> shapes;
    for (auto* section : view->sectionViews()) {
        std::vector<QString> shape;
        for (QWidget* child : section->orderedChildren()) {
            shape.push_back(qobject_cast<CleanupRowDivider*>(child) ? QStringLiteral("divider") : QStringLiteral("row"));
        }
        shapes.push_back(shape);
    }
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], (std::vector<QString>{"row"}));
    // Dividers sit only between neighbouring rows: none in a one-row section, and none before the
    // first row or after the last.
    EXPECT_EQ(shapes[1], (std::vector<QString>{"row", "divider", "row", "divider", "row"}));
}

TEST_F(CleanupScreen, GroupAndSectionTogglesPassOverItemsThatCannotBeSelected)
{
    // The third argument marks this 50-byte item as one that cannot be selected; it sits between
    // two selectable 10-byte items.
    const auto docker = item(QStringLiteral("/h/docker"), 50, QStringLiteral("docker:unsupported"));
    listScan({group(QStringLiteral("images"), CleanupSection::development(),
                    {item(QStringLiteral("/h/a"), 10), docker, item(QStringLiteral("/h/b"), 10)})});
    view->show();
    auto* row = view->rowForGroup(QStringLiteral("images"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    settle();
    // The group checkbox selects only the two selectable items and leaves the middle one out.
    EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{QStringLiteral("/h/a"), QStringLiteral("/h/b")}));
    // The group still reads as fully on, so an item that cannot be selected does not make the
    // checkbox mixed.
    EXPECT_EQ(row->data().selection, TriState::on);
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());

    // With one section on screen, the first "toggleButton" found belongs to it.
    auto* sectionToggle = view->findChild<QPushButton*>(QStringLiteral("toggleButton"));
    QTest::mouseClick(sectionToggle, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{QStringLiteral("/h/a"), QStringLiteral("/h/b")}));
    // Once everything it can select is selected, the section button offers to deselect all.
    EXPECT_EQ(sectionToggle->text(), Localization::text(QStringLiteral("section.deselectAll")));
}

// While a search is active, the checkboxes act on the rows it shows: the matching items of a
// group, the shown groups of a section.
TEST_F(CleanupScreen, TogglesActOnWhatTheSearchShows)
{
    // Only shop and blog contain "node_modules"; rusty and npm do not, so the search hides rusty's
    // row and the whole npm group.
    const auto shop = item(QStringLiteral("/h/src/shop/node_modules"), 30);
    const auto blog = item(QStringLiteral("/h/src/blog/node_modules"), 20);
    const auto rusty = item(QStringLiteral("/h/src/rusty/target"), 40);
    const auto npm = item(QStringLiteral("/h/.npm/_cacache"), 5);
    listScan({group(QStringLiteral("project.artifacts"), CleanupSection::development(), {shop, rusty, blog},
                    Safety::revisar),
              group(QStringLiteral("cache.npm"), CleanupSection::development(), {npm}, Safety::revisar)});
    view->show();
    model->setSearchText(QStringLiteral("node_modules"));
    settle();

    auto* row = view->rowForGroup(QStringLiteral("project.artifacts"));
    ASSERT_NE(row, nullptr);
    // A group with no matching item gets no row while the search is active.
    EXPECT_EQ(view->rowForGroup(QStringLiteral("cache.npm")), nullptr);
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    settle();
    // The group toggle selects only the matching items (30 + 20 bytes) and still reads as on, even
    // though rusty stays unselected.
    EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{shop.id, blog.id}));
    EXPECT_EQ(row->data().selection, TriState::on);

    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());
    auto* sectionToggle = view->findChild<QPushButton*>(QStringLiteral("toggleButton"));
    ASSERT_NE(sectionToggle, nullptr);
    // The section toggle likewise acts only on the shown group's matching items.
    QTest::mouseClick(sectionToggle, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{shop.id, blog.id}));
    EXPECT_EQ(sectionToggle->text(), Localization::text(QStringLiteral("section.deselectAll")));
}

TEST_F(CleanupScreen, TheRefiningChipCountsTheGroupsBeingAnalysed)
{
    const auto a = item(QStringLiteral("/h/a"), 10), b = item(QStringLiteral("/h/b"), 10);
    listScan({group(QStringLiteral("one"), CleanupSection::caches(), {a}),
              group(QStringLiteral("two"), CleanupSection::caches(), {b})});
    // With no analysis keys registered, the hero shows no chip.
    EXPECT_EQ(view->hero()->summary().chip, CleanupHeroView::Chip::none);
    // Registering an item's enrichment key marks that item's group as being analysed, which turns
    // on the refining chip.
    model->insertAnalyzingKey(b.enrichmentKey);
    settle();
    EXPECT_EQ(view->hero()->summary().chip, CleanupHeroView::Chip::refining);
    model->insertAnalyzingKey(a.enrichmentKey);
    settle();
    // With both keys in, the chip counts two groups.
    EXPECT_EQ(view->hero()->findChild<AIRefiningChip*>(QStringLiteral("refiningChip"))->count(), 2);
    model->clearAnalyzingKeys();
    settle();
    EXPECT_EQ(view->hero()->summary().chip, CleanupHeroView::Chip::none);
}

TEST_F(CleanupScreen, ScrollRequestsCentreTheirGroupAfterAShortPause)
{
    auto groups = tallList();
    listScan(groups);
    view->show();
    settle();
    ASSERT_EQ(scrollValue(), 0);
    // The list must be taller than the viewport, or no scroll could be seen.
    ASSERT_GT(view->listScrollArea()->verticalScrollBar()->maximum(), 0);

    // A category with no group holding bytes: both fields are cleared and nothing moves.
    model->setPendingConsultantCategoryID(QStringLiteral("no-such-category"));
    model->setScrollToConsultantCategoryPending(true);
    model->setScrollToConsultantCategoryTrigger(QUuid::createUuid());
    // The delay runs on the fake clock, so advancing it fires the timer with no real waiting.
    world.clock->advance(std::chrono::milliseconds(CleanupView::scrollDelayMs));
    EXPECT_FALSE(model->scrollToConsultantCategoryPending());
    EXPECT_EQ(model->pendingConsultantCategoryID(), std::nullopt);
    EXPECT_EQ(scrollValue(), 0);

    // The largest group is the last: the list moves there only once the pause is over.
    model->setScrollToLargestGroupPending(true);
    model->setScrollToLargestGroupTrigger(QUuid::createUuid());
    // Setting the trigger clears the pending flag at once, before the scroll itself happens.
    EXPECT_FALSE(model->scrollToLargestGroupPending());
    EXPECT_EQ(scrollValue(), 0);
    // One millisecond short of the delay nothing has moved; the next millisecond moves the list.
    world.clock->advance(std::chrono::milliseconds(CleanupView::scrollDelayMs - 1));
    EXPECT_EQ(scrollValue(), 0);
    world.clock->advance(std::chrono::milliseconds(1));
    EXPECT_GT(scrollValue(), 0);

    // A click on a segment of the hero's bar scrolls at once to the first group of its section.
    const int bottom = view->listScrollArea()->verticalScrollBar()->maximum();
    view->listScrollArea()->verticalScrollBar()->setValue(bottom);
    auto* bar = view->hero()->findChild<StorageBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->cellRects().empty());
    // The click goes to the centre of the bar's first cell; no clock is advanced afterwards, so
    // this scroll happens at once.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->cellRects().front().center().toPoint());
    const QString first = model->sections().front().groups.front().id;
    auto* row = view->rowForGroup(first);
    // The row's vertical centre, in the coordinates of the scrolled content, must fall within
    // [value, value + viewport height], that is, the row is on screen.
    const int rowCentre = row->mapTo(view->listScrollArea()->widget(), QPoint(0, row->height() / 2)).y();
    EXPECT_LT(scrollValue(), bottom);
    EXPECT_GE(rowCentre, scrollValue());
    EXPECT_LE(rowCentre, scrollValue() + view->listScrollArea()->viewport()->height());
}

TEST_F(CleanupScreen, ScrollRequestsWaitForTheListToBeShown)
{
    // A largest-group request with nothing listed stays pending.
    view->show();
    // With no groups listed, the request is not consumed and stays pending.
    model->setScrollToLargestGroupPending(true);
    model->setScrollToLargestGroupTrigger(QUuid::createUuid());
    settle();
    EXPECT_TRUE(model->scrollToLargestGroupPending());

    // Posted while the list is hidden, it runs once the list is shown.
    view->hide();
    listScan(tallList());
    EXPECT_TRUE(model->scrollToLargestGroupPending());
    view->show();
    // Showing the view takes the request, but the scroll itself still waits for the delay.
    settle();
    EXPECT_FALSE(model->scrollToLargestGroupPending());
    world.clock->advance(std::chrono::milliseconds(CleanupView::scrollDelayMs));
    EXPECT_GT(scrollValue(), 0);
}

// `summarize` turns raw byte figures into the hero's text parts and chip, with no widget involved.
TEST(CleanupHeroSummary, ShowsOnlyTheFiguresThatSaySomething)
{
    const auto& bytes = sharedByteCountFormatter();
    using Chip = CleanupHeroView::Chip;
    struct Case {
        const char* name;
        qint64 indexed, found, total, selected;
        bool reviewing;
        qint64 analyzing;
        std::vector<QString> texts;
        Chip chip;
    };
    const QString dot = QStringLiteral("·");
    // In these cases the indexed figure appears only when non-zero, the visible figure only when
    // it differs from found (2M against 5M), and the selected figure every time, even at zero. The
    // reviewing chip wins over analysing groups (3 being analysed still shows reviewing),
    // analysing alone gives refining, and otherwise there is no chip.
    const Case cases[] = {
        {"nothing indexed yet", 0, 5'000'000, 5'000'000, 0, false, 0,
         {LocalizedStrings::heroCandidates(bytes.string(5'000'000)), dot, LocalizedStrings::heroSelected(bytes.string(0))},
         Chip::none},
        {"indexed and some groups gone", 9'000'000, 5'000'000, 2'000'000, 1'000'000, false, 2,
         {LocalizedStrings::heroIndexed(bytes.string(9'000'000)), dot, LocalizedStrings::heroCandidates(bytes.string(5'000'000)),
          dot, LocalizedStrings::heroVisible(bytes.string(2'000'000)), dot,
          LocalizedStrings::heroSelected(bytes.string(1'000'000))},
         Chip::refining},
        {"review runs while groups are analysed", 0, 10, 10, 0, true, 3,
         {LocalizedStrings::heroCandidates(bytes.string(10)), dot, LocalizedStrings::heroSelected(bytes.string(0))},
         Chip::reviewing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = CleanupHeroView::summarize(c.indexed, c.found, c.total, c.selected, c.reviewing, c.analyzing);
        std::vector<QString> texts;
        for (const auto& part : summary.parts) texts.push_back(part.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(summary.chip, c.chip);
    }
}

TEST_F(CleanupScreen, ADeleteLeavesTheWindowResponsiveAndDeletesWhatTheSheetShowed)
{
    // The executor holds the first item until the test lets it go.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    // The hook blocks each delete until the test opens the gate. The window is expected to keep
    // ticking meanwhile, which can only happen if the hook runs off the main thread.
    world.executor->onDelete = [&](const ScannableItem&) {
        std::unique_lock held(mutex);
        // The predicate makes the wait end even if `open` was already set before waiting, and it
        // ignores spurious wake-ups.
        released.wait(held, [&] { return open; });
    };
    listScan({group(QStringLiteral("npm"), CleanupSection::caches(),
                    {item(QStringLiteral("/h/a"), 4000), item(QStringLiteral("/h/b"), 6000)})});
    model->setSelectedItemIDs({QStringLiteral("/h/a"), QStringLiteral("/h/b")});
    view->show();
    settle();

    auto* bar = view->actionBar();
    // The delete button opens the sheet; typing DELETE into its field and pressing Return
    // confirms, and the model is in cleaning right after.
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    auto* field = bar->sheet()->findChild<QLineEdit*>(QStringLiteral("confirmationField"));
    QTest::keyClicks(field, QStringLiteral("DELETE"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(model->phase().kind, CleanupPhase::Kind::cleaning);

    // The main thread keeps running while the executor is held.
    bool ticked = false;
    // A zero-delay timer fires only if the event loop runs, so `ticked` shows the window is not
    // blocked; the deadline stops the loop after 5 seconds.
    QTimer::singleShot(0, [&] { ticked = true; });
    QDeadlineTimer wait(5000);
    while (!ticked && !wait.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ticked);
    settle();
    // While the delete runs, the busy line shows and the delete button is disabled.
    EXPECT_TRUE(bar->findChild<QWidget*>(QStringLiteral("busyLine"))->isVisible());
    EXPECT_FALSE(bar->findChild<QPushButton*>(QStringLiteral("deleteButton"))->isEnabled());

    {
        // `open` is set under the mutex and the waiter is notified afterwards, so it cannot miss
        // the change.
        std::lock_guard held(mutex);
        open = true;
    }
    released.notify_all();
    QDeadlineTimer done(10000);
    // Pumps events until the model leaves cleaning, for at most 10 seconds.
    while (model->phase().kind == CleanupPhase::Kind::cleaning && !done.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    settle();
    EXPECT_EQ(world.executor->deleted().size(), 2u);
    EXPECT_TRUE(model->groups().empty());
    EXPECT_FALSE(bar->findChild<QWidget*>(QStringLiteral("busyLine"))->isVisible());
    // Both items are gone and the scan date is still set, so the page is noResults, not
    // awaitingScan.
    EXPECT_EQ(view->page(), CleanupView::Page::noResults);
    ASSERT_TRUE(model->cleanupMessage().has_value());
}

// A change of the selection (each batch of a delete) changes the hero's figures in place: its
// labels stay, so the list below is neither laid out nor drawn again.
TEST_F(CleanupScreen, ASelectionChangeUpdatesTheHerosFiguresInPlace)
{
    listScan(tallList());
    model->setSelectedItemIDs({QStringLiteral("/h/g0/i0"), QStringLiteral("/h/g1/i0")});
    view->show();
    settle();
    auto* summary = view->hero()->findChild<QWidget*>(QStringLiteral("summary"));
    ASSERT_NE(summary, nullptr);
    std::vector<QPointer<QLabel>> before;
    // `QPointer` turns to null if a label is deleted, so the checks below show that the same label
    // objects survived the change.
    for (auto* label : summary->findChildren<QLabel*>()) before.emplace_back(label);

    // Drops one of the two selected items (1000 and 2000 bytes); the check at the end expects 1000
    // bytes to remain selected.
    model->setSelected(false, model->groups()[1].items[0]);
    settle();
    const auto after = summary->findChildren<QLabel*>();
    ASSERT_EQ(after.size(), qsizetype(before.size()));
    const auto& parts = view->hero()->summary().parts;
    ASSERT_EQ(parts.size(), before.size());
    for (size_t index = 0; index < before.size(); ++index) {
        ASSERT_FALSE(before[index].isNull());
        // Same objects in the same order, with their text updated to the new parts.
        EXPECT_EQ(after[qsizetype(index)], before[index].data());
        EXPECT_EQ(after[qsizetype(index)]->text(), parts[index].text);
    }
    EXPECT_EQ(parts.back().text, LocalizedStrings::heroSelected(sharedByteCountFormatter().string(1000)));
}

// While a delete runs, its batches reach the figures and checkboxes together a few times a
// second: nothing on screen moves before the refresh is due, and then all of it at once.
TEST_F(CleanupScreen, ADeletesBatchesAreShownTogetherAFewTimesASecond)
{
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    const auto a = item(QStringLiteral("/h/a"), 4000), b = item(QStringLiteral("/h/b"), 6000),
               c = item(QStringLiteral("/h/c"), 1000);
    // The 100 ms sleep on b lets a and b finish and be reported in one batch before c blocks.
    world.executor->onDelete = [&](const ScannableItem& deleted) {
        // Long enough for a and b to leave in one batch before c is held.
        if (deleted.id == b.id) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (deleted.id != c.id) return;
        std::unique_lock held(mutex);
        released.wait(held, [&] { return open; });
    };
    listScan({group(QStringLiteral("npm"), CleanupSection::caches(), {a, b, c})});
    model->setSelectedItemIDs({a.id, b.id, c.id});
    view->show();
    settle();
    const auto& bytes = sharedByteCountFormatter();
    auto* summary = view->actionBar()->findChild<QLabel*>(QStringLiteral("summary"));
    auto* checkbox = view->rowForGroup(QStringLiteral("npm"))->findChild<TriStateCheckbox*>(QStringLiteral("groupCheckbox"));
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(checkbox, nullptr);
    // Checks the hero's selected figure, the action bar's summary and the group checkbox together,
    // since they must change in the same refresh.
    const auto shows = [&](qint64 selected, TriState state) {
        EXPECT_EQ(view->hero()->summary().parts.back().text, LocalizedStrings::heroSelected(bytes.string(selected)));
        EXPECT_EQ(summary->text(), LocalizedStrings::actionSelectedSummary(bytes.string(selected), 1));
        EXPECT_EQ(checkbox->state(), state);
    };

    ASSERT_TRUE(model->deleteSelected());
    settle();
    // 4000 + 6000 + 1000 = 11000 bytes are selected when the delete starts.
    shows(11000, TriState::on);
    // `pumpEventsUntil` waits until b leaves the model's selection, meaning the batch has arrived;
    // only events are processed afterwards, not a forced refresh.
    ASSERT_TRUE(pumpEventsUntil([&] { return !model->selectedItemIDs().contains(b.id); }));
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("the batch arrived, the refresh is not due");
        shows(11000, TriState::on);
    }
    // Advancing the fake clock by the refresh interval lets the batch reach the screen: 1000 bytes
    // (c) remain and the checkbox turns mixed.
    world.clock->advance(std::chrono::milliseconds(CleanupView::deleteRefreshMs));
    {
        SCOPED_TRACE("the refresh came");
        shows(1000, TriState::mixed);
    }

    {
        std::lock_guard held(mutex);
        open = true;
    }
    released.notify_all();
    // The end of the delete is shown at once, with no clock moved.
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    settle();
    EXPECT_EQ(view->page(), CleanupView::Page::noResults);
    EXPECT_FALSE(view->actionBar()->findChild<QWidget*>(QStringLiteral("busyLine"))->isVisible());
}

TEST_F(CleanupScreen, RevealAsksForTheItemItself)
{
    // The path contains a space, to check that it is passed on as is.
    listScan({group(QStringLiteral("npm"), CleanupSection::caches(), {item(QStringLiteral("/h/a b"), 4000)})});
    view->show();
    auto* row = view->rowForGroup(QStringLiteral("npm"));
    // The row is expanded so its item list is laid out and has row geometry.
    row->setExpanded(true);
    settle();
    auto* list = row->itemList();
    // Moves the pointer over the first row's text, then clicks the centre of that row's reveal
    // area.
    QTest::mouseMove(list, list->rowGeometry(0).text.center());
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowGeometry(0).reveal.center());
    EXPECT_EQ(revealer->revealed, (std::vector<QString>{QStringLiteral("/h/a b")}));
}

namespace {

// A package store of 30 MB whose 21 MB file is linked into two projects of 25 MB each, and a
// cache that shares nothing.
std::vector<CleanupGroup> linkedList()
{
    // The same linked-file record is attached to the store and to both projects, so its 21 MB are
    // shared by all three.
    const std::array<qint64, 4> storeFile = {1, 21'000'000, 3, 1};
    return {
        group("cache.pnpm", CleanupSection::caches(),
              {withLinks(item("/h/.local/share/pnpm/store", 30'000'000), {storeFile})}),
        group("cache.pip", CleanupSection::caches(), {item("/h/.cache/pip", 5'000'000)}),
        group("project.artifacts", CleanupSection::development(),
              {withLinks(item("/h/code/app1/node_modules", 25'000'000), {storeFile}),
               withLinks(item("/h/code/app2/node_modules", 25'000'000), {storeFile})}),
    };
}

// Formats with the same shared formatter the view uses, so the expected texts match exactly.
QString sizeText(qint64 bytes)
{
    return sharedByteCountFormatter().string(bytes);
}

}  // namespace

// The legend names a section with the figure its header shows, and both say how much the
// section shares with the others; the bar's pieces still add up to the candidates.
TEST_F(CleanupScreen, TheLegendAndTheSectionHeadersShowTheSameFiguresAndWhatTheyShare)
{
    listScan(linkedList());
    view->show();
    settle();
    struct Case {
        QString section;
        qint64 bytes;
        qint64 shared;
    };
    // Caches hold 30M + 5M = 35M. Development holds 25M + 25M, but the shared 21M file counts once
    // within the section: 4M + 4M + 21M = 29M.
    const Case cases[] = {{"caches", 35'000'000, 21'000'000}, {"development", 29'000'000, 21'000'000}};
    const auto entries = view->hero()->findChildren<QWidget*>(QStringLiteral("legendEntry"));
    // Two sections are in use, so the legend has two entries, in the same order as the section
    // views.
    ASSERT_EQ(entries.size(), 2);
    const auto sectionViews = view->sectionViews();
    ASSERT_EQ(sectionViews.size(), 2u);
    for (std::size_t at = 0; at < 2; ++at) {
        const Case& c = cases[at];
        SCOPED_TRACE(c.section.toStdString());
        auto* header = sectionViews[at]->findChild<QWidget*>(QStringLiteral("sectionHeader"));
        ASSERT_NE(header, nullptr);
        const QString subtotal = header->findChild<QLabel*>(QStringLiteral("subtotal"))->text();
        const QLabel* headerShares = header->findChild<QLabel*>(QStringLiteral("shares"));
        const QString legendSize = entries[qsizetype(at)]->findChild<QLabel*>(QStringLiteral("legendSize"))->text();
        const QLabel* legendShares = entries[qsizetype(at)]->findChild<QLabel*>(QStringLiteral("legendShares"));
        ASSERT_NE(legendShares, nullptr);
        EXPECT_EQ(subtotal, sizeText(c.bytes));
        EXPECT_EQ(legendSize, subtotal);
        EXPECT_TRUE(headerShares->isVisible());
        // `endsWith` is used because the header's shares text may carry something before the
        // shared figure.
        EXPECT_TRUE(headerShares->text().endsWith(LocalizedStrings::figureShares(sizeText(c.shared))));
        EXPECT_EQ(legendShares->text(), headerShares->text());
    }
    qint64 pieces = 0;
    for (const StorageSegment& segment : view->hero()->findChild<StorageBar*>()->segments()) pieces += segment.bytes;
    EXPECT_EQ(pieces, model->totalBytes());
    // The bar counts the shared file once, under caches, so the pieces are 35M plus the 4M each
    // project holds on its own: 43M, the model's total.
    EXPECT_EQ(pieces, 35'000'000 + 4'000'000 + 4'000'000);

    // A list whose sections share nothing says nothing of sharing.
    listScan(tallList());
    EXPECT_TRUE(view->hero()->findChildren<QLabel*>(QStringLiteral("legendShares")).isEmpty());
    for (auto* section : view->sectionViews()) {
        EXPECT_FALSE(section->findChild<QLabel*>(QStringLiteral("shares"))->isVisible());
    }
}

// The footer says how much of the selection stays on disk exactly when "selected" and "Free"
// differ, with their difference.
TEST_F(CleanupScreen, TheFooterSaysWhatStaysOnDiskExactlyWhenSelectedAndFreeDiffer)
{
    listScan(linkedList());
    view->show();
    struct Case {
        const char* name;
        QSet<FileUrl> selected;
        qint64 bytes;
        qint64 staying;
    };
    // Staying bytes are selected bytes minus freed bytes. The store alone keeps its 21M file for
    // the projects, and one project alone keeps it for the store and the other project. Selecting
    // all three links gives 30M + 4M + 4M = 38M with nothing staying, and the pip cache has no
    // links at all.
    const Case cases[] = {
        {"nothing", {}, 0, 0},
        {"the store: the projects keep its file", {"/h/.local/share/pnpm/store"}, 30'000'000, 21'000'000},
        {"one project: the store and the other keep it", {"/h/code/app1/node_modules"}, 25'000'000, 21'000'000},
        {"every link of the file",
         {"/h/.local/share/pnpm/store", "/h/code/app1/node_modules", "/h/code/app2/node_modules"},
         38'000'000,
         0},
        {"a cache without links", {"/h/.cache/pip"}, 5'000'000, 0},
    };
    auto* bar = view->findChild<CleanupActionBar*>();
    ASSERT_NE(bar, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setSelectedItemIDs(c.selected);
        settle();
        const auto snapshot = model->selectionSnapshot();
        EXPECT_EQ(snapshot.bytes, c.bytes);
        EXPECT_EQ(snapshot.bytes - snapshot.freedBytes, c.staying);
        auto* line = bar->findChild<QLabel*>(QStringLiteral("stayingOnDisk"));
        ASSERT_NE(line, nullptr);
        // The staying line shows exactly when selected bytes and freed bytes differ.
        EXPECT_EQ(line->isVisible(), snapshot.bytes != snapshot.freedBytes);
        if (c.staying > 0) {
            EXPECT_EQ(line->text(), LocalizedStrings::actionStaysOnDisk(sizeText(c.staying)));
        }
        // The delete button names the bytes actually freed, for example 30M - 21M = 9M for the
        // store alone.
        EXPECT_EQ(bar->findChild<QPushButton*>(QStringLiteral("deleteButton"))->text(),
                  LocalizedStrings::actionRecover(sizeText(c.bytes - c.staying)));
    }
}
