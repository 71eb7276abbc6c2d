#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <functional>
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

// What stood at a file's path when a save read it, held for the replace that must find it still
// there: nothing; a regular file, with its bytes when it is within the cap; or another entry (a
// link, never followed; a FIFO; a folder). The entry is held open from the read to the replace,
// so that no other file can come to pass for it. Default-constructed it holds no read: a write
// then replaces whatever stands at the path, as the plain writeAtomically does.
class FileAsRead {
public:
    FileAsRead() = default;
    // Reading changes nothing at the path; a FIFO or a device is never opened for reading.
    static FileAsRead read(const QString& filePath, qint64 cap);
    FileAsRead(FileAsRead&& other) noexcept;
    FileAsRead& operator=(FileAsRead&& other) noexcept;
    ~FileAsRead();

    bool isRegularFile() const { return kind_ == Kind::regularFile; }
    // The size of a regular file as read; 0 for anything else.
    qint64 size() const { return size_; }
    // The bytes of a regular file of at most the cap; nothing for anything else.
    const std::optional<QByteArray>& bytes() const { return bytes_; }
    // Whether a descriptor anywhere is open for writing on the regular file: another program may
    // be rewriting it in place, and what was read is then no more than a moment of that. False
    // where that cannot be told (a network file system, a file this user may not read).
    bool isBeingWritten() const;

private:
    friend class LinkedFile;
    friend struct Replacing;
    enum class Kind { unchecked, nothing, regularFile, folder, otherEntry };
    static FileAsRead at(int folderFd, const QByteArray& name, qint64 cap);
    // Whether what stands at name in the folder is the entry as read: the same entry and, for a
    // regular file, the same bytes (past the cap, the same size and modification time) with no
    // descriptor open for writing on it (a writer that emptied it before the read, and has yet
    // to write, would write into a file no longer in place).
    bool isAt(int folderFd, const QByteArray& name) const;
    Kind kind_ = Kind::unchecked;
    int held_ = -1;
    quint64 device_ = 0;
    quint64 inode_ = 0;
    quint32 type_ = 0;
    quint32 permissions_ = 0;
    quint32 owner_ = 0;
    qint64 size_ = 0;
    qint64 modifiedNs_ = 0;
    std::optional<QByteArray> bytes_;
};

// What a save's replace came to.
enum class ReplaceOutcome {
    replaced,
    // Another writer changed the place since the read: what it put there stays there (or is put
    // back, else kept beside it), and nothing of the save's was left. Read again and retry.
    changedSinceRead,
    // Nothing was written (a full disk, a folder in the place, a file system that cannot trade
    // places through a link) and the place holds what it held.
    failed,
};

// Moments inside a replace where tests act as another program would.
struct ReplaceSeams {
    // The temporary is on the disk and has not taken the place yet: after the read.
    std::function<void()> beforeReplace;
    // A trade brought out something other than what was read, and the trade back is still to come.
    std::function<void()> betweenExchanges;
};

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

// The regular file a symbolic link at filePath leads to, when it is this user's and lies
// inside root (the home folder): a file kept elsewhere by a dotfile manager and linked into
// place, which the caller still has to find is one of ours before writing it. Nothing for
// anything else (no link, a link out of root, to a folder, a device or nowhere).
std::optional<QString> linkedFileInside(const QString& filePath, const QString& root);

// Keeps the regular file at filePath, which a save is about to replace because it cannot be
// read as a store (damaged, past the cap, unreadable), under "<file name>.unreadable" beside
// it: a second name of the same file, so that it costs no data blocks on a full disk, falling
// back to a rename where the file system has no second names. A copy kept earlier is never
// replaced: the next free of "<file name>.unreadable.2" to ".9" is taken. No name made here is
// ever removed by a save. True when the file is kept (now or already, under any of those names)
// or there is nothing to keep (no file, an empty one, anything but a regular file: a link is
// never followed); false when it could not be kept, and then it must not be replaced.
bool keepAside(const QString& filePath);

// The file a link leads to (see linkedFileInside), opened and read for a save through the
// link. It is held open from the read to the write, so the write can tell whether the file in
// its place is still the one that was read.
class LinkedFile {
public:
    // Nothing when linkedFileInside finds no file, or the file found is past the cap or can no
    // longer be opened as a regular file of this user.
    static std::optional<LinkedFile> open(const QString& linkPath, const QString& root, qint64 cap);
    LinkedFile(LinkedFile&& other) noexcept;
    LinkedFile& operator=(LinkedFile&&) = delete;
    ~LinkedFile();

    const QByteArray& bytes() const { return *file_.bytes(); }
    // See FileAsRead::isBeingWritten.
    bool isBeingWritten() const { return file_.isBeingWritten(); }

    // Replaces the file whole, as writeAtomically does with a read, and the link stays. The
    // temporary is made beside the link, in our own folder, when the two share a file system;
    // else beside the file (a dotfiles folder on a second disk or a tmpfs), where the trade can
    // happen, under the same kind of name and with the same rules for leftovers. Once on the
    // disk it trades places with the file in one step, and what comes out must be the file that
    // was read, with the bytes that were read: anything else that had taken the file's place, or
    // been written into it, is put back, and nothing changed (changedSinceRead). failed when the
    // file system cannot trade places: nothing is ever renamed over the user's file instead.
    // Whatever the trade back brings out that is not this save's temporary (a file moved into
    // the place meanwhile, or the file as read) is the user's: it goes to the file's name when
    // that is free, else beside the file as "<file name>.vessa-found.XXXXXX", else beside the
    // link as "<link name>.vessa-found.XXXXXX"; it never stays under a temporary's name.
    ReplaceOutcome replace(const QByteArray& bytes, const ReplaceSeams& seams = {});

private:
    friend class SaveLock;
    LinkedFile() = default;
    int linkFolder_ = -1;
    QByteArray linkName_;
    int folder_ = -1;
    QByteArray name_;
    FileAsRead file_;
};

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
