/*
 * Paints a strip in layers: the optional background, then the accent bar on the leading edge, then
 * the one-pixel divider, and finally QFrame's own frame on top. Each setter repaints at once.
 */
#include "ui/components/StripFrame.h"

#include "ui/components/Theme.h"

#include <QPainter>

namespace vessa {

StripFrame::StripFrame(Divider divider, QWidget* parent) : QFrame(parent), divider_(divider)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void StripFrame::setBackground(std::optional<QColor> color)
{
    background_ = color;
    update();
}

void StripFrame::setAccent(std::optional<QColor> color)
{
    accent_ = color;
    update();
}

void StripFrame::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (background_) painter.fillRect(rect(), *background_);
    if (accent_) {
        // The leading edge is the right edge in right-to-left layouts.
        const int x = layoutDirection() == Qt::RightToLeft ? width() - accentWidth : 0;
        painter.fillRect(QRect(x, 0, accentWidth, height()), *accent_);
    }
    const QColor line = Theme::hierarchical(Hierarchy::quaternary);
    if (divider_ == Divider::top) painter.fillRect(QRect(0, 0, width(), 1), line);
    // The divider is ink at the quaternary 0.12 alpha, drawn on the last pixel row.
    if (divider_ == Divider::bottom) painter.fillRect(QRect(0, height() - 1, width(), 1), line);
    QFrame::paintEvent(event);
}

}  // namespace vessa
