#include "app/RefusalWindow.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"
#include "ui/components/WindowTitle.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include <cstring>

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

namespace {

QString obstacleText(const LockObstacle& obstacle)
{
    // The system's own words for its error, in the language the C library speaks.
    const QString error = QString::fromLocal8Bit(std::strerror(obstacle.error));
    switch (obstacle.kind) {
        case LockObstacle::Kind::cannotBeMade:
            return Localization::formatted(QStringLiteral("instance.obstacle.cannotBeMade %1$@ %2$@"),
                                           {obstacle.path, error}, obstacle.text());
        case LockObstacle::Kind::notAFolder:
            return Localization::formatted(QStringLiteral("instance.obstacle.notAFolder %1$@ %2$@"),
                                           {obstacle.path, error}, obstacle.text());
        case LockObstacle::Kind::anotherUsers:
            return Localization::formatted(QStringLiteral("instance.obstacle.anotherUsers %@"), {obstacle.path},
                                           obstacle.text());
        case LockObstacle::Kind::notALockFile:
            return Localization::formatted(QStringLiteral("instance.obstacle.notALockFile %@"), {obstacle.path},
                                           obstacle.text());
        case LockObstacle::Kind::cannotBeLocked:
            return Localization::formatted(QStringLiteral("instance.obstacle.cannotBeLocked %1$@ %2$@"),
                                           {obstacle.path, error}, obstacle.text());
    }
    return obstacle.text();
}

}  // namespace

QString InstanceRefusalWindow::message(const std::vector<LockObstacle>& obstacles)
{
    QStringList lines;
    // A bullet a place: a long path wraps, and the next place must still be told apart.
    for (const LockObstacle& obstacle : obstacles) lines << QStringLiteral("\u2022 ") + obstacleText(obstacle);
    const QString places = lines.join(QLatin1Char('\n'));
    return Localization::formatted(QStringLiteral("instance.refused.body"), {places}, places);
}

InstanceRefusalWindow::InstanceRefusalWindow(const std::vector<LockObstacle>& obstacles, QWidget* parent)
    : RefusalWindow(QStringLiteral("instanceRefusal"),
                    Localization::text(QStringLiteral("instance.refused.windowTitle")),
                    Localization::text(QStringLiteral("instance.refused.title")), message(obstacles), parent)
{
}

}  // namespace vessa
