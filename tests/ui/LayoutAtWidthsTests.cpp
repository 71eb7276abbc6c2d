// The window at the widths people use it, and the sheets and lists that lay out from their
// real width.

#include "AppFixture.h"
#include "SharedFilesList.h"

#include "app/MainWindow.h"
#include "ui/components/DeleteConfirmationSheet.h"
#include "ui/components/HomeShortcutCard.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/DashboardRowButton.h"
#include "ui/settings/AcknowledgementsDialog.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"


#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vessa {
namespace {

using test::AppFixture;

// Five rounds of posting pending layout requests and processing events, because one layout pass
// can queue requests in nested layouts.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// Lets Home's insights, built on a worker, arrive.
void waitForInsights(MainWindow& window)
{
    // Polls while insights are being built, for at most 10 seconds; on timeout it falls through
    // and the later expectations fail instead.
    settle();
    QElapsedTimer waited;
    waited.start();
    while (window.homeModel().isBuildingInsights() && waited.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    settle();
}

// Every button whole, every painted card and row as tall as its wrapped text, and nothing
// shown reaching past the window's sides.
void expectNothingCut(QWidget& window, const std::string& where)
{
    // Invisible and zero-width widgets are skipped, since they show nothing that could be cut.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->width() == 0) continue;
        const std::string name = where + " " + widget->metaObject()->className() + " " + widget->objectName().toStdString();
        // Sideways, a widget shows whole only inside every widget that holds it (a scroll
        // area's content wider than its viewport is cut by the viewport).
        const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        // The allowed span narrows to the overlap of every ancestor's horizontal span in window
        // coordinates: inside a viewport at x 200 that is 400 wide, right becomes 599.
        int left = 0;
        int right = window.width() - 1;
        for (QWidget* holder = widget->parentWidget(); holder && holder != &window; holder = holder->parentWidget()) {
            const int holderLeft = holder->mapTo(&window, QPoint(0, 0)).x();
            left = std::max(left, holderLeft);
            right = std::min(right, holderLeft + holder->width() - 1);
        }
        EXPECT_GE(inWindow.left(), left) << name;
        EXPECT_LE(inWindow.right(), right) << name;
        // The line edit's own icon buttons are the toolkit's, sized by it.
        const bool toolkitPart = QByteArray(widget->metaObject()->className()).startsWith("QLineEdit");
        // DashboardRowButton is left out of the width check; it is held to its wrapped height
        // below instead.
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button && !toolkitPart && !qobject_cast<DashboardRowButton*>(button)) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name;
        }
        if (qobject_cast<HomeShortcutCard*>(widget) || qobject_cast<StaticShortcutCard*>(widget) ||
            qobject_cast<DashboardRowButton*>(widget)) {
            EXPECT_GE(widget->height(), widget->heightForWidth(widget->width())) << name;
        }
        // A non-wrapping label narrower than its minimum size hint would clip its text.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->minimumSizeHint().width()) << name << " " << label->text().toStdString();
        }
    }
}

// Three widths by two inspector states by two screens by two shared-file states, less the six
// cleanup runs with an inspector, gives 18 windows.
TEST(WindowWidths, NothingIsCutFrom800PixelsUpWithOrWithoutTheInspector)
{
    const std::vector<std::pair<QString, qint64>> buckets = {{QStringLiteral("applications"), 8'400'000'000},
                                                             {QStringLiteral("documents"), 23'700'000'000},
                                                             {QStringLiteral("media"), 61'200'000'000},
                                                             {QStringLiteral("library"), 48'900'000'000}};
    for (const int width : {800, 960, 1280}) {
        for (const bool inspector : {false, true}) {
            for (const auto destination : {AppSidebarDestination::home, AppSidebarDestination::cleanup}) {
                // Parts that share files add a note beside their figures, and the footer a line.
                for (const bool sharedFiles : {false, true}) {
                    // The inspector is only opened from Home, by selecting a bucket, so inspector
                    // runs on the cleanup screen are skipped.
                    if (inspector && destination == AppSidebarDestination::cleanup) continue;
                    const std::string where = std::to_string(width) + (inspector ? " inspector" : "") +
                                              (destination == AppSidebarDestination::home ? " home" : " cleanup") +
                                              (sharedFiles ? " shared files" : "");
                    SCOPED_TRACE(where);
                    // A fresh fixture and window for every combination, so no state carries over
                    // between runs.
                    AppFixture fixture;
                    fixture.seedInventory(buckets);
                    ApplicationActivation activation;
                    MainWindow window(fixture.services(),
                                      MainWindow::Options{QStringLiteral("hero"), false, &activation});
                    window.resize(width, 640);
                    window.show();
                    settle();
                    if (sharedFiles) {
                        // Selecting the shared store item rebuilds Home's insights, which the wait
                        // lets arrive before the checks.
                        window.cleanupModel().setGroups(test::sharedFilesList());
                        window.cleanupModel().setSelectedItemIDs({QString::fromLatin1(test::sharedFilesStore)});
                        waitForInsights(window);
                    }
                    window.setSelection(destination);
                    if (inspector) window.homeModel().setSelectedBucketID(QStringLiteral("library"));
                    settle();
                    // The window must keep the asked width; a minimum width above it would make
                    // the layout checks meaningless.
                    ASSERT_EQ(window.width(), width);
                    EXPECT_EQ(window.isInspectorPresented(), inspector);
                    expectNothingCut(window, where);
                    // Both the staying-on-disk line and the shares legend must show on the cleanup
                    // screen when files are shared.
                    if (sharedFiles && destination == AppSidebarDestination::cleanup) {
                        const auto* staying = window.findChild<QLabel*>(QStringLiteral("stayingOnDisk"));
                        const auto* shares = window.findChild<QLabel*>(QStringLiteral("legendShares"));
                        ASSERT_TRUE(staying && shares);
                        EXPECT_TRUE(staying->isVisible());
                        EXPECT_TRUE(shares->isVisible());
                    }
                    if (sharedFiles && destination == AppSidebarDestination::home) {
                        // Home's Node.js opportunity row must carry the trailing note for the
                        // shared files.
                        auto* row = window.findChild<DashboardRowButton*>(QStringLiteral("opportunityRow_nodejs"));
                        ASSERT_NE(row, nullptr);
                        EXPECT_FALSE(row->content().trailingNote.isEmpty());
                    }
                }
            }
        }
    }
}

TEST(WindowWidths, TheSidebarStaysPutWhateverTheScreen)
{
    AppFixture fixture;
    ApplicationActivation activation;
    MainWindow window(fixture.services(), MainWindow::Options{QStringLiteral("hero"), false, &activation});
    window.show();
    settle();
    auto* sidebar = window.findChild<QWidget*>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    // The sidebar's rect in window coordinates on Home is the reference the cleanup screen must
    // match.
    const QRect onHome(sidebar->mapTo(&window, QPoint(0, 0)), sidebar->size());
    window.setSelection(AppSidebarDestination::cleanup);
    settle();
    EXPECT_EQ(QRect(sidebar->mapTo(&window, QPoint(0, 0)), sidebar->size()), onHome);
    // The search field lives in the cleanup screen, beside the sidebar, not above it.
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("searchField"));
    ASSERT_NE(search, nullptr);
    // The search field must start to the right of the sidebar's last column.
    EXPECT_GT(search->mapTo(&window, QPoint(0, 0)).x(), onHome.right());
}

TEST(SheetAndAcknowledgements, LayOutFromTheirRealWidth)
{
    for (const int width : {420, 700}) {
        SCOPED_TRACE(width);
        DeleteConfirmationSheet sheet;
        sheet.setFigures(12'000'000'000, 3, 41);
        sheet.setDeleteAllowed(true);
        sheet.resize(width, 600);
        sheet.show();
        settle();
        auto* field = sheet.findChild<QLineEdit*>(QStringLiteral("confirmationField"));
        auto* button = sheet.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        // The buttons follow the field at the layout's spacing, and the sheet ends after them.
        const int fieldBottom = field->mapTo(&sheet, QPoint(0, field->height())).y();
        const int buttonTop = button->mapTo(&sheet, QPoint(0, 0)).y();
        // The gap from the field to the buttons and from the buttons to the sheet's bottom must
        // stay within 32 pixels at both widths.
        EXPECT_LE(buttonTop - fieldBottom, 32);
        EXPECT_LE(sheet.height() - (button->mapTo(&sheet, QPoint(0, button->height())).y()), 32);
        EXPECT_EQ(sheet.width(), width);
    }

    // One dialog resized in place, so the rows must re-lay out from a width they already had.
    AcknowledgementsDialog dialog;
    for (const int width : {420, 900}) {
        SCOPED_TRACE(width);
        dialog.resize(width, 520);
        dialog.show();
        settle();
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("acknowledgementList"));
        ASSERT_NE(list, nullptr);
        for (int index = 0; index < list->count(); ++index) {
            QWidget* row = list->itemWidget(list->item(index));
            ASSERT_NE(row, nullptr);
            // As tall as its wrapped copyright needs at the width it has, and no taller.
            const int needed = row->hasHeightForWidth() ? row->heightForWidth(row->width()) : row->sizeHint().height();
            EXPECT_GE(row->height(), needed);
            // The upper bound allows for a minimum size above the needed height and one pixel of
            // slack.
            EXPECT_LE(row->height(), std::max(needed, row->minimumSizeHint().height()) + 1);
        }
    }
}

}  // namespace
}  // namespace vessa
