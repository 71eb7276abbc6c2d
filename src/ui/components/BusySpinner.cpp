/*
 * Paints eight spokes around the centre and moves the brightest one on every 100 ms. The timer
 * runs only between a show event and a hide event, so a hidden spinner schedules no repaints.
 */
#include "ui/components/BusySpinner.h"

#include "ui/components/Theme.h"

#include <QPainter>
#include <QTimer>

namespace vessa {
namespace {
constexpr int spokes = 8;
}

BusySpinner::BusySpinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(diameter, diameter);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] {
        // step_ cycles through 0 to 7 and names the newest spoke; each tick asks for a repaint.
        step_ = (step_ + 1) % spokes;
        update();
    });
}

QSize BusySpinner::sizeHint() const
{
    return QSize(diameter_, diameter_);
}

bool BusySpinner::isTurning() const
{
    return timer_->isActive();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = diameter_ / 2.0;
    QColor color = Theme::hierarchical(Hierarchy::primary);
    for (int i = 0; i < spokes; ++i) {
        // The age is how many steps ago spoke i was the newest. With step_ at 2, spoke 2 has age 0
        // and full alpha, while spoke 3 has age 7 and alpha 1 - 0.8*7/8 = 0.3.
        const int age = (step_ - i + spokes) % spokes;
        color.setAlphaF(1.0 - 0.8 * age / spokes);
        // The pen width scales with the diameter but never drops below 1.5; the default 16 gives
        // 16/9, about 1.78.
        painter.setPen(QPen(color, qMax(1.5, diameter_ / 9.0), Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * i / spokes);
        // Each spoke runs from 45% to 90% of the radius, which leaves the centre empty and leaves
        // room at the edge for the round caps.
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

void BusySpinner::showEvent(QShowEvent* event)
{
    timer_->start();
    QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QWidget::hideEvent(event);
}

}  // namespace vessa
