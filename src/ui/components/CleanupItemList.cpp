/*
 * Paints all of a group's item rows in one widget instead of one widget per row. All rows share a
 * single height, and each row's checkbox, name, size and reveal-arrow rectangles come from
 * CleanupItemRow::geometry, mirrored here for right-to-left layouts. Mouse, key and tooltip events
 * turn a y position into a row index by division and act on that row by emitting selectionToggled
 * or revealRequested. The list never changes a row's selection flag itself; the owner answers
 * through showSelection or setRows. hovered_ and current_ track the mouse row and the keyboard
 * row, and replace_ animates the checkbox of the row in replacing_.
 */
#include "ui/components/CleanupItemList.h"

#include "model/Localization.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/CleanupItemListAccessible.h"
#include "ui/components/Motion.h"
#include "ui/components/PlainText.h"
#include "ui/components/Theme.h"
#include "ui/components/TriStateCheckbox.h"

#include <QAccessible>
#include <QStyle>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace vessa {
namespace {

// Space above and below each row's content; the size hint also adds it once below the last row.
constexpr int verticalPadding = 4;
// The gap between the name and the local-details badge. It is used both when reserving room for
// the name and when placing the badge, so the two always agree.
constexpr int badgeSpacing = 6;

}  // namespace

CleanupItemList::CleanupItemList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("itemList"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // TabFocus means the list gains focus only by tabbing, not by clicking; clicks select and
    // reveal without moving the focus ring.
    setFocusPolicy(Qt::TabFocus);
    // A fixed vertical policy makes layouts use the height from sizeHint, which grows with the
    // number of rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    CleanupItemListAccessible::install();
    replace_.setEasingCurve(QEasingCurve::OutCubic);
    // Each frame repaints only the animating row. replacing_ holds an id rather than an index, so
    // the row is looked up again on every frame and skipped if it has gone.
    connect(&replace_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        replaceProgress_ = value.toReal();
        if (replacing_) {
            const int index = indexOf(*replacing_);
            if (index >= 0) update(rowRect(index));
        }
    });
}

// A linear scan that returns -1 when no row has the id.
int CleanupItemList::indexOf(const FileUrl& id) const
{
    for (size_t index = 0; index < rows_.size(); ++index) {
        if (rows_[index].id == id) return int(index);
    }
    return -1;
}

void CleanupItemList::setSafetyText(const QString& text)
{
    safetyText_ = text;
}

// The accessibility reset and the geometry update happen only when the row count changes; new
// contents with the same count only repaint. Any running check animation is dropped, since its row
// may have gone. The hover and current rows stay if they are still in range, otherwise they are
// cleared: a current row of 5 with three new rows is cleared.
void CleanupItemList::setRows(std::vector<CleanupItemRow> rows)
{
    const bool resized = rows.size() != rows_.size();
    rows_ = std::move(rows);
    replacing_.reset();
    if (resized) CleanupItemListAccessible::rowsReset(*this);
    if (hovered_ && *hovered_ >= int(rows_.size())) hovered_.reset();
    if (current_ && *current_ >= int(rows_.size())) current_.reset();
    if (resized) updateGeometry();
    update();
}

// Only rows whose flag differs from the set are changed. Each changed row restarts the single
// replace_ animation, so when several rows change at once only the last one animates and the
// others are drawn settled.
void CleanupItemList::showSelection(const QSet<FileUrl>& selectedIDs)
{
    bool changed = false;
    for (size_t index = 0; index < rows_.size(); ++index) {
        auto& row = rows_[index];
        const bool selected = selectedIDs.contains(row.id);
        if (selected == row.isSelected) continue;
        changed = true;
        row.isSelected = selected;
        startReplace(row.id);
        CleanupItemListAccessible::checkedChanged(*this, int(index));
    }
    if (changed) update();
}

// The taller of the callout line and the checkbox, plus padding above and below. For example, a
// 17-pixel line with a smaller checkbox gives 17 + 8 = 25.
int CleanupItemList::rowHeight() const
{
    const QFontMetrics metrics(Theme::font(TextStyle::callout));
    return qMax(metrics.height(), CleanupItemRow::checkboxSize) + 2 * verticalPadding;
}

// Rows stack from y 0 across the full width; with a height of 25, row 2 spans y 50 to 74.
QRect CleanupItemList::rowRect(int index) const
{
    return QRect(0, index * rowHeight(), width(), rowHeight());
}

// The width of this row's formatted size, handed to geometry so the size column fits that row's
// own text.
int CleanupItemList::sizeTextWidth(int index) const
{
    const QFontMetrics metrics(Theme::font(TextStyle::caption));
    return metrics.horizontalAdvance(sharedByteCountFormatter().string(rows_.at(index).size));
}

CleanupItemRow::Geometry CleanupItemList::rowGeometry(int index) const
{
    const QRect row = rowRect(index);
    // geometry works left to right. visualRect mirrors each rectangle within the row when the
    // layout is right to left and leaves it unchanged otherwise.
    auto geometry = rows_.at(index).geometry(row, sizeTextWidth(index));
    // Worked out leading to trailing, then laid out in the reading direction.
    const auto visual = [&](const QRect& rect) { return QStyle::visualRect(layoutDirection(), row, rect); };
    geometry.checkbox = visual(geometry.checkbox);
    geometry.text = visual(geometry.text);
    geometry.size = visual(geometry.size);
    geometry.reveal = visual(geometry.reveal);
    return geometry;
}

void CleanupItemList::startReplace(const FileUrl& id)
{
    replace_.stop();
    replace_.setDuration(Motion::duration(TriStateCheckbox::replaceMs));
    // With motion off or the list hidden, replacing_ is cleared, so every checkbox is drawn in its
    // final state at once.
    if (replace_.duration() <= 0 || !isVisible()) {
        replacing_.reset();
        return;
    }
    replacing_ = id;
    replaceProgress_ = 0;
    replace_.setStartValue(0.0);
    replace_.setEndValue(1.0);
    replace_.start();
}

QString CleanupItemList::shownName(int index) const
{
    const auto& row = rows_.at(index);
    const auto geometry = rowGeometry(index);
    // Room for the name is the text rectangle minus the badge and its gap when the row shows the
    // badge. For example, 300 pixels less a 60-pixel badge and 6 of spacing leaves 234. Middle
    // eliding keeps both the start and the end of the name, and qMax stops the width going
    // negative.
    int available = geometry.text.width();
    if (row.isAIDiscovered) {
        const QFontMetrics badge(Theme::font(TextStyle::caption2));
        available -= badge.horizontalAdvance(Localization::text(QStringLiteral("chip.localDetails"))) + badgeSpacing;
    }
    const QFontMetrics metrics(Theme::font(TextStyle::callout));
    return metrics.elidedText(PlainText::oneLine(row.name), Qt::ElideMiddle, qMax(0, available));
}

QSize CleanupItemList::sizeHint() const
{
    // The width of 400 is only a preference. The height is the row count times the row height plus
    // one padding: three rows of 25 give 79.
    return QSize(400, int(rows_.size()) * rowHeight() + verticalPadding);
}

QSize CleanupItemList::minimumSizeHint() const
{
    // The minimum height equals the hint, so a layout cannot squeeze the rows; during the group
    // row's slide the list is clipped through its maximum height instead.
    return QSize(0, sizeHint().height());
}

std::optional<int> CleanupItemList::rowAt(int y) const
{
    if (y < 0) return std::nullopt;
    // Division works because every row has the same height. Negative y and y below the last row
    // give no row; y 60 with rows 25 tall gives row 2.
    const int index = y / rowHeight();
    if (index >= int(rows_.size())) return std::nullopt;
    return index;
}

void CleanupItemList::setHovered(std::optional<int> row)
{
    // Only the old and new rows are repainted, and nothing happens when the row is unchanged.
    if (row == hovered_) return;
    const auto previous = hovered_;
    hovered_ = row;
    if (previous) update(rowRect(*previous));
    if (hovered_) update(rowRect(*hovered_));
}

void CleanupItemList::paintEvent(QPaintEvent* event)
{
    if (rows_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont nameFont = Theme::font(TextStyle::callout);
    const QFont sizeFont = Theme::font(TextStyle::caption);
    const QFont badgeFont = Theme::font(TextStyle::caption2);
    const QColor ink = Theme::hierarchical(Hierarchy::primary);
    const QColor muted = Theme::color(NamedColor::VessaMuted);
    const QColor secondary = Theme::hierarchical(Hierarchy::secondary);
    const QColor accent = Theme::accent();
    const QString badgeText = Localization::text(QStringLiteral("chip.localDetails"));
    const QFontMetrics badgeMetrics(badgeFont);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Places are mirrored here already: alignments are absolute, and each text reads in its own
    // direction ("25 KB" stays "25 KB" in a right-to-left row).
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    const Qt::Alignment leading = Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment trailing = Qt::AlignAbsolute | (rightToLeft ? Qt::AlignLeft : Qt::AlignRight);

    const int height = rowHeight();
    // Only rows touching the exposed rectangle are painted: with rows 25 tall, an exposed band
    // from y 30 to 70 paints rows 1 and 2. last is clamped to the final row.
    const int first = qMax(0, event->rect().top() / height);
    const int last = qMin(int(rows_.size()) - 1, event->rect().bottom() / height);
    for (int index = first; index <= last; ++index) {
        const auto& row = rows_[size_t(index)];
        const auto geometry = rowGeometry(index);

        const TriState state = row.isSelected ? TriState::on : TriState::off;
        const TriState previous = row.isSelected ? TriState::off : TriState::on;
        // The previous state is always the opposite of the current one. progress is 1, meaning
        // settled, for every row except the one in replacing_, whose checkbox blends from previous
        // to current as replaceProgress_ goes from 0 to 1.
        const qreal progress = replacing_ && *replacing_ == row.id ? replaceProgress_ : 1.0;
        TriStateCheckbox::paint(painter, QRectF(geometry.checkbox), state, !row.isSelectionDisabled, previous, progress);

        const QString name = shownName(index);
        const QRect nameRect = geometry.text;
        const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(name);
        painter.setFont(nameFont);
        painter.setPen(ink);
        painter.drawText(nameRect, Qt::AlignVCenter | leading | Qt::TextSingleLine, name);
        if (row.isAIDiscovered) {
            // The badge follows the drawn name's actual width rather than the end of the text
            // rectangle, so it sits next to a short name. In right-to-left rows it is placed to
            // the left of the name.
            QRect badgeRect(0, nameRect.top(), badgeMetrics.horizontalAdvance(badgeText), nameRect.height());
            if (rightToLeft) {
                badgeRect.moveRight(nameRect.right() - nameWidth - badgeSpacing);
            } else {
                badgeRect.moveLeft(nameRect.left() + nameWidth + badgeSpacing);
            }
            painter.setFont(badgeFont);
            painter.setPen(muted);
            painter.drawText(badgeRect, Qt::AlignVCenter | leading | Qt::TextSingleLine, badgeText);
        }

        painter.setFont(sizeFont);
        painter.setPen(muted);
        painter.drawText(geometry.size, Qt::AlignVCenter | trailing | Qt::TextSingleLine,
                         sharedByteCountFormatter().string(row.size));

        // The ring is shown only on the current row while the list has focus; focusOutEvent
        // repaints that row so the ring goes away.
        if (current_ == index && hasFocus()) {
            QColor ring = accent;
            ring.setAlphaF(0.6);
            painter.setPen(QPen(ring, 1.5));
            painter.setBrush(Qt::NoBrush);
            // From just before the checkbox to the trailing edge, in the reading direction.
            const QRect line = rowRect(index);
            // The ring uses the unmirrored geometry and mirrors the final rectangle once, so it
            // starts 4 pixels before the checkbox's leading edge and stops 2 pixels short of the
            // trailing edge in either direction.
            const QRect box = row.geometry(line, sizeTextWidth(index)).checkbox;
            const QRect around = line.adjusted(box.left() - line.left() - 4, 0, -2, 0);
            const QRectF ringRect = QRectF(QStyle::visualRect(layoutDirection(), line, around)).adjusted(0.5, 1.5, -0.5, -1.5);
            painter.drawRoundedRect(ringRect, 4, 4);
        }
        // The reveal arrow appears on the hovered row and on the focused current row.
        if (hovered_ == index || (current_ == index && hasFocus())) {
            // The arrow points up and forward: up and to the left when reading right to left.
            painter.save();
            if (rightToLeft) {
                // Mirrors about the arrow's own centre, so the arrow flips in place and does not
                // jump across the row.
                const QPointF centre = QRectF(geometry.reveal).center();
                painter.translate(centre);
                painter.scale(-1, 1);
                painter.translate(-centre);
            }
            Theme::drawSymbol(painter, geometry.reveal, QStringLiteral("arrow.up.forward.square"), secondary,
                              Theme::pixelSize(TextStyle::callout) + 2);
            painter.restore();
        }
    }
}

void CleanupItemList::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(rowAt(event->position().toPoint().y()));
    QWidget::mouseMoveEvent(event);
}

void CleanupItemList::leaveEvent(QEvent* event)
{
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void CleanupItemList::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases of other buttons go to the base class, and a release below the last row does
    // nothing. The checkbox accepts clicks 4 pixels beyond its drawn edges on each side. A click
    // elsewhere in the row, away from the reveal arrow, does nothing.
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const auto index = rowAt(at.y());
    if (!index) return;
    setHovered(index);
    const auto& row = rows_[size_t(*index)];
    const auto geometry = rowGeometry(*index);
    if (geometry.checkbox.adjusted(-4, -4, 4, 4).contains(at)) {
        toggle(*index);
    } else if (geometry.reveal.contains(at)) {
        emit revealRequested(row.url);
    }
}

void CleanupItemList::reveal(int row)
{
    // Rows outside the range are ignored.
    if (row >= 0 && row < int(rows_.size())) emit revealRequested(rows_[size_t(row)].url);
}

void CleanupItemList::toggle(int row)
{
    if (row < 0 || row >= int(rows_.size())) return;
    const auto& item = rows_.at(size_t(row));
    // Disabled rows emit nothing. The emitted value is the opposite of the row's current flag, and
    // the flag itself only changes when the owner calls showSelection or setRows.
    if (!item.isSelectionDisabled) emit selectionToggled(item.id, !item.isSelected);
}

void CleanupItemList::setCurrent(int row)
{
    if (rows_.empty()) return;
    // Any index is clamped to the row range, so Down on the last row stays there. The
    // accessibility layer is told about the move only while the list has focus.
    row = qBound(0, row, int(rows_.size()) - 1);
    if (current_) update(rowRect(*current_));
    current_ = row;
    update(rowRect(row));
    if (hasFocus()) CleanupItemListAccessible::focusMoved(*this, row);
    // Keep the row in sight inside whatever scroll area holds the list.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(above)) {
            if (area->widget()) {
                const QPoint centre = mapTo(area->widget(), rowRect(row).center());
                area->ensureVisible(centre.x(), centre.y(), 0, rowHeight());
            }
            break;
        }
    }
}

void CleanupItemList::keyPressEvent(QKeyEvent* event)
{
    if (rows_.empty()) return QWidget::keyPressEvent(event);
    // -1 stands for no current row, so the first Down lands on row 0 and Up is also held at 0.
    const int current = current_.value_or(-1);
    switch (event->key()) {
    case Qt::Key_Down: setCurrent(current + 1); return;
    case Qt::Key_Up: setCurrent(current < 0 ? 0 : current - 1); return;
    case Qt::Key_Home: setCurrent(0); return;
    case Qt::Key_End: setCurrent(int(rows_.size()) - 1); return;
    case Qt::Key_Space:
        if (current_) toggle(*current_);
        return;
    // Return and Enter reveal the current row and Space toggles it. Any other key, Tab included,
    // goes to QWidget so the focus can move on.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_) emit revealRequested(rows_.at(size_t(*current_)).url);
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void CleanupItemList::focusInEvent(QFocusEvent* event)
{
    // Gaining focus with no current row picks the first, so the ring and the accessibility focus
    // have a row to point at.
    if (!current_ && !rows_.empty()) current_ = 0;
    if (current_) {
        update(rowRect(*current_));
        CleanupItemListAccessible::focusMoved(*this, *current_);
    }
    QWidget::focusInEvent(event);
}

void CleanupItemList::focusOutEvent(QFocusEvent* event)
{
    // Repaints the current row so its focus ring is removed.
    if (current_) update(rowRect(*current_));
    QWidget::focusOutEvent(event);
}

bool CleanupItemList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto index = rowAt(help->pos().y());
        if (index && rowGeometry(*index).reveal.contains(help->pos())) {
            // Passing the reveal rectangle lets Qt hide the tip once the pointer leaves it.
            QToolTip::showText(help->globalPos(), PlainText::tooltip(Localization::text(QStringLiteral("a11y.revealInFinder"))),
                               this, rowGeometry(*index).reveal);
        } else {
            QToolTip::hideText();
        }
        // The event is consumed in both branches, so a tooltip set on the list as a whole never
        // shows.
        return true;
    }
    // A hover leave clears the hover as leaveEvent does, so the arrow goes away either way.
    if (event->type() == QEvent::HoverLeave) setHovered(std::nullopt);
    return QWidget::event(event);
}

}  // namespace vessa
