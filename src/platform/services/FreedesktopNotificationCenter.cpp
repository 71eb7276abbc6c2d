/*
 * Sends notifications through the freedesktop Notifications D-Bus service, using only asynchronous
 * calls. capabilities is the basic query: the other methods first ask GetCapabilities and treat
 * any answer as a reachable, authorized server, and add then sends Notify. Completions always run
 * later on the caller's event loop, even when the bus is not connected. The bus is read through a
 * callable on each call, so a connection made later is used from then on.
 */
#include "platform/services/FreedesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

namespace vessa {
namespace {

// Answers that need no server still arrive later, on the caller's event loop, like any other.
void answerLater(std::function<void()> answer)
{
    // A zero-delay single shot runs on a later pass of the calling thread's event loop.
    QTimer::singleShot(0, std::move(answer));
}

template <class Reply, class Handler>
void whenAnswered(const QDBusPendingCall& call, Handler handler)
{
    // The watcher has no parent and deletes itself once answered; as the connection's context it
    // also decides the thread the handler runs in.
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [handler = std::move(handler)](QDBusPendingCallWatcher* finished) {
                         // The reply is taken from the finished call before the watcher is
                         // scheduled for deletion.
                         const Reply reply = *finished;
                         finished->deleteLater();
                         handler(reply);
                     });
}

}  // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection connection, QString applicationName)
    : FreedesktopNotificationCenter([connection] { return connection; }, defaultCallTimeout, std::move(applicationName))
{
}

FreedesktopNotificationCenter::FreedesktopNotificationCenter(BusAccess bus, std::chrono::milliseconds callTimeout,
                                                             QString applicationName)
    : bus_(std::move(bus)), callTimeout_(callTimeout), applicationName_(std::move(applicationName))
{
}

void FreedesktopNotificationCenter::capabilities(std::function<void(std::optional<QStringList>)> completion) const
{
    QDBusConnection connection = bus_();
    if (!connection.isConnected()) {
        answerLater([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    const QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("GetCapabilities"));
    whenAnswered<QDBusPendingReply<QStringList>>(
        connection.asyncCall(message, int(callTimeout_.count())),
        [completion = std::move(completion)](const QDBusPendingReply<QStringList>& reply) {
            if (reply.isError()) {
                completion(std::nullopt);
            } else {
                completion(reply.value());
            }
        });
}

void FreedesktopNotificationCenter::requestAuthorization(unsigned options,
                                                         std::function<void(bool granted, bool failed)> completion)
{
    (void)options;  // the server shows alerts with or without sound as its user chose
    capabilities([completion = std::move(completion)](const std::optional<QStringList>& answered) {
        // An unreachable server reads as not granted, not as a failure.
        completion(answered.has_value(), false);
    });
}

void FreedesktopNotificationCenter::authorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion)
{
    capabilities([completion = std::move(completion)](const std::optional<QStringList>& answered) {
        completion(answered ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied);
    });
}

void FreedesktopNotificationCenter::add(const NotificationRequest& request, std::function<void(bool failed)> completion)
{
    // Copies bus, timeout and name, so the later callback refers to nothing of this object.
    const BusAccess bus = bus_;
    const int timeout = int(callTimeout_.count());
    const QString applicationName = applicationName_;
    capabilities([bus, timeout, applicationName, request,
                  completion = std::move(completion)](const std::optional<QStringList>& answered) mutable {
        if (!answered) {
            // A server that cannot be reached counts as a failed add.
            completion(true);
            return;
        }
        // Where the server reads markup, file names and counts must not turn into markup.
        const bool takesMarkup = answered->contains(QStringLiteral("body-markup"));
        // With body-markup advertised, "a<b>.txt" is sent as "a&lt;b&gt;.txt"; otherwise the body
        // goes unchanged.
        const QString body = takesMarkup ? request.content.body.toHtmlEscaped() : request.content.body;
        QDBusMessage message =
            QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                           QString::fromLatin1(interfaceName), QStringLiteral("Notify"));
        // No replaced notification (0), no icon, no actions, no hints, the server's own timeout (-1).
        message << applicationName << uint(0) << QString() << request.content.title << body << QStringList()
                << QVariantMap() << int(-1);
        // The bus is fetched again for Notify, since the first answer came later.
        QDBusConnection sender = bus();
        whenAnswered<QDBusPendingReply<uint>>(
            sender.asyncCall(message, timeout),
            [completion = std::move(completion)](const QDBusPendingReply<uint>& reply) {
                // The returned notification id goes unused; only whether the call failed is
                // reported.
                completion(reply.isError());
            });
    });
}

}  // namespace vessa
