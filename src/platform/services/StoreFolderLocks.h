#pragma once

#include <QString>

#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace vessa {

// Why a place could not hold a start's lock.
struct LockObstacle {
    enum class Kind {
        cannotBeMade,    // a folder or lock file
        notAFolder,      // a file or a link stands where the folder goes
        anotherUsers,    // the folder belongs to another user
        notALockFile,    // a link, a folder or another user's file holds the lock's name
        cannotBeLocked,  // the system refused the lock
    };
    QString path;
    Kind kind = Kind::cannotBeMade;
    int error = 0;  // the system's error number, where there is one

    // In English, for the terminal.
    QString text() const;
    friend bool operator==(const LockObstacle&, const LockObstacle&) = default;
};

// The locks a start takes over the folders it writes its stores to (see SingleInstance.h),
// opened and not yet taken.
namespace StoreFolderLocks {

struct Lock {
    enum class Role {
        store,    // the lock file in a store folder, or in a place beside it
        meeting,  // a folder that already exists on the way to a store folder
    };
    QString place;   // the folder that holds the lock file; the folder itself for a meeting lock
    QString path;    // the lock file; the folder itself for a meeting lock
    QString socket;  // where the one holding it listens; none for a meeting lock
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    Role role = Role::store;
    bool exclusive = true;
    int folder = -1;  // which store folder it guards

    bool isFile(const struct stat& info) const { return info.st_dev == device && info.st_ino == inode; }
};

// The places tried for a store folder's lock file: the folder, then three beside it.
inline constexpr int placeCount = 4;
QString placeAt(const QString& folder, int index);
QString socketBeside(const QString& place);

// The folder the stores are really written to: every link on the way followed, as a save
// follows them. Of a folder not made yet, its nearest existing parent's real path and the rest
// of the path as given, so that starts naming it by different paths agree.
QString resolvedFolder(const QString& folder);

// A folder of this user's, not a link.
bool isOwnFolder(const QString& folder);

// The folder opened as a folder of ours, made (with its parents) when missing and make is set;
// a folder made now is made private. -1, with why set, when it is not a folder of ours (a
// file, a link, someone else's) or cannot be made. A folder that was there is looked at, never
// changed.
int openOwnFolder(const QString& folder, bool make, LockObstacle* why);

// What a store folder's own places hold for a start.
struct FolderLock {
    std::optional<Lock> file;
    // The folder cannot be made, or cannot hold a lock file, because its disk is full or
    // read-only or its parent cannot be written: no store of this start's can be there, nor be
    // written until the lock can be made.
    bool holdsNoStore = false;
};

// The lock file of a store folder: in the first place of its list that is a folder of ours,
// the first lock name there that is a regular file of ours, made (with the folder) when
// missing. Nothing, with every reason added to reasons, when no place can hold it.
FolderLock openLockFor(const QString& resolved, std::vector<LockObstacle>& reasons);

// The folders on the way to a store folder that exist now, nearest first: the nearest is
// locked exclusively and the others shared, so that a start made when the store folder or its
// parents could not be made, and one made since, meet wherever each found the nearest. A
// folder that cannot be opened is left out.
std::vector<Lock> openMeetingLocksFor(const QString& resolved);

// The place of a store folder's list whose lock a running Vessa holds, among the lock files
// this start does not hold itself. Looked at with a shared lock, so that two starts looking at
// once do not take each other for a running one.
std::optional<QString> heldElsewhere(const QString& resolved, const std::vector<Lock>& own);

// Whether every holder of a lock on the file is another user's process: a folder others can
// open, they can lock too, and their lock is no Vessa of this user's. False when a holder is
// this user's or cannot be told.
bool heldOnlyByOtherUsers(dev_t device, ino_t inode);

void closeAll(std::vector<Lock>& locks);

}  // namespace StoreFolderLocks
}  // namespace vessa
