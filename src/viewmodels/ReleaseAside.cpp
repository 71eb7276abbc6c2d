#include "viewmodels/ReleaseAside.h"

#include "platform/SerialQueue.h"

namespace vessa {

void releaseOnReleaseThread(std::function<void()> release)
{
    // Never destroyed: a release may still be queued when the process exits.
    static SerialQueue* const queue = new SerialQueue(QStringLiteral("com.vessa.release"));
    queue->async(std::move(release));
}

}  // namespace vessa
