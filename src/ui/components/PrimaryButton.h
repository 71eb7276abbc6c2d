#pragma once

#include "platform/gui/Appearance.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace vessa {

// The one prominent call to action: white semibold text on a capsule of the brand gradient
// (dark) or the slate-to-ink diagonal (light). Disabled, it shows muted text on the faintest
// capsule and is never dimmed. A press sinks it to 0.85 opacity and 0.98 scale.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& text = {}, QWidget* parent = nullptr);

    static QBrush fill(bool isEnabled, Appearance appearance, const QRectF& rect, Qt::LayoutDirection direction);
    static QColor textColor(bool isEnabled);
    // The pressed look as functions of the press animation's progress (0 released, 1 pressed).
    static qreal opacityFor(bool isEnabled, qreal pressProgress);
    static qreal scaleFor(qreal pressProgress);

    qreal pressProgress() const { return pressProgress_; }
    qreal currentOpacity() const { return opacityFor(isEnabled(), pressProgress_); }
    qreal currentScale() const { return scaleFor(pressProgress_); }
    // Tests run the press at once.
    void setPressDuration(int milliseconds) { animation_.setDuration(milliseconds); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animatePressTo(qreal target);

    QVariantAnimation animation_;
    qreal pressProgress_ = 0;
};

}  // namespace vessa
