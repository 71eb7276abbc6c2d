/*
 * Checks the settings window and its parts: the alert preferences section, the updates and about
 * pages and the acknowledgements dialog. AlertFixture builds one section over fake notifications
 * and an in-memory UserDefaults, with starting slider values from startingGigabytes, and reads
 * back what the section stored through NotificationPreferencesStorage. SettingsFixture gives a
 * whole window a fake updater, fake notifications and defaults. The tests drive the widgets by
 * object name with findChild and Qt's test clicks, then compare the fakes' counters and the stored
 * values, with texts taken from Localization rather than fixed wording.
 */
#include "UiFakes.h"

#include "model/Localization.h"
#include "model/NotificationPreferences.h"
#include "platform/UserDefaults.h"
#include "ui/settings/AboutSettingsPage.h"
#include "ui/settings/AcknowledgementsDialog.h"
#include "ui/settings/AlertPreferencesSection.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/ThirdPartyAcknowledgement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace vessa {
namespace {

using test::FakeNotifications;
using test::FakeUpdater;

// The key the preferences record is stored under; saved() checks only that something exists there.
constexpr const char* preferencesKey = NotificationPreferencesStorage::preferencesKey;

// Owns what a SettingsWindow is given; declared before the window in each test, it is destroyed
// after it.
struct SettingsFixture {
    FakeUpdater updater;
    FakeNotifications notifications;
    UserDefaults defaults;
};

struct AlertFixture {
    FakeNotifications notifications;
    UserDefaults defaults;  // in memory
    std::unique_ptr<AlertPreferencesSection> section;

    explicit AlertFixture(NotificationPreferences preferences = {})
    {
        // Starting low space thresholds are clamped to 5 through 50 GB and opportunity deltas to 1
        // through 20 GB, the ranges the slider cases use.
        section = std::make_unique<AlertPreferencesSection>(
            notifications, defaults, preferences,
            AlertPreferencesSection::startingGigabytes(preferences.lowSpaceThresholdBytes, 5, 50),
            AlertPreferencesSection::startingGigabytes(preferences.largeOpportunityDeltaBytes, 1, 20));
    }
    template <typename T>
    T* child(const char* name) const
    {
        // Children are found by object name; a misspelt name gives null.
        return section->findChild<T*>(QString::fromLatin1(name));
    }
    // Loads from the defaults on each call, so it sees the section's latest write.
    NotificationPreferences stored() const { return NotificationPreferencesStorage::loadPreferences(defaults); }
    bool saved() const { return defaults.object(QString::fromLatin1(preferencesKey)).has_value(); }
};

TEST(AlertPreferencesSection, StartingValuesAreClampedAndKeepTheirFraction)
{
    struct Case { qint64 bytes; int minimum; int maximum; double expected; };
    // Bytes become decimal gigabytes, divided by 1e9 and then clamped: 7.5e9 gives 7.5 within 5 to
    // 50, 2e9 rises to 5, 60e9 falls to 50, and 0 gives the minimum.
    const Case cases[] = {
        {2'000'000'000, 5, 50, 5},       {7'500'000'000, 5, 50, 7.5},  {60'000'000'000, 5, 50, 50},
        {10'000'000'000, 5, 50, 10},     {0, 5, 50, 5},                {5'000'000'000, 1, 20, 5},
        {500'000'000, 1, 20, 1},         {25'000'000'000, 1, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_DOUBLE_EQ(AlertPreferencesSection::startingGigabytes(c.bytes, c.minimum, c.maximum), c.expected);
    }
}

TEST(AlertPreferencesSection, SliderPositionsAreStoredAsDecimalGigabytes)
{
    struct Case { const char* slider; int value; qint64 lowSpace; qint64 opportunity; };
    // Moving one slider stores its value times 1e9 bytes while the other keeps its default of 10
    // GB for low space or 5 GB for the opportunity delta.
    const Case cases[] = {
        {"lowSpaceSlider", 5, 5'000'000'000, 5'000'000'000},
        {"lowSpaceSlider", 50, 50'000'000'000, 5'000'000'000},
        {"lowSpaceSlider", 12, 12'000'000'000, 5'000'000'000},
        {"opportunitySlider", 1, 10'000'000'000, 1'000'000'000},
        {"opportunitySlider", 20, 10'000'000'000, 20'000'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + std::to_string(c.value));
        AlertFixture fixture;
        fixture.child<QSlider>(c.slider)->setValue(c.value);
        EXPECT_EQ(fixture.stored().lowSpaceThresholdBytes, c.lowSpace);
        EXPECT_EQ(fixture.stored().largeOpportunityDeltaBytes, c.opportunity);
        // Moving a slider never asks for notification permission.
        EXPECT_EQ(fixture.notifications.authorizationRequests, 0);
    }
}

TEST(AlertPreferencesSection, OpeningSavesAndRequestsNothingAndShowsTheStoredFraction)
{
    NotificationPreferences preferences;
    preferences.lowSpaceThresholdBytes = 7'500'000'000;
    preferences.largeOpportunityDeltaBytes = 2'000'000'000;
    AlertFixture fixture(preferences);
    fixture.section->show();
    // Showing alone writes nothing: the record stays absent until the user changes something.
    EXPECT_FALSE(fixture.saved());
    EXPECT_EQ(fixture.notifications.authorizationRequests, 0);
    // 7.5 GB keeps its fraction in the label, while 2 GB shows with no decimal.
    EXPECT_TRUE(fixture.child<QLabel>("lowSpaceThresholdText")->text().contains(QStringLiteral("7.5")));
    EXPECT_TRUE(fixture.child<QLabel>("opportunityThresholdText")->text().contains(QStringLiteral("2 GB")));

    // The first move stores a whole number and the text follows it.
    fixture.child<QSlider>("lowSpaceSlider")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // 7.5 plus one step gives 8, not 8.5, since a QSlider holds whole values.
    EXPECT_EQ(fixture.stored().lowSpaceThresholdBytes, 8'000'000'000);
    EXPECT_TRUE(fixture.child<QLabel>("lowSpaceThresholdText")->text().contains(QStringLiteral("8 GB")));
}

TEST(AlertPreferencesSection, SwitchingOnSavesAndAsksOnceSwitchingOffOnlySaves)
{
    // requests is the expected number of authorization requests; noticeShown says whether the
    // matching Unavailable label appears.
    struct Case { const char* toggle; bool startOn; bool grant; int requests; bool noticeShown; };
    const Case cases[] = {
        {"lowSpaceToggle", true, true, 0, false},       // switched off
        {"opportunityToggle", true, true, 0, false},    // switched off
        {"scanCompletedToggle", false, true, 1, false}, // switched on, allowed
        {"scanCompletedToggle", false, false, 1, true}, // switched on, no notification server
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toggle);
        NotificationPreferences preferences;
        // scanCompleted starts off so a click switches it on; the two threshold alerts start on by
        // default.
        preferences.scanCompletedEnabled = false;
        AlertFixture fixture(preferences);
        // grant decides what the fake answers when permission is asked.
        fixture.notifications.grant = c.grant;
        fixture.section->show();
        auto* toggle = fixture.child<QCheckBox>(c.toggle);
        ASSERT_EQ(toggle->isChecked(), c.startOn);
        // Clicks 8 pixels in from the left at half the toggle's height.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
        EXPECT_EQ(toggle->isChecked(), !c.startOn);
        ASSERT_TRUE(fixture.saved());
        EXPECT_EQ(fixture.notifications.authorizationRequests, c.requests);
        // Dropping the six characters of "Toggle" gives the base name: lowSpace, opportunity or
        // scanCompleted.
        const QString base = QString::fromLatin1(c.toggle).chopped(6);
        EXPECT_EQ(fixture.section->findChild<QLabel*>(base + QStringLiteral("Unavailable"))->isVisible(), c.noticeShown);
        // The switch stays as the user set it, refused or not, and the thresholds keep their bytes.
        const NotificationPreferences stored = fixture.stored();
        EXPECT_EQ(stored.lowSpaceThresholdBytes, 10'000'000'000);
        EXPECT_EQ(stored.largeOpportunityDeltaBytes, 5'000'000'000);
        // A threshold alert switched off hides its threshold widget; scanCompleted has none and is
        // checked as stored on instead.
        if (base != QStringLiteral("scanCompleted")) {
            EXPECT_FALSE(fixture.section->findChild<QWidget*>(base + QStringLiteral("Threshold"))->isVisible());
        } else {
            EXPECT_TRUE(stored.scanCompletedEnabled);
        }
    }
}


TEST(AlertPreferencesSection, WithNoStoredRecordShowsTheDefaults)
{
    SettingsFixture f;
    // With no stored record the section shows both threshold switches on at 10 GB and 5 GB and
    // scan completion off.
    SettingsWindow window({f.updater, f.notifications, f.defaults, {}, {}});
    window.show();
    EXPECT_TRUE(window.findChild<QCheckBox*>(QStringLiteral("lowSpaceToggle"))->isChecked());
    EXPECT_EQ(window.findChild<QSlider*>(QStringLiteral("lowSpaceSlider"))->value(), 10);
    EXPECT_TRUE(window.findChild<QCheckBox*>(QStringLiteral("opportunityToggle"))->isChecked());
    EXPECT_EQ(window.findChild<QSlider*>(QStringLiteral("opportunitySlider"))->value(), 5);
    EXPECT_FALSE(window.findChild<QCheckBox*>(QStringLiteral("scanCompletedToggle"))->isChecked());
    // Showing the defaults does not write them.
    EXPECT_FALSE(f.defaults.object(QString::fromLatin1(preferencesKey)).has_value());
}

TEST(SettingsWindow, HasThreeTabsAtTheFixedSize)
{
    SettingsFixture f;
    SettingsWindow window({f.updater, f.notifications, f.defaults, QStringLiteral("0.1"), {}});
    window.show();
    ASSERT_EQ(window.tabs()->count(), 3);
    EXPECT_EQ(window.tabs()->tabText(0), Localization::text(QStringLiteral("settings.tab.general")));
    EXPECT_EQ(window.tabs()->tabText(1), Localization::text(QStringLiteral("settings.tab.updates")));
    EXPECT_EQ(window.tabs()->tabText(2), Localization::text(QStringLiteral("settings.tab.about")));
    // The fixed size is checked on the tab widget, not on the window.
    EXPECT_EQ(window.tabs()->size(), QSize(420, 400));
    // Tab::about selects the third tab, index 2.
    window.showTab(SettingsWindow::Tab::about);
    EXPECT_EQ(window.tabs()->currentIndex(), 2);
}

TEST(SettingsWindow, UpdatesFollowTheUpdater)
{
    struct Case { bool canCheck; };
    // Each case gets a fresh fixture and window, so the fake's counters start at zero.
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.canCheck);
        SettingsFixture f;
        f.updater.canCheck = c.canCheck;
        SettingsWindow window({f.updater, f.notifications, f.defaults, {}, {}});
        window.showTab(SettingsWindow::Tab::updates);
        window.show();
        auto* check = window.findChild<QPushButton*>(QStringLiteral("checkForUpdates"));
        EXPECT_EQ(check->isEnabled(), c.canCheck);
        // A click on a disabled button does nothing, so checks stays 0 when the updater cannot
        // check.
        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_EQ(f.updater.checks, c.canCheck ? 1 : 0);

        // Automatic checks are offered only by an updater that can check; otherwise the switch
        // is off and disabled, whatever was stored, and the page says why, once for both.
        auto* automatic = window.findChild<QCheckBox*>(QStringLiteral("automaticChecks"));
        EXPECT_EQ(automatic->isEnabled(), c.canCheck);
        const QString reason = Localization::text(QStringLiteral("settings.updates.unavailable"));
        int shown = 0;
        // Counts visible labels showing the reason: one notice for the page, not one per control.
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == reason) ++shown;
        }
        EXPECT_EQ(shown, c.canCheck ? 0 : 1);
        // Changing the fake behind the window, then leaving and reopening the tab, shows whether
        // the tab reloads from the updater.
        f.updater.automatic = true;
        window.showTab(SettingsWindow::Tab::general);
        window.showTab(SettingsWindow::Tab::updates);
        // An updater that cannot check shows the switch off even while it reports automatic.
        EXPECT_EQ(automatic->isChecked(), c.canCheck);
        f.updater.automatic = false;
        window.showTab(SettingsWindow::Tab::general);
        window.showTab(SettingsWindow::Tab::updates);
        // The click is ignored on the disabled switch; on an enabled one it turns automatic checks
        // on in the updater.
        QTest::mouseClick(automatic, Qt::LeftButton);
        EXPECT_EQ(f.updater.automatic, c.canCheck);
        // Reopening the tab shows the updater's value, whatever changed it.
        f.updater.automatic = false;
        window.showTab(SettingsWindow::Tab::general);
        window.showTab(SettingsWindow::Tab::updates);
        EXPECT_FALSE(automatic->isChecked());
    }
}

TEST(SystemPackagesUpdater, CannotCheckAndKeepsTheAutomaticSetting)
{
    // Both updaters read the same defaults, so the second sees what the first stored.
    UserDefaults defaults;
    SystemPackagesUpdater updater(defaults);
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    updater.setAutomaticallyChecksForUpdates(true);
    // A new updater over the same defaults reads the setting back, although it still cannot check.
    EXPECT_TRUE(SystemPackagesUpdater(defaults).automaticallyChecksForUpdates());
}

TEST(AboutSettingsPage, VersionLineAndContact)
{
    // An empty version shows as an em dash.
    EXPECT_EQ(AboutSettingsPage::versionString(QString()), QStringLiteral("\u2014"));
    EXPECT_EQ(AboutSettingsPage::versionString(QStringLiteral("0.1")), QStringLiteral("0.1"));

    struct Case { const char* address; const char* link; };
    // Only a single plain address with a local part and a domain, no space and no query, becomes a
    // mailto link; blank or malformed input gives an empty string.
    const Case cases[] = {
        {"", ""}, {"   ", ""}, {"hello@example.org", "mailto:hello@example.org"}, {"no-at-sign", ""},
        {"a@b@c", ""}, {"a b@c.org", ""}, {"x@y.org?subject=hi", ""}, {"@y.org", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(AboutSettingsPage::contactLink(QString::fromLatin1(c.address)), QString::fromLatin1(c.link));
    }

    AboutSettingsPage withoutAddress({}, {});
    // Without an address the contact section is not created at all.
    EXPECT_EQ(withoutAddress.findChild<QGroupBox*>(QStringLiteral("contactSection")), nullptr);
    EXPECT_TRUE(withoutAddress.findChild<QLabel*>(QStringLiteral("versionLine"))->text().contains(QStringLiteral("\u2014")));
    AboutSettingsPage withAddress(QStringLiteral("1.2"), QStringLiteral("hello@example.org"));
    EXPECT_NE(withAddress.findChild<QGroupBox*>(QStringLiteral("contactSection")), nullptr);
    EXPECT_TRUE(withAddress.findChild<QLabel*>(QStringLiteral("versionLine"))->text().contains(QStringLiteral("1.2")));
}

TEST(Acknowledgements, ListTheShippedComponentsWithTheirLicences)
{
    const auto& all = ThirdPartyAcknowledgement::all();
    // Exactly five components, in the fixed order listed below.
    ASSERT_EQ(all.size(), 5u);
    const QStringList names = {QStringLiteral("Qt 6"), QStringLiteral("JSON for Modern C++ (nlohmann/json)"),
                               QStringLiteral("libplist"), QStringLiteral("ICU"), QStringLiteral("Material Icons")};
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name.toStdString());
        EXPECT_EQ(all[i].name, names[static_cast<int>(i)]);
        EXPECT_FALSE(all[i].copyright.isEmpty());
        // More than 500 characters rules out an empty or stub licence body.
        EXPECT_GT(all[i].licenseBody().size(), 500);
    }

    AcknowledgementsDialog dialog;
    dialog.show();
    EXPECT_GE(dialog.minimumSize().width(), 420);
    EXPECT_GE(dialog.minimumSize().height(), 320);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("acknowledgementList"));
    ASSERT_EQ(list->count(), 5);
    // Emits itemClicked directly for the third item, as a click on it would, which must show its
    // licence text.
    list->itemClicked(list->item(2));
    auto* license = dialog.findChild<QPlainTextEdit*>(QStringLiteral("licenseText"));
    EXPECT_TRUE(license->isVisible());
    EXPECT_TRUE(license->isReadOnly());
    EXPECT_TRUE(license->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(license->toPlainText().contains(QStringLiteral("LESSER GENERAL PUBLIC LICENSE")));
    // Done closes the dialog.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("doneButton")), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace vessa
