#pragma once

#include "engine/NotificationDelivering.h"
#include "platform/NotificationCenter.h"

#include <memory>

namespace vessa {

// The application's bridge to user notifications: asks for permission and shows the three
// alert kinds at once, with a localized title and body. Deciding whether an alert is due is
// the caller's business.
class NotificationService final : public NotificationDelivering {
public:
    explicit NotificationService(std::shared_ptr<NotificationCenter> center);

    // The process's instance over the desktop's notification server, created on first use.
    static std::shared_ptr<NotificationService> shared();

    void requestAuthorization(std::function<void(bool granted)> completion) override;
    void deliver(NotificationAlertKind kind, qint64 lowSpaceBytes, qint64 opportunityBytes,
                 std::function<void(bool delivered)> completion) override;

    // The title and body of an alert in the current localization.
    static NotificationContent content(NotificationAlertKind kind, qint64 lowSpaceBytes, qint64 opportunityBytes);
    // The kind's raw value, "-" and a fresh upper-case UUID: no alert replaces an earlier one.
    static QString requestIdentifier(NotificationAlertKind kind);

    const std::shared_ptr<NotificationCenter>& center() const { return center_; }

private:
    std::shared_ptr<NotificationCenter> center_;
};

}  // namespace vessa
