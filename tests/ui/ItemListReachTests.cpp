// The painted item rows as a screen reader, a right-to-left reader and the eye meet them.

#include "model/Localization.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupItemList.h"
#include "ui/components/CleanupItemListAccessible.h"
#include "ui/components/Motion.h"
#include "ui/components/SafetyBadge.h"
#include "ui/components/TriStateCheckbox.h"
#include "ItemRowFixtures.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace vessa;

namespace {

// Shorthand over the shared fixture, with a default size of 1000 bytes.
CleanupItemRow item(const QString& id, bool selected, bool disabled = false, qint64 size = 1000)
{
    return test::itemRow(id, selected, disabled, size);
}

// Three rows covering each check state: unchecked and 2 MB, checked but locked, and checked.
std::vector<CleanupItemRow> mixedRows()
{
    return {item(QStringLiteral("/h/a"), false, false, 2'000'000), item(QStringLiteral("/h/docker"), true, true),
            item(QStringLiteral("/h/c"), true)};
}

// Motion is global, so it is switched off for each test here, letting states and geometry appear
// without animation, and switched back on afterwards for later tests.
class ItemListReach : public ::testing::Test {
protected:
    void SetUp() override { Motion::setEnabled(false); }
    void TearDown() override { Motion::setEnabled(true); }
};

TEST_F(ItemListReach, EachRowIsAnAccessibleChildWithItsFiguresStateAndActions)
{
    CleanupItemList list;
    list.setRows(mixedRows());
    list.setSafetyText(QStringLiteral("Safe"));
    list.resize(600, list.sizeHint().height());
    list.show();
    QSignalSpy toggles(&list, &CleanupItemList::selectionToggled);
    QSignalSpy reveals(&list, &CleanupItemList::revealRequested);

    // The list exposes one accessible child per painted row, not per widget.
    QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->role(), QAccessible::List);
    ASSERT_EQ(parent->childCount(), 3);

    struct Case {
        int row;
        const char* name;
        bool checked;
        bool disabled;
    };
    // Names are the last path component, as itemRow sets them; row 1 is the checked but disabled
    // one.
    const Case cases[] = {{0, "a", false, false}, {1, "docker", true, true}, {2, "c", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* child = parent->child(c.row);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(parent->indexOfChild(child), c.row);
        EXPECT_EQ(child->parent(), parent);
        EXPECT_EQ(child->text(QAccessible::Name), QString::fromLatin1(c.name));
        // The value is the shared formatter's text for the row's own size, so screen readers hear
        // the figure that is drawn.
        EXPECT_EQ(child->text(QAccessible::Value), sharedByteCountFormatter().string(list.rows()[size_t(c.row)].size));
        EXPECT_EQ(child->text(QAccessible::Description), QStringLiteral("Safe"));
        EXPECT_TRUE(child->state().checkable);
        EXPECT_EQ(bool(child->state().checked), c.checked);
        EXPECT_EQ(bool(child->state().disabled), c.disabled);
        // Only the sizes are compared.
        EXPECT_EQ(child->rect().size(), list.rowRect(c.row).size());
        QAccessibleActionInterface* actions = child->actionInterface();
        ASSERT_NE(actions, nullptr);
        // A disabled row offers no toggle, while reveal is offered on every row.
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()), !c.disabled);
        EXPECT_TRUE(actions->actionNames().contains(CleanupItemListAccessible::revealActionName()));
    }

    // The actions do what the checkbox and the reveal button do; a disabled box stays put.
    parent->child(0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Row 1 is disabled, so its toggle emits nothing: the single toggle is row 0's, carrying its
    // id and the new checked state true.
    parent->child(1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    parent->child(2)->actionInterface()->doAction(CleanupItemListAccessible::revealActionName());
    ASSERT_EQ(toggles.count(), 1);
    EXPECT_EQ(toggles.at(0).at(0).toString(), QStringLiteral("/h/a"));
    EXPECT_TRUE(toggles.at(0).at(1).toBool());
    ASSERT_EQ(reveals.count(), 1);
    EXPECT_EQ(reveals.at(0).at(0).toString(), QStringLiteral("/h/c"));

    // A new selection shows in the children's state; fewer rows, fewer children.
    list.showSelection({QStringLiteral("/h/a")});
    EXPECT_TRUE(parent->child(0)->state().checked);
    EXPECT_FALSE(parent->child(2)->state().checked);
    // Replacing the rows shrinks the children to match; an index past the end gives null.
    list.setRows({item(QStringLiteral("/h/z"), false)});
    EXPECT_EQ(parent->childCount(), 1);
    EXPECT_EQ(parent->child(0)->text(QAccessible::Name), QStringLiteral("z"));
    EXPECT_EQ(parent->child(1), nullptr);
}

TEST_F(ItemListReach, FocusFollowsTheKeyboardsRow)
{
    QWidget window;
    auto* list = new CleanupItemList(&window);
    list->setRows(mixedRows());
    list->resize(600, list->sizeHint().height());
    window.resize(600, 200);
    window.show();
    // The window is made active so the focus set next takes effect.
    QApplication::setActiveWindow(&window);
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());

    QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(parent->focusChild(), nullptr);
    // Focus enters on row 0; two Down presses end on index 2, so the disabled row 1 is stepped
    // onto, not skipped.
    EXPECT_EQ(parent->indexOfChild(parent->focusChild()), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(parent->indexOfChild(parent->focusChild()), 2);
    EXPECT_TRUE(parent->child(2)->state().focused);
    EXPECT_FALSE(parent->child(0)->state().focused);
}

TEST_F(ItemListReach, RowsMirrorRightToLeft)
{
    CleanupItemList list;
    list.setRows(mixedRows());
    list.resize(600, list.sizeHint().height());
    // Geometry is computed from the width alone, before the list is shown.
    const auto leftToRight = list.rowGeometry(0);
    list.setLayoutDirection(Qt::RightToLeft);
    const auto rightToLeft = list.rowGeometry(0);

    // Checkbox leading, then the name, the size and the reveal slot at the trailing edge.
    EXPECT_LT(leftToRight.checkbox.left(), leftToRight.text.left());
    EXPECT_LT(leftToRight.text.right(), leftToRight.size.left());
    EXPECT_LT(leftToRight.size.right(), leftToRight.reveal.left());
    EXPECT_GT(rightToLeft.checkbox.right(), rightToLeft.text.right());
    EXPECT_GT(rightToLeft.text.left(), rightToLeft.size.right());
    EXPECT_GT(rightToLeft.size.left(), rightToLeft.reveal.right());
    // The same slots, reflected about the middle of the row.
    const auto mirrored = [&](const QRect& r) { return QRect(list.width() - 1 - r.right(), r.top(), r.width(), r.height()); };
    EXPECT_EQ(rightToLeft.checkbox, mirrored(leftToRight.checkbox));
    EXPECT_EQ(rightToLeft.size, mirrored(leftToRight.size));
    EXPECT_EQ(rightToLeft.reveal, mirrored(leftToRight.reveal));

    // Clicks land where the parts are drawn.
    list.show();
    QSignalSpy toggles(&list, &CleanupItemList::selectionToggled);
    // Clicking the centre of the right-to-left checkbox must toggle, so hit testing uses the
    // mirrored geometry.
    QTest::mouseClick(&list, Qt::LeftButton, {}, rightToLeft.checkbox.center());
    EXPECT_EQ(toggles.count(), 1);
}

TEST_F(ItemListReach, GroupChevronPointsToTheTrailingSide)
{
    // Drawn closed, a right-to-left chevron is the left-to-right one reflected.
    const auto chevronImage = [](Qt::LayoutDirection direction) {
        CleanupGroupRowData data;
        data.id = QStringLiteral("npm");
        data.title = QStringLiteral("npm cache");
        data.icon = QStringLiteral("shippingbox");
        CleanupGroupRow row(data);
        row.setLayoutDirection(direction);
        row.resize(600, 60);
        row.show();
        auto* chevron = row.findChild<QWidget*>(QStringLiteral("chevron"));
        // A null image when no chevron child exists, which the assert after the call catches.
        return chevron ? chevron->grab().toImage() : QImage();
    };
    // A chevron's open end is tall and its point short: it points to the side whose edge column
    // holds the shorter run of ink.
    const auto pointsRight = [](const QImage& image) {
        // The top-left pixel is taken as the background; ink is any pixel whose grey differs from
        // it by 40 or more.
        const QRgb background = image.pixel(0, 0);
        std::optional<int> first;
        int last = 0;
        // Vertical extent of ink over columns x - 1 to x + 1, clamped to the image; three columns
        // smooth out antialiasing. With no ink, bottom - top is negative.
        const auto spread = [&](int x) {
            int top = image.height(), bottom = -1;
            for (int column = qMax(0, x - 1); column <= qMin(image.width() - 1, x + 1); ++column) {
                for (int y = 0; y < image.height(); ++y) {
                    if (qAbs(qGray(image.pixel(column, y)) - qGray(background)) < 40) continue;
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
            }
            return bottom - top;
        };
        // Finds the leftmost and rightmost columns holding any ink.
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) < 40) continue;
                if (!first) first = x;
                last = x;
            }
        }
        // For a right-pointing chevron the open end sits at the leftmost column, so its spread is
        // the larger; with no ink at all the result is false.
        return first && spread(*first) > spread(last);
    };
    const QImage leftToRight = chevronImage(Qt::LeftToRight);
    const QImage rightToLeft = chevronImage(Qt::RightToLeft);
    ASSERT_FALSE(leftToRight.isNull());
    EXPECT_TRUE(pointsRight(leftToRight));
    EXPECT_FALSE(pointsRight(rightToLeft));
    // Reflecting the right-to-left drawing must give back a right-pointing chevron.
    EXPECT_TRUE(pointsRight(rightToLeft.mirrored(true, false)));
}

// For each selected and disabled combination, the list's painted checkbox must match a standalone
// TriStateCheckbox pixel for pixel.
TEST_F(ItemListReach, ItemAndGroupCheckboxesAreOneDrawing)
{
    struct Case {
        bool selected;
        bool disabled;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.selected << c.disabled);
        CleanupItemList list;
        list.setRows({item(QStringLiteral("/h/a"), c.selected, c.disabled)});
        list.resize(600, list.sizeHint().height());
        list.show();
        const QRect box = list.rowGeometry(0).checkbox;
        EXPECT_EQ(box.size(), QSize(TriStateCheckbox::boxSize, TriStateCheckbox::boxSize));
        const QImage painted = list.grab(box).toImage();

        // The standalone box is enabled exactly when the row is not disabled.
        TriStateCheckbox checkbox(c.selected ? TriState::on : TriState::off, !c.disabled, {});
        checkbox.show();
        EXPECT_EQ(checkbox.size(), box.size());
        // The grab is converted to the painted image's format so the comparison is of pixels, not
        // of formats.
        EXPECT_EQ(checkbox.grab().toImage().convertToFormat(painted.format()), painted);
    }
    // Disabled, every state draws in the secondary colour at 0.4: a selected box is no accent.
    EXPECT_EQ(TriStateCheckbox::glyphColor(TriState::on, false), TriStateCheckbox::glyphColor(TriState::off, false));
}

TEST(CheckboxMotion, SymbolIsReplacedInAShortTransitionUnlessMotionIsOff)
{
    TriStateCheckbox checkbox(TriState::off, true, {});
    checkbox.show();
    checkbox.setState(TriState::on);
    // Right after a change with motion on, the transition is under way; with motion off it jumps
    // straight to 1.
    EXPECT_LT(checkbox.replaceProgress(), 1);
    Motion::setEnabled(false);
    checkbox.setState(TriState::mixed);
    EXPECT_EQ(checkbox.replaceProgress(), 1);
    Motion::setEnabled(true);

    // Half way, both symbols show: the old one fading, the new one growing in.
    QImage half(18, 18, QImage::Format_ARGB32_Premultiplied);
    half.fill(Qt::transparent);
    QImage done = half;
    {
        QPainter painter(&half);
        // Progress 0.5 from off to on must differ from the settled on drawing.
        TriStateCheckbox::paint(painter, QRectF(0, 0, 18, 18), TriState::on, true, TriState::off, 0.5);
    }
    {
        QPainter painter(&done);
        TriStateCheckbox::paint(painter, QRectF(0, 0, 18, 18), TriState::on, true);
    }
    EXPECT_NE(half, done);
}

// Not under the fixture, so the test restores Motion itself at the end.
TEST(GroupRowMotion, ItemRowsSlideOpenAndShutWithMotionOn)
{
    CleanupGroupRowData data;
    data.id = QStringLiteral("npm");
    data.title = QStringLiteral("npm cache");
    data.items = {item(QStringLiteral("/h/a"), false), item(QStringLiteral("/h/b"), false)};
    CleanupGroupRow row(data);
    row.resize(600, 60);
    row.show();
    row.setExpanded(true);
    ASSERT_NE(row.itemList(), nullptr);
    // The rows start hidden behind the header and grow to their full height.
    EXPECT_TRUE(row.itemList()->isVisible());
    // A maximum height below the size hint shows the list is still growing.
    EXPECT_LT(row.itemList()->maximumHeight(), row.itemList()->sizeHint().height());
    row.setExpanded(false);
    // Closing keeps them on screen until they have slid shut.
    EXPECT_TRUE(row.itemList()->isVisible());
    Motion::setEnabled(false);
    row.setExpanded(true);
    EXPECT_TRUE(row.itemList()->isVisible());
    // With motion off, opening lifts the height limit at once and closing hides the rows at once.
    EXPECT_EQ(row.itemList()->maximumHeight(), QWIDGETSIZE_MAX);
    row.setExpanded(false);
    EXPECT_FALSE(row.itemList()->isVisible());
    Motion::setEnabled(true);
}

TEST(SafetyBadge, NamesItsRatingForAssistiveTechnology)
{
    // The accessible name is the localized label of the rating.
    SafetyBadge badge(Safety::revisar, false);
    EXPECT_EQ(badge.accessibleName(), Localization::text(SafetyBadge::labelKey(Safety::revisar)));
    // Passing true replaces the name with the analyzing text.
    badge.setSafety(Safety::revisar, true);
    EXPECT_EQ(badge.accessibleName(), Localization::text(QStringLiteral("safety.analyzing")));
}

}  // namespace
