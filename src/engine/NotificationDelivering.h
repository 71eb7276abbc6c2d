#pragma once

#include "model/NotificationPreferences.h"

#include <QtGlobal>

#include <functional>

namespace vessa {

// Shows the user's alerts. Both calls are made on the main thread and answer there, once and
// after the call has returned; neither reports an error.
class NotificationDelivering {
public:
    virtual ~NotificationDelivering() = default;
    // granted: the user allows alerts. A refused or failed request answers false.
    virtual void requestAuthorization(std::function<void(bool granted)> completion) = 0;
    // The low-space count is shown by the low-space alert, the opportunity count by the other
    // two. delivered: the alert was handed to the notification server; false when it was
    // dropped (no permission, or the server refused it), so a caller can leave the kind's
    // cool-down alone. completion may be empty.
    virtual void deliver(NotificationAlertKind kind, qint64 lowSpaceBytes, qint64 opportunityBytes,
                         std::function<void(bool delivered)> completion) = 0;
};

}  // namespace vessa
