/*
 * Builds the access screen as one centred column: a lock symbol, a bold title, wrapped body text
 * and a button, with equal stretches above and below. The view checks nothing itself; the button's
 * click is forwarded unchanged as checkRequested.
 */
#include "ui/screens/FullDiskAccessView.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vessa {

FullDiskAccessView::FullDiskAccessView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fullDiskAccess"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addStretch(1);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("accessSymbol"));
    symbol->setText(Theme::symbols().glyph(QStringLiteral("lock.shield")));
    symbol->setFont(Theme::symbols().font(48));
    Theme::setTextColor(symbol, Theme::hierarchical(Hierarchy::secondary));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = new QLabel(Localization::text(QStringLiteral("diskAccess.title")), this);
    title->setObjectName(QStringLiteral("accessTitle"));
    // Plain text keeps markup characters in localized strings from being read as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::font(TextStyle::title2, QFont::Bold));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto* body = new QLabel(Localization::text(QStringLiteral("diskAccess.body")), this);
    body->setObjectName(QStringLiteral("accessBody"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignHCenter);
    // The window is never narrower than 800, so the text always has its 400.
    body->setFixedWidth(400);
    body->setFont(Theme::font(TextStyle::body));
    // The height is measured after the font is set, so the minimum height fits the wrapped lines
    // at the fixed width of 400.
    body->setMinimumHeight(body->heightForWidth(400));
    Theme::setTextColor(body, Theme::hierarchical(Hierarchy::secondary));
    layout->addWidget(body, 0, Qt::AlignHCenter);

    auto* granted = new QPushButton(Localization::text(QStringLiteral("diskAccess.alreadyGranted")), this);
    granted->setObjectName(QStringLiteral("alreadyGranted"));
    // This connects signal to signal, so whoever owns the view decides what asking the gate again
    // means.
    connect(granted, &QPushButton::clicked, this, &FullDiskAccessView::checkRequested);
    layout->addWidget(granted, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

}  // namespace vessa
