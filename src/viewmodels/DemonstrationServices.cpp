/*
 * Implements the demonstration's executor and notifier: each deletion throws a DeletionError
 * naming the item, and both notifier calls answer false on a zero-delay timer, so completions run
 * only after the call returns.
 */
#include "viewmodels/DemonstrationServices.h"

#include "engine/DeletionErrors.h"
#include "model/LocalizedStrings.h"

#include <QTimer>

namespace vessa {

qint64 DemonstrationExecutor::deleteItem(const ScannableItem& item)
{
    throw DeletionError(item.name, LocalizedStrings::text("error.delete.demonstration"));
}

// Answers come after the call has returned, as the real notifier's do.
void SilentNotifier::requestAuthorization(std::function<void(bool granted)> completion)
{
    if (completion) QTimer::singleShot(0, [completion = std::move(completion)] { completion(false); });
}

void SilentNotifier::deliver(NotificationAlertKind, qint64, qint64, std::function<void(bool delivered)> completion)
{
    // The kind and byte counts are ignored: any completion given is told that nothing was
    // delivered.
    if (completion) QTimer::singleShot(0, [completion = std::move(completion)] { completion(false); });
}

}  // namespace vessa
