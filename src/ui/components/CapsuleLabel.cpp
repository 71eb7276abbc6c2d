/*
 * Paints a capsule behind QLabel's own text: the fill and the outline are drawn first, then the
 * label draws its text on top. Each setter stores its values and schedules a repaint.
 */
#include "ui/components/CapsuleLabel.h"

#include <QPainter>

namespace vessa {

CapsuleLabel::CapsuleLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::setFill(const QColor& fill)
{
    fill_ = fill;
    update();
}

void CapsuleLabel::setStroke(const QColor& stroke, qreal width)
{
    stroke_ = stroke;
    strokeWidth_ = width;
    update();
}

void CapsuleLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        // A radius of half the height turns the two ends into semicircles.
        const qreal radius = bounds.height() / 2;
        // A fully transparent colour, the default, draws nothing, so a label that never receives a
        // fill or a stroke paints like a plain QLabel.
        if (fill_.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill_);
            painter.drawRoundedRect(bounds, radius, radius);
        }
        if (strokeWidth_ > 0 && stroke_.alpha() > 0) {
            // Inset by half the pen, so the outline lies inside the label and never enlarges it.
            const qreal inset = strokeWidth_ / 2;
            const QRectF inner = bounds.adjusted(inset, inset, -inset, -inset);
            painter.setPen(QPen(stroke_, strokeWidth_));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        }
    }
    QLabel::paintEvent(event);
}

}  // namespace vessa
