/*
 * Builds the updates page as two captioned sections, the automatic-check switch with its
 * description and an unavailable note, then a divider and the manual check button. User actions go
 * straight to the updater; refresh pulls the updater's state back into the widgets, at
 * construction and each time the page is shown, and picks which of the two explanatory lines is
 * visible.
 */
#include "ui/settings/UpdatesSettingsPage.h"

#include "model/Localization.h"
#include "platform/Updater.h"
#include "ui/components/Theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vessa {

namespace {

QLabel* label(const QString& key, TextStyle style, Hierarchy level, QWidget* parent)
{
    auto* text = Theme::plainLabel(Localization::text(key), style, Theme::hierarchical(level), parent);
    text->setWordWrap(true);
    return text;
}

QLabel* sectionCaption(const QString& key, QWidget* parent)
{
    auto* caption = label(key, TextStyle::caption, Hierarchy::secondary, parent);
    // The localized text is upper-cased after lookup, so translations are stored in normal case.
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
    automatic_->setFont(Theme::font(TextStyle::body));
    auto* description =
        label(QStringLiteral("settings.updates.automatic.description"), TextStyle::caption, Hierarchy::secondary, this);
    // The 24-pixel left margin indents the description under the checkbox rather than under its
    // section caption.
    description->setContentsMargins(24, 0, 0, 0);
    automaticSection->addWidget(description);
    // Kept so refresh can hide the description when checks are unavailable.
    description_ = description;
    // Said once, under the first control it disables: it holds for the manual check too.
    unavailable_ = label(QStringLiteral("settings.updates.unavailable"), TextStyle::caption, Hierarchy::secondary, this);
    unavailable_->setObjectName(QStringLiteral("updatesUnavailable"));
    unavailable_->setContentsMargins(24, 0, 0, 0);
    automaticSection->addWidget(unavailable_);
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
    // Left alignment keeps the button at its natural width instead of stretching across the page.
    manualSection->addWidget(check_, 0, Qt::AlignLeft);
    layout->addLayout(manualSection);
    // The stretch takes up the spare height, holding both sections at the top of the page.
    layout->addStretch(1);

    // toggled fires on programmatic changes too; refresh blocks it so only the user's clicks reach
    // the updater.
    connect(automatic_, &QCheckBox::toggled, this,
            [this](bool on) { updater_.setAutomaticallyChecksForUpdates(on); });
    connect(check_, &QPushButton::clicked, this, [this] { updater_.checkForUpdates(); });
    // Runs after the connections are made; the signal blocker in refresh keeps this first
    // setChecked from writing back to the updater.
    refresh();
}

void UpdatesSettingsPage::showEvent(QShowEvent* event)
{
    // The widgets are brought up to date before the base class handles the show.
    refresh();
    QWidget::showEvent(event);
}

void UpdatesSettingsPage::refresh()
{
    const bool canCheck = updater_.canCheckForUpdates();
    {
        // A switch that can promise no check shows off, whatever an earlier version stored.
        const QSignalBlocker blocker(automatic_);
        // Inside the blocker, forcing the switch off when no check is possible does not emit
        // toggled, so the stored setting is left unchanged.
        automatic_->setChecked(canCheck && updater_.automaticallyChecksForUpdates());
    }
    automatic_->setEnabled(canCheck);
    description_->setVisible(canCheck);
    unavailable_->setVisible(!canCheck);
    check_->setEnabled(canCheck);
}

}  // namespace vessa
