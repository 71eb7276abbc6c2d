#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>

namespace vessa {

// One Vessa per user. The first start holds a lock file in a private folder of the user's
// state folder (never the shared temporary folder, and the same for every start of the user,
// whatever runtime folder it was given) and owns a name on the session bus; a second start
// finds the lock taken, asks the running one to come forward (over the bus, else through a
// socket beside the lock that only this user can reach) and ends. The lock goes with the
// process, however it ends.
//
// A place that cannot hold the lock safely (a folder open to others is closed when it is ours;
// a folder that is a file, a link or someone else's; a lock that is a link or a folder) is
// never used and never repaired by removing what is there: the lock is made beside it, in the
// first usable of a fixed list of places, the same for every start, and a start also looks in
// every other place of the list for a running Vessa. When no place can hold it, a start says
// why and ends rather than run unguarded.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.vessa.Vessa")
public:
    static constexpr const char* serviceName = "io.vessa.Vessa";
    static constexpr const char* objectPath = "/io/vessa/Vessa";
    static constexpr const char* interfaceName = "io.vessa.Vessa";
    static constexpr const char* lockFileName = "instance.lock";
    static constexpr const char* socketFileName = "instance.socket";

    enum class Claim {
        claimed,        // this start is the one
        heldByAnother,  // a running Vessa holds the lock: ask it forward and end
        refused,        // no place could hold the lock safely: say why (refusal()) and end
    };

    explicit SingleInstance(QString lockFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_STATE_HOME/Vessa when that is absolute, else homeFolder/.local/state/Vessa. The
    // runtime folder is not looked at: starts with and without one must find each other.
    static QString defaultLockFolder(const QString& homeFolder);

    Claim claim();
    // Why the last claim was refused, for the start's message.
    const QString& refusal() const { return refusal_; }
    // Where the lock was taken or found held: the given folder, or a place beside it.
    const QString& lockPlace() const { return place_; }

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
    QString place_;
    QString refusal_;
    int lockFd_ = -1;
    int listenFd_ = -1;
};

}  // namespace vessa
