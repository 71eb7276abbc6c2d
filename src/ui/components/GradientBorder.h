#pragma once

#include <QWidget>

class QPainter;

namespace vessa {

// A capsule outline in the brand gradient around whatever the widget's layout holds. The
// outline lies inside the widget's rectangle, so it never changes the content's size.
class GradientBorder : public QWidget {
    Q_OBJECT
public:
    explicit GradientBorder(qreal lineWidth, QWidget* parent = nullptr);

    qreal lineWidth() const { return lineWidth_; }

    // The outline of rect: a capsule inset by half the line width, butt caps, miter joins.
    static void paint(QPainter& painter, const QRectF& rect, qreal lineWidth, Qt::LayoutDirection direction);
    static QRectF outlineRect(const QRectF& rect, qreal lineWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal lineWidth_;
};

}  // namespace vessa
