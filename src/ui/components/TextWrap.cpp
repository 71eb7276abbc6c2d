/*
 * lines lays the text out with QTextLayout, one line at a time, and hands everything from the last
 * allowed line on to elidedAtWordEnd.
 */
#include "ui/components/TextWrap.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace vessa::TextWrap {

QString elidedAtWordEnd(const QString& text, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    // Drops words from the end one at a time until the rest plus an ellipsis fits; for example,
    // "Remove old caches" becomes "Remove old…" and then "Remove…". Runs of spaces become single
    // spaces.
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    while (words.size() > 1) {
        words.removeLast();
        const QString candidate = words.join(QLatin1Char(' ')) + ellipsis;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    // Only the first word is left and even it with an ellipsis is too wide, so it is cut inside.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QStringList lines(const QString& text, const QFont& font, qreal width, int maximumLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList result;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // On the last allowed line the whole remaining text, with its whitespace collapsed, is
        // elided; a maximumLines of 1 hits this on the first line. A maximumLines of 0 or less
        // never matches, so every line is kept.
        if (result.size() == maximumLines - 1) {
            result << elidedAtWordEnd(text.mid(line.textStart()).simplified(), font, width);
            break;
        }
        result << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Empty text yields no layout lines, so one empty line is added.
    if (result.isEmpty()) result << QString();
    return result;
}

}  // namespace vessa::TextWrap
