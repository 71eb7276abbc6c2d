/*
 * Builds the Posters StreamSink delivers through: one runs each call at once, the other queues it
 * to a receiver's thread.
 */
#include "platform/Stream.h"

#include <QMetaObject>

namespace vessa {

Poster directPoster()
{
    return [](std::function<void()> call) { call(); };
}

Poster queuedPoster(QObject* receiver)
{
    QPointer<QObject> guarded(receiver);
    return [guarded](std::function<void()> call) {
        QObject* target = guarded.data();
        // A destroyed receiver reads as null here, so its call is dropped.
        if (target == nullptr) return;
        QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
    };
}

}  // namespace vessa
