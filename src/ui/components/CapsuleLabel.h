#pragma once

#include <QLabel>

namespace vessa {

// Plain text on a painted capsule: an optional fill and an optional outline drawn inside the
// capsule's edge. The contents margins are the padding around the text.
class CapsuleLabel : public QLabel {
    Q_OBJECT
public:
    explicit CapsuleLabel(QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    QColor fill() const { return fill_; }
    void setStroke(const QColor& stroke, qreal width);
    QColor stroke() const { return stroke_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_ = Qt::transparent;
    QColor stroke_ = Qt::transparent;
    qreal strokeWidth_ = 0;
};

}  // namespace vessa
