#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

namespace vessa {

// One Vessa per set of stores. A start holds a lock file in each folder it writes its stores to
// (see StoreFolders.h), so that starts that would share any of them find each other, whatever
// state or runtime folder each was given. The lock is where the stores really go: a store
// folder reached through links (a linked XDG folder, a linked home, a dotfile manager's linked
// Vessa folder) is locked at the folder the links lead to, and the lock is held on the file,
// so every path to one folder meets at one lock. A second start finds a lock taken, asks the
// running one to come forward (through a socket beside its locks that only this user can
// reach, else over the bus, whose one name may be another Vessa's) and ends. The locks go with
// the process, however it ends.
//
// Each store folder also has a lock in the runtime folder, named after the folder's real path,
// which needs no room on the stores' disk: a folder that cannot be made, or cannot hold a lock,
// because its disk is full or read-only holds no store to guard, so that lock alone lets the
// start go on (its saves fail as on a full disk, and a later one makes the folder). A lock that
// cannot be opened for writing (a read-only disk) is opened for reading: a lock needs no more.
//
// A start takes all its locks or none: it opens them first and tries them, without waiting, in
// one order that every start shares (the files' identities), so two starts at once never both
// run nor both give way.
//
// A place that cannot hold a lock safely (a folder that is a file, a link or someone else's; a
// lock that is a link or a folder) is never used and never repaired by removing what is there:
// the lock is made beside it, in the first usable of a fixed list of places, the same for every
// start, and a start also looks in every other place of the list for a running Vessa. Looking
// changes nothing, and a start changes the mode only of a folder it has just made. Only a
// socket of ours is ever replaced by the socket. When no place can hold a folder's lock, a
// start says why and ends rather than run unguarded.
// Why a place could not hold a start's lock.
struct LockObstacle {
    enum class Kind {
        cannotBeMade,     // a folder or lock file
        notAFolder,       // a file or a link stands where the folder goes
        anotherUsers,     // the folder belongs to another user
        notALockFile,     // a link, a folder or another user's file holds the lock's name
        cannotBeLocked,   // the system refused the lock
        noRuntimeFolder,  // no private folder for the lock that needs no room on the disk
    };
    QString path;
    Kind kind = Kind::cannotBeMade;
    int error = 0;  // the system's error number, where there is one

    // In English, for the terminal.
    QString text() const;
    friend bool operator==(const LockObstacle&, const LockObstacle&) = default;
};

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

    enum class Listening {
        now,    // the claim opens the sockets a second start asks through
        later,  // listen() opens them
    };

    Claim claim(Listening listening = Listening::now);
    // Opens the sockets beside the locks a claim took.
    void listen();
    // Why the last claim was refused: every place tried and what stood in the way.
    const std::vector<LockObstacle>& obstacles() const { return obstacles_; }
    // The same in English, for the terminal.
    QString refusal() const;
    // Where the locks were taken in the store folders (one place for each store folder, a
    // folder named twice once; none for one that holds no store), or, after heldByAnother, the
    // place where a running Vessa's lock was found first. A place is its store folder's real
    // path, or a place beside it; after heldByAnother, it may be the runtime folder.
    const QStringList& lockPlaces() const { return places_; }

    // Answers raise requests on bus from now on; serving(owned) follows once the bus has
    // answered the request for the name (or timeout has passed).
    void serve(QDBusConnection bus, std::chrono::milliseconds timeout);

    // Asks the running instance to come forward; false when it did not answer within timeout.
    static bool activateRunning(QDBusConnection bus, std::chrono::milliseconds timeout);
    // The same through the socket beside the running one's lock, found where the claim found
    // the lock held, else in any place of this start's folders; false when nobody listens.
    bool activateRunningBesideLock() const;
    // Asks beside the lock, else through askOverBus, again and again until patience has passed:
    // a Vessa that has just taken its lock may not listen yet. False when it never answered.
    bool askRunningForward(const std::function<bool()>& askOverBus, std::chrono::milliseconds patience) const;

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();
    void serving(bool ownsName);

private:
    void listenAt(const QString& socketPath);
    void release();

    QStringList storeFolders_;
    QStringList places_;
    std::vector<LockObstacle> obstacles_;
    QString heldSocket_;
    QStringList sockets_;
    std::vector<int> lockFds_;
    std::vector<int> listenFds_;
};

}  // namespace vessa
