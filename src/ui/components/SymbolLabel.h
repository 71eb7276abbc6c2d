#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace vessa {

// A symbol glyph of the icon font, shown as a label.
class SymbolLabel : public QLabel {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbolName, const QColor& color, int pixelSize, QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }

private:
    QString symbolName_;
};

}  // namespace vessa
