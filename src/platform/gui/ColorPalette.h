#pragma once

#include "platform/gui/Appearance.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <map>

namespace vessa {

// The named colours of colors.json ({"Name": {"light": "#RRGGBB", "dark": "#RRGGBB"}}), read once.
class ColorPalette {
public:
    // An unreadable or damaged file gives an empty palette, in which every name is grey.
    static ColorPalette fromFile(const QString& filePath);

    // The colour of name in appearance; a name the file lacks is a neutral grey, never black on black.
    QColor color(const QString& name, Appearance appearance) const;
    bool contains(const QString& name) const;

    // The application palette for the Fusion style: text in the ink colour, the accent as
    // highlight, muted text where disabled. Window and base shades are our own: the file
    // holds only the named colours.
    QPalette applicationPalette(Appearance appearance) const;

private:
    struct Pair {
        QColor light;
        QColor dark;
    };
    std::map<QString, Pair> colors_;
};

}  // namespace vessa
