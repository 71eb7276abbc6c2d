#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>

namespace vessa {

// One Vessa per user session. The first start holds a lock file in a private per-user folder
// (the runtime folder, else the user's state folder; never the shared temporary folder) and
// owns a name on the session bus; a second start finds the lock taken, asks the running one
// to come forward (over the bus, else through a socket beside the lock that only this user can
// reach) and ends. The lock goes with the process, however it ends.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.vessa.Vessa")
public:
    static constexpr const char* serviceName = "io.vessa.Vessa";
    static constexpr const char* objectPath = "/io/vessa/Vessa";
    static constexpr const char* interfaceName = "io.vessa.Vessa";
    static constexpr const char* lockFileName = "instance.lock";
    static constexpr const char* socketFileName = "instance.socket";

    explicit SingleInstance(QString lockFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/Vessa when the runtime folder is ours, else $XDG_STATE_HOME/Vessa
    // (homeFolder/.local/state/Vessa).
    static QString defaultLockFolder(const QString& homeFolder);

    // Takes the session's one place. False only when another running instance holds it; a lock
    // that cannot be made at all does not keep Vessa from starting.
    bool claim();

    // Answers raise requests on bus from now on; serving(owned) follows once the bus has
    // answered the request for the name (or timeout has passed).
    void serve(QDBusConnection bus, std::chrono::milliseconds timeout);

    // Asks the running instance to come forward; false when it did not answer within timeout.
    static bool activateRunning(QDBusConnection bus, std::chrono::milliseconds timeout);
    // The same without a bus, through the socket beside the lock; false when nobody listens.
    bool activateRunningBesideLock() const;

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();
    void serving(bool ownsName);

private:
    void listenBesideLock();

    QString lockFolder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
};

}  // namespace vessa
