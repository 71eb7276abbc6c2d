#pragma once

#include "model/CleanupGroup.h"

#include <QAbstractButton>
#include <QVariantAnimation>

class QPainter;

#include <functional>

namespace vessa {

// The selection box of the cleanup list: shows off, mixed or on and runs its action on each
// click while enabled. It never changes its own state: the owner hands it the new one.
class TriStateCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit TriStateCheckbox(QWidget* parent = nullptr);
    TriStateCheckbox(TriState state, bool isEnabled, std::function<void()> action, QWidget* parent = nullptr);

    void setState(TriState state);
    TriState state() const { return state_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    static QString symbolName(TriState state);
    static QString accessibilityText(TriState state);
    // Accent for mixed and on, secondary for off; the secondary colour at 0.4 while disabled,
    // whatever the state.
    QColor glyphColor() const;
    static QColor glyphColor(TriState state, bool isEnabled);

    // The one drawing of a selection box, for this control and for the painted item rows: the
    // symbol of state centred in rect. While a change of state is under way (progress below 1)
    // the old symbol shrinks and fades as the new one grows in, as a symbol is replaced.
    static constexpr int glyphSize = 16;
    static constexpr int boxSize = glyphSize + 2;
    static void paint(QPainter& painter, const QRectF& rect, TriState state, bool isEnabled,
                      TriState previous = TriState::off, qreal progress = 1);
    static constexpr int replaceMs = 160;
    // 1 once the symbol shown is the state's own.
    qreal replaceProgress() const { return replaceProgress_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TriState state_ = TriState::off;
    TriState previous_ = TriState::off;
    qreal replaceProgress_ = 1;
    QVariantAnimation replace_;
    std::function<void()> action_;
};

}  // namespace vessa
