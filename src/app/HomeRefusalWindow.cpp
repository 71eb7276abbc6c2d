#include "app/HomeRefusalWindow.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"
#include "ui/components/WindowTitle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vessa {

QString HomeRefusalWindow::message(const HomeFolder::Resolution& resolution)
{
    switch (resolution.refusal) {
    case HomeFolder::Refusal::rootFolder:
        return Localization::text(QStringLiteral("homeFolder.refused.root"));
    case HomeFolder::Refusal::notAFolder:
        return Localization::formatted(QStringLiteral("homeFolder.refused.notAFolder"), {resolution.path},
                                       resolution.path);
    case HomeFolder::Refusal::unknown:
    case HomeFolder::Refusal::none:
        break;
    }
    return Localization::text(QStringLiteral("homeFolder.refused.unknown"));
}

HomeRefusalWindow::HomeRefusalWindow(const HomeFolder::Resolution& resolution, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homeRefusal"));
    setWindowTitle(WindowTitle::of(Localization::text(QStringLiteral("homeFolder.refused.windowTitle"))));
    setMinimumSize(800, 500);
    resize(960, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addStretch(1);

    auto* symbol = new QLabel(this);
    symbol->setText(Theme::symbols().glyph(QStringLiteral("exclamationmark.triangle")));
    symbol->setFont(Theme::symbols().font(48));
    Theme::setTextColor(symbol, Theme::hierarchical(Hierarchy::secondary));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = new QLabel(Localization::text(QStringLiteral("homeFolder.refused.title")), this);
    title->setObjectName(QStringLiteral("homeRefusalTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::font(TextStyle::title2, QFont::Bold));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    // The path comes from the environment: plain text, whatever it holds.
    auto* body = new QLabel(message(resolution), this);
    body->setObjectName(QStringLiteral("homeRefusalBody"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignHCenter);
    body->setFixedWidth(440);
    body->setFont(Theme::font(TextStyle::body));
    body->setMinimumHeight(body->heightForWidth(440));
    // What to do next is the point of this window: full-strength ink, readable in both appearances.
    Theme::setTextColor(body, Theme::hierarchical(Hierarchy::primary));
    layout->addWidget(body, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

}  // namespace vessa
