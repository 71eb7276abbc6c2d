/*
 * A non-checkable button drawn entirely by the static paint, with a QVariantAnimation driving
 * replaceProgress_ from 0 to 1 to replace previous_'s symbol with state_'s. A click only runs
 * action_; the owner must call setState. setState records the previous state, restarts the
 * animation or jumps straight to 1, and refreshes the accessible name. The box has a fixed
 * 18-by-18 size.
 */
#include "ui/components/TriStateCheckbox.h"

#include "model/Localization.h"
#include "ui/components/Motion.h"
#include "ui/components/Theme.h"

#include <QEvent>
#include <QPainter>

namespace vessa {
TriStateCheckbox::TriStateCheckbox(QWidget* parent) : TriStateCheckbox(TriState::off, true, {}, parent) {}

TriStateCheckbox::TriStateCheckbox(TriState state, bool isEnabled, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action))
{
    // Not checkable, so a click never toggles anything by itself.
    setCheckable(false);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setEnabled(isEnabled);
    setFixedSize(sizeHint());
    replace_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&replace_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        replaceProgress_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    // setState returns early for an unchanged state, so seeding state_ with a different value
    // forces the first call to set the accessible name. Because the box is not yet visible, it
    // shows the real state at once.
    state_ = state == TriState::off ? TriState::on : TriState::off;  // so that setState applies
    setState(state);
}

void TriStateCheckbox::setState(TriState state)
{
    if (state_ == state) return;
    previous_ = state_;
    state_ = state;
    replace_.stop();
    replace_.setDuration(Motion::duration(replaceMs));
    // When the duration comes back 0 or the box is hidden there is no animation, and the new
    // symbol shows at once.
    if (replace_.duration() > 0 && isVisible()) {
        replaceProgress_ = 0;
        replace_.setStartValue(0.0);
        replace_.setEndValue(1.0);
        replace_.start();
    } else {
        replaceProgress_ = 1;
    }
    setAccessibleName(accessibilityText(state_));
    update();
}

QString TriStateCheckbox::symbolName(TriState state)
{
    switch (state) {
        case TriState::off: return QStringLiteral("square");
        case TriState::mixed: return QStringLiteral("minus.square.fill");
        case TriState::on: return QStringLiteral("checkmark.square.fill");
    }
    return QStringLiteral("square");
}

QString TriStateCheckbox::accessibilityText(TriState state)
{
    switch (state) {
        case TriState::off: return Localization::text(QStringLiteral("a11y.notSelected"));
        case TriState::mixed: return Localization::text(QStringLiteral("a11y.partiallySelected"));
        case TriState::on: return Localization::text(QStringLiteral("a11y.selected"));
    }
    return {};
}

QColor TriStateCheckbox::glyphColor() const
{
    return glyphColor(state_, isEnabled());
}

QColor TriStateCheckbox::glyphColor(TriState state, bool isEnabled)
{
    if (!isEnabled) {
        QColor color = Theme::hierarchical(Hierarchy::secondary);
        // A disabled box uses the secondary alpha 0.64 times 0.4, about 0.26, whatever the state.
        color.setAlphaF(color.alphaF() * 0.4f);
        return color;
    }
    return state == TriState::off ? Theme::hierarchical(Hierarchy::secondary) : Theme::accent();
}

void TriStateCheckbox::paint(QPainter& painter, const QRectF& rect, TriState state, bool isEnabled,
                             TriState previous, qreal progress)
{
    // Clamped so the scale and opacity below stay within 0 to 1.
    progress = qBound(0.0, progress, 1.0);
    const auto drawScaled = [&](TriState shown, qreal scale, qreal opacity) {
        // Skips a symbol that would be invisible, such as the new one at progress 0.
        if (opacity <= 0 || scale <= 0) return;
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        // Scales about the rect's centre, so the symbol shrinks in place.
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
        Theme::drawSymbol(painter, rect, symbolName(shown), glyphColor(shown, isEnabled), glyphSize);
        painter.restore();
    };
    if (progress < 1 && previous != state) {
        // At progress 0.5 both the old and the new symbol are drawn at scale 0.8 and opacity 0.5.
        drawScaled(previous, 1 - 0.4 * progress, 1 - progress);
        drawScaled(state, 0.6 + 0.4 * progress, progress);
        return;
    }
    drawScaled(state, 1, 1);
}

QSize TriStateCheckbox::sizeHint() const
{
    return QSize(boxSize, boxSize);
}

void TriStateCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(rect()), state_, isEnabled(), previous_, replaceProgress_);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent(), 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the one-pixel ring falls on whole pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

void TriStateCheckbox::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The accessible name is localized, so it is read again when the language changes.
    if (event->type() == QEvent::LanguageChange) setAccessibleName(accessibilityText(state_));
}

}  // namespace vessa
