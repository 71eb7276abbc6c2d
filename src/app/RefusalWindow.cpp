#include "app/RefusalWindow.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"
#include "ui/components/WindowTitle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vessa {

RefusalWindow::RefusalWindow(const QString& objectName, const QString& windowTitle, const QString& title,
                             const QString& body, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setWindowTitle(WindowTitle::of(windowTitle));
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

    auto* heading = new QLabel(title, this);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Theme::font(TextStyle::title2, QFont::Bold));
    layout->addWidget(heading, 0, Qt::AlignHCenter);

    // Paths come from the environment and the disk: plain text, whatever they hold.
    auto* text = new QLabel(body, this);
    text->setObjectName(objectName + QStringLiteral("Body"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    text->setFixedWidth(440);
    text->setFont(Theme::font(TextStyle::body));
    text->setMinimumHeight(text->heightForWidth(440));
    // What to do next is the point of this window: full-strength ink, readable in both appearances.
    Theme::setTextColor(text, Theme::hierarchical(Hierarchy::primary));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString InstanceRefusalWindow::message(const QString& reason)
{
    // One place a line: each says what stands there and why it cannot hold the lock.
    QString places = reason;
    places.replace(QStringLiteral("; "), QStringLiteral("\n"));
    return Localization::formatted(QStringLiteral("instance.refused.body"), {places}, places);
}

InstanceRefusalWindow::InstanceRefusalWindow(const QString& reason, QWidget* parent)
    : RefusalWindow(QStringLiteral("instanceRefusal"),
                    Localization::text(QStringLiteral("instance.refused.windowTitle")),
                    Localization::text(QStringLiteral("instance.refused.title")), message(reason), parent)
{
}

}  // namespace vessa
