#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <map>

namespace vessa {

// Symbols by name, drawn with the Material Icons font. The map from names to code points
// lives in symbols.json ({"fallback": "e8fd", "symbols": {"house": "e88a", ...}}); a name the
// map lacks is drawn with the fallback glyph, so an unknown name never shows an empty box.
class SymbolFont {
public:
    // Where Debian's fonts-material-design-icons-iconfont puts the font.
    static QStringList defaultFontFiles();

    // Needs a QGuiApplication. Uses the family when fontconfig already lists it, otherwise adds
    // the first of fontFiles that loads.
    static SymbolFont load(const QString& symbolMapPath, const QStringList& fontFiles = defaultFontFiles());

    bool hasFont() const { return !family_.isEmpty(); }
    QString family() const { return family_; }

    bool knows(const QString& name) const { return codePoints_.count(name) != 0; }
    char32_t codePoint(const QString& name) const;
    char32_t fallbackCodePoint() const { return fallback_; }
    const std::map<QString, char32_t>& codePoints() const { return codePoints_; }

    // The glyph of name as text, to be drawn in font().
    QString glyph(const QString& name) const;
    QFont font(qreal pixelSize) const;

    QPixmap pixmap(const QString& name, const QColor& color, int pixelSize, qreal devicePixelRatio = 1.0) const;
    // Normal and disabled pixmaps in color, and a Selected one in selectedColor: a selected
    // row is painted in the highlight colour, and a glyph of that same colour would vanish.
    QIcon icon(const QString& name, const QColor& color, const QColor& selectedColor, const QColor& disabledColor,
               int pixelSize) const;

private:
    QString family_;
    std::map<QString, char32_t> codePoints_;
    char32_t fallback_ = 0xE8FD;  // help_outline
};

}  // namespace vessa
