#pragma once

#include <QColor>
#include <QProxyStyle>

namespace vessa {

// The application's style: Fusion, with two changes every screen needs.
// - The edges of controls can be seen in both appearances: checkboxes are the list's own
//   tri-state box, and text fields, framed buttons, sliders and scroll bar handles are outlined
//   in boundaryColor, which reaches 3:1 on the window and on the list. Fusion draws those edges
//   a shade off the window's colour, about 1.1:1 in the dark appearance.
// - A label's text starts on the leading side of the layout, as every other part of a screen
//   does; a plain label otherwise aligns by its text's own direction, so English text stays on
//   the left of a right-to-left screen.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT
public:
    ApplicationStyle();

    // The outline of text fields, framed buttons, slider tracks and slider handles.
    static QColor boundaryColor();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vessa
