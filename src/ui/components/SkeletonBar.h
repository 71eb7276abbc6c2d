#pragma once

#include <QWidget>

#include <optional>

namespace vessa {

// The grey rounded bar every placeholder is built from: a fixed width, or the full width
// offered when none is given, at a fixed height.
class SkeletonBar : public QWidget {
    Q_OBJECT
public:
    SkeletonBar(std::optional<qreal> width, qreal height, qreal cornerRadius, QWidget* parent = nullptr);
    ~SkeletonBar() override;

    std::optional<qreal> fixedBarWidth() const { return width_; }
    qreal cornerRadius() const { return cornerRadius_; }

    // A pulsing glaze of the brand gradient over the bar (the analysing dot uses it).
    void setShimmering(bool shimmering);
    bool isShimmering() const { return shimmering_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<qreal> width_;
    qreal height_;
    qreal cornerRadius_;
    bool shimmering_ = false;
};

}  // namespace vessa
