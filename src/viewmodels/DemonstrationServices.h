#pragma once

#include "engine/CleanupExecuting.h"
#include "engine/NotificationDelivering.h"

namespace vessa {

// The demonstration's executor: a sample list names no real files, so every item fails with
// a text that says why and nothing on disk is touched.
class DemonstrationExecutor final : public CleanupExecuting {
public:
    qint64 deleteItem(const ScannableItem& item) override;
};

// The demonstration's notifier: nothing is shown and nothing is asked of the user.
class SilentNotifier final : public NotificationDelivering {
public:
    void requestAuthorization(std::function<void(bool granted)> completion) override;
    void deliver(NotificationAlertKind kind, qint64 lowSpaceBytes, qint64 opportunityBytes,
                 std::function<void(bool delivered)> completion) override;
};

}  // namespace vessa
