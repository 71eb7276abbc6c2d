/*
 * Paints a capsule button whose pressed look comes from one animated value. Press and release run
 * a 150 ms eased animation of pressProgress_ toward 1 or 0. Each animation step stores the value
 * and repaints, and paintEvent turns it into opacity and scale through the static helpers, which
 * tests can also call without a widget. Fill, text colour and focus ring depend on the enabled
 * state, the theme appearance and the layout direction, all read at paint time.
 */
#include "ui/components/PrimaryButton.h"

#include "platform/gui/Contrast.h"
#include "ui/components/Theme.h"

#include <QPainter>

namespace vessa {
namespace {

constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 8;

// Both sizeHint and paintEvent use this font, so the measured label width matches what is drawn.
QFont labelFont(const QWidget& widget)
{
    QFont font = widget.font();
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // a click leaves no focus ring behind
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_.setDuration(150);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pressProgress_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animatePressTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { animatePressTo(0); });
}

QBrush PrimaryButton::fill(bool isEnabled, Appearance appearance, const QRectF& rect, Qt::LayoutDirection direction)
{
    // A disabled button returns before any gradient work, so its faint fill is flat whatever the
    // appearance.
    if (!isEnabled) return QBrush(Theme::hierarchical(Hierarchy::quaternary));
    QLinearGradient gradient = appearance == Appearance::dark ? Theme::brandGradient(rect, direction)
                                                              : Theme::inkGradient(rect, direction);
    // Each colour of the sweep deep enough for the white label wherever it falls.
    QGradientStops stops = gradient.stops();
    for (auto& stop : stops) stop.second = Contrast::fillForWhiteText(stop.second);
    gradient.setStops(stops);
    return QBrush(gradient);
}

QColor PrimaryButton::textColor(bool isEnabled)
{
    return isEnabled ? QColor(Qt::white) : Theme::color(NamedColor::VessaMuted);
}

qreal PrimaryButton::opacityFor(bool isEnabled, qreal pressProgress)
{
    // Fully pressed, an enabled button draws at 1 - 0.15 = 0.85. A disabled one stays at 1.0
    // whatever the progress.
    return isEnabled ? 1.0 - 0.15 * pressProgress : 1.0;
}

qreal PrimaryButton::scaleFor(qreal pressProgress)
{
    // Example: progress 0.5 gives 1 - 0.01 = 0.99.
    return 1.0 - 0.02 * pressProgress;
}

void PrimaryButton::animatePressTo(qreal target)
{
    // Stopping first means a release in the middle of a press starts from the current progress, so
    // the sink reverses smoothly instead of jumping.
    animation_.stop();
    // With no duration, the target is applied and repainted directly, so pressProgress reflects
    // the press at once.
    if (animation_.duration() <= 0) {
        pressProgress_ = target;
        update();
        return;
    }
    animation_.setStartValue(pressProgress_);
    animation_.setEndValue(target);
    animation_.start();
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont(*this));
    return QSize(metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding);
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(rect());
    painter.setOpacity(currentOpacity());
    const qreal scale = currentScale();
    // Moving the origin to the centre, scaling, and moving back keeps the shrunken capsule centred
    // instead of pulled toward the top-left corner.
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    const bool enabled = isEnabled();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(enabled, Theme::appearance(), bounds, layoutDirection()));
    // A radius of half the height makes both ends full semicircles.
    const qreal radius = bounds.height() / 2;
    painter.drawRoundedRect(bounds, radius, radius);

    painter.setFont(labelFont(*this));
    painter.setPen(textColor(enabled));
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());

    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset by half of the 1.5 pen width so the whole stroke stays inside the
        // widget.
        const QRectF ring = bounds.adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

}  // namespace vessa
