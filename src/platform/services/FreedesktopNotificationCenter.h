#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vessa {

// User notifications through the desktop's notification server (org.freedesktop.Notifications
// on the session bus). There is no permission to ask for on Linux: alerts count as allowed
// when the server answers and as denied when there is no bus or no server. Calls are
// asynchronous; answers arrive on the calling thread's event loop, which must be running.
class FreedesktopNotificationCenter final : public NotificationCenter {
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* interfaceName = "org.freedesktop.Notifications";

    // The bus as it is when each call is made: a connection made later is used from then on.
    using BusAccess = std::function<QDBusConnection()>;
    // A server that does not answer within this counts as no server.
    static constexpr std::chrono::milliseconds defaultCallTimeout{3000};

    explicit FreedesktopNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                           QString applicationName = QStringLiteral("Vessa"));
    FreedesktopNotificationCenter(BusAccess bus, std::chrono::milliseconds callTimeout,
                                  QString applicationName = QStringLiteral("Vessa"));

    void requestAuthorization(unsigned options, std::function<void(bool granted, bool failed)> completion) override;
    void authorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion) override;
    // Servers that read markup in bodies get the body escaped, so it shows as written.
    void add(const NotificationRequest& request, std::function<void(bool failed)> completion) override;

private:
    // The server's capabilities, or nothing when no server answered.
    void capabilities(std::function<void(std::optional<QStringList>)> completion) const;

    BusAccess bus_;
    std::chrono::milliseconds callTimeout_;
    QString applicationName_;
};

}  // namespace vessa
