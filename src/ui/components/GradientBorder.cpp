/*
 * Strokes a capsule outline in the brand gradient, either as the widget's own paint or through the
 * static paint for any painter and rectangle. The stroke is centred on a rectangle inset by half
 * the line width, so it stays entirely inside the given rectangle.
 */
#include "ui/components/GradientBorder.h"

#include "ui/components/Theme.h"

#include <QPainter>

namespace vessa {

GradientBorder::GradientBorder(qreal lineWidth, QWidget* parent) : QWidget(parent), lineWidth_(lineWidth) {}

QRectF GradientBorder::outlineRect(const QRectF& rect, qreal lineWidth)
{
    const qreal inset = lineWidth / 2;
    return rect.adjusted(inset, inset, -inset, -inset);
}

void GradientBorder::paint(QPainter& painter, const QRectF& rect, qreal lineWidth, Qt::LayoutDirection direction)
{
    // save and restore leave the caller's painter exactly as it was, which matters when paint is
    // used on someone else's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = outlineRect(rect, lineWidth);
    // The gradient spans the full rectangle, not the inset outline.
    QPen pen(QBrush(Theme::brandGradient(rect, direction)), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A radius of half the height makes both ends full semicircles. For example, a 30 px tall
    // rectangle with a 2 px line gives a 28 px outline with a radius of 14.
    const qreal radius = outline.height() / 2;
    painter.drawRoundedRect(outline, radius, radius);
    painter.restore();
}

void GradientBorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), lineWidth_, layoutDirection());
}

}  // namespace vessa
