#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <set>

class QPainter;
class QPainterPath;
class QWidget;

namespace vessa {

class Clock;

namespace Shimmer {

// The glaze's opacity at t seconds since 2001-01-01 00:00:00 UTC: 0.15 at the trough, 0.40 at
// the crest, one cycle every 1.8 s. A function of the wall clock alone, so every shimmer on
// screen pulses in step and one that reappears joins the common cycle.
double opacityAt(double secondsSinceReferenceDate);

// The brand gradient over shape at opacity, drawn only inside shape.
void paintGlaze(QPainter& painter, const QPainterPath& shape, double opacity);

}  // namespace Shimmer

// One 30 Hz timer for every shimmer: it runs only while at least one shimmering widget is
// visible, and each tick repaints those widgets.
class ShimmerTicker : public QObject {
    Q_OBJECT
public:
    explicit ShimmerTicker(std::shared_ptr<const Clock> clock, QObject* parent = nullptr);
    static ShimmerTicker& shared();

    void attach(QWidget* widget);
    void detach(QWidget* widget);
    bool isRunning() const { return timer_.isActive(); }
    double currentOpacity() const;

private:
    void tick();

    std::shared_ptr<const Clock> clock_;
    QTimer timer_;
    std::set<QWidget*> widgets_;
};

}  // namespace vessa
