/*
 * Escapes text for a single prompt-line field. Backslash and each line-break character, including
 * the Unicode next-line, line-separator and paragraph-separator characters, are rewritten as a
 * backslash sequence.
 */
#include "ai/PromptLine.h"

namespace vessa::PromptLine {

QString escapedField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            // The backslash is escaped first so an escape sequence already in the name stays
            // distinguishable, as in a\n in the name becoming a\\n.
            case u'\\': out += QLatin1String("\\\\"); break;
            case u'\n': out += QLatin1String("\\n"); break;
            case u'\r': out += QLatin1String("\\r"); break;
            case u'\v': out += QLatin1String("\\v"); break;
            case u'\f': out += QLatin1String("\\f"); break;
            case 0x0085: out += QLatin1String("\\u0085"); break;
            case 0x2028: out += QLatin1String("\\u2028"); break;
            case 0x2029: out += QLatin1String("\\u2029"); break;
            // Every other character, tab included, passes through unchanged.
            default: out += c;
        }
    }
    return out;
}

}  // namespace vessa::PromptLine
