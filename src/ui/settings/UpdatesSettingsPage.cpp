#include "ui/settings/UpdatesSettingsPage.h"

#include "model/Localization.h"
#include "platform/Updater.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vessa {

namespace {

QLabel* label(const QString& key, const QString& role, QWidget* parent)
{
    auto* text = new QLabel(Localization::text(key), parent);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setProperty("vessaRole", role);
    return text;
}

QLabel* sectionCaption(const QString& key, QWidget* parent)
{
    auto* caption = label(key, QStringLiteral("sectionCaption"), parent);
    caption->setText(caption->text().toUpper());
    return caption;
}

}  // namespace

UpdatesSettingsPage::UpdatesSettingsPage(Updater& updater, QWidget* parent) : QWidget(parent), updater_(updater)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* automaticSection = new QVBoxLayout;
    automaticSection->setSpacing(10);
    automaticSection->addWidget(sectionCaption(QStringLiteral("settings.updates.automatic.section"), this));
    automatic_ = new QCheckBox(Localization::text(QStringLiteral("settings.updates.automatic")), this);
    automatic_->setObjectName(QStringLiteral("automaticChecks"));
    automaticSection->addWidget(automatic_);
    auto* description = label(QStringLiteral("settings.updates.automatic.description"), QStringLiteral("caption"), this);
    description->setContentsMargins(24, 0, 0, 0);
    automaticSection->addWidget(description);
    layout->addLayout(automaticSection);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* manualSection = new QVBoxLayout;
    manualSection->setSpacing(10);
    manualSection->addWidget(sectionCaption(QStringLiteral("settings.updates.manual.section"), this));
    check_ = new QPushButton(Localization::text(QStringLiteral("menu.checkForUpdates")), this);
    check_->setObjectName(QStringLiteral("checkForUpdates"));
    manualSection->addWidget(check_, 0, Qt::AlignLeft);
    unavailable_ = label(QStringLiteral("settings.updates.unavailable"), QStringLiteral("secondary"), this);
    unavailable_->setObjectName(QStringLiteral("updatesUnavailable"));
    manualSection->addWidget(unavailable_);
    layout->addLayout(manualSection);
    layout->addStretch(1);

    connect(automatic_, &QCheckBox::toggled, this,
            [this](bool on) { updater_.setAutomaticallyChecksForUpdates(on); });
    connect(check_, &QPushButton::clicked, this, [this] { updater_.checkForUpdates(); });
    refresh();
}

void UpdatesSettingsPage::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

void UpdatesSettingsPage::refresh()
{
    {
        const QSignalBlocker blocker(automatic_);
        automatic_->setChecked(updater_.automaticallyChecksForUpdates());
    }
    const bool canCheck = updater_.canCheckForUpdates();
    check_->setEnabled(canCheck);
    unavailable_->setVisible(!canCheck);
}

}  // namespace vessa
