#include "ui/components/PlainText.h"

namespace vessa::PlainText {
namespace {

// Every character escaped here lies in the basic plane, so UTF-16 units can be tested one by one.
bool needsEscape(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL and C1 controls
    if (c >= 0x202A && c <= 0x202E) return true;             // embeddings and overrides
    if (c >= 0x2066 && c <= 0x2069) return true;             // isolates
    return c == 0x2028 || c == 0x2029;                       // line and paragraph separators
}

QString escape(char16_t c)
{
    switch (c) {
    case u'\n': return QStringLiteral("\\n");
    case u'\r': return QStringLiteral("\\r");
    case u'\t': return QStringLiteral("\\t");
    default: return QStringLiteral("\\u{%1}").arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
}

}  // namespace

QString oneLine(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size() && !needsEscape(text.at(first).unicode())) ++first;
    if (first == text.size()) return text;

    QString shown = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (needsEscape(c)) {
            shown += escape(c);
        } else {
            shown += QChar(c);
        }
    }
    return shown;
}

QString tooltip(const QString& text)
{
    // Escaped and wrapped in a paragraph, the text is rich text whose visible content is the
    // text itself, whatever markup it looks like.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(oneLine(text).toHtmlEscaped());
}

}  // namespace vessa::PlainText
