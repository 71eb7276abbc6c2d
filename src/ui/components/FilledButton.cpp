/*
 * Paints a rounded fill, a centred label and, when focused, a ring, all from static colour
 * functions keyed by role and by a state derived from the widget's flags. The fill is inset on
 * every side by the ring's width plus its gap, whether or not the button has focus, and sizeHint
 * adds that inset so the ring fits inside the widget. minimumSizeHint equals sizeHint, so layouts
 * never shrink the button below its label.
 */
#include "ui/components/FilledButton.h"

#include "platform/gui/ColorPalette.h"
#include "platform/gui/Contrast.h"
#include "ui/components/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vessa {
namespace {

constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 8;
constexpr int ringWidth = 2;
constexpr int ringGap = 1;
constexpr int inset = ringWidth + ringGap;  // the ring's room is always kept, so focus never moves the fill
constexpr qreal radius = 7;

}  // namespace

FilledButton::FilledButton(Role role, const QString& text, QWidget* parent) : QPushButton(text, parent), role_(role)
{
    // Without hover events, entering and leaving would not repaint, and the hovered fill would lag
    // behind the mouse.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Semibold, as a prominent button's label is.
    setFont(Theme::font(TextStyle::body, QFont::DemiBold));
}

FilledButton::State FilledButton::state() const
{
    // The order sets precedence: disabled beats pressed, and pressed beats hovered, so a held
    // button under the mouse shows pressed.
    if (!isEnabled()) return State::disabled;
    if (isDown()) return State::pressed;
    if (underMouse()) return State::hovered;
    return State::normal;
}

QColor FilledButton::fillColor(Role role, State state)
{
    if (state == State::disabled) {
        // A disabled button's fill is the faintest hierarchical colour combined with the window
        // colour of the current appearance, whatever the role.
        return Contrast::over(Theme::hierarchical(Hierarchy::quaternary),
                              Theme::palette().applicationPalette(Theme::appearance()).color(QPalette::Window));
    }
    const QColor base = Contrast::fillForWhiteText(
        Theme::color(role == Role::primary ? NamedColor::VessaAccentPurple : NamedColor::VessaDestructive));
    switch (state) {
        // darker(110) divides the colour's value by 1.1 and darker(125) by 1.25, so a value of 200
        // becomes about 182 on hover and 160 on press.
        case State::hovered: return base.darker(110);
        case State::pressed: return base.darker(125);
        default: return base;
    }
}

QColor FilledButton::textColor(State state)
{
    return state == State::disabled ? Theme::color(NamedColor::VessaMuted) : QColor(Qt::white);
}

QColor FilledButton::focusRingColor()
{
    return Theme::accent();
}

QSize FilledButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // For example, a 60 px label and a 16 px font height give a width of 60 + 2·(16+3) = 98 and a
    // height of max(32, 16+16) + 6 = 38.
    return QSize(metrics.horizontalAdvance(text()) + 2 * (horizontalPadding + inset),
                 qMax(32, metrics.height() + 2 * verticalPadding) + 2 * inset);
}

QSize FilledButton::minimumSizeHint() const
{
    return sizeHint();
}

void FilledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const State current = state();
    const QRectF fill = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(fill, radius, radius);
    painter.fillPath(shape, fillColor(role_, current));

    painter.setFont(font());
    painter.setPen(textColor(current));
    painter.drawText(fill, Qt::AlignCenter | Qt::TextSingleLine, text());

    if (hasFocus()) {
        // The stroke is centred half a pen width inside the edge, so it lies wholly within the
        // widget. Its radius of 7 + 3 − 1 = 9 keeps the ring at a constant distance from the
        // fill's corners.
        const qreal half = ringWidth / 2.0;
        const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
        painter.setPen(QPen(focusRingColor(), ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, radius + inset - half, radius + inset - half);
    }
}

}  // namespace vessa
