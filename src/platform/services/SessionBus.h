#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>

namespace vessa {

// The session bus, reached off the main thread. A bus that accepts connections but never
// answers would otherwise hold whoever connects: here the main thread never waits for it.
// Until the connection is made (and for good when it is not) connection() is a disconnected
// one, which every caller treats as no bus.
class SessionBus final : public QObject {
    Q_OBJECT
public:
    // Long enough for a bus under load, short enough that nobody waits on a dead one.
    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    // address in D-Bus form ("unix:path=/run/user/1000/bus"); empty: no bus.
    explicit SessionBus(QString address, std::chrono::milliseconds timeout = defaultTimeout, QObject* parent = nullptr);
    ~SessionBus() override;

    // DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in $XDG_RUNTIME_DIR, else empty.
    static QString environmentAddress();

    // The toolkit's own uses of the session bus (the accessibility bridge, global menus)
    // connect on the main thread and wait for as long as the bus stays silent. Where the bus at
    // address does not answer the greeting within greetingTimeout, DBUS_SESSION_BUS_ADDRESS is
    // pointed at nothing, so that they find no bus at once. Call before the application object.
    // Returns whether the bus answered.
    static bool steerToolkitAwayFromSilentBus(const QString& address, std::chrono::milliseconds greetingTimeout);
    static constexpr const char* nowhereAddress = "unix:path=/dev/null";

    // Connects on a thread of its own; settled() follows on this object's thread.
    void connectInBackground();
    // Connects on the calling thread, waiting at most about the timeout for the bus to answer.
    bool connectNow();

    QDBusConnection connection() const;
    std::chrono::milliseconds timeout() const { return timeout_; }

    // Whether a D-Bus server at address answers the authentication greeting within timeout.
    // Only "unix:" addresses can be tried this way; others count as answering.
    static bool answers(const QString& address, std::chrono::milliseconds timeout);

signals:
    void settled(bool connected);

private:
    struct State;
    QString address_;
    std::chrono::milliseconds timeout_;
    QString name_;
    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace vessa
