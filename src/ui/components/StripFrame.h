#pragma once

#include <QColor>
#include <QFrame>
#include <optional>

namespace vessa {

// A full-width strip of the cleanup screen: an optional background, a hairline divider along
// its top or bottom edge and, for status banners, a 3-pixel accent bar along its leading edge.
class StripFrame : public QFrame {
    Q_OBJECT

public:
    enum class Divider { none, top, bottom };

    explicit StripFrame(Divider divider, QWidget* parent = nullptr);

    void setBackground(std::optional<QColor> color);
    void setAccent(std::optional<QColor> color);
    std::optional<QColor> accent() const { return accent_; }

    static constexpr int accentWidth = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Divider divider_;
    std::optional<QColor> background_;
    std::optional<QColor> accent_;
};

}  // namespace vessa
