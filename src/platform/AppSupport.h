#pragma once

#include "platform/FileAsRead.h"
#include "platform/ReplaceOutcome.h"
#include "platform/SaveThroughLink.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vessa::AppSupport {

// The "Vessa" folder for our files: $XDG_DATA_HOME/Vessa (~/.local/share/Vessa). When there
// is no data location, a private per-user folder (mode 0700) — never the shared temporary
// folder itself. The folder is not created here.
QString vessaDirectory();

// vessaDirectory() + "/" + fileName.
QString fileURL(const QString& fileName);

// The default cap of readOwnFile; each store passes the size its file can really reach.
inline constexpr qint64 largestOwnFile = 64 * 1024 * 1024;

// The bytes of one of our own files, or nothing when it is missing, unreadable, not a regular
// file (a link, a FIFO, a device) or larger than the cap: a file put in place of ours must
// neither block the start nor fill the memory. Reading changes nothing in the folder.
std::optional<QByteArray> readOwnFile(const QString& filePath, qint64 cap = largestOwnFile);

// Creates the file's folder when missing and replaces the file whole, atomically: the bytes go
// to a temporary file beside it, reach the disk in full (written and synced), and only then
// take the file's place. Fails (false, failed) on any failure, a full disk included; the
// previous file then stays byte for byte and nothing partial is left behind. A symbolic link at
// the path is replaced by the new file, never followed.
// With a read (asRead), only the entry as read is replaced: the temporary trades places with it
// in one step, or takes a place that was empty and never one that filled meanwhile. What comes
// out must be what was read: the same entry and, for a file, the same bytes, with nothing
// holding it open for writing (on the disk and memory file systems of this machine, where that
// can be told). Anything else trades back, and changedSinceRead says to read again. Whatever the
// trade back brings out that is not this save's temporary as written goes to the file's name
// when that is free, else beside it as "<file name>.vessa-found.XXXXXX": nothing of another
// writer's is ever removed or left under a temporary's name. A folder in the place is never
// replaced. On a file system that cannot trade places (NFS) the place is looked at again right
// before a rename over it: another writer then has a moment to lose its write in, not a save.
// Without a read (the plain form, for caches of our own) whatever stands there is replaced.
// The temporary is named ".vessa-saving.<file name>.XXXXXX.tmp", a name only a save makes;
// a save removes those that earlier saves of the same file left behind once they are an hour
// old, and only those it can tell are its own: a regular file of this user with no other name,
// holding what our saves write (a JSON object) or nothing yet. Nothing else, whatever its name.
ReplaceOutcome writeAtomically(const QString& filePath, const QByteArray& bytes, const FileAsRead& asRead,
                               const ReplaceSeams& seams = {});
inline bool writeAtomically(const QString& filePath, const QByteArray& bytes)
{
    return writeAtomically(filePath, bytes, FileAsRead()) == ReplaceOutcome::replaced;
}

// Keeps the regular file at filePath, which a save is about to replace because it cannot be
// read as a store (damaged, past the cap, unreadable), under "<file name>.unreadable" beside
// it: a second name of the same file, so that it costs no data blocks on a full disk, falling
// back to a rename where the file system has no second names. A copy kept earlier is never
// replaced: the next free of "<file name>.unreadable.2" to ".9" is taken. No name made here is
// ever removed by a save. True when the file is kept (now or already, under any of those names)
// or there is nothing to keep (no file, an empty one, anything but a regular file: a link is
// never followed); false when it could not be kept, and then it must not be replaced.
bool keepAside(const QString& filePath);

// How long a save waits for a save of the same store in another process before it gives up
// and keeps its change for the next one: saves run on the main thread.
inline constexpr std::chrono::milliseconds saveLockWait{50};

// The lock between processes that save one store: an exclusive lock on the folder that holds
// the file a save really writes, held for the life of the object. Every path that leads to one
// file (a link to it, a linked folder, its real path) leads to one folder, so saves through any
// of them exclude each other; and no file is made anywhere for it.
class SaveLock {
public:
    // The lock on the store's own folder, made when missing as writeAtomically does; the folder
    // is opened by its path, so a linked folder and its real path are one lock. Nothing when the
    // folder cannot be made or opened, or another save holds the lock for longer than wait.
    static std::optional<SaveLock> forStore(const QString& storePath, std::chrono::milliseconds wait = saveLockWait);
    // The lock on the folder of the file a link leads to, for a save through the link.
    static std::optional<SaveLock> forLinkedFile(const LinkedFile& file, std::chrono::milliseconds wait = saveLockWait);
    SaveLock(SaveLock&& other) noexcept;
    SaveLock& operator=(SaveLock&&) = delete;
    ~SaveLock();

    // Whether a save of the store, or through the linked file, writes in the locked folder: a
    // store read under the lock may have moved since the folder was chosen.
    bool covers(const QString& storePath) const;
    bool covers(const LinkedFile& file) const;

private:
    static std::optional<SaveLock> lock(int folderFd, std::chrono::milliseconds wait);
    explicit SaveLock(int fd) : folder_(fd) {}
    int folder_ = -1;
};

}  // namespace vessa::AppSupport

namespace vessa {

// Serializes the saves of one file so that an older snapshot never lands after a newer one:
// a save takes a ticket when its snapshot is made and writes only when no later ticket has
// been written already.
class SerializedFileWriter {
public:
    std::uint64_t takeTicket();
    // Writes unless a newer ticket already landed. Returns whether the file now holds bytes.
    bool write(std::uint64_t ticket, const QString& filePath, const QByteArray& bytes);
    // Removes the file under the same ordering (a clear is never undone by an older write).
    bool remove(std::uint64_t ticket, const QString& filePath);

private:
    std::mutex ticketMutex_;
    std::mutex writeMutex_;
    std::uint64_t nextTicket_ = 1;
    std::uint64_t lastWritten_ = 0;
};

}  // namespace vessa
