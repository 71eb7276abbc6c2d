/*
 * Loads the icon font family and a JSON map from symbol names to code points, then draws a symbol
 * as text, pixmap or icon. load finds the family before reading the map, so a missing, oversized
 * or malformed map still leaves a usable font with only the fallback glyph. Names absent from the
 * map answer the fallback code point, which the file may replace. font() turns off font merging,
 * and pixmap and icon both build on font and glyph.
 */
#include "platform/gui/SymbolFont.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <nlohmann/json.hpp>

namespace vessa {
namespace {

// Map files larger than 1 MiB are refused unread.
constexpr qint64 largestSymbolMap = 1 << 20;
const QString iconFamily = QStringLiteral("Material Icons");

std::optional<char32_t> parsedCodePoint(const nlohmann::json& value)
{
    if (!value.is_string()) return std::nullopt;
    bool ok = false;
    // Hexadecimal text, e.g. "e88a" gives 0xE88A.
    const uint number = QString::fromStdString(value.get<std::string>()).toUInt(&ok, 16);
    // Only Unicode scalar values: a surrogate or anything past U+10FFFF cannot be drawn.
    if (!ok || number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) return std::nullopt;
    return char32_t(number);
}

QString findFamily(const QStringList& fontFiles)
{
    // An installed family is used as it is, and no font file is added.
    if (QFontDatabase::families().contains(iconFamily)) return iconFamily;
    for (const QString& file : fontFiles) {
        // Files that fail to load are skipped; the first file that loads gives its first family.
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) return families.front();
    }
    // An empty family makes hasFont false; font() then still asks for the icon family by name.
    return {};
}

}  // namespace

QStringList SymbolFont::defaultFontFiles()
{
    return {QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")};
}

SymbolFont SymbolFont::load(const QString& symbolMapPath, const QStringList& fontFiles)
{
    SymbolFont symbols;
    symbols.family_ = findFamily(fontFiles);
    QFile file(symbolMapPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestSymbolMap) return symbols;
    const auto root = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!root.is_object()) return symbols;
    // A fallback that fails to parse keeps the built-in default.
    if (const auto fallback = parsedCodePoint(root.value("fallback", nlohmann::json()))) symbols.fallback_ = *fallback;
    const auto map = root.value("symbols", nlohmann::json());
    if (!map.is_object()) return symbols;
    for (const auto& [name, value] : map.items()) {
        // Each invalid value is skipped on its own; the rest of the map still loads.
        if (const auto point = parsedCodePoint(value)) symbols.codePoints_[QString::fromStdString(name)] = *point;
    }
    return symbols;
}

char32_t SymbolFont::codePoint(const QString& name) const
{
    const auto found = codePoints_.find(name);
    return found == codePoints_.end() ? fallback_ : found->second;
}

QString SymbolFont::glyph(const QString& name) const
{
    const char32_t point = codePoint(name);
    // A code point above U+FFFF becomes a surrogate pair, so the glyph can be two UTF-16 units.
    return QString::fromUcs4(&point, 1);
}

QFont SymbolFont::font(qreal pixelSize) const
{
    QFont font(family_.isEmpty() ? iconFamily : family_);
    // Rounded and kept at least 1 pixel, e.g. 0.4 becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    // A glyph missing from the icon font must not be borrowed from a text font: it would be a
    // letter from the private-use area, or a box.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPixmap SymbolFont::pixmap(const QString& name, const QColor& color, int pixelSize, qreal devicePixelRatio) const
{
    // Sized in device pixels, e.g. 24 at ratio 1.5 gives a 36-pixel square, while drawing below
    // uses 24 logical units because the ratio is set on the pixmap.
    const int side = qMax(1, qRound(pixelSize * devicePixelRatio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Starts transparent, so only the glyph shows.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyph(name));
    return pixmap;
}

QIcon SymbolFont::icon(const QString& name, const QColor& color, const QColor& selectedColor,
                       const QColor& disabledColor, int pixelSize) const
{
    QIcon icon;
    // Without an application the ratio is 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    icon.addPixmap(pixmap(name, color, pixelSize, ratio), QIcon::Normal);
    // The Active state shares the normal colour.
    icon.addPixmap(pixmap(name, color, pixelSize, ratio), QIcon::Active);
    icon.addPixmap(pixmap(name, selectedColor, pixelSize, ratio), QIcon::Selected);
    icon.addPixmap(pixmap(name, disabledColor, pixelSize, ratio), QIcon::Disabled);
    return icon;
}

}  // namespace vessa
