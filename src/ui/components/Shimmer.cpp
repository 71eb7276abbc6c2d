/*
 * Computes one pulsing opacity from the clock and keeps one timer that repaints every shimmering
 * widget. Widgets attach while visible and detach when hidden or destroyed. The timer starts on
 * the first attach and stops when the set becomes empty, and each paint asks currentOpacity for
 * the current phase.
 */
#include "ui/components/Shimmer.h"

#include "platform/Clock.h"
#include "ui/components/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace vessa {
namespace {

constexpr double cycleSeconds = 1.8;
constexpr qint64 referenceDateMSecs = 978307200000;  // 2001-01-01 00:00:00 UTC

}  // namespace

double Shimmer::opacityAt(double seconds)
{
    // The sine is mapped from -1..1 to 0..1, so opacity swings between 0.15 and 0.40. At t = 0.45
    // s, a quarter of the cycle, the phase is 1 and the opacity is 0.40.
    const double phase = (std::sin(2.0 * seconds * std::numbers::pi / cycleSeconds) + 1.0) * 0.5;
    return 0.15 + 0.25 * phase;
}

void Shimmer::paintGlaze(QPainter& painter, const QPainterPath& shape, double opacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity is multiplied rather than set, so a glaze drawn by an already translucent
    // painter stays relative to it.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::brandGradient(shape.boundingRect(), painter.layoutDirection()));
    painter.drawPath(shape);
    painter.restore();
}

ShimmerTicker::ShimmerTicker(std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock))
{
    timer_.setInterval(1000 / 30);
    connect(&timer_, &QTimer::timeout, this, &ShimmerTicker::tick);
}

ShimmerTicker& ShimmerTicker::shared()
{
    // The shared ticker is allocated and never deleted, so a widget that detaches in its
    // destructor at shutdown still has a ticker to reach.
    static ShimmerTicker* ticker = new ShimmerTicker(SystemClock::shared());
    return *ticker;
}

void ShimmerTicker::attach(QWidget* widget)
{
    widgets_.insert(widget);
    if (!timer_.isActive()) timer_.start();
}

void ShimmerTicker::detach(QWidget* widget)
{
    widgets_.erase(widget);
    if (widgets_.empty()) timer_.stop();
}

double ShimmerTicker::currentOpacity() const
{
    const qint64 msecs = clock_->now().toMSecsSinceEpoch() - referenceDateMSecs;
    return Shimmer::opacityAt(double(msecs) / 1000.0);
}

void ShimmerTicker::tick()
{
    for (QWidget* widget : widgets_) widget->update();
}

}  // namespace vessa
