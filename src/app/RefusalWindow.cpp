#include "app/RefusalWindow.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/FilledButton.h"
#include "ui/components/PlainText.h"
#include "ui/components/Theme.h"
#include "ui/components/WindowTitle.h"

#include <QAction>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QLabel>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace vessa {
namespace {

// Wide enough for a path of a few folders on a line, narrow enough to read at a glance.
constexpr int textWidth = 560;
const QString bullet = QStringLiteral("\u2022 ");

// The paragraphs centred under the title, then the items at the leading edge, the lines of an
// item that wraps under its text rather than under its bullet.
void write(QTextEdit& body, const QStringList& paragraphs, const QStringList& items)
{
    const QFontMetricsF metrics(body.font());
    const qreal gap = std::round(metrics.lineSpacing() * 0.75);
    QTextBlockFormat paragraph;
    paragraph.setAlignment(Qt::AlignHCenter);
    paragraph.setBottomMargin(gap);
    QTextBlockFormat item;
    item.setAlignment(Qt::AlignLeading);
    item.setLeftMargin(metrics.horizontalAdvance(bullet));
    item.setTextIndent(-metrics.horizontalAdvance(bullet));
    item.setBottomMargin(std::round(gap / 3));

    QTextCursor cursor(body.document());
    bool first = true;
    const auto add = [&cursor, &first](const QTextBlockFormat& format, const QString& text) {
        if (first) {
            cursor.setBlockFormat(format);
        } else {
            cursor.insertBlock(format);
        }
        first = false;
        cursor.insertText(text);
    };
    for (const QString& text : paragraphs) add(paragraph, text);
    for (const QString& text : items) add(item, bullet + text);
}

}  // namespace

RefusalWindow::RefusalWindow(const QString& objectName, const QString& windowTitle, const QString& title,
                             const QStringList& paragraphs, const QStringList& items, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setWindowTitle(WindowTitle::of(windowTitle));
    setMinimumSize(800, 500);
    resize(960, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(20);
    // Room left over goes to the text first, up to its height, then evenly above and below.
    layout->addStretch(0);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(objectName + QStringLiteral("Symbol"));
    symbol->setText(Theme::symbols().glyph(QStringLiteral("exclamationmark.triangle")));
    symbol->setFont(Theme::symbols().font(48));
    Theme::setTextColor(symbol, Theme::hierarchical(Hierarchy::secondary));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Theme::font(TextStyle::title2, QFont::Bold));
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);

    // Paths come from the environment and the disk: plain text, whatever they hold. However
    // many there are, the title above and the button below stay in sight: the text scrolls.
    // A path wraps at its slashes, and a name wider than the text wraps inside it, so no part
    // of a path is ever cut off at the side.
    body_ = new QTextEdit(this);
    body_->setObjectName(objectName + QStringLiteral("Body"));
    body_->setReadOnly(true);
    body_->setAcceptRichText(false);
    body_->setFrameShape(QFrame::NoFrame);
    body_->viewport()->setAutoFillBackground(false);
    body_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setFont(Theme::font(TextStyle::body));
    // What to do next is the point of this window: full-strength ink, readable in both appearances.
    Theme::setTextColor(body_, Theme::hierarchical(Hierarchy::primary));
    body_->setFixedWidth(textWidth);
    write(*body_, paragraphs, items);
    // The edit's own cursor went along with the text written: back to the start, or the window
    // would open scrolled to the last place, past why and what to do.
    body_->moveCursor(QTextCursor::Start);
    // As tall as the text and no taller, so that a short explanation sits with the title and
    // the button in the middle of the window; past the window's height the text scrolls.
    // Measured on a copy: the edit lays its own document out for whatever width it has now.
    const std::unique_ptr<QTextDocument> measured(body_->document()->clone());
    measured->setTextWidth(textWidth);
    body_->setMaximumHeight(int(std::ceil(measured->size().height())) + 2 * body_->frameWidth());
    layout->addWidget(body_, 1, Qt::AlignHCenter);

    closeButton_ =
        new FilledButton(FilledButton::Role::primary, Localization::text(QStringLiteral("refusal.close")), this);
    closeButton_->setObjectName(objectName + QStringLiteral("Close"));
    closeButton_->setDefault(true);
    closeButton_->setMinimumWidth(120);
    closeButton_->setFocus();
    layout->addWidget(closeButton_, 0, Qt::AlignHCenter);
    layout->addStretch(0);
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);

    // The keys that close a window on Linux desktops close this one, wherever the focus is;
    // Return presses the default button, as in a dialog.
    auto* closing = new QAction(this);
    closing->setObjectName(objectName + QStringLiteral("CloseAction"));
    closing->setShortcuts(
        {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    closing->setShortcutContext(Qt::WindowShortcut);
    addAction(closing);
    connect(closing, &QAction::triggered, this, &QWidget::close);
    auto* pressing = new QAction(this);
    pressing->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    pressing->setShortcutContext(Qt::WindowShortcut);
    addAction(pressing);
    connect(pressing, &QAction::triggered, closeButton_, &QPushButton::click);
}

namespace {

QString obstacleText(const LockObstacle& obstacle)
{
    // A place on a line of its own: a control character in a path is shown, never obeyed.
    const QString path = PlainText::oneLine(obstacle.path);
    // The system's own words for its error, in the language the C library speaks.
    const QString error = QString::fromLocal8Bit(std::strerror(obstacle.error));
    switch (obstacle.kind) {
        case LockObstacle::Kind::cannotBeMade:
            return Localization::formatted(QStringLiteral("instance.obstacle.cannotBeMade %1$@ %2$@"), {path, error},
                                           obstacle.text());
        case LockObstacle::Kind::notAFolder:
            return Localization::formatted(QStringLiteral("instance.obstacle.notAFolder %1$@ %2$@"), {path, error},
                                           obstacle.text());
        case LockObstacle::Kind::anotherUsers:
            return Localization::formatted(QStringLiteral("instance.obstacle.anotherUsers %@"), {path},
                                           obstacle.text());
        case LockObstacle::Kind::notALockFile:
            return Localization::formatted(QStringLiteral("instance.obstacle.notALockFile %@"), {path},
                                           obstacle.text());
        case LockObstacle::Kind::cannotBeLocked:
            return Localization::formatted(QStringLiteral("instance.obstacle.cannotBeLocked %1$@ %2$@"), {path, error},
                                           obstacle.text());
    }
    return obstacle.text();
}

// What a user can do about a cause, in the order the advice is given.
enum class Advice { readOnly, permission, diskFull, inTheWay, noLocks, other };
constexpr std::size_t adviceCount = std::size_t(Advice::other) + 1;

const char* const adviceKeys[adviceCount] = {
    "instance.refused.advice.readOnly", "instance.refused.advice.permission", "instance.refused.advice.diskFull",
    "instance.refused.advice.inTheWay", "instance.refused.advice.noLocks",    "instance.refused.advice.other",
};

Advice adviceFor(const LockObstacle& obstacle)
{
    // A read-only or full disk, or a place this user may not write, is fixed the same way
    // whatever was being made or opened there.
    switch (obstacle.error) {
        case EROFS: return Advice::readOnly;
        case EACCES:
        case EPERM: return Advice::permission;
        case ENOSPC:
        case EDQUOT: return Advice::diskFull;
        default: break;
    }
    switch (obstacle.kind) {
        case LockObstacle::Kind::cannotBeMade:
            // A file or a link stands where a folder on the way goes.
            if (obstacle.error == ENOTDIR || obstacle.error == EEXIST || obstacle.error == ELOOP)
                return Advice::inTheWay;
            return Advice::other;
        case LockObstacle::Kind::notAFolder:
        case LockObstacle::Kind::notALockFile: return Advice::inTheWay;
        case LockObstacle::Kind::anotherUsers: return Advice::permission;
        case LockObstacle::Kind::cannotBeLocked: return Advice::noLocks;
    }
    return Advice::other;
}

}  // namespace

QStringList InstanceRefusalWindow::explanation(const std::vector<LockObstacle>& obstacles)
{
    const QStringList why = {Localization::text(QStringLiteral("instance.refused.why"))};
    std::array<bool, adviceCount> present{};
    for (const LockObstacle& obstacle : obstacles) present[std::size_t(adviceFor(obstacle))] = true;
    QStringList advice;
    for (std::size_t at = 0; at < adviceCount; ++at) {
        if (present[at]) advice << Localization::text(QString::fromLatin1(adviceKeys[at]));
    }
    if (advice.isEmpty()) return why;
    advice << Localization::text(QStringLiteral("instance.refused.again"));
    return why + QStringList{advice.join(QLatin1Char(' '))};
}

QStringList InstanceRefusalWindow::places(const std::vector<LockObstacle>& obstacles)
{
    QStringList lines;
    for (const LockObstacle& obstacle : obstacles) lines << obstacleText(obstacle);
    return lines;
}

InstanceRefusalWindow::InstanceRefusalWindow(const std::vector<LockObstacle>& obstacles, QWidget* parent)
    : RefusalWindow(QStringLiteral("instanceRefusal"),
                    Localization::text(QStringLiteral("instance.refused.windowTitle")),
                    Localization::text(QStringLiteral("instance.refused.title")), explanation(obstacles),
                    places(obstacles), parent)
{
}

}  // namespace vessa
