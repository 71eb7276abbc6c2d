#pragma once

#include "model/NotificationPreferences.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;

namespace vessa {

class NotificationDelivering;
class UserDefaults;

// The user's alert switches and thresholds: low free space, a large new cleanup opportunity
// and a finished scan. Every change the user makes is saved at once; switching an alert on
// asks for permission to show notifications.
class AlertPreferencesSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int lowSpaceMinimumGB = 5;
    static constexpr int lowSpaceMaximumGB = 50;
    static constexpr int opportunityMinimumGB = 1;
    static constexpr int opportunityMaximumGB = 20;

    // The starting gigabyte values come from the caller (startingGigabytes), so that a stored
    // threshold outside a slider's range shows at the nearest end without being rewritten.
    AlertPreferencesSection(NotificationDelivering& notifications, UserDefaults& defaults,
                            NotificationPreferences preferences, double lowSpaceGB, double opportunityDeltaGB,
                            QWidget* parent = nullptr);

    // bytes / 10^9, kept with its fraction, clamped into minimum...maximum.
    static double startingGigabytes(qint64 bytes, int minimum, int maximum);
    // Whole decimal gigabytes as bytes.
    static qint64 bytesForGigabytes(int gigabytes);

    const NotificationPreferences& preferences() const { return preferences_; }

private:
    struct Threshold {
        QWidget* rows = nullptr;
        QLabel* text = nullptr;
        QSlider* slider = nullptr;
        QString textKey;
    };

    QWidget* makeSection(const QString& name, const char* headerKey, const char* toggleKey, bool on,
                         QCheckBox** toggle, QLabel** unavailable);
    void makeThreshold(QWidget* section, const QString& name, const char* textKey, const char* sliderKey,
                       int minimum, int maximum, double startGB, Threshold& threshold);
    void showThreshold(Threshold& threshold, double gigabytes);
    void handleToggleChange(bool on, QLabel* unavailable);
    void applyLowSpaceThreshold(int gigabytes);
    void applyOpportunityThreshold(int gigabytes);
    void save();

    NotificationDelivering& notifications_;
    UserDefaults& defaults_;
    NotificationPreferences preferences_;
    QCheckBox* lowSpaceToggle_ = nullptr;
    QCheckBox* opportunityToggle_ = nullptr;
    QCheckBox* scanCompletedToggle_ = nullptr;
    Threshold lowSpace_;
    Threshold opportunity_;
};

}  // namespace vessa
