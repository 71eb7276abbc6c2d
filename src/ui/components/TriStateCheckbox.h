#pragma once

#include "model/CleanupGroup.h"

#include <QAbstractButton>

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
    // Accent for mixed and on, secondary for off; the secondary colour at 0.4 while disabled.
    QColor glyphColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TriState state_ = TriState::off;
    std::function<void()> action_;
};

}  // namespace vessa
