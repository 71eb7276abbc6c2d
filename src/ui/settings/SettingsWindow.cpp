/*
 * Builds the settings window as a fixed-size tab widget holding three pages, added in the order
 * general, updates, about, so that showTab can pick a page by the enum's integer value. The
 * general page puts the alert preferences section, seeded from the stored notification
 * preferences, inside a scroll area. The updates and about pages take the updater, version and
 * contact address from the services. A window-wide action closes the window on Escape or Ctrl+W.
 */
#include "ui/settings/SettingsWindow.h"

#include "model/Localization.h"
#include "model/NotificationPreferences.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"
#include "ui/components/WindowTitle.h"
#include "ui/settings/AboutSettingsPage.h"
#include "ui/settings/AlertPreferencesSection.h"
#include "ui/settings/UpdatesSettingsPage.h"

#include <QAction>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vessa {

namespace {

QWidget* generalPage(const SettingsServices& services, QWidget* parent)
{
    // Preferences are read once, when the page is built; the section gets starting gigabyte values
    // computed from the stored byte thresholds and each control's minimum and maximum.
    const NotificationPreferences preferences = NotificationPreferencesStorage::loadPreferences(services.defaults);
    auto* section = new AlertPreferencesSection(
        services.notifications, services.defaults, preferences,
        AlertPreferencesSection::startingGigabytes(preferences.lowSpaceThresholdBytes,
                                                   AlertPreferencesSection::lowSpaceMinimumGB,
                                                   AlertPreferencesSection::lowSpaceMaximumGB),
        AlertPreferencesSection::startingGigabytes(preferences.largeOpportunityDeltaBytes,
                                                   AlertPreferencesSection::opportunityMinimumGB,
                                                   AlertPreferencesSection::opportunityMaximumGB));
    section->setObjectName(QStringLiteral("alertPreferences"));
    section->setContentsMargins(12, 12, 12, 12);

    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("generalPage"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the viewport's width, so the section fills the page and only
    // scrolls vertically when it is taller.
    scroll->setWidgetResizable(true);
    scroll->setWidget(section);
    return scroll;
}

}  // namespace

SettingsWindow::SettingsWindow(const SettingsServices& services, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(WindowTitle::of(Localization::text(QStringLiteral("settings.title"))));

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    // The fixed tab size, together with the layout's SetFixedSize constraint below, keeps the
    // window at the tabs' size plus the layout margins, with no user resizing.
    tabs_->setFixedSize(420, 400);
    // The highlighted-text colour comes from the window's palette at the moment each tab is added;
    // every icon is drawn at 16 pixels.
    const auto icon = [this](const char* symbol) {
        const QPalette colours = palette();
        return Theme::symbols().icon(QString::fromLatin1(symbol), Theme::hierarchical(Hierarchy::secondary),
                                     colours.color(QPalette::HighlightedText), Theme::hierarchical(Hierarchy::tertiary), 16);
    };
    // Tabs must be added in the Tab enum's order (0, 1, 2): showTab uses the enum value directly
    // as the tab index.
    tabs_->addTab(generalPage(services, tabs_), icon("gearshape"), Localization::text(QStringLiteral("settings.tab.general")));
    auto* updates = new UpdatesSettingsPage(services.updater, tabs_);
    updates->setObjectName(QStringLiteral("updatesPage"));
    tabs_->addTab(updates, icon("arrow.triangle.2.circlepath"), Localization::text(QStringLiteral("settings.tab.updates")));
    auto* about = new AboutSettingsPage(services.version, services.contactEmail, tabs_);
    about->setObjectName(QStringLiteral("aboutPage"));
    tabs_->addTab(about, icon("info.circle"), Localization::text(QStringLiteral("settings.tab.about")));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A settings window closes with the keys that close one on Linux desktops.
    auto* closing = new QAction(this);
    closing->setObjectName(QStringLiteral("closeSettingsAction"));
    closing->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    // With a window context the shortcuts fire while this window is active, whichever tab or child
    // widget has focus.
    closing->setShortcutContext(Qt::WindowShortcut);
    addAction(closing);
    connect(closing, &QAction::triggered, this, &QWidget::close);
}

void SettingsWindow::showTab(Tab tab)
{
    // A reordered or inserted tab needs the Tab enum changed to match, or this selects the wrong
    // page.
    tabs_->setCurrentIndex(static_cast<int>(tab));
}

}  // namespace vessa
