/*
 * Paints a grey rounded bar at a fixed height and either a fixed or an expanding width, with an
 * optional overlay of the shared shimmer. Registration with ShimmerTicker follows visibility. The
 * bar attaches when shown, or when shimmering turns on while it is visible. It detaches when
 * hidden, when shimmering turns off, and in the destructor.
 */
#include "ui/components/SkeletonBar.h"

#include "ui/components/Shimmer.h"
#include "ui/components/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vessa {

SkeletonBar::SkeletonBar(std::optional<qreal> width, qreal height, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), width_(width), height_(height), cornerRadius_(cornerRadius)
{
    // Sizes are rounded up, so a fractional bar of 10.5 gets 11 pixels and is never clipped.
    setFixedHeight(int(std::ceil(height)));
    if (width_) {
        setFixedWidth(int(std::ceil(*width_)));
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // With no width given, a zero minimum lets the bar shrink to whatever the layout offers.
        setMinimumWidth(0);
    }
}

SkeletonBar::~SkeletonBar()
{
    if (shimmering_) ShimmerTicker::shared().detach(this);
}

void SkeletonBar::setShimmering(bool shimmering)
{
    if (shimmering_ == shimmering) return;
    shimmering_ = shimmering;
    if (shimmering_ && isVisible()) {
        ShimmerTicker::shared().attach(this);
    } else {
        ShimmerTicker::shared().detach(this);
    }
    update();
}

QSize SkeletonBar::sizeHint() const
{
    return QSize(width_ ? int(std::ceil(*width_)) : 0, int(std::ceil(height_)));
}

void SkeletonBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(shape, Theme::hierarchical(Hierarchy::quaternary));
    if (shimmering_) Shimmer::paintGlaze(painter, shape, ShimmerTicker::shared().currentOpacity());
}

void SkeletonBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shimmering_) ShimmerTicker::shared().attach(this);
}

void SkeletonBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Detaching unconditionally is harmless when the bar was not attached, because the erase from
    // the ticker's set then finds nothing.
    ShimmerTicker::shared().detach(this);
}

}  // namespace vessa
