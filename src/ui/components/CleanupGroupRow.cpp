/*
 * Shows one cleanup group as a header line above a list of its items. The header line holds a
 * group checkbox and a clickable header with an icon tile, title, subtitle, safety badge, size and
 * chevron. The item list is built only the first time the group opens, and its rows come from
 * itemSource_ when one is set, otherwise from the data's own items. The owner pushes values
 * through setData and selection through showSelection. Opening and closing run two spring
 * animations together: one turns the chevron between 0 and 90 degrees, the other changes the
 * list's maximum height, and rowsSettled removes the cap and sets the final visibility.
 */
#include "ui/components/CleanupGroupRow.h"

#include "probes/ByteCountFormatter.h"
#include "ui/components/AIBadge.h"
#include "ui/components/CleanupItemList.h"
#include "ui/components/OneLineLabel.h"
#include "ui/components/Motion.h"
#include "ui/components/PlainText.h"
#include "ui/components/SafetyBadge.h"
#include "ui/components/Theme.h"
#include "ui/components/TriStateCheckbox.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vessa {
namespace {

// The header is one button: a click anywhere on it, spacer included, opens or closes the group.
class HeaderButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Paints nothing itself: the tile and labels inside it draw the header, and the button only
    // catches clicks across its whole area.
    void paintEvent(QPaintEvent*) override {}
};

// A rounded 32-pixel square filled with the accent at 12% opacity, with the group's symbol drawn
// on top in the full accent.
class IconTile final : public QWidget {
public:
    explicit IconTile(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }
    QString symbol;
    QColor accent;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tile = accent;
        tile.setAlphaF(0.12);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, tile);
        Theme::drawSymbol(painter, QRectF(rect()), symbol, accent, 18);
    }
};

class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }
    qreal angle = 0;

protected:
    // Mirroring comes before the rotation, so at 90 degrees the arrow points down in both
    // directions, while at 0 it points right, or left when reading right to left.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        // Closed, it points to the trailing side: to the left when reading right to left.
        if (layoutDirection() == Qt::RightToLeft) painter.scale(-1, 1);
        painter.rotate(angle);
        painter.translate(-width() / 2.0, -height() / 2.0);
        Theme::drawSymbol(painter, QRectF(rect()), QStringLiteral("chevron.right"),
                          Theme::color(NamedColor::VessaMutedLight), 14);
    }
};

}  // namespace

CleanupGroupRow::CleanupGroupRow(CleanupGroupRowData data, QWidget* parent)
    : QWidget(parent),
      data_(std::move(data)),
      chevronAnimation_(new QVariantAnimation(this)),
      rowsAnimation_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("groupRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerLine = new QHBoxLayout;
    headerLine->setContentsMargins(20, 8, 20, 8);
    headerLine->setSpacing(14);
    // The checkbox does not change the selection itself: its callback only emits
    // groupToggleRequested, and the new state comes back through showSelection or setData.
    checkbox_ = new TriStateCheckbox(data_.selection, true, [this] { emit groupToggleRequested(); }, this);
    checkbox_->setObjectName(QStringLiteral("groupCheckbox"));
    headerLine->addWidget(checkbox_);

    auto* header = new HeaderButton(this);
    header_ = header;
    header->setObjectName(QStringLiteral("groupHeader"));
    header->setCursor(Qt::PointingHandCursor);
    auto* label = new QHBoxLayout(header);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(14);
    auto* tile = new IconTile(header);
    iconTile_ = tile;
    label->addWidget(tile);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine_ = titleLine;
    titleLine->setSpacing(6);
    title_ = new OneLineLabel(Qt::ElideRight, header);
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(Theme::font(TextStyle::body));
    titleLine->addWidget(title_);
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    auto* subtitleLine = new QHBoxLayout;
    subtitleLine->setSpacing(6);
    subtitle_ = Theme::plainLabel(QString(), TextStyle::caption, Theme::color(NamedColor::VessaMuted), header);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    subtitleLine->addWidget(subtitle_);
    safetyBadge_ = new SafetyBadge(header);
    subtitleLine->addWidget(safetyBadge_);
    subtitleLine->addStretch(1);
    text->addLayout(subtitleLine);
    label->addLayout(text, 1);

    size_ = Theme::plainLabel(QString(), TextStyle::caption, Theme::color(NamedColor::VessaMutedLight), header);
    size_->setObjectName(QStringLiteral("size"));
    label->addWidget(size_);
    auto* chevron = new Chevron(header);
    chevron->setObjectName(QStringLiteral("chevron"));
    chevron_ = chevron;
    label->addWidget(chevron);
    headerLine->addWidget(header, 1);
    column->addLayout(headerLine);

    chevronAnimation_->setEasingCurve(Motion::springCurve);
    // The angle is kept in chevronAngle_ on every frame, so chevronAngle() reports the angle
    // partway through a turn, and a reversed turn can start from it.
    connect(chevronAnimation_, &QVariantAnimation::valueChanged, this, [this, chevron](const QVariant& value) {
        chevronAngle_ = value.toReal();
        chevron->angle = chevronAngle_;
        chevron->update();
    });
    // A click anywhere on the header toggles the group; the checkbox is a sibling of the header,
    // so its clicks select without opening the group.
    connect(header, &QAbstractButton::clicked, this, &CleanupGroupRow::toggleExpanded);
    rowsAnimation_->setEasingCurve(Motion::springCurve);
    connect(rowsAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // While the animation runs, the list keeps its full layout and is only clipped by its
        // maximum height. The guard covers frames that arrive before the list exists.
        if (itemList_) itemList_->setMaximumHeight(value.toInt());
    });
    // rowsSettled also runs directly when the slide is skipped, so the list reaches the same end
    // state either way.
    connect(rowsAnimation_, &QVariantAnimation::finished, this, &CleanupGroupRow::rowsSettled);

    refreshHeader();
}

void CleanupGroupRow::setData(CleanupGroupRowData data)
{
    data_ = std::move(data);
    refreshHeader();
    // Only an open list is rebuilt. A closed group's rows are fetched again from itemRows the next
    // time it opens, so nothing changed while it was closed is lost.
    if (itemList_ && expanded_) itemList_->setRows(itemRows());
}

void CleanupGroupRow::setItemSource(std::function<std::vector<CleanupItemRow>()> source)
{
    itemSource_ = std::move(source);
    if (itemList_ && expanded_) itemList_->setRows(itemRows());
}

std::vector<CleanupItemRow> CleanupGroupRow::itemRows() const
{
    // The source is called on every use, and it takes precedence over data_.items even when it
    // returns no rows.
    return itemSource_ ? itemSource_() : data_.items;
}

void CleanupGroupRow::showSelection(TriState groupState, const QSet<FileUrl>& selectedIDs)
{
    // The state is stored in data_ too, so a later refreshHeader keeps it. A closed list is not
    // touched; on reopening it takes each row's isSelected from itemRows.
    data_.selection = groupState;
    checkbox_->setState(groupState);
    if (itemList_ && expanded_) itemList_->showSelection(selectedIDs);
}

void CleanupGroupRow::refreshHeader()
{
    checkbox_->setState(data_.selection);
    auto* tile = static_cast<IconTile*>(iconTile_);
    tile->symbol = data_.icon;
    tile->accent = data_.accent;
    tile->update();
    title_->setFullText(data_.title);
    subtitle_->setText(PlainText::oneLine(data_.subtitle));
    size_->setText(sharedByteCountFormatter().string(data_.totalBytes));

    // Each mark depends only on its own flag, so both can show. Most rows show neither: a
    // mark is made the first time its row shows it, placed (and read out) after the title, the
    // discovered mark first.
    if (data_.isAIDiscovered && !discoveredBadge_) {
        discoveredBadge_ = new AIDiscoveredBadge(header_);
        discoveredBadge_->stackUnder(refinedBadge_ ? static_cast<QWidget*>(refinedBadge_) : subtitle_);
        // Inserting just after the title pushes an existing refined badge one place along, so the
        // discovered badge comes first whichever badge was made first.
        titleLine_->insertWidget(titleLine_->indexOf(title_) + 1, discoveredBadge_);
    }
    if (data_.isAIRefined && !refinedBadge_) {
        refinedBadge_ = new AIBadge(header_);
        refinedBadge_->stackUnder(subtitle_);
        // The refined badge follows the discovered one when it exists, otherwise the title, so the
        // order is always title, discovered, refined.
        QWidget* before = discoveredBadge_ ? static_cast<QWidget*>(discoveredBadge_) : title_;
        titleLine_->insertWidget(titleLine_->indexOf(before) + 1, refinedBadge_);
    }
    // A badge, once made, is kept and only hidden when its flag clears, and it is shown again if
    // the flag returns.
    if (discoveredBadge_) discoveredBadge_->setVisible(data_.isAIDiscovered);
    if (refinedBadge_) refinedBadge_->setVisible(data_.isAIRefined);
    safetyBadge_->setSafety(data_.safety, data_.isAnalyzing);
    // The list repeats the badge's accessible name for its rows. A group that has not been opened
    // has no list yet and receives the text when setExpanded creates it.
    if (itemList_) itemList_->setSafetyText(safetyBadge_->accessibleName());
}

void CleanupGroupRow::animateRows()
{
    if (!itemList_) return;
    // The rows slide open below the header and slide shut into it, with the chevron's spring.
    const int full = itemList_->sizeHint().height();
    // A list already showing starts from its current height, so reversing mid-slide continues from
    // where it is. For example, a 200-pixel list caught 80 pixels open and then closed animates
    // from 80 to 0. A hidden list starts from 0, and qMin keeps the start within the size hint.
    const int from = itemList_->isVisible() ? qMin(itemList_->height(), full) : 0;
    rowsAnimation_->stop();
    rowsAnimation_->setDuration(Motion::duration(Motion::springMs));
    // With motion turned off (a zero duration) or the row not on screen, the slide is skipped and
    // the list goes straight to its final state.
    if (rowsAnimation_->duration() == 0 || !isVisible()) {
        rowsSettled();
        return;
    }
    // The height is capped before the list is shown, so it never appears at full height for a
    // frame before the animation begins.
    itemList_->setMaximumHeight(from);
    itemList_->setVisible(true);
    rowsAnimation_->setStartValue(from);
    rowsAnimation_->setEndValue(expanded_ ? full : 0);
    rowsAnimation_->start();
}

void CleanupGroupRow::rowsSettled()
{
    if (!itemList_) return;
    // Removing the cap lets later row changes resize the list freely. A closed list ends hidden
    // rather than kept at zero height.
    itemList_->setMaximumHeight(QWIDGETSIZE_MAX);
    itemList_->setVisible(expanded_);
}

void CleanupGroupRow::toggleExpanded()
{
    setExpanded(!expanded_);
}

void CleanupGroupRow::setExpanded(bool expanded)
{
    // A call with the current value does nothing and emits nothing.
    if (expanded == expanded_) return;
    expanded_ = expanded;
    if (expanded_ && !itemList_) {
        itemList_ = new CleanupItemList(this);
        itemList_->setContentsMargins(0, 0, 0, 4);
        connect(itemList_, &CleanupItemList::selectionToggled, this, &CleanupGroupRow::itemToggleRequested);
        connect(itemList_, &CleanupItemList::revealRequested, this, &CleanupGroupRow::revealRequested);
        itemList_->setSafetyText(safetyBadge_->accessibleName());
        layout()->addWidget(itemList_);
    }
    // Rows are rebuilt each time the group opens, so itemSource_ is only called for groups the
    // user actually opens. Closing leaves the rows as they are.
    if (expanded_) itemList_->setRows(itemRows());
    animateRows();

    chevronAnimation_->stop();
    // The turn starts from the current angle, so a second click during a turn reverses it
    // smoothly.
    chevronAnimation_->setStartValue(chevronAngle_);
    chevronAnimation_->setEndValue(expanded_ ? 90.0 : 0.0);
    chevronAnimation_->setDuration(Motion::duration(Motion::springMs));
    // With motion off, the valueChanged handler would not run, so the final angle of 0 or 90 is
    // set and painted here directly.
    if (chevronAnimation_->duration() == 0) {
        chevronAngle_ = expanded_ ? 90.0 : 0.0;
        static_cast<Chevron*>(chevron_)->angle = chevronAngle_;
        chevron_->update();
    } else {
        chevronAnimation_->start();
    }
    // Emitted once for each real change, after the list and both animations have been set up.
    emit expandedChanged(expanded_);
}

}  // namespace vessa
