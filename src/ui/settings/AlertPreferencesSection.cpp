/*
 * Builds the three alert sections (low free space, large cleanup opportunity, finished scan), each
 * with a checkbox and a hidden notice for refused permission; the first two also carry a gigabyte
 * slider that is shown only while its checkbox is on. The constructor takes an already filled
 * preferences copy and starting gigabyte values, places them into the widgets with no signals
 * connected or with signals blocked, and only then wires the user-facing signals, so building the
 * page writes nothing. After that, every toggle and slider change updates preferences_, then
 * writes the whole struct through save() to the given defaults. Switching an alert on also asks
 * the notification service for permission, and its answer shows or hides that section's notice.
 */
#include "ui/settings/AlertPreferencesSection.h"

#include "engine/NotificationDelivering.h"
#include "model/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/components/Theme.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace vessa {

namespace {

// Thresholds count decimal gigabytes: one gigabyte is 10^9 bytes, not 2^30.
constexpr qint64 bytesPerGigabyte = 1'000'000'000;

// A whole value reads without a fraction; a stored value such as 7.5 keeps its one decimal
// until the slider moves, so that the text never claims a threshold that is not stored.
QString gigabyteText(double gigabytes)
{
    const QLocale locale = Localization::numberLocale();
    // A whole value is printed through an integer, so 7.0 reads "7" with no ".0", while 7.5 reads
    // "7.5" in the locale's decimal style.
    if (gigabytes == std::trunc(gigabytes)) return locale.toString(static_cast<qint64>(gigabytes));
    return locale.toString(gigabytes, 'f', 1);
}

}  // namespace

// The order matters: each makeThreshold needs its section and that section's checkbox to exist
// already, and the connections come last so the starting values trigger no save.
AlertPreferencesSection::AlertPreferencesSection(NotificationDelivering& notifications, UserDefaults& defaults,
                                                 NotificationPreferences preferences, double lowSpaceGB,
                                                 double opportunityDeltaGB, QWidget* parent)
    : QWidget(parent), notifications_(notifications), defaults_(defaults), preferences_(preferences)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // makeSection fills this pointer; the lambda below captures it by value so that its toggle
    // knows which notice to show or hide.
    QLabel* lowSpaceUnavailable = nullptr;
    QWidget* lowSpace = makeSection(QStringLiteral("lowSpace"), "alert.preferences.lowSpace.section",
                                    "alert.preferences.lowSpace.toggle", preferences_.lowSpaceEnabled,
                                    &lowSpaceToggle_, &lowSpaceUnavailable);
    // lowSpace_ and opportunity_ are filled here; the toggle lambdas later show or hide their
    // rows.
    makeThreshold(lowSpace, QStringLiteral("lowSpace"), "alert.preferences.lowSpace.threshold %@",
                  "alert.preferences.lowSpace.slider", lowSpaceMinimumGB, lowSpaceMaximumGB, lowSpaceGB, lowSpace_);

    QLabel* opportunityUnavailable = nullptr;
    QWidget* opportunity = makeSection(QStringLiteral("opportunity"), "alert.preferences.opportunity.section",
                                       "alert.preferences.opportunity.toggle", preferences_.largeOpportunityEnabled,
                                       &opportunityToggle_, &opportunityUnavailable);
    makeThreshold(opportunity, QStringLiteral("opportunity"), "alert.preferences.opportunity.threshold %@",
                  "alert.preferences.opportunity.slider", opportunityMinimumGB, opportunityMaximumGB,
                  opportunityDeltaGB, opportunity_);

    // The scan-completed section has no threshold, so its toggle only changes the flag and saves.
    QLabel* scanCompletedUnavailable = nullptr;
    QWidget* scanCompleted = makeSection(
        QStringLiteral("scanCompleted"), "alert.preferences.scanCompleted.section",
        "alert.preferences.scanCompleted.toggle", preferences_.scanCompletedEnabled, &scanCompletedToggle_,
        &scanCompletedUnavailable);

    layout->addWidget(lowSpace);
    layout->addWidget(opportunity);
    layout->addWidget(scanCompleted);
    layout->addStretch(1);

    // Connected after the starting values are in place: showing the section saves nothing.
    connect(lowSpaceToggle_, &QCheckBox::toggled, this, [this, lowSpaceUnavailable](bool on) {
        preferences_.lowSpaceEnabled = on;
        lowSpace_.rows->setVisible(on);
        handleToggleChange(on, lowSpaceUnavailable);
    });
    connect(opportunityToggle_, &QCheckBox::toggled, this, [this, opportunityUnavailable](bool on) {
        preferences_.largeOpportunityEnabled = on;
        opportunity_.rows->setVisible(on);
        handleToggleChange(on, opportunityUnavailable);
    });
    connect(scanCompletedToggle_, &QCheckBox::toggled, this, [this, scanCompletedUnavailable](bool on) {
        preferences_.scanCompletedEnabled = on;
        handleToggleChange(on, scanCompletedUnavailable);
    });
    // valueChanged fires on each one-gigabyte step, including steps during a drag, and each step
    // saves.
    connect(lowSpace_.slider, &QSlider::valueChanged, this, &AlertPreferencesSection::applyLowSpaceThreshold);
    connect(opportunity_.slider, &QSlider::valueChanged, this, &AlertPreferencesSection::applyOpportunityThreshold);
}

double AlertPreferencesSection::startingGigabytes(qint64 bytes, int minimum, int maximum)
{
    // Worked example with range 5...50: 7,500,000,000 bytes gives 7.5 and is kept, 2,000,000,000
    // gives 2 and is raised to 5, and 80,000,000,000 gives 80 and is lowered to 50.
    double value = static_cast<double>(bytes) / static_cast<double>(bytesPerGigabyte);
    if (value <= minimum) value = minimum;
    if (value > maximum) value = maximum;
    return value;
}

qint64 AlertPreferencesSection::bytesForGigabytes(int gigabytes)
{
    // Widening to qint64 before multiplying matters: 5 × 10^9 already exceeds the 32-bit int
    // range.
    return static_cast<qint64>(gigabytes) * bytesPerGigabyte;
}

QWidget* AlertPreferencesSection::makeSection(const QString& name, const char* headerKey, const char* toggleKey,
                                              bool on, QCheckBox** toggle, QLabel** unavailable)
{
    // Headers and labels are looked up by key, so the caller passes untranslated Latin-1 keys.
    auto* box = new QGroupBox(Localization::text(QString::fromLatin1(headerKey)), this);
    box->setFont(Theme::font(TextStyle::headline));
    box->setObjectName(name + QStringLiteral("Section"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);

    *toggle = new QCheckBox(Localization::text(QString::fromLatin1(toggleKey)), box);
    (*toggle)->setFont(Theme::font(TextStyle::body));
    (*toggle)->setObjectName(name + QStringLiteral("Toggle"));
    (*toggle)->setChecked(on);
    // setChecked ran before any connection exists, so the starting state emits nothing that saves.
    layout->addWidget(*toggle);

    // Shown only after a request for permission was refused; the switch and setting stay.
    *unavailable = new QLabel(Localization::text(QStringLiteral("alert.preferences.unavailable")), box);
    (*unavailable)->setObjectName(name + QStringLiteral("Unavailable"));
    (*unavailable)->setTextFormat(Qt::PlainText);
    (*unavailable)->setWordWrap(true);
    (*unavailable)->setFont(Theme::font(TextStyle::caption));
    // The notice uses the warning colour and stays hidden until a permission answer comes back
    // refused.
    Theme::setTextColor(*unavailable, Theme::color(NamedColor::VessaWarning));
    (*unavailable)->hide();
    layout->addWidget(*unavailable);
    return box;
}

void AlertPreferencesSection::makeThreshold(QWidget* section, const QString& name, const char* textKey,
                                            const char* sliderKey, int minimum, int maximum, double startGB,
                                            Threshold& threshold)
{
    threshold.textKey = QString::fromLatin1(textKey);
    threshold.rows = new QWidget(section);
    threshold.rows->setObjectName(name + QStringLiteral("Threshold"));
    auto* rows = new QVBoxLayout(threshold.rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    threshold.text = new QLabel(threshold.rows);
    threshold.text->setObjectName(name + QStringLiteral("ThresholdText"));
    threshold.text->setTextFormat(Qt::PlainText);
    threshold.text->setFont(Theme::font(TextStyle::subheadline));
    Theme::setTextColor(threshold.text, Theme::color(NamedColor::VessaMuted));
    rows->addWidget(threshold.text);

    threshold.slider = new QSlider(Qt::Horizontal, threshold.rows);
    threshold.slider->setFont(Theme::font(TextStyle::body));
    threshold.slider->setObjectName(name + QStringLiteral("Slider"));
    threshold.slider->setAccessibleName(Localization::text(QString::fromLatin1(sliderKey)));
    // Single and page steps are both 1, so arrow keys and clicks on the track each move exactly
    // one gigabyte.
    threshold.slider->setRange(minimum, maximum);
    threshold.slider->setSingleStep(1);
    threshold.slider->setPageStep(1);
    {
        // Placing the start value is not a user move: nothing may be saved for it.
        const QSignalBlocker blocker(threshold.slider);
        // The slider holds only whole gigabytes, so a stored 7.5 places the handle at 7, while
        // showThreshold below still prints 7.5 until the user moves it.
        threshold.slider->setValue(static_cast<int>(std::trunc(startGB)));
    }
    rows->addWidget(threshold.slider);
    showThreshold(threshold, startGB);

    section->layout()->addWidget(threshold.rows);
    // The first checkbox under the section is the one makeSection created, so the rows start
    // visible exactly when that alert starts switched on.
    const auto* toggle = section->findChild<QCheckBox*>();
    threshold.rows->setVisible(toggle && toggle->isChecked());
}

void AlertPreferencesSection::showThreshold(Threshold& threshold, double gigabytes)
{
    threshold.text->setText(Localization::formatted(threshold.textKey, {gigabyteText(gigabytes)},
                                                    gigabyteText(gigabytes)));
}

void AlertPreferencesSection::handleToggleChange(bool on, QLabel* unavailable)
{
    // The flag was already set by the calling lambda, so this save stores the new state whether
    // the switch went on or off.
    save();
    const bool anyOn =
        preferences_.lowSpaceEnabled || preferences_.largeOpportunityEnabled || preferences_.scanCompletedEnabled;
    // Switching off never asks for permission; only turning an alert on does.
    if (!on || !anyOn) return;
    // The permission answer may arrive after this widget is gone, so a QPointer guards the notice
    // and a destroyed label is simply left alone.
    QPointer<QLabel> notice(unavailable);
    notifications_.requestAuthorization([notice](bool granted) {
        // A refusal shows this section's notice, and a later grant hides it again; the switch
        // itself is left as the user set it.
        if (notice) notice->setVisible(!granted);
    });
}

void AlertPreferencesSection::applyLowSpaceThreshold(int gigabytes)
{
    // The slider's whole value is stored as bytes, replacing any fractional starting value, for
    // example 12 becomes 12,000,000,000.
    preferences_.lowSpaceThresholdBytes = bytesForGigabytes(gigabytes);
    showThreshold(lowSpace_, gigabytes);
    save();
}

void AlertPreferencesSection::applyOpportunityThreshold(int gigabytes)
{
    preferences_.largeOpportunityDeltaBytes = bytesForGigabytes(gigabytes);
    showThreshold(opportunity_, gigabytes);
    save();
}

void AlertPreferencesSection::save()
{
    NotificationPreferencesStorage::savePreferences(preferences_, defaults_);
}

}  // namespace vessa
