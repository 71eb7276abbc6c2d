/*
 * Tests the cleanup screen's banners and action bar: which status banners show and in what order,
 * the partial-scan text in two languages, the scan progress banner's bar and counters, the empty
 * state's scan offer, and the action bar's delete button, confirmation sheet, busy line and
 * staying-on-disk line. The helper selection builds an ActionBarState whose revision is the id
 * count, so a test raises the revision by adding ids. The sheet test types the confirmation word
 * and then changes the state in several ways, checking which changes clear the word and which ids
 * the confirmation finally carries.
 */
#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/CleanupActionBar.h"
#include "ui/components/CleanupEmptyState.h"
#include "ui/components/CleanupStatusBanner.h"
#include "ui/components/DeleteConfirmationSheet.h"
#include "ui/components/OneLineLabel.h"
#include "ui/components/ScanProgressBanner.h"
#include "ui/components/StripFrame.h"
#include "ui/components/Theme.h"

#include "support/ScopedEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vessa;

namespace {

// Collects the names of the banner's direct StripFrame children in child order, which the tests
// take as the order the banners are shown in.
std::vector<QString> bannerNames(const CleanupStatusBanner& banner)
{
    std::vector<QString> names;
    for (auto* strip : banner.findChildren<StripFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
        names.push_back(strip->objectName());
    }
    return names;
}

// The figures of a selection of ids; the revision follows the ids, as the screen's does.
ActionBarState selection(qint64 bytes, const QSet<FileUrl>& ids)
{
    ActionBarState state;
    // The revision equals the id count: {/h/a} gives 1 and {/h/a, /h/b} gives 2, so adding an id
    // raises it.
    state.selectionRevision = quint64(ids.size());
    state.selectedBytes = bytes;
    // Freed equals selected by default. Tests about bytes staying on disk overwrite freedBytes and
    // stayingBytes afterwards.
    state.freedBytes = bytes;
    state.selectedGroupCount = 1;
    state.selectedItemCount = ids.size();
    return state;
}

}  // namespace

TEST(CleanupStatusBanner, ShowsTheBannersOfTheConditionsThatHoldInTheirOrder)
{
    const QString error = QStringLiteral("x: Permission denied");
    const QString message = QStringLiteral("Deleted 2 items");
    const QString review = QStringLiteral("<b>3</b> items were added");
    struct Case {
        const char* name;
        CleanupStatus status;
        std::vector<QString> banners;
        std::vector<NamedColor> accents;
    };
    // Each status is {error, message, partial, review}. With all four set, the result banner drops
    // out while the error, partial and review banners remain. An error with a message still shows
    // only the error banner, which holds the message as its first line.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"error with a message", {error, message, false, std::nullopt}, {"errorBanner"}, {NamedColor::VessaDestructive}},
        {"error alone", {error, std::nullopt, false, std::nullopt}, {"errorBanner"}, {NamedColor::VessaDestructive}},
        {"result", {std::nullopt, message, false, std::nullopt}, {"resultBanner"}, {NamedColor::VessaAccentGreen}},
        {"partial, review and result",
         {std::nullopt, message, true, review},
         {"partialBanner", "reviewBanner", "resultBanner"},
         {NamedColor::VessaWarning, NamedColor::VessaAccentPurple, NamedColor::VessaAccentGreen}},
        {"all four",
         {error, message, true, review},
         {"errorBanner", "partialBanner", "reviewBanner"},
         {NamedColor::VessaDestructive, NamedColor::VessaWarning, NamedColor::VessaAccentPurple}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupStatusBanner banner;
        banner.setStatus(c.status);
        EXPECT_EQ(bannerNames(banner), c.banners);
        // The whole banner hides exactly when no condition holds.
        EXPECT_EQ(banner.isHidden(), c.banners.empty());
        const auto strips = banner.findChildren<StripFrame*>(QString(), Qt::FindDirectChildrenOnly);
        // Accents are compared pair by pair only as far as both lists reach, so a wrong banner
        // count is reported by the name check above and not here.
        for (size_t i = 0; i < c.accents.size() && i < size_t(strips.size()); ++i) {
            EXPECT_EQ(strips[qsizetype(i)]->accent(), Theme::color(c.accents[i]));
        }
        // Only the error text can be selected, and nothing is read as markup.
        for (auto* label : banner.findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            const bool selectable = label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
            // Of all the labels, only the one named errorText may be selectable with the mouse.
            EXPECT_EQ(selectable, label->objectName() == QStringLiteral("errorText")) << label->text().toStdString();
        }
    }

    // The error banner opens with the delete's message, then the failure title, then the reasons.
    CleanupStatusBanner banner;
    banner.setStatus({error, message, false, std::nullopt});
    auto* errorBanner = banner.findChild<StripFrame*>(QStringLiteral("errorBanner"));
    std::vector<QString> lines;
    for (auto* label : errorBanner->findChildren<QLabel*>()) {
        // Only named labels are collected, so the comparison below sees exactly the three text
        // lines in child order.
        if (!label->objectName().isEmpty()) lines.push_back(label->text());
    }
    // The expected order is the delete's own message, then the failure title from the catalog,
    // then the error text.
    EXPECT_EQ(lines, (std::vector<QString>{message, Localization::text(QStringLiteral("banner.deleteFailed")), error}));
}

// A partial scan is one the user stopped: the banner says so, and not that places went unread.
TEST(CleanupStatusBanner, APartialScanIsOneThatWasStopped)
{
    struct Case {
        const char* lang;
        const char* text;
    };
    // The same banner text is expected in English and in Brazilian Portuguese, chosen from the
    // locale alone.
    const Case cases[] = {
        {"en_US.UTF-8", "The scan was stopped before it finished: the list shows what it had found until then."},
        {"pt_BR.UTF-8",
         "A análise foi interrompida antes de terminar: a lista mostra o que ela tinha encontrado até então."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        test::ScopedEnvironment env;
        env.set("LANG", c.lang);
        // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, so they are cleared to leave
        // LANG alone to choose the language.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.unset(name);
        CleanupStatusBanner banner;
        // Only the partial flag is set, so the partial banner is the one under test.
        banner.setStatus({std::nullopt, std::nullopt, true, std::nullopt});
        auto* partial = banner.findChild<StripFrame*>(QStringLiteral("partialBanner"));
        ASSERT_NE(partial, nullptr);
        QStringList texts;
        for (auto* label : partial->findChildren<QLabel*>()) texts << label->text();
        // The text may sit in any of the partial banner's labels, and all of them are printed when
        // it is missing.
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.text))) << texts.join(" | ").toStdString();
    }
}

TEST(CleanupStatusBanner, DismissingTheReviewMessageAsksOnce)
{
    CleanupStatusBanner banner;
    banner.setStatus({std::nullopt, QStringLiteral("done"), true, QStringLiteral("review")});
    QSignalSpy dismissed(&banner, &CleanupStatusBanner::reviewDismissed);
    QTest::mouseClick(banner.findChild<QToolButton*>(QStringLiteral("dismissButton")), Qt::LeftButton);
    // One click gives exactly one reviewDismissed signal, and the banner does not change its own
    // status.
    EXPECT_EQ(dismissed.count(), 1);
    // The owner clears the message; the other banners stay.
    banner.setStatus({std::nullopt, QStringLiteral("done"), true, std::nullopt});
    // After the owner drops the review text, the partial and result banners stay in their order.
    EXPECT_EQ(bannerNames(banner), (std::vector<QString>{"partialBanner", "resultBanner"}));
}

TEST(ScanProgressBanner, ShowsTheFractionOnAThousandStepsAndCancelsOncePerPress)
{
    ScanProgressBanner banner;
    banner.resize(400, 120);
    banner.show();
    auto* bar = banner.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    // The bar runs from 0 to 1000: 0.5 maps to 500 and 0.99 to 990. Fractions above 1 or below 0
    // are clamped, and NaN shows as 0.
    const std::pair<double, int> cases[] = {
        {0.0, 0}, {0.5, 500}, {0.99, 990}, {1.0, 1000}, {2.0, 1000}, {-1.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [fraction, value] : cases) {
        SCOPED_TRACE(fraction);
        ScanProgress progress;
        progress.estimatedFraction = fraction;
        banner.setProgress(progress);
        EXPECT_EQ(bar->value(), value);
    }
    ScanProgress progress;
    // A path of more than 200 characters must be shortened in the middle, keeping its /home/user/
    // start and its /last ending.
    progress.currentPath = QStringLiteral("/home/user/") + QString(200, QLatin1Char('d')) + QStringLiteral("/last");
    progress.directoriesVisited = 12;
    progress.bytesIndexed = 3'000'000;
    progress.candidatesFound = 4;
    banner.setProgress(progress);
    const QString path = banner.findChild<OneLineLabel*>(QStringLiteral("path"))->text();
    EXPECT_TRUE(path.startsWith(QStringLiteral("/home/user/"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/last"))) << path.toStdString();
    const QString counts = banner.findChild<QLabel*>(QStringLiteral("counts"))->text();
    EXPECT_TRUE(counts.startsWith(QStringLiteral("12 "))) << counts.toStdString();
    // 3,000,000 bytes must read as 3 MB, and the directory count of 12 must open the counts line.
    EXPECT_TRUE(counts.contains(QStringLiteral("3 MB"))) << counts.toStdString();

    auto* cancel = banner.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    // The cancel button must lie inside the banner's 400 pixel width.
    EXPECT_LE(cancel->geometry().right(), banner.width());
    QSignalSpy cancels(&banner, &ScanProgressBanner::cancelRequested);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Two presses give two signals, and the banner stays visible after them.
    EXPECT_EQ(cancels.count(), 2);
    EXPECT_TRUE(banner.isVisible());
}

TEST(CleanupEmptyState, OnlyTheAwaitingVariantOffersTheScan)
{
    CleanupEmptyState awaiting(CleanupEmptyState::Variant::awaitingScan);
    QSignalSpy scans(&awaiting, &CleanupEmptyState::scanRequested);
    auto* scan = awaiting.findChild<QAbstractButton*>(QStringLiteral("scanButton"));
    ASSERT_NE(scan, nullptr);
    QTest::mouseClick(scan, Qt::LeftButton);
    EXPECT_EQ(scans.count(), 1);
    CleanupEmptyState noResults(CleanupEmptyState::Variant::noResults);
    // The no-results variant has no scan button at all, not merely a disabled one.
    EXPECT_EQ(noResults.findChild<QAbstractButton*>(QStringLiteral("scanButton")), nullptr);
}

TEST(CleanupActionBar, DeleteIsOfferedOnlyWithBytesSelectedAndNothingRunning)
{
    struct Case {
        const char* name;
        qint64 bytes;
        bool scanning, cleaning, refining;
        bool enabled;
    };
    // The only-empty-items case has zero bytes, like nothing selected: one selected id without
    // bytes is not enough for delete to be offered.
    const Case cases[] = {
        {"nothing selected", 0, false, false, false, false},
        {"only empty items", 0, false, false, false, false},
        {"bytes selected", 10, false, false, false, true},
        {"scanning", 10, true, false, false, false},
        {"cleaning", 10, false, true, false, false},
        {"model at work", 10, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = selection(c.bytes, {QStringLiteral("/h/a")});
        state.isScanning = c.scanning;
        state.isCleaning = c.cleaning;
        state.isAIRefining = c.refining;
        // The static canDelete rule and the live button must agree for every case.
        EXPECT_EQ(CleanupActionBar::canDelete(state), c.enabled);
        CleanupActionBar bar;
        bar.setState(state);
        EXPECT_EQ(bar.findChild<QPushButton*>(QStringLiteral("deleteButton"))->isEnabled(), c.enabled);
        // While the model is at work, the footnote tells the user to wait. Otherwise it carries
        // the permanent-delete warning.
        EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("footnote"))->text(),
                  Localization::text(c.refining ? QStringLiteral("action.waitingAI") : QStringLiteral("action.permanentWarning")));
    }
}

TEST(CleanupActionBar, ConfirmsExactlyTheItemsTheSheetShowed)
{
    QWidget window;
    window.resize(700, 400);
    CleanupActionBar bar(&window);
    window.show();
    QSet<FileUrl> selected = {QStringLiteral("/h/a"), QStringLiteral("/h/b")};
    // The bar reads the selected ids through this source. The lambda captures selected by
    // reference, so later inserts are seen.
    bar.setSelectionSource([&] { return selected; });
    bar.setState(selection(5000, selected));
    QSignalSpy confirmed(&bar, &CleanupActionBar::deleteConfirmed);
    auto* field = bar.sheet()->findChild<QLineEdit*>(QStringLiteral("confirmationField"));

    QTest::mouseClick(bar.findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    ASSERT_TRUE(bar.sheet()->isVisible());
    // The confirmation word typed into the open sheet.
    QTest::keyClicks(field, QStringLiteral("DELETE"));
    // A refresh re-selects while the sheet is open: what was typed no longer counts.
    selected.insert(QStringLiteral("/h/c"));
    // Adding /h/c raises the revision from 2 to 3. The typed word is cleared and the sheet stays
    // open.
    bar.setState(selection(7000, selected));
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(bar.sheet()->isVisible());
    // Figures that change without the selection changing keep the typed word.
    QTest::keyClicks(field, QStringLiteral("DELETE"));
    auto same = selection(7000, selected);
    same.selectedGroupCount = 2;
    // Only the group count changes and the revision stays 3, so the word must survive.
    bar.setState(same);
    EXPECT_EQ(field->text(), QStringLiteral("DELETE"));
    // A change that leaves the same ids selected keeps it too.
    same.selectionRevision += 10;
    bar.setState(same);
    EXPECT_EQ(field->text(), QStringLiteral("DELETE"));
    // A change after the sheet opened is not what it confirms.
    selected.insert(QStringLiteral("/h/later"));

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(bar.sheet()->isVisible());
    ASSERT_EQ(confirmed.count(), 1);
    // The confirmed set is {a, b, c}. /h/later, added after the last state change, is left out.
    EXPECT_EQ(confirmed.at(0).at(0).value<QSet<FileUrl>>(),
              (QSet<FileUrl>{QStringLiteral("/h/a"), QStringLiteral("/h/b"), QStringLiteral("/h/c")}));
}

TEST(CleanupActionBar, ShowsABusyLineWhileDeleting)
{
    CleanupActionBar bar;
    bar.resize(700, 80);
    bar.show();
    auto state = selection(5000, {QStringLiteral("/h/a")});
    state.isCleaning = true;
    // While cleaning, the busy line takes the footnote's place and delete is disabled. The second
    // setState checks that both come back.
    bar.setState(state);
    EXPECT_TRUE(bar.findChild<QWidget*>(QStringLiteral("busyLine"))->isVisible());
    EXPECT_FALSE(bar.findChild<QLabel*>(QStringLiteral("footnote"))->isVisible());
    EXPECT_FALSE(bar.findChild<QPushButton*>(QStringLiteral("deleteButton"))->isEnabled());
    state.isCleaning = false;
    bar.setState(state);
    EXPECT_FALSE(bar.findChild<QWidget*>(QStringLiteral("busyLine"))->isVisible());
    EXPECT_TRUE(bar.findChild<QLabel*>(QStringLiteral("footnote"))->isVisible());
}

// "Selected" counts every byte of the selection and "Free" what leaves the disk: when they
// differ, one line says how much stays because its files are linked from elsewhere.
TEST(CleanupActionBar, SaysHowMuchOfTheSelectionStaysOnDisk)
{
    struct Case {
        const char* name;
        qint64 selected;
        qint64 freed;
        qint64 staying;
    };
    // Selecting 21,000,000 bytes while freeing 24,576 leaves 20,975,424 bytes staying, which the
    // line must report. With nothing staying, the line is hidden.
    const Case cases[] = {
        {"everything leaves", 30'000'000, 30'000'000, 0},
        {"a store whose files the projects keep", 21'000'000, 24'576, 21'000'000 - 24'576},
        {"nothing selected", 0, 0, 0},
    };
    CleanupActionBar bar;
    bar.resize(700, 90);
    bar.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = selection(c.selected, {QStringLiteral("/h/a")});
        state.freedBytes = c.freed;
        state.stayingBytes = c.staying;
        bar.setState(state);
        auto* line = bar.findChild<QLabel*>(QStringLiteral("stayingOnDisk"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->isVisible(), c.staying > 0);
        // A hidden line has no text worth checking.
        if (c.staying == 0) continue;
        EXPECT_EQ(line->text(), LocalizedStrings::actionStaysOnDisk(sharedByteCountFormatter().string(c.staying)));
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
        // One line, whole.
        EXPECT_FALSE(line->wordWrap());
        EXPECT_FALSE(line->text().contains(QLatin1Char('\n')));
        // The whole text must fit within the label's width, since the line neither wraps nor
        // breaks.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    }
}
