/*
 * Reads named light and dark colour pairs from a JSON file into a map, and builds a Qt application
 * palette from fixed window shades plus three named colours. Parsing is lenient: a missing,
 * oversized or non-object file gives an empty map, and an entry lacking either valid colour is
 * skipped, so every stored name has both. Lookups of absent names answer grey, so
 * applicationPalette still works with an empty palette.
 */
#include "platform/gui/ColorPalette.h"

#include "platform/gui/Contrast.h"

#include <QFile>
#include <nlohmann/json.hpp>

namespace vessa {
namespace {

// Files larger than 1 MiB are refused without being read.
constexpr qint64 largestPaletteFile = 1 << 20;

QColor parsed(const nlohmann::json& value)
{
    // A non-string or unparsable value gives an invalid colour, which makes the caller skip the
    // whole entry.
    if (!value.is_string()) return {};
    const QColor color(QString::fromStdString(value.get<std::string>()));
    return color.isValid() ? color : QColor();
}

}  // namespace

ColorPalette ColorPalette::fromFile(const QString& filePath)
{
    ColorPalette palette;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestPaletteFile) return palette;
    // Parsing with exceptions off turns malformed JSON into a discarded value, which is not an
    // object, so the palette stays empty.
    const auto root = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!root.is_object()) return palette;
    for (const auto& [name, entry] : root.items()) {
        if (!entry.is_object()) continue;
        // A missing key yields a null value, which parsed turns into an invalid colour.
        const QColor light = parsed(entry.value("light", nlohmann::json()));
        const QColor dark = parsed(entry.value("dark", nlohmann::json()));
        if (!light.isValid() || !dark.isValid()) continue;
        palette.colors_[QString::fromStdString(name)] = {light, dark};
    }
    return palette;
}

QColor ColorPalette::color(const QString& name, Appearance appearance) const
{
    const auto found = colors_.find(name);
    if (found == colors_.end()) return QColor(0x88, 0x88, 0x88);
    return appearance == Appearance::dark ? found->second.dark : found->second.light;
}

bool ColorPalette::contains(const QString& name) const
{
    return colors_.count(name) != 0;
}

QPalette ColorPalette::applicationPalette(Appearance appearance) const
{
    const bool dark = appearance == Appearance::dark;
    const QColor window = dark ? QColor(0x1E, 0x1D, 0x23) : QColor(0xF5, 0xF4, 0xF7);
    const QColor base = dark ? QColor(0x17, 0x16, 0x1B) : QColor(0xFF, 0xFF, 0xFF);
    const QColor alternateBase = dark ? QColor(0x24, 0x23, 0x2A) : QColor(0xEF, 0xEE, 0xF2);
    const QColor button = dark ? QColor(0x2A, 0x29, 0x30) : QColor(0xFB, 0xFA, 0xFC);
    // Named colours from the file; any of them missing becomes the grey fallback.
    const QColor ink = color(QStringLiteral("VessaInk"), appearance);
    const QColor muted = color(QStringLiteral("VessaMuted"), appearance);
    const QColor accent = color(QStringLiteral("VessaAccentPurple"), appearance);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternateBase);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::ToolTipBase, button);
    palette.setColor(QPalette::ToolTipText, ink);
    // White text on a selected row reads in both appearances: the accent, deepened where needed.
    palette.setColor(QPalette::Highlight, Contrast::fillForWhiteText(accent));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent.darker(120));
    // The bevel shades come from lightening the button colour in dark appearance and from
    // darkening the window colour in light appearance.
    palette.setColor(QPalette::Light, dark ? button.lighter(140) : Qt::white);
    palette.setColor(QPalette::Midlight, dark ? button.lighter(120) : window.darker(105));
    palette.setColor(QPalette::Mid, dark ? button.lighter(160) : window.darker(130));
    palette.setColor(QPalette::Dark, dark ? QColor(0x10, 0x10, 0x14) : window.darker(160));
    palette.setColor(QPalette::Shadow, dark ? QColor(0x08, 0x08, 0x0A) : QColor(0x70, 0x70, 0x78));
    // The setColor calls above set every colour group; these come after them and override only the
    // Disabled group.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, muted);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, muted);
    return palette;
}

}  // namespace vessa
