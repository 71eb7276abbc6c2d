#include "ui/screens/FullDiskAccessView.h"

#include "model/Localization.h"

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
    symbol->setProperty("vessaSymbol", QStringLiteral("lock.shield"));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = new QLabel(Localization::text(QStringLiteral("diskAccess.title")), this);
    title->setObjectName(QStringLiteral("accessTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setProperty("vessaRole", QStringLiteral("title2"));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto* body = new QLabel(Localization::text(QStringLiteral("diskAccess.body")), this);
    body->setObjectName(QStringLiteral("accessBody"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignHCenter);
    body->setMaximumWidth(400);
    body->setProperty("vessaRole", QStringLiteral("secondary"));
    layout->addWidget(body, 0, Qt::AlignHCenter);

    auto* granted = new QPushButton(Localization::text(QStringLiteral("diskAccess.alreadyGranted")), this);
    granted->setObjectName(QStringLiteral("alreadyGranted"));
    connect(granted, &QPushButton::clicked, this, &FullDiskAccessView::checkRequested);
    layout->addWidget(granted, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

}  // namespace vessa
