/*
 * Tests the placeholder and small card widgets: each skeleton's count of bars, dividers and nested
 * rows, with no bar shimmering; how a skeleton bar, a divider and a shortcut card size themselves
 * once laid out; shortcut-card clicks, opacity and chevron; and how an elided label shortens its
 * text and fills its tooltip. Tests that check geometry first pass the widget to layOut, so the
 * window has shown and the layout has run before any size or position is read.
 */
#include "ui/components/CleanupRowDivider.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/HomeShortcutCard.h"
#include "ui/components/SkeletonBar.h"
#include "ui/components/Skeletons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vessa;

namespace {

// Lays a widget out at width inside a window, as a parent layout would.
template <typename Widget>
void layOut(QWidget& window, Widget* widget, int width)
{
    // The layout is parented to the window, so the window owns it and the widget; each call must
    // get a window that has no layout yet.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    // The stretch takes the window's spare 400-pixel height, so the widget keeps its own preferred
    // height and sits at the top.
    layout->addStretch(1);
    window.resize(width, 400);
    window.show();
    // Processing events lets the layout run, so geometry() and size() reflect the given width
    // before the caller checks them.
    QCoreApplication::processEvents();
}

}  // namespace

TEST(Skeletons, HoldTheShapeOfTheContentBarForBar)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        int bars;
        int dividers;
        int rows;
    };
    // The counts are exact and include every descendant, since findChildren searches recursively;
    // the expected bars are the full sum, e.g. 1 + 2 * 6 = 13 for the list.
    const Case cases[] = {
        // one header bar, two rows of six bars, one divider
        {"list", [] { return new CleanupListSkeleton; }, 1 + 2 * 6, 1, 2},
        // title, subtitle, the bar, four rows of five bars, three dividers
        {"dashboard", [] { return new StorageDashboardSkeleton; }, 3 + 4 * 4, 3, 4},
        {"group row", [] { return new CleanupGroupRowSkeleton; }, 6, 0, 0},
        {"bucket row", [] { return new StorageBucketRowSkeleton; }, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A skeleton made here has no parent, so the unique_ptr deletes it and its children when
        // each case ends.
        std::unique_ptr<QWidget> skeleton(c.make());
        EXPECT_EQ(skeleton->findChildren<SkeletonBar*>().size(), c.bars);
        EXPECT_EQ(skeleton->findChildren<CleanupRowDivider*>().size(), c.dividers);
        // Rows of either skeleton row type count together, which is why the two leaf row skeletons
        // expect zero.
        const int rows = int(skeleton->findChildren<CleanupGroupRowSkeleton*>().size() +
                             skeleton->findChildren<StorageBucketRowSkeleton*>().size());
        EXPECT_EQ(rows, c.rows);
        for (const SkeletonBar* bar : skeleton->findChildren<SkeletonBar*>()) EXPECT_FALSE(bar->isShimmering());
    }
}

TEST(Skeletons, DashboardHasNoDividerBelowTheLastRow)
{
    QWidget window;
    auto* skeleton = new StorageDashboardSkeleton;
    layOut(window, skeleton, 600);
    // Any row's top is at least zero, so starting from 0 leaves the largest top found.
    int lowestRow = 0;
    for (const auto* row : skeleton->findChildren<StorageBucketRowSkeleton*>()) {
        lowestRow = std::max(lowestRow, row->geometry().top());
    }
    for (const auto* divider : skeleton->findChildren<CleanupRowDivider*>()) {
        // A strict less-than lets a divider sit between rows but never at or past the top of the
        // last one.
        EXPECT_LT(divider->geometry().top(), lowestRow);
    }
}

TEST(SkeletonBar, FillsTheWidthWithoutOneAndKeepsItsOwnOtherwise)
{
    for (const int width : {200, 500}) {
        QWidget window;
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        // A width of std::nullopt makes the bar take the column's full width, while 96 fixes the
        // second bar's width.
        auto* full = new SkeletonBar(std::nullopt, 14, 7);
        auto* fixed = new SkeletonBar(96, 12, 4);
        layout->addWidget(full);
        layout->addWidget(fixed);
        layOut(window, column, width);
        // Both margins are zero, so the filling bar is exactly the window's width at each of 200
        // and 500.
        EXPECT_EQ(full->size(), QSize(width, 14));
        EXPECT_EQ(fixed->size(), QSize(96, 12));
    }
}

TEST(CleanupRowDivider, LeavesItsInsetsFreeAtAnyWidthAndDirection)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const int width : {120, 800}) {
            QWidget window;
            window.setLayoutDirection(direction);
            auto* divider = new CleanupRowDivider;
            layOut(window, divider, width);
            const QFrame* line = divider->findChild<QFrame*>("dividerLine");
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->frameShape(), QFrame::HLine);
            const QRect geometry = line->geometry();
            // Insets are measured from the reading start, so in right-to-left the leading one is
            // on the right; QRect::right() is left + width - 1, hence the -1. At width 800
            // left-to-right, a line from x 66 to 779 gives leading 66 and trailing 800 - 1 - 779 =
            // 20.
            const int leading = direction == Qt::LeftToRight ? geometry.left() : width - 1 - geometry.right();
            const int trailing = direction == Qt::LeftToRight ? width - 1 - geometry.right() : geometry.left();
            EXPECT_EQ(leading, 66) << width;
            EXPECT_EQ(trailing, 20) << width;
        }
    }
}

TEST(HomeShortcutCard, ActionRunsOncePerClickUnlessDisabled)
{
    const ShortcutCardContent content{"magnifyingglass", "Scan now", "Look for caches"};
    struct Case {
        bool disabled;
        int runs;
        double opacity;
    };
    for (const Case c : {Case{false, 1, 1.0}, Case{true, 0, 0.5}}) {
        SCOPED_TRACE(c.disabled ? "disabled" : "enabled");
        int runs = 0;
        QWidget window;
        // The factory returns a plain QWidget, so the cast checks that a card with an action is a
        // HomeShortcutCard.
        QWidget* made = makeHomeShortcutCard(content, c.disabled, [&] { ++runs; });
        auto* card = qobject_cast<HomeShortcutCard*>(made);
        ASSERT_NE(card, nullptr);
        layOut(window, made, 320);
        // A disabled card must ignore the click, leaving runs at 0, and draw at opacity 0.5.
        QTest::mouseClick(card, Qt::LeftButton);
        EXPECT_EQ(runs, c.runs);
        EXPECT_DOUBLE_EQ(card->cardOpacity(), c.opacity);
        EXPECT_TRUE(card->showsChevron());
    }
}

TEST(HomeShortcutCard, WithoutAnActionIsAStaticCardWithoutChevron)
{
    for (const bool disabled : {false, true}) {
        QWidget window;
        // An empty action makes the factory build a StaticShortcutCard instead.
        QWidget* made = makeHomeShortcutCard({"house", "Title", "Subtitle"}, disabled, {});
        auto* card = qobject_cast<StaticShortcutCard*>(made);
        ASSERT_NE(card, nullptr);
        EXPECT_FALSE(card->showsChevron());
        layOut(window, made, 320);
        // A static card stays enabled and has no opacity effect even when the disabled flag is
        // true.
        EXPECT_TRUE(card->isEnabled());
        EXPECT_EQ(card->graphicsEffect(), nullptr) << "full opacity whatever isDisabled holds";
    }
}

TEST(HomeShortcutCard, LongSubtitleStopsAtTwoLinesAndTheCardFillsItsCell)
{
    // Forty repeats give a 640-character text, far more than two lines at width 260.
    const QString longText = QString("words that wrap ").repeated(40);
    HomeShortcutCard oneLine({"house", "Title", "Short"}, false, [] {});
    HomeShortcutCard twoLines({"house", "Title", "word word word word word word word word word word"}, false, [] {});
    HomeShortcutCard many({"house", "Title", longText}, false, [] {});
    const int width = 260;
    EXPECT_GT(twoLines.heightForWidth(width), oneLine.heightForWidth(width));
    // Two lines is the subtitle's cap, so a much longer subtitle gives the card no more height
    // than the ten-word one.
    EXPECT_EQ(many.heightForWidth(width), twoLines.heightForWidth(width));
    // A title too long for one line takes a second rather than being cut inside a word.
    HomeShortcutCard longTitle({"house", longText, "Short"}, false, [] {});
    EXPECT_GT(longTitle.heightForWidth(width), oneLine.heightForWidth(width));
    QWidget window;
    auto* card = new HomeShortcutCard({"house", "Title", "Short"}, false, [] {});
    layOut(window, card, 500);
    // The card does not stop at its preferred width but takes the layout's full 500 pixels.
    EXPECT_EQ(card->width(), 500);
}

TEST(ElidedLabel, ShortensOneLineAndEscapesItsTooltip)
{
    const QString name = "<b>node_modules</b>\nsecond line of a very long folder name that cannot fit";
    ElidedLabel label(name, Qt::ElideMiddle);
    // At 120 pixels the text cannot fit, so the label must elide it.
    label.resize(120, label.sizeHint().height());
    label.show();
    EXPECT_EQ(label.text(), name);
    // U+2026 is the ellipsis, and the newline is gone, so the shown text is a single shortened
    // line while text() still returns the whole name.
    EXPECT_TRUE(label.shownText().contains(QChar(0x2026)));
    EXPECT_FALSE(label.shownText().contains('\n'));
    // While elided, the tooltip carries the whole name HTML-escaped; once the label is 40 pixels
    // wider than its size hint it is empty.
    EXPECT_EQ(label.toolTip(), name.toHtmlEscaped());
    label.resize(label.sizeHint().width() + 40, label.height());
    EXPECT_TRUE(label.toolTip().isEmpty());
}
