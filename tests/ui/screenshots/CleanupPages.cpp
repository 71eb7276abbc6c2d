// The cleanup screen in each of its states, and the delete confirmation.

#include "CleanupScreenPage.h"
#include "ScreenshotPages.h"

#include "engine/DiskVolumeService.h"
#include "model/LocalizedStrings.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"
#include "ui/components/CleanupActionBar.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupItemList.h"
#include "ui/components/DeleteConfirmationSheet.h"
#include "ui/components/Motion.h"
#include "ui/screens/CleanupView.h"
#include "viewmodels/CleanupViewModel.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace vessa::screenshots {
namespace {

// The screen, its own header included; the page owns the model.
class CleanupScreenPage final : public QWidget {
public:
    // The page takes ownership of the model, and the view is built over that model and the page's
    // own clock, with null for the third argument.
    explicit CleanupScreenPage(std::unique_ptr<CleanupViewModel> model) : model_(std::move(model))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The view holds the model and the clock, both of them members of this page, so it must
        // not outlive them; see the destructor.
        view_ = new CleanupView(*model_, clock_, nullptr, this);
        layout->addWidget(view_, 1);
    }
    ~CleanupScreenPage() override
    {
        // Deleted by hand first because the members are destroyed before ~QWidget deletes its
        // children. Left to Qt, the view would still exist after model_ and clock_ were gone.
        delete view_;
        view_ = nullptr;
    }

    CleanupViewModel& model() { return *model_; }
    CleanupView& view() { return *view_; }

private:
    // A manual clock fixed one hour after the last-scan time that noResults sets, so relative
    // dates read the same on every run.
    std::shared_ptr<test::ManualClock> clock_ = std::make_shared<test::ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    std::unique_ptr<CleanupViewModel> model_;
    CleanupView* view_ = nullptr;
};

}  // namespace

// Each call builds a fresh set of services, so models made from separate calls share no clock,
// defaults or reader. Enrichment and review both report unavailable.
CleanupViewModel::Services cleanupServices()
{
    CleanupViewModel::Services services;
    services.places = HomePlaces::at(QStringLiteral("/home/user"));
    auto clock = std::make_shared<test::ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    services.clock = clock;
    // One object serves as both the clock and the timer source.
    services.timers = clock;
    services.userDefaults = std::make_shared<UserDefaults>();
    services.volumeReader = std::make_shared<DiskVolumeService>(services.places);
    services.isEnrichmentAvailable = [] { return false; };
    services.isReviewAvailable = [] { return false; };
    return services;
}

std::unique_ptr<QWidget> cleanupScreenPage(std::unique_ptr<CleanupViewModel> model)
{
    return std::make_unique<CleanupScreenPage>(std::move(model));
}

CleanupViewModel& cleanupModelOf(QWidget& page)
{
    // The cast is unchecked, so the widget must be one that cleanupScreenPage built.
    return static_cast<CleanupScreenPage&>(page).model();
}

CleanupView& cleanupViewOf(QWidget& page)
{
    return static_cast<CleanupScreenPage&>(page).view();
}

namespace {

CleanupViewModel::Services services()
{
    return cleanupServices();
}

std::unique_ptr<CleanupViewModel> sample()
{
    Motion::setEnabled(false);
    auto model = CleanupViewModel::heroSample(services());
    // Indexed bytes are three times the found total: for example, 10 GB found gives 30 GB indexed.
    model->setIndexedBytes(model->foundTotalBytes() * 3);
    // A selection, so that the bar and the sheet have figures to show: every item of the
    // groups after the first.
    for (size_t index = 1; index < model->groups().size(); ++index) {
        // The items are copied out before selection changes, so the loop walks its own list rather
        // than the model's.
        const auto items = model->groups()[index].items;
        for (const auto& item : items) model->setSelected(true, item);
    }
    return model;
}

std::unique_ptr<CleanupViewModel> emptyModel()
{
    // Starts from the sample so that services and settings match. It then clears the groups, the
    // scan date and both byte totals, which is the state before any scan.
    auto model = sample();
    model->setGroups({});
    model->setLastScanDate(std::nullopt);
    model->setFoundTotalBytes(0);
    model->setIndexedBytes(0);
    return model;
}

ScanProgress progress()
{
    ScanProgress progress;
    // The path is far wider than the page, so the picture shows how the progress line draws a path
    // that does not fit.
    progress.currentPath =
        QStringLiteral("/home/user/projects/customer-portal/services/billing/node_modules/.pnpm/"
                       "@scope+very-long-package-name@12.4.1/node_modules/@scope/very-long-package-name/dist");
    progress.directoriesVisited = 23;
    progress.bytesIndexed = 48'300'000'000;
    progress.candidatesFound = 412;
    // A fraction of 0.42, that is 42 percent.
    progress.estimatedFraction = 0.42;
    return progress;
}

std::unique_ptr<QWidget> page(std::unique_ptr<CleanupViewModel> model)
{
    return std::make_unique<CleanupScreenPage>(std::move(model));
}

std::unique_ptr<QWidget> awaiting()
{
    return page(emptyModel());
}

std::unique_ptr<QWidget> preparing()
{
    auto model = emptyModel();
    // Scanning with no progress reported yet; skeleton below is the same state with progress set.
    model->setPhase(CleanupPhase::scanning());
    return page(std::move(model));
}

std::unique_ptr<QWidget> skeleton()
{
    auto model = emptyModel();
    model->setPhase(CleanupPhase::scanning());
    model->setScanProgress(progress());
    return page(std::move(model));
}

std::unique_ptr<QWidget> scanProgress()
{
    auto model = sample();
    model->setPhase(CleanupPhase::scanning());
    model->setScanProgress(progress());
    return page(std::move(model));
}

std::unique_ptr<QWidget> results()
{
    return page(sample());
}


// One group open, and the pointer over its second item (its reveal button shows).
void openAndHover(QWidget& widget)
{
    // Only the first group that has at least two items and a row is opened. refreshNow is called
    // before any row is looked up.
    auto& screen = static_cast<CleanupScreenPage&>(widget);
    screen.view().refreshNow();
    for (const auto& group : screen.model().groups()) {
        if (group.items.size() < 2) continue;
        CleanupGroupRow* row = screen.view().rowForGroup(group.id);
        if (!row) continue;
        row->setExpanded(true);
        // Lets the opened list lay out its rows before rowGeometry is asked for one.
        QApplication::processEvents();
        CleanupItemList* list = row->itemList();
        // Index 1 is the second item, which is why groups with fewer than two items were skipped.
        QTest::mouseMove(list, list->rowGeometry(1).text.center());
        return;
    }
}

std::unique_ptr<QWidget> banners()
{
    auto model = sample();
    // The two error lines give the banner a multi-line message.
    model->setPhase(CleanupPhase::error(
        QStringLiteral("node_modules: Permission denied\nDocker images: the Docker daemon is not running")));
    // The texts the model would give, in the page's language; the error lines are the system's.
    model->setCleanupMessage(LocalizedStrings::cleanupPartialFailure(3, 2));
    model->setScanWasPartial(true);
    model->setReviewMessage(LocalizedStrings::reviewPromotedOnly(2));
    return page(std::move(model));
}

std::unique_ptr<QWidget> noResults()
{
    auto model = emptyModel();
    // A scan date with no groups is what a scan that found nothing leaves; awaiting has no date at
    // all.
    model->setLastScanDate(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
    return page(std::move(model));
}

std::unique_ptr<QWidget> deleting()
{
    auto model = sample();
    // The sample's groups and selection stay, so the deleting state shows over a full list.
    model->setPhase(CleanupPhase::cleaning());
    return page(std::move(model));
}

// The sheet with the figures of the sample's selection, the word typed wrong or right, at the
// top of the page: it is as tall as its content at the page's width, and the page shows it.
std::unique_ptr<QWidget> sheet(bool rightWord)
{
    auto model = sample();
    // The snapshot is taken from the sample's selection, every item outside the first group.
    const auto snapshot = model->selectionSnapshot();
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new DeleteConfirmationSheet(page.get());
    // Qt::Widget makes the sheet a plain child laid out inside the page instead of a window of its
    // own.
    sheet->setWindowFlags(Qt::Widget);
    layout->addWidget(sheet);
    // The stretch below keeps the sheet at the top at its own height.
    layout->addStretch(1);
    sheet->setFigures(snapshot.bytes, snapshot.groupCount, snapshot.itemCount);
    const QString word = DeleteConfirmationSheet::confirmationWord();
    // The field is found by its object name; the lower-cased word stands in as the wrong entry.
    sheet->findChild<QLineEdit*>(QStringLiteral("confirmationField"))->setText(rightWord ? word : word.toLower());
    return page;
}

// Each entry gives a name, a page size in pixels, a builder, and optionally a step that runs once
// the page is shown. The rtl entry repeats results with a right-to-left layout.
const Registration pagesOfTheCleanupScreen[] = {
    Registration{{"cleanup-awaiting", {900, 560}, &awaiting}},
    Registration{{"cleanup-preparing", {900, 560}, &preparing}},
    Registration{{"cleanup-skeleton", {900, 560}, &skeleton}},
    Registration{{"cleanup-progress", {900, 700}, &scanProgress}},
    Registration{{"cleanup-results", {900, 900}, &results, &openAndHover}},
    Registration{{"cleanup-results-rtl", {900, 900}, &results, &openAndHover, Qt::RightToLeft}},
    Registration{{"cleanup-banners", {900, 800}, &banners}},
    Registration{{"cleanup-no-results", {900, 560}, &noResults}},
    Registration{{"cleanup-deleting", {900, 700}, &deleting}},
    Registration{{"delete-sheet-wrong", {480, 330}, [] { return sheet(false); }}},
    Registration{{"delete-sheet-right", {480, 330}, [] { return sheet(true); }}},
};

}  // namespace
}  // namespace vessa::screenshots
