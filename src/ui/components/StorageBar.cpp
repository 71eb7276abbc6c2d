/*
 * Draws proportional coloured segments inside a capsule and reports clicks on the interactive
 * ones. segmentWidths splits the width among the positive byte counts with a minimum per segment,
 * and cellRects turns those widths into rectangles laid out from the leading edge. Painting, hit
 * testing and the cursor all recompute from cellRects, so they agree. Segments, height and minimum
 * width are replaced through setters that repaint.
 */
#include "ui/components/StorageBar.h"

#include "ui/components/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vessa {

std::vector<double> StorageBar::segmentWidths(const std::vector<qint64>& bytes, double totalWidth, double minimum)
{
    const std::size_t n = bytes.size();
    if (n == 0) return {};
    // Every early return still gives one entry per segment, so callers can index widths by
    // segment.
    if (!(totalWidth > 0)) return std::vector<double>(n, 0.0);  // also NaN

    // Summed in floating point: a 64-bit sum of counts near the limit would overflow, and
    // saturating it would make the widths add up to more than the bar.
    double sum = 0;
    std::size_t nonEmpty = 0;
    for (const qint64 b : bytes) {
        if (b <= 0) continue;
        sum += double(b);
        ++nonEmpty;
    }
    // When no count is positive, the width is split evenly: four zero segments on 200 pixels get
    // 50 each.
    if (sum <= 0) return std::vector<double>(n, totalWidth / double(n));

    const double m = minimum > 0 ? minimum : 0.0;
    std::vector<double> widths;
    widths.reserve(n);
    // Each non-empty segment first gets the minimum, and the rest is shared by size. Example:
    // width 300, bytes {900, 100, 0}, minimum 8 gives rest = 300 - 16 = 284, so the widths are 8 +
    // 255.6 = 263.6, 8 + 28.4 = 36.4, and 0.
    if (m * double(nonEmpty) <= totalWidth) {
        const double rest = totalWidth - m * double(nonEmpty);
        for (const qint64 b : bytes) widths.push_back(b < 1 ? 0.0 : m + rest * double(b) / sum);
    } else {
        // When the minimums alone would exceed the bar, they are dropped and the widths are purely
        // proportional.
        for (const qint64 b : bytes) widths.push_back(b < 1 ? 0.0 : totalWidth * double(b) / sum);
    }
    return widths;
}

StorageBar::StorageBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(barHeight_)));
    setMouseTracking(true);
}

void StorageBar::setSegments(std::vector<StorageSegment> segments)
{
    segments_ = std::move(segments);
    update();
}

void StorageBar::setBarHeight(qreal height)
{
    barHeight_ = height;
    setFixedHeight(int(std::ceil(barHeight_)));
    update();
}

void StorageBar::setMinSegmentWidth(qreal width)
{
    minSegmentWidth_ = width;
    update();
}

std::vector<QRectF> StorageBar::cellRects() const
{
    std::vector<qint64> bytes;
    bytes.reserve(segments_.size());
    for (const auto& segment : segments_) bytes.push_back(segment.bytes);
    const double total = width();
    const std::vector<double> widths = segmentWidths(bytes, total, minSegmentWidth_);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    std::vector<QRectF> cells;
    cells.reserve(widths.size());
    double leading = 0;
    for (const double w : widths) {
        // One pixel is taken from each cell to leave a gap. The next cell still starts after the
        // full width, so positions follow the computed widths exactly.
        const double cell = std::max(w - 1.0, 0.0);
        // In right-to-left layouts the same running offset is measured from the right edge.
        const double x = rightToLeft ? total - leading - cell : leading;
        cells.emplace_back(x, 0.0, cell, barHeight_);
        leading += w;
    }
    return cells;
}

QSize StorageBar::sizeHint() const
{
    return QSize(240, int(std::ceil(barHeight_)));
}

QSize StorageBar::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(barHeight_)));
}

void StorageBar::paintEvent(QPaintEvent*)
{
    if (segments_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 0, width(), barHeight_), barHeight_ / 2, barHeight_ / 2);
    // Clipping to the capsule rounds the outer ends of the first and last cells, which are drawn
    // as plain rectangles.
    painter.setClipPath(capsule);
    const std::vector<QRectF> cells = cellRects();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].width() <= 0) continue;
        painter.fillRect(cells[i], Theme::color(segments_[i].color));
    }
}

int StorageBar::segmentAt(const QPointF& point) const
{
    const std::vector<QRectF> cells = cellRects();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].width() > 0 && cells[i].contains(point)) return int(i);
    }
    return -1;
}

void StorageBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release inside the widget counts, so dragging out of the bar before
    // releasing selects nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    const int index = segmentAt(event->position());
    if (index < 0 || !segments_[std::size_t(index)].isInteractive) return;
    // A copy: the callback may hand the bar new segments.
    const StorageSegment segment = segments_[std::size_t(index)];
    if (onSelect_) onSelect_(segment);
}

void StorageBar::mouseMoveEvent(QMouseEvent* event)
{
    const int index = segmentAt(event->position());
    const bool interactive = index >= 0 && segments_[std::size_t(index)].isInteractive;
    // The pointing hand appears only over a segment that would react to a click.
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace vessa
