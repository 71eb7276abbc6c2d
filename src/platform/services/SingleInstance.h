#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace vessa {

// One Vessa per set of stores. A start holds a lock file in each folder it writes its stores to
// (see StoreFolders.h), so that starts that would share any of them find each other, whatever
// state or runtime folder each was given; a folder reached by two paths (a linked XDG folder, a
// linked home) is one folder, since the lock is held on the file. A second start finds a lock
// taken, asks the running one to come forward (through a socket beside its locks that only this
// user can reach, else over the bus, whose one name may be another Vessa's) and ends. The locks
// go with the process, however it ends.
//
// A start takes all its locks or none: it opens them first and tries them, without waiting, in
// one order that every start shares (the files' identities), so two starts at once never both
// run nor both give way.
//
// A place that cannot hold a lock safely (a folder open to others is closed when it is ours;
// a folder that is a file, a link or someone else's; a lock that is a link or a folder) is
// never used and never repaired by removing what is there: the lock is made beside it, in the
// first usable of a fixed list of places, the same for every start, and a start also looks in
// every other place of the list for a running Vessa. Only a socket of ours is ever replaced by
// the socket. When no place can hold a folder's lock, a start says why and ends rather than run
// unguarded.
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

    // storeFolders: the folders this start writes its stores to, each guarded by a lock.
    explicit SingleInstance(QStringList storeFolders, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // Why the last claim was refused, for the start's message.
    const QString& refusal() const { return refusal_; }
    // Where the locks were taken (one place for each store folder, a folder named twice once),
    // or, after heldByAnother, the place where a running Vessa's lock was found first. A place
    // is its store folder, or a place beside it.
    const QStringList& lockPlaces() const { return places_; }

    // Answers raise requests on bus from now on; serving(owned) follows once the bus has
    // answered the request for the name (or timeout has passed).
    void serve(QDBusConnection bus, std::chrono::milliseconds timeout);

    // Asks the running instance to come forward; false when it did not answer within timeout.
    static bool activateRunning(QDBusConnection bus, std::chrono::milliseconds timeout);
    // The same through the socket beside the running one's lock, found where the claim found
    // the lock held, else in any place of this start's folders; false when nobody listens.
    bool activateRunningBesideLock() const;

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();
    void serving(bool ownsName);

private:
    void listenBesideLock(const QString& place);
    void release();

    QStringList storeFolders_;
    QStringList places_;
    QString refusal_;
    std::vector<int> lockFds_;
    std::vector<int> listenFds_;
};

}  // namespace vessa
