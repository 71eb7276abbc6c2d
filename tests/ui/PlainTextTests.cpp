/*
 * Tests PlainText: oneLine turns newlines, tabs, other control characters and direction marks into
 * visible escapes while keeping ordinary letters and emoji, and tooltip keeps markup as literal
 * text.
 */
#include "ui/components/PlainText.h"

#include <QLabel>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace vessa;

TEST(PlainText, OneLinePlacesShowControlsAndDirectionOverridesAsEscapes)
{
    struct Case {
        QString text;
        QString shown;
    };
    // Each case pairs an input with its expected display; the last one checks that a null string
    // stays null.
    const Case cases[] = {
        {QStringLiteral("node_modules"), QStringLiteral("node_modules")},
        {QStringLiteral("a\nb"), QStringLiteral("a\\nb")},
        {QStringLiteral("tab\there\r"), QStringLiteral("tab\\there\\r")},
        {QStringLiteral("x\u202Egpj.sh"), QStringLiteral("x\\u{202E}gpj.sh")},
        {QStringLiteral("\u2066a\u2069\u202A"), QStringLiteral("\\u{2066}a\\u{2069}\\u{202A}")},
        {QStringLiteral("bell\u0007\u007F\u0085"), QStringLiteral("bell\\u{0007}\\u{007F}\\u{0085}")},
        {QStringLiteral("caf\u00E9 \U0001F600 \u05D0"), QStringLiteral("caf\u00E9 \U0001F600 \u05D0")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PlainText::oneLine(c.text), c.shown);
    }
}

TEST(PlainText, TooltipShowsMarkupLiterally)
{
    // The name mixes HTML tags, an image source and a direction override, which the tooltip must
    // not act on.
    const QString name = QStringLiteral("<b>x</b><img src=/etc/x.png>\u202Egpj.sh");
    QTextDocument document;
    document.setHtml(PlainText::tooltip(name));
    // Parsing the tooltip as HTML must give back the markup as visible characters, with the
    // override shown as its escape.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("<b>x</b><img src=/etc/x.png>\\u{202E}gpj.sh"));
}
