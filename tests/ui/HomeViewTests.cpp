/*
 * Tests the Home screen through HomeFixture, which seeds the fake services, builds the window's
 * models for a named list and places a HomeView over the cleanup and home models and an activation
 * source. The storage section's choice is checked first as a pure function over a table of states,
 * then on a live view. The other tests drive the models or the activation and read back the
 * shortcut cards, the volume figures and the selected bucket. Two checks stand outside the view:
 * every language's catalog keeps the disk's name apart from the screen's, and the fake volume
 * reader agrees with DiskVolumeService.
 */
#include "AppFixture.h"

#include "app/WindowModels.h"
#include "engine/DiskVolumeService.h"
#include "model/Localization.h"
#include "ui/components/HomeShortcutCard.h"
#include "ui/components/Skeletons.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/HomeView.h"
#include "ui/screens/StorageDashboardView.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace vessa {
namespace {

using test::AppFixture;
using Content = HomeView::StorageSectionContent;

// Members are destroyed in reverse order, so the view, which is built from references to models
// and activation, goes before them.
struct HomeFixture {
    AppFixture app;
    WindowModels models;
    ApplicationActivation activation;
    std::unique_ptr<HomeView> view;

    // The hero sample unless a list is named ("x": the real stores, which are empty here).
    explicit HomeFixture(bool seed = true, const QString& list = QStringLiteral("hero"))
    {
        // Seeding happens before the models are made so they are built over the seeded inventory.
        if (seed) {
            app.seedInventory({{QStringLiteral("applications"), 3'000'000'000}, {QStringLiteral("library"), 9'000'000'000}});
        }
        models = WindowModels::make(app.services(), list, false);
        view = std::make_unique<HomeView>(*models.cleanup, *models.home, activation);
        view->resize(800, 900);
    }
};

// The table expects, with a dashboard: the dashboard, except a skeleton while scanning with no
// groups and nothing explained. Without one: a skeleton while loading, otherwise nothing.
TEST(HomeView, StorageSectionShowsDashboardSkeletonOrNothing)
{
    struct Case {
        bool dashboard, scanning, groupsEmpty;
        qint64 explained;
        bool loading;
        Content expected;
    };
    const Case cases[] = {
        {true, false, false, 0, false, Content::dashboard},
        {true, true, true, 0, false, Content::skeleton},   // first scan, nothing found yet
        {true, true, true, 5, false, Content::dashboard},  // insights already explain something
        {true, true, false, 0, false, Content::dashboard}, // the scan delivered a group
        {true, false, true, 0, true, Content::dashboard},
        {false, false, true, 0, true, Content::skeleton},
        {false, true, true, 0, false, Content::nothing},
        {false, false, false, 0, false, Content::nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeView::storageSectionContent(c.dashboard, c.scanning, c.groupsEmpty, c.explained, c.loading),
                  c.expected);
    }

    // The seeded live view must reach the dashboard case and hold a StorageDashboardView.
    HomeFixture f;
    f.view->show();
    EXPECT_EQ(f.view->shownStorageSection(), Content::dashboard);
    EXPECT_NE(f.view->findChild<StorageDashboardView*>(), nullptr);
}

// A real list's card: a demonstration's is always off (see the main window's tests).
TEST(HomeView, ScanCardIsEnabledOnlyWhileNothingRuns)
{
    struct Case {
        CleanupPhase phase;
        bool enabled;
    };
    const Case cases[] = {
        {CleanupPhase::idle(), true},
        {CleanupPhase::scanning(), false},
        {CleanupPhase::cleaning(), false},
        {CleanupPhase::error(QStringLiteral("x")), true},
    };
    // The list "x" uses the real, empty stores, so the card is not a demonstration's and its
    // enabled state follows the phase.
    HomeFixture f(true, QStringLiteral("x"));
    f.view->show();
    auto* card = f.view->findChild<HomeShortcutCard*>(QStringLiteral("scanNowCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->content().subtitle, Localization::text(QStringLiteral("home.shortcut.scanNow.subtitle")));
    for (const auto& c : cases) {
        // Phases are traced by their kind's integer value.
        SCOPED_TRACE(static_cast<int>(c.phase.kind));
        // The card must follow setPhase with no events processed: idle and error leave it enabled,
        // scanning and cleaning disable it.
        f.models.cleanup->setPhase(c.phase);
        EXPECT_EQ(card->isEnabled(), c.enabled);
    }
}

TEST(HomeView, ReviewCardSubtitleFollowsTheFoundBytes)
{
    HomeFixture f;
    f.view->show();
    auto* card = f.view->findChild<HomeShortcutCard*>(QStringLiteral("reviewCleanupCard"));
    // Zero bytes switch to the empty subtitle.
    f.models.cleanup->setFoundTotalBytes(0);
    EXPECT_EQ(card->content().subtitle, Localization::text(QStringLiteral("home.shortcut.reviewCleanup.subtitleEmpty")));
    // A single byte formats as "0 KB" yet still takes the non-empty subtitle, so the choice rests
    // on the byte count, not on the rounded figure.
    f.models.cleanup->setFoundTotalBytes(1);
    EXPECT_TRUE(card->content().subtitle.contains(QStringLiteral("0 KB")));
}

TEST(HomeView, ReadsTheVolumeWhenShownAndWhenTheApplicationComesBackWhileShown)
{
    HomeFixture f;
    // The fake volume counts its reads; each check compares against the count just before the
    // action.
    int reads = f.app.volume->reads;
    f.view->show();
    EXPECT_GT(f.app.volume->reads, reads);

    f.app.volume->info.availableBytes = 77'000'000'000;
    reads = f.app.volume->reads;
    // Becoming active while shown reads again, and the new available figure reaches the label.
    f.activation.notifyActive();
    EXPECT_GT(f.app.volume->reads, reads);
    EXPECT_TRUE(f.view->findChild<QLabel*>(QStringLiteral("availableAmount"))->text().contains(QStringLiteral("77 GB")));

    // Hidden, the view ignores activation and the count stays the same.
    f.view->hide();
    reads = f.app.volume->reads;
    f.activation.notifyActive();
    EXPECT_EQ(f.app.volume->reads, reads);
}

TEST(HomeView, HeaderTapClearsTheSelectedBucketOnly)
{
    HomeFixture f;
    f.view->show();
    // Clicking the header with nothing selected must leave nothing selected; the later clicks
    // check that a chosen bucket is cleared both from the quick actions title and from the header.
    auto* header = f.view->findChild<QWidget*>(QStringLiteral("homeHeader"));
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(f.models.home->selectedBucketID(), std::nullopt);
    f.models.home->setSelectedBucketID(QStringLiteral("library"));
    QTest::mouseClick(f.view->findChild<QWidget*>(QStringLiteral("quickActionsTitle")), Qt::LeftButton);
    EXPECT_EQ(f.models.home->selectedBucketID(), std::nullopt);
    f.models.home->setSelectedBucketID(QStringLiteral("library"));
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(f.models.home->selectedBucketID(), std::nullopt);
}

TEST(HomeTexts, TheHomeDiskHasANameOfItsOwnInEveryLanguage)
{
    // The screen is called Home; the disk under it is not, or the summary line would read
    // "in total on Home".
    for (const char* language : {"en", "pt-BR"}) {
        SCOPED_TRACE(language);
        // has_value is false when the catalog file is missing or unreadable, which stops this
        // language's checks.
        const auto catalog = Localization::readCatalog(Localization::resourcesDirectory() + "/strings/" + language + ".json");
        ASSERT_TRUE(catalog.has_value());
        const QString disk = catalog->at(QStringLiteral("volume.defaultName"));
        EXPECT_NE(disk, catalog->at(QStringLiteral("home.title")));
        EXPECT_NE(disk, catalog->at(QStringLiteral("sidebar.home")));
    }
}

// The screens' fake disk is the one most Linux users have: no label. It reads as the real
// service reads such a disk with the same figures.
TEST(FakeVolumeReaderContract, TheScreensFakeSaysWhatTheServiceSaysOfAnUnlabelledDisk)
{
    const test::FakeVolumeReader fake;
    // Only the two capacities are filled and every other reading keeps its default, which is how
    // an unlabelled disk reads.
    DiskVolumeReadings readings;
    readings.totalCapacity = fake.info.totalBytes;
    readings.availableCapacity = fake.info.availableBytes;
    EXPECT_EQ(fake.read(), DiskVolumeService::info(readings));
}

}  // namespace
}  // namespace vessa
