#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/services/StoreFolderLocks.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/file.h>

namespace vessa {

// One Vessa per set of stores. A start holds a lock file in each folder it writes its stores to
// (see StoreFolders.h), so that starts that would share any of them find each other, whatever
// state or runtime folder each was given. The lock is where the stores really go: a store
// folder reached through links (a linked XDG folder, a linked home, a dotfile manager's linked
// Vessa folder) is locked at the folder the links lead to, and the lock is held on the file,
// so every path to one folder meets at one lock. A second start finds a lock taken, asks the
// running one to come forward (through a socket beside its locks that only this user can
// reach, or one named after the store folder that answers only this user, else over the bus,
// whose one name may be another Vessa's) and ends. The locks go with the process, however it
// ends.
//
// A store folder that cannot be made or cannot hold its lock file (its disk is full or
// read-only, its parent is not the user's to write, its file system refuses locks) holds no
// store this start could harm: the start goes on, and writes nothing there until it holds that
// folder's lock (RunGuard::mayWrite), which it takes before its first write; when another Vessa
// holds it by then, this one writes no store there. Such a start still meets every other start
// over the same stores through the meeting locks, which need neither room nor write access:
// the nearest folder on the way to each store folder that exists is locked exclusively, and
// the user's folders above it shared, so that starts that found the nearest folder at
// different depths (one made before the folders could be made, one after) still meet.
//
// A start takes all its locks or none: it opens them first and tries them, without waiting, in
// one order that every start shares (the files' identities), so two starts at once never both
// run nor both give way.
//
// A place that cannot hold a lock file safely (a folder that is a file, a link or someone
// else's; a lock that is a link or a folder) is never used and never repaired by removing what
// is there: the lock is made beside it, in the first usable of a fixed list of places, the
// same for every start, and a start also looks in every other place of the list for a running
// Vessa. Looking changes nothing, and a start changes the mode only of a folder it has just
// made. Only a socket of ours is ever replaced by the socket. When no place can hold the lock
// of a store folder that could hold a store, a start says why and ends rather than run
// unguarded.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.vessa.Vessa")
public:
    static constexpr const char* serviceName = "io.vessa.Vessa";
    static constexpr const char* objectPath = "/io/vessa/Vessa";
    static constexpr const char* interfaceName = "io.vessa.Vessa";

    enum class Claim {
        claimed,        // this start is the one
        heldByAnother,  // a running Vessa holds the lock: ask it forward and end
        refused,        // no place could hold the lock safely: say why (refusal()) and end
    };

    // How a lock is taken: flock(2)'s contract. Tests stand in a file system that refuses locks.
    using Locking = int (*)(int fd, int operation);

    // storeFolders: the folders this start writes its stores to, each guarded by a lock.
    explicit SingleInstance(QStringList storeFolders, QObject* parent = nullptr, Locking locking = ::flock);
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
    // path, or a place beside it; after heldByAnother, it may be a folder on the way to one.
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

    // Whether this start may write the store file at filePath now (see RunGuard::mayWrite): a
    // file outside its store folders, or in one whose lock it holds. The lock of a store folder
    // that held no store at the claim is taken now, the folder made for it; once another Vessa
    // is found holding it, never. Safe from any thread.
    bool mayWrite(const QString& filePath);
    // Makes every save of this process ask mayWrite, until this instance goes.
    void guardSaves();

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();
    void serving(bool ownsName);

private:
    // A folder this start writes its stores to, and whether it may.
    struct StoreFolder {
        QString given;
        QString resolved;
        bool held = false;          // its lock is this start's
        bool anotherHolds = false;  // a Vessa over it was found since: never written
    };

    void listenAt(const QString& socketPath);
    void listenLocked();
    void listenByName(const QString& resolved);
    void watch(int fd);
    void release();

    QStringList storeFolders_;
    Locking locking_;
    std::mutex mutex_;
    std::vector<StoreFolder> folders_;
    bool guardsSaves_ = false;
    bool listensByName_ = false;
    QStringList places_;
    std::vector<LockObstacle> obstacles_;
    QString heldSocket_;
    QStringList sockets_;
    std::vector<int> lockFds_;
    // The folders this start holds a meeting lock on.
    std::vector<std::pair<dev_t, ino_t>> heldFolders_;
    std::vector<int> listenFds_;
};

}  // namespace vessa
