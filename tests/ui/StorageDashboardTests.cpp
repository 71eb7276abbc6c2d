/*
 * Tests the home storage dashboard, its bucket detail panel and its row buttons using small
 * in-memory fixtures. The helpers build buckets whose localization key comes from the id, category
 * summaries looked up by id, and a dashboard whose used total is the sum of its buckets. Each test
 * calls static helpers of StorageDashboardView or BucketDetailView directly, then also builds the
 * widget through setContent or the constructor and finds children by object name. Signal spies
 * record what clicks report.
 */
#include "model/ConsultantCategory.h"
#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "model/StorageInventory.h"
#include "ui/screens/DashboardRowButton.h"
#include "ui/screens/StorageDashboardView.h"
#include "ui/screens/BucketDetailView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace vessa {
namespace {

// Fixture bucket. The title key is "home.storage.bucket." plus the id, which the title and
// explanation lookups go by. The icon is fixed, and the paths are optional.
StorageCategoryBucket bucket(const QString& id, qint64 bytes, std::vector<QString> paths = {})
{
    StorageCategoryBucket b;
    b.id = id;
    b.titleKey = QStringLiteral("home.storage.bucket.") + id;
    b.icon = QStringLiteral("doc.text");
    b.bytes = bytes;
    b.paths = std::move(paths);
    return b;
}

ConsultantCategorySummary summary(const QString& id, qint64 bytes)
{
    ConsultantCategorySummary s;
    // The lookup is dereferenced without a check, so every id passed here has to be in the
    // category table.
    s.category = *ConsultantCategory::withID(id);
    s.totalBytes = bytes;
    return s;
}

StorageDashboard dashboardOf(std::vector<StorageCategoryBucket> buckets)
{
    StorageDashboard dashboard;
    // The used total is the plain sum of the given buckets' bytes, e.g. 4 + 3 + 2 + 1 = 10 for the
    // four buckets below.
    for (const auto& b : buckets) dashboard.totalUsedBytes += b.bytes;
    dashboard.buckets = std::move(buckets);
    return dashboard;
}

int countChildren(const QWidget& root, const QString& name)
{
    // Counts the widgets found by object name at any depth below root.
    return static_cast<int>(root.findChildren<QWidget*>(name).size());
}

TEST(StorageDashboard, RowsFollowTheTableOrderWithDividersBetween)
{
    using Entry = StorageDashboardView::Entry;
    struct Case {
        const char* name;
        std::vector<StorageCategoryBucket> buckets;
        std::vector<Entry> entries;
        int rows;
        int dividers;
    };
    // These are given in the reverse of the expected row order, so entries() has to reorder them.
    const std::vector<StorageCategoryBucket> four = {bucket("library", 4), bucket("media", 3),
                                                     bucket("documents", 2), bucket("applications", 1)};
    auto withSystem = four;
    withSystem.push_back(bucket("system", 9));
    // Each Entry is an id, whether that bucket is present, and whether a divider follows it. Rows
    // come in the table order applications, documents, media, library, then system when it exists,
    // and only the last entry has no divider. An absent bucket keeps its entry and its divider, so
    // three rows still show three dividers.
    const Case cases[] = {
        {"without system", four,
         {{"applications", true, true}, {"documents", true, true}, {"media", true, true}, {"library", true, false}},
         4, 3},
        {"with system", withSystem,
         {{"applications", true, true},
          {"documents", true, true},
          {"media", true, true},
          {"library", true, true},
          {"system", true, false}},
         5, 4},
        {"missing media keeps its divider", {bucket("applications", 1), bucket("documents", 2), bucket("library", 4)},
         {{"applications", true, true}, {"documents", true, true}, {"media", false, true}, {"library", true, false}},
         3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageDashboard dashboard = dashboardOf(c.buckets);
        EXPECT_EQ(StorageDashboardView::entries(dashboard), c.entries);
        StorageDashboardView view;
        view.setContent(dashboard, QStringLiteral("Home"), {}, false);
        EXPECT_EQ(countChildren(view, QStringLiteral("rowDivider")), c.dividers);
        int rows = 0;
        // Only buttons named with the bucketRow_ prefix count as bucket rows. Other row buttons in
        // the view are left out.
        for (auto* row : view.findChildren<DashboardRowButton*>()) rows += row->objectName().startsWith("bucketRow_");
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(StorageDashboard, BarShowsBucketsWithBytesInDashboardOrderElseAPlaceholder)
{
    // Zero-byte buckets are dropped from the bar, and the rest keep the dashboard's order: library
    // before applications, not the table order.
    const StorageDashboard mixed = dashboardOf({bucket("media", 0), bucket("library", 5), bucket("applications", 2)});
    const auto segments = StorageDashboardView::visibleBuckets(mixed);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].id, QStringLiteral("library"));
    EXPECT_EQ(segments[1].id, QStringLiteral("applications"));
    EXPECT_TRUE(segments[0].isInteractive);
    // Segment titles are the localized texts of the buckets' title keys.
    EXPECT_EQ(segments[0].title, Localization::text(QStringLiteral("home.storage.bucket.library")));

    // All empty: the placeholder bar, every present bucket still listed, pending ones spinning.
    StorageDashboardView view;
    // The third argument lists the buckets still pending. In this test only the listed bucket's
    // row spins, and the placeholder bar stands in for the empty real one.
    view.setContent(dashboardOf({bucket("applications", 0), bucket("documents", 0)}), QStringLiteral("Home"),
                    {QStringLiteral("documents")}, false);
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("placeholderBar")), nullptr);
    EXPECT_FALSE(view.findChild<DashboardRowButton*>(QStringLiteral("bucketRow_applications"))->isSpinning());
    EXPECT_TRUE(view.findChild<DashboardRowButton*>(QStringLiteral("bucketRow_documents"))->isSpinning());
}

TEST(StorageDashboard, OpportunitiesOnlyWithBytesAndTheBreakdownsOwnTotal)
{
    struct Case {
        const char* name;
        std::optional<ConsultantBreakdown> insights;
        std::vector<QString> shown;
    };
    ConsultantBreakdown zero;
    // A breakdown whose only category has zero bytes shows no opportunities at all.
    zero.categories = {summary("nodejs", 0)};
    zero.explainedBytes = 0;
    ConsultantBreakdown some;
    some.categories = {summary("nodejs", 7'000'000), summary("downloads", 0), summary("caches", 3'000'000)};
    // The explained total, 12.3 GB, differs from the categories' 10 MB, so the subtitle check
    // tells which of the two figures the view reads.
    some.explainedBytes = 12'300'000'000;
    const Case cases[] = {
        {"no insights", std::nullopt, {}},
        {"all zero", zero, {}},
        {"some", some, {QStringLiteral("nodejs"), QStringLiteral("caches")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageDashboard dashboard = dashboardOf({bucket("library", 5)});
        // The breakdown is held through a pointer to const. The case with no insights leaves the
        // dashboard's pointer empty.
        if (c.insights) dashboard.cleanupInsights = std::make_shared<const ConsultantBreakdown>(*c.insights);
        std::vector<QString> ids;
        // Zero-byte categories are dropped and the rest keep their order: nodejs, then caches.
        for (const auto& s : StorageDashboardView::opportunitySummaries(dashboard)) ids.push_back(s.category.id);
        EXPECT_EQ(ids, c.shown);
        StorageDashboardView view;
        view.setContent(dashboard, QStringLiteral("Home"), {}, false);
        auto* block = view.findChild<QWidget*>(QStringLiteral("opportunities"));
        // The opportunities block exists only when some category has bytes.
        EXPECT_EQ(block != nullptr, !c.shown.empty());
        if (block) {
            EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("opportunitiesSubtitle"))
                            ->text()
                            .contains(QStringLiteral("12.3 GB")));
            // Two shown rows give exactly one divider between them.
            EXPECT_EQ(countChildren(*block, QStringLiteral("rowDivider")), 1);
        }
    }
}

// Categories that reach the same files each count them: a row says beside its figure how much it
// shares, so that the rows may add up to more than the explained total.
TEST(StorageDashboard, AnOpportunityThatSharesFilesSaysHowMuch)
{
    // The rows add up to 35 + 29 + 4 = 68 MB against an explained 47 MB. The 21 MB difference is
    // what caches and nodejs both count.
    ConsultantBreakdown breakdown;
    auto caches = summary("caches", 35'000'000);
    caches.sharedBytes = 21'000'000;
    auto nodejs = summary("nodejs", 29'000'000);
    nodejs.sharedBytes = 21'000'000;
    breakdown.categories = {caches, nodejs, summary("downloads", 4'000'000)};
    breakdown.explainedBytes = 47'000'000;
    StorageDashboard dashboard = dashboardOf({bucket("library", 5)});
    dashboard.cleanupInsights = std::make_shared<const ConsultantBreakdown>(breakdown);
    StorageDashboardView view;
    view.setContent(dashboard, QStringLiteral("Home"), {}, false);
    // Falls back to a height of 800 when the view reports no height for its width.
    view.resize(700, view.heightForWidth(700) > 0 ? view.heightForWidth(700) : 800);
    view.show();
    struct Case {
        QString id;
        QString trailing;
        QString note;
    };
    const auto text = [](qint64 bytes) { return sharedByteCountFormatter().string(bytes); };
    const Case cases[] = {
        {"caches", text(35'000'000), LocalizedStrings::figureShares(text(21'000'000))},
        {"nodejs", text(29'000'000), LocalizedStrings::figureShares(text(21'000'000))},
        {"downloads", text(4'000'000), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        auto* row = view.findChild<DashboardRowButton*>(QStringLiteral("opportunityRow_") + c.id);
        ASSERT_NE(row, nullptr);
        // The trailing figure is the category's own count, not reduced by what it shares.
        EXPECT_EQ(row->content().trailing, c.trailing);
        EXPECT_EQ(row->content().trailingNote, c.note);
        // A tooltip is set exactly when the row has a note.
        EXPECT_EQ(row->toolTip().isEmpty(), c.note.isEmpty());
        // The row is tall enough for the figure and its note.
        EXPECT_GE(row->height(), 2 * QFontMetrics(row->font()).height());
    }
    // The subtitle quotes the explained total of 47 MB, not the 68 MB sum of the rows.
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("opportunitiesSubtitle"))->text().contains(text(47'000'000)));
}

TEST(StorageDashboard, TapsReportBucketsCategoriesAndDismissOnlyWhenGiven)
{
    StorageDashboard dashboard = dashboardOf({bucket("applications", 2), bucket("library", 5)});
    ConsultantBreakdown insights;
    insights.categories = {summary("nodejs", 7'000'000)};
    insights.explainedBytes = 7'000'000;
    dashboard.cleanupInsights = std::make_shared<const ConsultantBreakdown>(insights);

    // The same three clicks run on a non-dismissible view and then on a dismissible one.
    for (const bool dismissible : {false, true}) {
        SCOPED_TRACE(dismissible);
        StorageDashboardView view;
        view.setContent(dashboard, QStringLiteral("Home"), {}, dismissible);
        view.resize(600, 600);
        view.show();
        QSignalSpy buckets(&view, &StorageDashboardView::bucketSelected);
        QSignalSpy categories(&view, &StorageDashboardView::cleanupCategorySelected);
        QSignalSpy dismiss(&view, &StorageDashboardView::dismissRequested);
        // A bucket row, an opportunity row and the title block are each clicked once. The first
        // argument of each signal is the clicked id.
        QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("bucketRow_library")), Qt::LeftButton);
        QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("opportunityRow_nodejs")), Qt::LeftButton);
        QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("storageTitleBlock")), Qt::LeftButton);
        ASSERT_EQ(buckets.count(), 1);
        EXPECT_EQ(buckets.at(0).at(0).toString(), QStringLiteral("library"));
        ASSERT_EQ(categories.count(), 1);
        EXPECT_EQ(categories.at(0).at(0).toString(), QStringLiteral("nodejs"));
        // Clicking the title block asks for dismissal only when setContent was told the view is
        // dismissible.
        EXPECT_EQ(dismiss.count(), dismissible ? 1 : 0);
    }
}

TEST(StorageInspector, ShowsItsBlocksByWhatTheBucketHas)
{
    struct Case {
        const char* name;
        std::vector<QString> paths;
        std::vector<ConsultantCategorySummary> summaries;
        int pathLabels;
        int summaryRows;
        bool totalLine;
    };
    // In these cases, two paths give two path labels. A zero-byte summary still gets its row, but
    // the found-total line comes only with summaries that have bytes.
    const Case cases[] = {
        {"bare", {}, {}, 0, 0, false},
        {"paths and summaries",
         {QStringLiteral("/home/u/Documents"), QStringLiteral("/home/u/Desk\u00e9top")},
         {summary("downloads", 4'000'000), summary("apps", 1'000'000)},
         2, 2, true},
        {"summaries of zero bytes", {}, {summary("downloads", 0)}, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 5 GB bucket with the case's paths. The summaries come in through the constructor.
        BucketDetailView view(bucket("documents", 5'000'000'000, c.paths), c.summaries);
        EXPECT_EQ(countChildren(view, QStringLiteral("inspectorPath")), c.pathLabels);
        EXPECT_EQ(countChildren(view, QStringLiteral("inspectorSummary")), c.summaryRows);
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("inspectorFoundTotal")) != nullptr, c.totalLine);
        for (auto* path : view.findChildren<QLabel*>(QStringLiteral("inspectorPath"))) {
            EXPECT_EQ(path->textFormat(), Qt::PlainText);
            // Paths are shown as plain text and can be selected with the mouse.
            EXPECT_TRUE(path->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        auto* review = view.findChild<QAbstractButton*>(QStringLiteral("reviewInCleanup"));
        ASSERT_NE(review, nullptr);
        QSignalSpy spy(&view, &BucketDetailView::reviewInCleanupRequested);
        // The review button exists and emits one request per click in every case, including the
        // bare one.
        review->click();
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST(StorageInspector, FoundTotalAddsSummariesAndStopsAtTheLimit)
{
    EXPECT_EQ(BucketDetailView::foundTotalBytes({summary("downloads", 4'000'000), summary("apps", 1'000'000)}),
              5'000'000);
    const qint64 most = std::numeric_limits<qint64>::max();
    // Two summaries of the largest qint64 would overflow, so the total stops at the largest value
    // instead of wrapping.
    EXPECT_EQ(BucketDetailView::foundTotalBytes({summary("downloads", most), summary("apps", most)}), most);
}

// The findings' total says what it shares with other buckets' findings, and each category what
// it shares with the others listed, the way the dashboard's parts do; nothing is said of a part
// that shares nothing.
TEST(StorageInspector, EachPartOfTheFindingsSaysWhatItSharesAsTheDashboardDoes)
{
    // Builds a summary that also says how much it shares with the other categories.
    auto shared = [](const char* id, qint64 bytes, qint64 sharedBytes) {
        ConsultantCategorySummary s = summary(id, bytes);
        s.sharedBytes = sharedBytes;
        return s;
    };
    struct Case {
        const char* name;
        // Shortcuts are written as categories, then the findings' total bytes, then the bytes
        // shared with other buckets' findings.
        BucketFindings::Shortcuts findings;
        std::vector<qint64> rowNotes;  // the shared bytes each category row tells, in order
        qint64 totalNote;              // 0: none
    };
    const Case cases[] = {
        {"nothing shared", {{summary("caches", 4'000'000), summary("system", 1'000'000)}, 5'000'000, 0}, {}, 0},
        {"two categories reach one file",
         {{shared("caches", 4'000'000, 21'000'000), shared("system", 22'000'000, 21'000'000)}, 5'000'000, 0},
         {21'000'000, 21'000'000},
         0},
        {"another bucket counts some too", {{summary("caches", 4'000'000)}, 4'000'000, 3'000'000}, {}, 3'000'000},
    };
    const auto& bytes = sharedByteCountFormatter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The findings arrive after construction through setFindings, not through the
        // constructor's summaries.
        BucketDetailView view(bucket("library", 5'000'000'000), {});
        view.setFindings(c.findings);
        // The total label is the localized subtitle with the formatted total filled in.
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("inspectorFoundTotal"))->text(),
                  Localization::formatted(QStringLiteral("home.storage.cleanupOpportunities.subtitle %@"),
                                          {bytes.string(c.findings.totalBytes)}, bytes.string(c.findings.totalBytes)));
        std::vector<qint64> rowNotes;
        for (auto* note : view.findChildren<QLabel*>(QStringLiteral("inspectorSummaryShares"))) {
            for (const auto& row : c.findings.categories) {
                // A note is matched to a category by its text. Two rows with the same shared
                // figure both match the first row, which is enough, since only the bytes are
                // collected, in label order.
                if (note->text() != LocalizedStrings::figureShares(bytes.string(row.sharedBytes))) continue;
                rowNotes.push_back(row.sharedBytes);
                EXPECT_EQ(note->toolTip(), LocalizedStrings::figureSharesHelp(bytes.string(row.sharedBytes)));
                // The accessible description repeats the tooltip, so the explanation also reaches
                // assistive tools.
                EXPECT_EQ(note->accessibleDescription(), note->toolTip());
                break;
            }
        }
        EXPECT_EQ(rowNotes, c.rowNotes);
        auto* totalNote = view.findChild<QLabel*>(QStringLiteral("inspectorFoundShares"));
        // A note on the total exists only when other buckets' findings share some bytes.
        ASSERT_EQ(totalNote != nullptr, c.totalNote > 0);
        if (totalNote) {
            EXPECT_EQ(totalNote->text(), LocalizedStrings::figureShares(bytes.string(c.totalNote)));
            EXPECT_EQ(totalNote->accessibleDescription(),
                      LocalizedStrings::figureSharesHelp(bytes.string(c.totalNote)));
            // Read with the total, the figure explains itself.
            EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("inspectorFoundTotal"))->accessibleDescription(),
                      totalNote->accessibleDescription());
        }
    }
}

// The same panel goes from working out to the findings and back, and its button acts only
// while it shows findings, even none.
TEST(StorageInspector, TheButtonWaitsWhileTheFindingsAreWorkedOut)
{
    // Built with no summaries and one path, and shown at a size that lays the button out so it can
    // be clicked.
    BucketDetailView view(bucket("library", 5'000'000'000, {QStringLiteral("/home/u/.cache")}), {});
    view.resize(360, 600);
    view.show();
    auto* review = view.findChild<QAbstractButton*>(QStringLiteral("reviewInCleanup"));
    QSignalSpy spy(&view, &BucketDetailView::reviewInCleanupRequested);
    struct Step {
        const char* name;
        std::optional<BucketFindings::Shortcuts> findings;  // none: working out
        int rows;
        int requests;  // after a click
    };
    // The spy count adds up across steps. A click while working out adds nothing, and each click
    // while findings are shown adds one, giving 0, 1, 1, 2. Empty findings still enable the
    // button.
    const Step steps[] = {
        {"working out", std::nullopt, 0, 0},
        {"arrived", BucketFindings::Shortcuts{{summary("caches", 4'000'000)}, 4'000'000, 0}, 1, 1},
        {"working out again", std::nullopt, 0, 1},
        {"arrived empty", BucketFindings::Shortcuts{}, 0, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.findings) {
            view.setFindings(*step.findings);
        } else {
            view.setWorkingOut();
        }
        EXPECT_EQ(view.isWorkingOut(), !step.findings);
        auto* working = view.findChild<QWidget*>(QStringLiteral("inspectorWorkingOut"));
        // Once findings arrive, the working-out widget may be either absent or hidden; both pass.
        EXPECT_EQ(working != nullptr && working->isVisible(), !step.findings);
        EXPECT_EQ(countChildren(view, QStringLiteral("inspectorSummary")), step.rows);
        EXPECT_EQ(review->isEnabled(), step.findings.has_value());
        QTest::mouseClick(review, Qt::LeftButton);
        EXPECT_EQ(spy.count(), step.requests);
    }
}

TEST(StorageInspector, NeverShowsAKeyForAMissingExplanation)
{
    // The key is built from the id exactly as given, keeping its case.
    EXPECT_EQ(BucketDetailView::explanationKey(QStringLiteral("Media")),
              QStringLiteral("home.storage.bucket.Media.explanation"));
    BucketDetailView unknown(bucket("unknown", 1), {});
    // A bucket with no explanation in the strings shows empty text rather than the key itself.
    EXPECT_TRUE(unknown.findChild<QLabel*>(QStringLiteral("inspectorExplanation"))->text().isEmpty());
    BucketDetailView known(bucket("media", 1), {});
    EXPECT_FALSE(known.findChild<QLabel*>(QStringLiteral("inspectorExplanation"))->text().isEmpty());
}

}  // namespace
}  // namespace vessa

namespace vessa {
namespace {

TEST(StorageDashboard, SemiboldTitleAndAnInspectorHeaderOnOneBaseline)
{
    StorageDashboardView view;
    view.setContent(dashboardOf({bucket("library", 5)}), QStringLiteral("Home"), {}, false);
    auto* title = view.findChild<QLabel*>(QStringLiteral("storageTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), Localization::text(QStringLiteral("home.storage.title")));
    // The title is the localized "home.storage.title" in the DemiBold weight.
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);

    BucketDetailView inspector(bucket("library", 5, {QStringLiteral("/home/u/.cache")}), {});
    inspector.resize(360, 600);
    inspector.show();
    // A label's baseline in inspector coordinates is the top of its contents rect mapped into the
    // inspector, plus the font's ascent. After a failed expectation it returns 0, so a missing
    // label is never dereferenced.
    const auto baseline = [&](const char* name) {
        auto* label = inspector.findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        if (!label) return 0;
        return label->mapTo(&inspector, label->contentsRect().topLeft()).y() + QFontMetrics(label->font()).ascent();
    };
    // The symbol and the title must sit on the same baseline to within one pixel.
    EXPECT_NEAR(baseline("inspectorSymbol"), baseline("inspectorTitle"), 1);
}

TEST(DashboardRow, NarrowRowsWrapAtWordEndsAndGrow)
{
    DashboardRowButton row({QStringLiteral("folder"), NamedColor::VessaAccentCyan,
                            QStringLiteral("System and other files"),
                            QStringLiteral("Settings, caches and data that applications keep for you"),
                            QStringLiteral("12.3 GB"), false});
    EXPECT_TRUE(row.hasHeightForWidth());
    // At 200 points the long subtitle wraps at word ends onto more lines than at 500, so the row
    // grows.
    EXPECT_GT(row.heightForWidth(200), row.heightForWidth(500));
    // Once the text fits, extra width no longer changes the height.
    EXPECT_EQ(row.heightForWidth(900), row.heightForWidth(1200));
}

}  // namespace
}  // namespace vessa
