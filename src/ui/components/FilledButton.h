#pragma once

#include <QColor>
#include <QPushButton>

namespace vessa {

// A push button that paints its own fill: the style would turn a palette colour into a pale
// gradient under white text. Primary buttons fill with the accent, destructive ones with the
// destructive colour, each deep enough for white text in both appearances. Hover and press
// deepen the fill; disabled shows muted text on the faintest fill; keyboard focus draws a ring
// in the accent around the fill.
class FilledButton : public QPushButton {
    Q_OBJECT
public:
    enum class Role { primary, destructive };
    enum class State { normal, hovered, pressed, disabled };

    explicit FilledButton(Role role, const QString& text = {}, QWidget* parent = nullptr);

    Role role() const { return role_; }
    State state() const;

    static QColor fillColor(Role role, State state);
    static QColor textColor(State state);
    static QColor focusRingColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Role role_;
};

}  // namespace vessa
