/*
 * Checks the storage bar's width arithmetic, its click handling and mirroring, and the legend's
 * columns and figure text. SegmentWidths runs the static StorageBar::segmentWidths over a table of
 * byte lists, bar widths and minimums. The StorageBar test lays out a shown bar and clicks its
 * cell rectangles. The legend tests set segments, size the widget by its own heightForWidth, show
 * it, and then find the child labels by object name.
 */
#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/StorageBar.h"
#include "ui/components/StorageLegend.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vessa;

TEST(SegmentWidths, FollowBytesAndKeepMinimumsWhileTheyFit)
{
    // NaN and the largest qint64 feed cases where the widths have to come out as zeros, or where
    // adding the counts would overflow.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        const char* name;
        std::vector<qint64> bytes;
        double width;
        double minimum;
        std::vector<double> expected;
    };
    // Worked example: two non-empty segments reserve 6 each, leaving 300 - 12 = 288 to share by
    // bytes, so 6 + 288 * 1000/1010 = 291.1485 and 6 + 288 * 10/1010 = 8.8515, while the zero
    // segment gets 0. When the minimums need more than the width (two need 12 of 10, four need 24
    // of 20), the widths are plainly proportional. All-zero or all-negative counts split the width
    // evenly, and a negative count beside positive ones counts as nothing.
    const Case cases[] = {
        {"worked example", {1000, 10, 0}, 300, 6, {6 + 288 * 1000.0 / 1010, 6 + 288 * 10.0 / 1010, 0}},
        {"minimums do not fit", {1000, 10}, 10, 6, {10 * 1000.0 / 1010, 10 * 10.0 / 1010}},
        {"no segments", {}, 300, 6, {}},
        {"no width yet", {5, 7}, 0, 6, {0, 0}},
        {"negative width", {5, 7}, -3, 6, {0, 0}},
        {"width not a number", {5, 7}, nan, 6, {0, 0}},
        {"all empty", {0, 0, 0, 0}, 300, 6, {75, 75, 75, 75}},
        {"tiny beside huge", {1, 1'000'000'000'000}, 100, 6, {6 + 88 * 1e-12, 6 + 88 * (1 - 1e-12)}},
        {"many tiny in a narrow bar", {1, 1, 1, 1000}, 20, 6, {20 / 1003.0, 20 / 1003.0, 20 / 1003.0, 20000 / 1003.0}},
        {"minimums exactly fill", {1, 1}, 12, 6, {6, 6}},
        {"negative count is nothing", {-500, 100, 300}, 100, 6, {0, 6 + 88 * 0.25, 6 + 88 * 0.75}},
        {"only negatives split evenly", {-1, -2}, 10, 6, {5, 5}},
        {"sum past the largest count", {max, max, 0}, 90, 6, {45, 45, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case {max, max, 0} expects 45 each, the halves that exact arithmetic gives, so the
        // widths are expected not to follow a wrapped sum.
        const std::vector<double> widths = StorageBar::segmentWidths(c.bytes, c.width, c.minimum);
        // The sizes are checked first so the element loop cannot read past either vector.
        ASSERT_EQ(widths.size(), c.expected.size());
        double sum = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            EXPECT_NEAR(widths[i], c.expected[i], 1e-6) << i;
            EXPECT_GE(widths[i], 0.0) << i;
            sum += widths[i];
        }
        // The widths fill the bar exactly only when the width is positive and there are segments.
        // NaN fails the comparison, so its zeros skip this check too.
        if (c.width > 0 && !c.bytes.empty()) {
            EXPECT_NEAR(sum, c.width, 1e-6);
        }
    }
    // The worked example's figures as written.
    const auto worked = StorageBar::segmentWidths({1000, 10, 0}, 300, 6);
    EXPECT_NEAR(worked[0], 291.1485, 1e-4);
    EXPECT_NEAR(worked[1], 8.8514, 1e-4);
}

TEST(StorageBar, ClicksReachOnlyInteractiveSegmentsOnce)
{
    StorageBar bar;
    // A width of 300 matches the worked example. The 600- and 300-byte segments get 6 + 288 *
    // 600/900 = 198 and 6 + 96 = 102, and the zero-byte free segment gets nothing.
    bar.resize(300, 14);
    std::vector<QString> selected;
    // Records the id of each segment the bar reports, so clicks can be counted per segment.
    bar.setOnSelectSegment([&](const StorageSegment& segment) { selected.push_back(segment.id); });
    bar.setSegments({
        {"used", "Used", 600, NamedColor::VessaAccentPurple, true},
        {"other", "Other", 300, NamedColor::VessaMuted, false},
        {"free", "Free", 0, NamedColor::VessaAccentGreen, true},
    });
    bar.show();
    // Each cell is its segment's span less one point on its trailing side, so the first cell is
    // 197 wide and the second starts at 198.
    const std::vector<QRectF> cells = bar.cellRects();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_NEAR(cells[0].width(), 6 + 288 * 600.0 / 900 - 1, 1e-6);
    EXPECT_NEAR(cells[1].left(), 6 + 288 * 600.0 / 900, 1e-6) << "one point between cells";
    EXPECT_EQ(cells[2].width(), 0);

    QTest::mouseClick(&bar, Qt::LeftButton, {}, cells[0].center().toPoint());
    EXPECT_EQ(selected, std::vector<QString>{"used"});
    QTest::mouseClick(&bar, Qt::LeftButton, {}, cells[1].center().toPoint());
    // A click at the bar's far right end, where only the non-interactive and the zero-width
    // segments lie, must not add an id either.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(299, 7));
    EXPECT_EQ(selected, std::vector<QString>{"used"}) << "non-interactive and empty segments take no click";

    // In right-to-left layout the cells are mirrored, so the first segment ends at the bar's right
    // edge, 300.
    bar.setLayoutDirection(Qt::RightToLeft);
    const std::vector<QRectF> mirrored = bar.cellRects();
    EXPECT_NEAR(mirrored[0].right(), 300, 1e-6) << "the first segment starts at the leading edge";
}

TEST(StorageLegend, ColumnsFollowTheWidthAndSizesComeFromTheFormatter)
{
    struct Case {
        int width;
        int columns;
    };
    // The expected counts fit one column per 150 points, with at least one: 470 / 150 gives 3 and
    // 1000 / 150 gives 6.
    for (const Case c : {Case{0, 1}, Case{149, 1}, Case{150, 1}, Case{300, 2}, Case{470, 3}, Case{1000, 6}}) {
        EXPECT_EQ(StorageLegend::columnsFor(c.width), c.columns) << c.width;
    }
    StorageLegend legend;
    // A title containing markup checks that names are shown as text and not rendered as rich text.
    const QString title = "<b>Media</b>";
    legend.setSegments({{"media", title, 1'234'567'890, NamedColor::VessaAccentCyan, true},
                        {"apps", "Apps", 0, NamedColor::VessaAccentPink, true},
                        {"docs", "Docs", 42, NamedColor::VessaWarning, true}});
    // Sizing by heightForWidth before showing gives the legend the height its rows need at that
    // width.
    legend.resize(320, legend.heightForWidth(320));
    legend.show();
    EXPECT_EQ(legend.columnCount(), 2);
    const auto titles = legend.findChildren<ElidedLabel*>("legendTitle");
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0]->text(), title) << "shown unchanged";
    const auto sizes = legend.findChildren<QLabel*>("legendSize");
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[0]->text(), sharedByteCountFormatter().string(1'234'567'890));
    // A zero-byte segment still gets a size label, formatted like any other count.
    EXPECT_EQ(sizes[1]->text(), sharedByteCountFormatter().string(0));
    EXPECT_EQ(sizes[0]->textFormat(), Qt::PlainText);
    legend.resize(620, legend.heightForWidth(620));
    EXPECT_GT(legend.columnCount(), 2);
    EXPECT_EQ(titles[0]->shownText(), title) << "more columns, but none too narrow for its name";
    // At the narrow width the same three entries need more rows, and so more height.
    EXPECT_LT(legend.heightForWidth(620), legend.heightForWidth(140));

    // A long name takes a wider column rather than being shortened while the row has room.
    StorageLegend wide;
    const QString longTitle = QStringLiteral("Desenvolvimento e ferramentas");
    wide.setSegments({{"a", longTitle, 1'240'000'000, NamedColor::VessaAccentCyan, true},
                      {"b", "Apps", 1, NamedColor::VessaAccentPink, true},
                      {"c", "Docs", 2, NamedColor::VessaWarning, true}});
    wide.resize(860, wide.heightForWidth(860));
    wide.show();
    const auto wideTitles = wide.findChildren<ElidedLabel*>("legendTitle");
    ASSERT_EQ(wideTitles.size(), 3);
    EXPECT_EQ(wideTitles[0]->shownText(), longTitle);
    // columnsFor(860) gives 5. The long title is expected to force fewer, wider columns so that it
    // is not shortened.
    EXPECT_LT(wide.columnCount(), StorageLegend::columnsFor(860));

    StorageLegend empty;
    empty.setSegments({});
    // With no segments the legend takes no height.
    EXPECT_EQ(empty.heightForWidth(300), 0);
}

// Parts that hold the same files each count them, while the bar gives them to one part: the
// legend reads each part's own figure, and says beside it how much it shares.
TEST(StorageLegend, ReadsEachPartsOwnFigureAndSaysWhatItShares)
{
    const auto text = [](qint64 bytes) { return sharedByteCountFormatter().string(bytes); };
    struct Case {
        const char* name;
        StorageSegment segment;
        QString size;
        QString shares;  // empty: no note
    };
    // After the interactive flag, a seven-field segment carries the part's own figure and the
    // bytes it shares. The legend shows the own figure (33.6 MB, not the 12.6 MB piece of the
    // bar), and shows a note only when the shared figure is positive.
    const Case cases[] = {
        {"a part that is its piece of the bar",
         {"a", "Apps", 5'000'000, NamedColor::VessaAccentPink, true},
         text(5'000'000),
         {}},
        {"a part that shares files",
         {"d", "Development", 12'600'000, NamedColor::VessaAccentGreen, true, 33'600'000, 21'000'000},
         text(33'600'000),
         LocalizedStrings::figureShares(text(21'000'000))},
        {"a part whose figure is its piece, sharing nothing",
         {"c", "Caches", 7'000'000, NamedColor::VessaAccentPurple, true, 7'000'000, 0},
         text(7'000'000),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageLegend legend;
        legend.setSegments({c.segment});
        legend.resize(400, legend.heightForWidth(400));
        legend.show();
        const auto sizes = legend.findChildren<QLabel*>("legendSize");
        ASSERT_EQ(sizes.size(), 1);
        EXPECT_EQ(sizes[0]->text(), c.size);
        const auto notes = legend.findChildren<QLabel*>("legendShares");
        // A note label exists only for a part that shares something. The count is checked before
        // the note is read.
        ASSERT_EQ(notes.size(), c.shares.isEmpty() ? 0 : 1);
        if (c.shares.isEmpty()) continue;
        // endsWith allows for text in front of the shared phrase.
        EXPECT_TRUE(notes[0]->text().endsWith(c.shares));
        EXPECT_TRUE(notes[0]->isVisible());
        EXPECT_EQ(notes[0]->textFormat(), Qt::PlainText);
        // The whole entry, note included, fits its cell.
        const auto entries = legend.findChildren<QWidget*>("legendEntry");
        ASSERT_EQ(entries.size(), 1);
        // Comparing the note's right edge with the entry's width checks that the note is laid out
        // inside its cell.
        EXPECT_LE(notes[0]->geometry().right(), entries[0]->width());
    }
}
