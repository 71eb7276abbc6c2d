/*
 * Tests the cleanup list's rows: the SelectionToggle rules for a group's tri-state and toggle
 * plan, the group row's checkbox, expanding header and model marks, the item list's mouse and
 * keyboard handling, the literal display of outside names, and the section header's select toggle.
 * The group helper derives its selection from its items through SelectionToggle::state, the rule
 * the first test checks on its own. Tests using the CleanupRows fixture turn Motion off while they
 * run and back on afterwards.
 */
#include "model/Localization.h"
#include "ui/components/AIBadge.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupItemList.h"
#include "ui/components/CleanupSectionHeader.h"
#include "ui/components/OneLineLabel.h"
#include "ui/components/Motion.h"
#include "ui/components/SelectionToggle.h"
#include "ui/components/TriStateCheckbox.h"
#include "ItemRowFixtures.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vessa;

namespace {

CleanupItemRow item(const QString& id, bool selected, bool disabled = false, qint64 size = 1000)
{
    // Passes through to the shared fixture. Items are enabled and 1000 bytes unless told
    // otherwise.
    return test::itemRow(id, selected, disabled, size);
}

CleanupGroupRowData group(std::vector<CleanupItemRow> items)
{
    CleanupGroupRowData data;
    data.id = QStringLiteral("npm");
    data.title = QStringLiteral("npm cache");
    data.icon = QStringLiteral("shippingbox");
    data.accent = Qt::magenta;
    data.subtitle = QStringLiteral("2 items");
    data.items = std::move(items);
    // The selection is computed from the items, so the row's checkbox state follows the same rule
    // as SelectionToggle::state.
    data.selection = SelectionToggle::state(data.items);
    return data;
}

// Shown at full height: /h/a unselected, /h/docker with its checkbox disabled, /h/c selected.
void showMixedRows(CleanupItemList& list)
{
    // Row 0 is unselected, row 1 has a disabled checkbox, and row 2 is selected. The height is set
    // to the size hint so all three rows lie inside the list.
    list.setRows({item(QStringLiteral("/h/a"), false), item(QStringLiteral("/h/docker"), false, true),
                  item(QStringLiteral("/h/c"), true)});
    list.resize(600, list.sizeHint().height());
    list.show();
}

class NoMotion : public ::testing::Test {
protected:
    void SetUp() override { Motion::setEnabled(false); }
    // Motion is turned back on after each test, so tests that follow see it on.
    void TearDown() override { Motion::setEnabled(true); }
};

using CleanupRows = NoMotion;

}  // namespace

TEST(SelectionToggle, CountsAndSelectsOnlyItemsWhoseOwnCheckboxIsEnabled)
{
    const QString a = QStringLiteral("/h/a"), b = QStringLiteral("/h/b"), d = QStringLiteral("/h/docker");
    struct Case {
        const char* name;
        std::vector<CleanupItemRow> items;
        TriState state;
        bool select;
        std::vector<FileUrl> ids;
    };
    // A disabled item counts neither toward the state nor in the plan. With a selected and d
    // disabled, the group is on and the plan deselects only a. With no enabled item, the state is
    // off and the plan lists no ids. Both the mixed and off states plan to select every enabled
    // id.
    const Case cases[] = {
        {"all on", {item(a, true), item(b, true)}, TriState::on, false, {a, b}},
        {"mixed", {item(a, true), item(b, false)}, TriState::mixed, true, {a, b}},
        {"all off", {item(a, false), item(b, false)}, TriState::off, true, {a, b}},
        {"on apart from a disabled item", {item(a, true), item(d, false, true)}, TriState::on, false, {a}},
        {"off with a disabled item", {item(a, false), item(d, false, true)}, TriState::off, true, {a}},
        {"only disabled items", {item(d, false, true)}, TriState::off, true, {}},
        {"empty group", {}, TriState::off, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectionToggle::state(c.items), c.state);
        const auto plan = SelectionToggle::plan(c.items);
        EXPECT_EQ(plan.select, c.select);
        EXPECT_EQ(plan.ids, c.ids);
    }
}

TEST_F(CleanupRows, GroupCheckboxAsksForAToggleAndTheHeaderOpensTheItemsOnce)
{
    CleanupGroupRow row(group({item(QStringLiteral("/h/a"), true), item(QStringLiteral("/h/b"), false)}));
    row.resize(700, 60);
    row.show();
    QSignalSpy toggles(&row, &CleanupGroupRow::groupToggleRequested);
    EXPECT_EQ(row.checkbox()->state(), TriState::mixed);
    // The click only emits groupToggleRequested. The checkbox stays mixed until new data says
    // otherwise.
    QTest::mouseClick(row.checkbox(), Qt::LeftButton);
    EXPECT_EQ(toggles.count(), 1);
    // The row shows what it is given, not what it guesses.
    EXPECT_EQ(row.checkbox()->state(), TriState::mixed);

    // Before the first expansion the row has no item list at all, and the chevron lies at 0
    // degrees.
    EXPECT_EQ(row.itemList(), nullptr);
    EXPECT_EQ(row.chevronAngle(), 0);
    auto* header = row.findChild<QWidget*>(QStringLiteral("groupHeader"));
    // Clicked 40 pixels from the header's right end, away from the checkbox, to expand the group.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 40, header->height() / 2));
    ASSERT_NE(row.itemList(), nullptr);
    EXPECT_TRUE(row.isExpanded());
    EXPECT_EQ(row.chevronAngle(), 90);
    // The list made on expansion holds one row for each of the group's two items.
    EXPECT_EQ(row.itemList()->rows().size(), 2u);
    auto* list = row.itemList();
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_FALSE(row.isExpanded());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(row.chevronAngle(), 0);
    QTest::mouseClick(header, Qt::LeftButton);
    // Opening again reuses the same list object instead of building a new one.
    EXPECT_EQ(row.itemList(), list);
}

// The model's marks show exactly when their flags say, in the same place and reading order
// (title, discovered, refined, subtitle) whichever comes first, through changes of the data.
TEST_F(CleanupRows, ModelMarksFollowTheirFlagsInTheirPlace)
{
    struct Case {
        const char* name;
        std::vector<std::pair<bool, bool>> steps;  // discovered, refined
    };
    // Each case is a sequence of flag pairs applied to one row, so marks must appear and hide
    // again on the same header.
    const Case cases[] = {
        {"neither", {{false, false}}},
        {"both at once", {{true, true}}},
        {"refined first, then discovered", {{false, true}, {true, true}, {false, false}, {true, false}}},
        {"discovered first, then refined", {{true, false}, {true, true}, {false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupGroupRow row(group({item(QStringLiteral("/h/a"), true)}));
        row.resize(700, 60);
        row.show();
        for (const auto& [discovered, refined] : c.steps) {
            // The row's current data is copied with new flags and fed back through setData.
            auto data = row.data();
            data.isAIDiscovered = discovered;
            data.isAIRefined = refined;
            row.setData(data);
            auto* header = row.findChild<QWidget*>(QStringLiteral("groupHeader"));
            auto* discoveredMark = header->findChild<AIDiscoveredBadge*>();
            auto* refinedMark = header->findChild<AIBadge*>();
            EXPECT_EQ(discoveredMark && discoveredMark->isVisible(), discovered);
            EXPECT_EQ(refinedMark && refinedMark->isVisible(), refined);
            // Reading order is the order of the header's children; layout order follows it.
            std::vector<QString> order;
            // Hidden widgets are skipped, so the order lists only what is shown.
            for (QObject* child : header->children()) {
                auto* widget = qobject_cast<QWidget*>(child);
                if (!widget || widget->isHidden()) continue;
                if (widget == discoveredMark) order.push_back(QStringLiteral("discovered"));
                if (widget == refinedMark) order.push_back(QStringLiteral("refined"));
                if (widget->objectName() == QLatin1String("title") ||
                    widget->objectName() == QLatin1String("subtitle")) {
                    order.push_back(widget->objectName());
                }
            }
            std::vector<QString> expected = {QStringLiteral("title")};
            if (discovered) expected.push_back(QStringLiteral("discovered"));
            if (refined) expected.push_back(QStringLiteral("refined"));
            expected.push_back(QStringLiteral("subtitle"));
            EXPECT_EQ(order, expected);
            // Laid out left to right after the title.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            auto* title = header->findChild<QWidget*>(QStringLiteral("title"));
            if (discovered) {
                EXPECT_GT(discoveredMark->geometry().left(), title->geometry().left());
            }
            if (refined) {
                EXPECT_GT(refinedMark->geometry().left(), title->geometry().left());
            }
            if (discovered && refined) {
                EXPECT_GT(refinedMark->geometry().left(), discoveredMark->geometry().left());
            }
        }
    }
}

TEST_F(CleanupRows, ItemCheckboxTogglesOnlyWhenEnabledAndTheRevealSlotNeverMoves)
{
    CleanupItemList list;
    showMixedRows(list);
    QSignalSpy toggles(&list, &CleanupItemList::selectionToggled);
    QSignalSpy reveals(&list, &CleanupItemList::revealRequested);

    // Clicking all three checkboxes yields two toggles, because row 1 is disabled. Each signal
    // carries the id and the new selected value: true for /h/a and false for /h/c.
    for (int index : {0, 1, 2}) QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowGeometry(index).checkbox.center());
    ASSERT_EQ(toggles.count(), 2);
    EXPECT_EQ(toggles.at(0).at(0).toString(), QStringLiteral("/h/a"));
    EXPECT_TRUE(toggles.at(0).at(1).toBool());
    EXPECT_EQ(toggles.at(1).at(0).toString(), QStringLiteral("/h/c"));
    EXPECT_FALSE(toggles.at(1).at(1).toBool());

    const auto before = list.rowGeometry(0);
    // Hovering must not move the reveal slot or the size column, and the reveal area keeps its
    // fixed width.
    QTest::mouseMove(&list, before.text.center());
    ASSERT_EQ(list.hoveredRow(), 0);
    const auto hovered = list.rowGeometry(0);
    EXPECT_EQ(hovered.reveal, before.reveal);
    EXPECT_EQ(hovered.size, before.size);
    EXPECT_EQ(hovered.reveal.width(), CleanupItemRow::revealWidth);

    // A click on row 2's reveal slot asks to reveal /h/c.
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowGeometry(2).reveal.center());
    ASSERT_EQ(reveals.count(), 1);
    EXPECT_EQ(reveals.at(0).at(0).toString(), QStringLiteral("/h/c"));
}

TEST_F(CleanupRows, KeyboardMovesThroughTheRowsTogglesAndReveals)
{
    CleanupItemList list;
    showMixedRows(list);
    QSignalSpy toggles(&list, &CleanupItemList::selectionToggled);
    QSignalSpy reveals(&list, &CleanupItemList::revealRequested);
    // With no current row, Space does nothing. Down makes row 0 current.
    QTest::keyClick(&list, Qt::Key_Space);  // no row is current yet: nothing
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(list.currentRow(), 0);
    QTest::keyClick(&list, Qt::Key_Space);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Space);  // the disabled item: nothing
    // End jumps to the last row and Down stays there, so Space toggles /h/c off and Return reveals
    // it.
    QTest::keyClick(&list, Qt::Key_End);
    QTest::keyClick(&list, Qt::Key_Down);  // stays on the last row
    QTest::keyClick(&list, Qt::Key_Space);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.currentRow(), 2);
    ASSERT_EQ(toggles.count(), 2);
    EXPECT_EQ(toggles.at(0).at(0).toString(), QStringLiteral("/h/a"));
    EXPECT_TRUE(toggles.at(0).at(1).toBool());
    EXPECT_EQ(toggles.at(1).at(0).toString(), QStringLiteral("/h/c"));
    EXPECT_FALSE(toggles.at(1).at(1).toBool());
    ASSERT_EQ(reveals.count(), 1);
    EXPECT_EQ(reveals.at(0).at(0).toString(), QStringLiteral("/h/c"));
}

TEST_F(CleanupRows, OutsideNamesShowLiterallyOnOneLineAndLongOnesShortenInTheMiddle)
{
    const QString untrusted = QStringLiteral("<b>x</b><img src=/etc/x.png>\u202Egpj.sh");
    const QString shown = QStringLiteral("<b>x</b><img src=/etc/x.png>\\u{202E}gpj.sh");
    auto data = group({item(QStringLiteral("/h/") + untrusted, false),
                       item(QStringLiteral("/h/") + QString(300, QLatin1Char('a')) + QStringLiteral("-end.log"), false)});
    // The first item's name, the group title and the subtitle all carry the outside text.
    data.items[0].name = untrusted;
    data.title = untrusted;
    data.subtitle = untrusted;
    CleanupGroupRow row(data);
    row.resize(900, 60);
    row.show();
    auto* title = row.findChild<OneLineLabel*>(QStringLiteral("title"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), shown);
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("subtitle"))->textFormat(), Qt::PlainText);

    row.setExpanded(true);
    auto* list = row.itemList();
    list->resize(900, list->sizeHint().height());
    // Row 0's name is shown escaped, exactly like the title.
    EXPECT_EQ(list->shownName(0), shown);
    // The 300-character name is shortened in the middle with an ellipsis (U+2026), keeping its
    // start and its -end.log ending.
    const QString shortened = list->shownName(1);
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("aaa"))) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("-end.log"))) << shortened.toStdString();
    EXPECT_TRUE(shortened.contains(QChar(0x2026))) << shortened.toStdString();
    // Narrower rows shorten further.
    list->resize(500, list->height());
    EXPECT_LT(list->shownName(1).size(), shortened.size());
}

TEST(CleanupSectionHeader, OffersDeselectOnlyWhenTheWholeSectionIsSelected)
{
    CleanupSectionHeader header;
    QSignalSpy toggles(&header, &CleanupSectionHeader::toggleRequested);
    auto* button = header.findChild<QPushButton*>(QStringLiteral("toggleButton"));
    // Only a fully selected section offers Deselect all. Mixed and off both offer Select all.
    const std::pair<TriState, QString> cases[] = {
        {TriState::on, Localization::text(QStringLiteral("section.deselectAll"))},
        {TriState::mixed, Localization::text(QStringLiteral("section.selectAll"))},
        {TriState::off, Localization::text(QStringLiteral("section.selectAll"))},
    };
    for (const auto& [state, text] : cases) {
        header.setValues(QStringLiteral("Caches"), 1'500'000, 0, state);
        EXPECT_EQ(button->text(), text);
    }
    // The title is shown in upper case, and 1,500,000 bytes reads as 1.5 MB.
    EXPECT_EQ(header.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("CACHES"));
    EXPECT_EQ(header.findChild<QLabel*>(QStringLiteral("subtotal"))->text(), QStringLiteral("1.5 MB"));
    QTest::mouseClick(button, Qt::LeftButton);
    // One click on the toggle button emits toggleRequested once.
    EXPECT_EQ(toggles.count(), 1);
}
