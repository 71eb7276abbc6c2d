#pragma once

#include "model/CleanupGroup.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace vessa {

// One capsule split into coloured segments whose widths follow their byte counts, where a
// segment with at least one byte keeps a minimum width while all the minimums fit.
class StorageBar : public QWidget {
    Q_OBJECT
public:
    explicit StorageBar(QWidget* parent = nullptr);

    void setSegments(std::vector<StorageSegment> segments);
    const std::vector<StorageSegment>& segments() const { return segments_; }
    // Called with an interactive segment when it is clicked; other segments take no click.
    void setOnSelectSegment(std::function<void(const StorageSegment&)> onSelect) { onSelect_ = std::move(onSelect); }
    void setBarHeight(qreal height);
    void setMinSegmentWidth(qreal width);

    // The widths of n segments of bytes in totalWidth with at least minimum for each one of
    // at least a byte while they all fit. Negative counts count as nothing; the sum never
    // overflows.
    static std::vector<double> segmentWidths(const std::vector<qint64>& bytes, double totalWidth, double minimum);

    // Where each segment is drawn at the current width, in segment order: one point narrower
    // than its share, leaving a one-point gap to the next.
    std::vector<QRectF> cellRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int segmentAt(const QPointF& point) const;

    std::vector<StorageSegment> segments_;
    std::function<void(const StorageSegment&)> onSelect_;
    qreal barHeight_ = 14;
    qreal minSegmentWidth_ = 6;
};

}  // namespace vessa
