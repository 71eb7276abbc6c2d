#include "platform/AppSupport.h"

#include "platform/RunGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace vessa::AppSupport {
namespace {

QString privateFallbackDirectory()
{
    // A folder only this user can enter, inside the runtime folder when there is one.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    return base + QStringLiteral("/vessa-") + QString::number(::getuid());
}

bool ensurePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    // Someone else's folder or a link planted in a shared place is not ours to write into.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

// A save writes ".vessa-saving.<name>.XXXXXX.tmp" in the store's own folder and renames it into
// place: a name no person picks and only a save of that file makes, so nothing else is ever
// taken for a save's leftover.
const QByteArray temporaryPrefix = QByteArrayLiteral(".vessa-saving.");
const QByteArray temporarySuffix = QByteArrayLiteral(".tmp");
constexpr int temporaryRandomLength = 6;

// Past this a save's temporary is a leftover of one cut short (a crash, a kill): no save takes
// an hour between its last write and its rename.
constexpr time_t leftoverAgeSeconds = 60 * 60;

bool isTemporaryOf(const QByteArray& entry, const QByteArray& fileName)
{
    const QByteArray head = temporaryPrefix + fileName + '.';
    if (entry.size() != head.size() + temporaryRandomLength + temporarySuffix.size() || !entry.startsWith(head) ||
        !entry.endsWith(temporarySuffix))
        return false;
    for (const char c : entry.mid(head.size(), temporaryRandomLength)) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the leftover at name is one a save of ours made and left: a regular file of this user
// older than any save in progress, with no other name (a hard link named like a temporary is
// someone's file), holding what our saves write (a JSON object, cut short or not) or nothing.
// Its identity is set in seen.
bool isOwnLeftover(int folderFd, const char* name, time_t now, struct stat& seen)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool own = ::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode) && seen.st_uid == ::geteuid() && seen.st_nlink == 1 &&
               seen.st_mtime < now - leftoverAgeSeconds;
    if (own && seen.st_size > 0) {
        char head[512];
        ssize_t got = 0;
        do {
            got = ::read(fd, head, sizeof head);
        } while (got < 0 && errno == EINTR);
        ssize_t at = 0;
        while (at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) ++at;
        own = at < got && head[at] == '{';
    }
    ::close(fd);
    return own;
}

// Removes the temporaries that earlier saves of fileName left in the folder, once older than
// any save in progress can be; now is the file system's own time (the new temporary's).
void removeLeftovers(int folderFd, const QByteArray& fileName, time_t now)
{
    const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryOf(QByteArray(entry->d_name), fileName)) continue;
        struct stat seen {};
        struct stat there {};
        if (isOwnLeftover(folderFd, entry->d_name, now, seen) &&
            ::fstatat(folderFd, entry->d_name, &there, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(there, seen))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

QByteArray randomLetters()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray random(temporaryRandomLength, Qt::Uninitialized);
    for (char& c : random) c = letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return random;
}

// A new temporary for a save of fileName in the folder, made with O_EXCL: never a file that
// was already there. Its name is set in name.
int createTemporary(int folderFd, const QByteArray& fileName, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryPrefix + fileName + '.' + randomLetters() + temporarySuffix;
        const int fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Moves what is at name in from into the folder to under "<prefix>.vessa-found.XXXXXX", a new
// name no save ever removes. False when no such name could be taken.
bool moveToFoundName(int from, const QByteArray& name, int to, const QByteArray& prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray found = prefix + ".vessa-found." + randomLetters();
        if (::renameat2(from, name.constData(), to, found.constData(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Removes the temporary at name only while it is the file expected there (the one this save
// made, or the old file it replaced).
void removeOwnTemporary(int folderFd, const QByteArray& name, const struct stat& expected)
{
    struct stat there {};
    if (::fstatat(folderFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(there, expected))
        ::unlinkat(folderFd, name.constData(), 0);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        written += wrote;
    }
    return true;
}

// A full disk may accept a write into the page cache and refuse it only here.
bool reachedTheDisk(int fd)
{
    if (::fdatasync(fd) == 0) return true;
    // A file system that cannot sync at all (some FUSE ones) still keeps what it was given.
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
}

// A temporary for a save of fileName in the folder, holding bytes on the disk in full with the
// permissions given; -1 when any of it fails, and then nothing is left behind.
int writeTemporary(int folderFd, const QByteArray& fileName, const QByteArray& bytes, mode_t mode, QByteArray& name,
                   struct stat& made)
{
    const int fd = createTemporary(folderFd, fileName, name);
    if (fd < 0) return -1;
    if (::fstat(fd, &made) != 0) {
        ::close(fd);
        ::unlinkat(folderFd, name.constData(), 0);
        return -1;
    }
    removeLeftovers(folderFd, fileName, made.st_mtime);
    ::fchmod(fd, mode);
    const bool complete = writeAll(fd, bytes) && reachedTheDisk(fd);
    if (::close(fd) != 0 || !complete) {
        removeOwnTemporary(folderFd, name, made);
        return -1;
    }
    return 0;
}

std::optional<QByteArray> realPath(const QByteArray& path)
{
    char* resolved = ::realpath(path.constData(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    QByteArray result(resolved);
    ::free(resolved);
    return result;
}

bool makeFolderFor(const QFileInfo& file)
{
    const QString folder = file.absolutePath();
    const QString fallback = privateFallbackDirectory();
    if (folder.startsWith(fallback + QLatin1Char('/')) || folder == fallback) {
        if (!ensurePrivateFolder(fallback)) return false;
    }
    return QDir().mkpath(folder);
}

// The bytes of the open file from its start, or nothing when it is not a regular file of at most
// cap bytes.
std::optional<QByteArray> readAll(int fd, qint64 cap)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got =
            ::pread(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled), static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;  // shrank while read: what is there is decoded, or found damaged
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

void closeIfOpen(int fd)
{
    if (fd >= 0) ::close(fd);
}

// The disk and memory file systems of this machine, whose leases are refused only while a
// descriptor here is open for writing. A network file system's lease is the server's to grant
// (NFS refuses one wherever it holds no delegation): its refusal says nothing about writers.
bool leasesCountWriters(int fd)
{
    static constexpr unsigned long local[] = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC,       BTRFS_SUPER_MAGIC, TMPFS_MAGIC,
                                              F2FS_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC, RAMFS_MAGIC};
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0) return false;
    return std::ranges::find(local, static_cast<unsigned long>(system.f_type)) != std::end(local);
}

}  // namespace

FileAsRead FileAsRead::at(int folderFd, const QByteArray& name, qint64 cap)
{
    FileAsRead read;
    read.kind_ = Kind::nothing;
    struct stat seen {};
    if (folderFd < 0 || ::fstatat(folderFd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return read;
    // A regular file is opened to be read; anything else only held (a FIFO opened for reading
    // could wait for a writer, a device do anything). A file this user may not read is held too.
    if (S_ISREG(seen.st_mode))
        read.held_ = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (read.held_ < 0) read.held_ = ::openat(folderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {};
    if (read.held_ < 0 || ::fstat(read.held_, &held) != 0) return read;
    read.kind_ = S_ISREG(held.st_mode) ? Kind::regularFile : S_ISDIR(held.st_mode) ? Kind::folder : Kind::otherEntry;
    read.device_ = held.st_dev;
    read.inode_ = held.st_ino;
    read.type_ = held.st_mode & S_IFMT;
    read.permissions_ = held.st_mode & 07777;
    read.owner_ = held.st_uid;
    if (read.kind_ != Kind::regularFile) return read;
    read.size_ = held.st_size;
    read.modifiedNs_ = qint64(held.st_mtim.tv_sec) * 1'000'000'000 + held.st_mtim.tv_nsec;
    // Nothing past the cap, or through a descriptor that only holds the file.
    read.bytes_ = readAll(read.held_, cap);
    return read;
}

FileAsRead FileAsRead::read(const QString& filePath, qint64 cap)
{
    const QFileInfo file(filePath);
    const int folderFd = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FileAsRead read = at(folderFd, QFile::encodeName(file.fileName()), cap);
    closeIfOpen(folderFd);
    return read;
}

FileAsRead::FileAsRead(FileAsRead&& other) noexcept
    : kind_(std::exchange(other.kind_, Kind::unchecked)),
      held_(std::exchange(other.held_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      type_(other.type_),
      permissions_(other.permissions_),
      owner_(other.owner_),
      size_(other.size_),
      modifiedNs_(other.modifiedNs_),
      bytes_(std::move(other.bytes_))
{
}

FileAsRead& FileAsRead::operator=(FileAsRead&& other) noexcept
{
    if (this != &other) {
        closeIfOpen(held_);
        kind_ = std::exchange(other.kind_, Kind::unchecked);
        held_ = std::exchange(other.held_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
        type_ = other.type_;
        permissions_ = other.permissions_;
        owner_ = other.owner_;
        size_ = other.size_;
        modifiedNs_ = other.modifiedNs_;
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

FileAsRead::~FileAsRead()
{
    closeIfOpen(held_);
}

bool FileAsRead::isAt(int folderFd, const QByteArray& name) const
{
    struct stat there {};
    if (::fstatat(folderFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return kind_ == Kind::nothing && errno == ENOENT;
    if (kind_ == Kind::nothing || kind_ == Kind::unchecked) return kind_ == Kind::unchecked;
    if (there.st_dev != device_ || there.st_ino != inode_ || (there.st_mode & S_IFMT) != type_) return false;
    // A link cannot be written where it is: the same entry is the entry as read.
    if (kind_ != Kind::regularFile) return true;
    // The same file, held open since the read, so its bytes are read again through it: a write
    // in place changes them and nothing else.
    if (bytes_) return readAll(held_, bytes_->size()) == bytes_ && !isBeingWritten();
    return there.st_size == size_ &&
           qint64(there.st_mtim.tv_sec) * 1'000'000'000 + there.st_mtim.tv_nsec == modifiedNs_;
}

bool FileAsRead::isBeingWritten() const
{
    // A read lease is granted only while no descriptor anywhere is open for writing on the file,
    // and it is given up at once. A lease broken meanwhile would be told with SIGURG, which is
    // ignored, rather than SIGIO, which ends the process. Where leases are not to be had (a file
    // system without them, a file of another user) or do not answer this (below) the bytes
    // alone answer.
    if (kind_ != Kind::regularFile || !bytes_ || !leasesCountWriters(held_) || ::fcntl(held_, F_SETSIG, SIGURG) != 0)
        return false;
    if (::fcntl(held_, F_SETLEASE, F_RDLCK) != 0) return errno == EAGAIN;
    ::fcntl(held_, F_SETLEASE, F_UNLCK);
    return false;
}

// How a save's temporary takes the place of what the save read, shared by a save of our own
// file and a save through a link.
struct Replacing {
    // A save's temporary, on the disk in full: where it lies, what it is and what it holds.
    struct Temporary {
        int folder = -1;
        QByteArray name;
        QByteArray of;  // the name it is a temporary of, in its folder
        struct stat made {};
        QByteArray bytes;
    };

    enum class Took { replaced, changedSinceRead, failed, otherFileSystem };

    static ReplaceOutcome outcome(Took took)
    {
        switch (took) {
            case Took::replaced: return ReplaceOutcome::replaced;
            case Took::changedSinceRead: return ReplaceOutcome::changedSinceRead;
            case Took::failed:
            case Took::otherFileSystem: return ReplaceOutcome::failed;
        }
        return ReplaceOutcome::failed;
    }

    static bool cannotTrade(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

    // Puts the temporary in place of the entry as read at name in folder.
    static Took takePlace(const Temporary& temporary, int folder, const QByteArray& name, const FileAsRead& asRead,
                          const ReplaceSeams& seams, bool renameWhereNoTrade)
    {
        if (seams.beforeReplace) seams.beforeReplace();
        // A folder is never replaced; nor can a trade happen where the read found nothing.
        const bool wasEmpty = asRead.kind_ == FileAsRead::Kind::nothing;
        if (asRead.kind_ == FileAsRead::Kind::folder) {
            removeOwnTemporary(temporary.folder, temporary.name, temporary.made);
            return Took::failed;
        }
        if (::renameat2(temporary.folder, temporary.name.constData(), folder, name.constData(),
                        wasEmpty ? RENAME_NOREPLACE : RENAME_EXCHANGE) != 0) {
            int error = errno;
            if (cannotTrade(error) && renameWhereNoTrade) {
                // NFS among others: the place is looked at again right before a plain rename.
                if (!asRead.isAt(folder, name)) {
                    error = EEXIST;
                } else if (::renameat(temporary.folder, temporary.name.constData(), folder, name.constData()) == 0) {
                    return Took::replaced;
                } else {
                    error = errno;
                }
            }
            removeOwnTemporary(temporary.folder, temporary.name, temporary.made);
            if (error == EXDEV) return Took::otherFileSystem;
            // Something came to the empty place, or what was read left it.
            return error == EEXIST || error == ENOENT ? Took::changedSinceRead : Took::failed;
        }
        if (wasEmpty) return Took::replaced;
        // What came out of the place is under the temporary's name now.
        if (asRead.isAt(temporary.folder, temporary.name)) {
            ::unlinkat(temporary.folder, temporary.name.constData(), 0);
            return Took::replaced;
        }
        // Another file had taken the place of the one read, or been written into it, since the
        // read: it goes back, untouched, unless the place changed again meanwhile.
        if (seams.betweenExchanges) seams.betweenExchanges();
        ::renameat2(temporary.folder, temporary.name.constData(), folder, name.constData(), RENAME_EXCHANGE);
        removeIfStillOurs(temporary);
        putBack(temporary, folder, name);
        return Took::changedSinceRead;
    }

    // Removes the temporary while it is the file this save made and holds what the save wrote:
    // one written into while it stood in the place is someone's.
    static void removeIfStillOurs(const Temporary& temporary)
    {
        const int fd =
            ::openat(temporary.folder, temporary.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct stat seen {};
        const bool ours = ::fstat(fd, &seen) == 0 && isSameFile(seen, temporary.made) &&
                          readAll(fd, temporary.bytes.size()) == temporary.bytes;
        ::close(fd);
        if (ours) removeOwnTemporary(temporary.folder, temporary.name, temporary.made);
    }

    // Whatever stands under the temporary's name (a document, the file as read, a link) is not
    // ours to remove, nor to leave under a name that a save removes as its leftover: it goes to
    // the file's name when that is free, else beside the file under a found name, else beside
    // the temporary.
    static void putBack(const Temporary& temporary, int folder, const QByteArray& name)
    {
        struct stat there {};
        if (::fstatat(temporary.folder, temporary.name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) return;
        const bool moved = ::renameat2(temporary.folder, temporary.name.constData(), folder, name.constData(),
                                       RENAME_NOREPLACE) == 0 ||
                           moveToFoundName(temporary.folder, temporary.name, folder, name) ||
                           (temporary.folder != folder &&
                            moveToFoundName(temporary.folder, temporary.name, temporary.folder, temporary.of));
        if (moved) {
            ::fsync(folder);
            ::fsync(temporary.folder);
        }
    }

    // Puts bytes in place of the file: they go to a temporary in its folder, reach the disk in
    // full, and only then take its place. A link at the path is replaced as a link: its target
    // is never written.
    static ReplaceOutcome replaceWhole(const QFileInfo& file, const QByteArray& bytes, const FileAsRead& asRead,
                                       const ReplaceSeams& seams)
    {
        const int folderFd =
            ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) return ReplaceOutcome::failed;
        const QByteArray name = QFile::encodeName(file.fileName());
        // A file that is replaced keeps its permissions; a new one is the user's alone.
        struct stat previous {};
        const mode_t mode =
            ::fstatat(folderFd, name.constData(), &previous, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(previous.st_mode)
                ? previous.st_mode & 07777
                : 0600;
        Temporary temporary{folderFd, {}, name, {}, bytes};
        Took took = Took::failed;
        if (writeTemporary(folderFd, name, bytes, mode, temporary.name, temporary.made) == 0) {
            if (asRead.kind_ != FileAsRead::Kind::unchecked) {
                took = takePlace(temporary, folderFd, name, asRead, seams, true);
            } else if (::renameat(folderFd, temporary.name.constData(), folderFd, name.constData()) == 0) {
                took = Took::replaced;
            } else {
                removeOwnTemporary(folderFd, temporary.name, temporary.made);
            }
        }
        // The rename itself survives a crash only once the folder reached the disk.
        if (took == Took::replaced) ::fsync(folderFd);
        ::close(folderFd);
        return outcome(took);
    }
};

std::optional<QByteArray> readOwnFile(const QString& filePath, qint64 cap)
{
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto bytes = readAll(fd, cap);
    ::close(fd);
    return bytes;
}

QString vessaDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty() && QDir::isAbsolutePath(data)) return QDir::cleanPath(data) + QStringLiteral("/Vessa");
    return privateFallbackDirectory() + QStringLiteral("/Vessa");
}

QString fileURL(const QString& fileName)
{
    return vessaDirectory() + QLatin1Char('/') + fileName;
}

ReplaceOutcome writeAtomically(const QString& filePath, const QByteArray& bytes, const FileAsRead& asRead,
                               const ReplaceSeams& seams)
{
    if (!RunGuard::mayWrite(filePath)) return ReplaceOutcome::failed;
    const QFileInfo info(filePath);
    if (!makeFolderFor(info)) return ReplaceOutcome::failed;
    return Replacing::replaceWhole(info, bytes, asRead, seams);
}

std::optional<QString> linkedFileInside(const QString& filePath, const QString& root)
{
    if (root.isEmpty()) return std::nullopt;
    const QByteArray path = QFile::encodeName(filePath);
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
    const auto target = realPath(path);
    const auto realRoot = realPath(QFile::encodeName(root));
    if (!target || !realRoot || !target->startsWith(*realRoot + '/')) return std::nullopt;
    struct stat file {};
    if (::stat(target->constData(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid())
        return std::nullopt;
    return QFile::decodeName(*target);
}

bool keepAside(const QString& filePath)
{
    const QFileInfo info(filePath);
    const int folderFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat file {};
    if (::fstatat(folderFd, name.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
        file.st_size == 0) {
        ::close(folderFd);
        return true;
    }
    bool kept = false;
    for (int copy = 1; copy <= 9 && !kept; ++copy) {
        const QByteArray aside = name + ".unreadable" + (copy == 1 ? QByteArray() : '.' + QByteArray::number(copy));
        struct stat there {};
        if (::fstatat(folderFd, aside.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            // Kept by an earlier save that could not replace it after all: one copy is enough.
            kept = isSameFile(there, file);
            continue;
        }
        if (::linkat(folderFd, name.constData(), folderFd, aside.constData(), 0) == 0) {
            kept = true;
        } else if (errno != EEXIST) {
            // A file system without second names: the file itself moves aside.
            kept = ::renameat2(folderFd, name.constData(), folderFd, aside.constData(), RENAME_NOREPLACE) == 0;
            if (!kept && errno != EEXIST) break;
        }
    }
    if (kept) ::fsync(folderFd);
    ::close(folderFd);
    return kept;
}

std::optional<SaveLock> SaveLock::forStore(const QString& storePath, std::chrono::milliseconds wait)
{
    if (!RunGuard::mayWrite(storePath)) return std::nullopt;
    const QFileInfo store(storePath);
    if (!makeFolderFor(store)) return std::nullopt;
    const int fd = ::open(QFile::encodeName(store.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return lock(fd, wait);
}

std::optional<SaveLock> SaveLock::forLinkedFile(const LinkedFile& file, std::chrono::milliseconds wait)
{
    // A descriptor of its own on the very folder the file was opened in.
    const int fd = file.folder_ < 0 ? -1 : ::openat(file.folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return lock(fd, wait);
}

std::optional<SaveLock> SaveLock::lock(int folderFd, std::chrono::milliseconds wait)
{
    // flock has no time limit of its own: the lock is tried again after short pauses.
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) return SaveLock(folderFd);
        if (errno == EINTR) continue;
        // A file system that cannot lock a folder (NFS locks only what is open for writing)
        // still saves, without the exclusion: settings that never save would be worse.
        if (errno != EWOULDBLOCK) return SaveLock(folderFd);
        // Held by this process's own instance lock for the run, which no other process can
        // hold with it: the folder is this process's already.
        if (struct stat folder{};
            ::fstat(folderFd, &folder) == 0 && RunGuard::heldForTheRun(folder.st_dev, folder.st_ino))
            return SaveLock(folderFd);
        if (std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::close(folderFd);
    return std::nullopt;
}

SaveLock::SaveLock(SaveLock&& other) noexcept : folder_(std::exchange(other.folder_, -1)) {}

SaveLock::~SaveLock()
{
    // Closing the last descriptor releases the lock.
    closeIfOpen(folder_);
}

bool SaveLock::covers(const QString& storePath) const
{
    struct stat locked {};
    struct stat folder {};
    return ::fstat(folder_, &locked) == 0 &&
           ::stat(QFile::encodeName(QFileInfo(storePath).absolutePath()).constData(), &folder) == 0 &&
           isSameFile(locked, folder);
}

bool SaveLock::covers(const LinkedFile& file) const
{
    struct stat locked {};
    struct stat folder {};
    return ::fstat(folder_, &locked) == 0 && ::fstat(file.folder_, &folder) == 0 && isSameFile(locked, folder);
}

std::optional<LinkedFile> LinkedFile::open(const QString& linkPath, const QString& root, qint64 cap)
{
    const auto target = linkedFileInside(linkPath, root);
    if (!target) return std::nullopt;
    const QFileInfo link(linkPath);
    const QFileInfo file(*target);
    LinkedFile linked;
    linked.linkFolder_ = ::open(QFile::encodeName(link.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    linked.linkName_ = QFile::encodeName(link.fileName());
    linked.folder_ = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    linked.name_ = QFile::encodeName(file.fileName());
    if (linked.linkFolder_ < 0 || linked.folder_ < 0) return std::nullopt;
    linked.file_ = FileAsRead::at(linked.folder_, linked.name_, cap);
    if (!linked.file_.isRegularFile() || !linked.file_.bytes() || linked.file_.owner_ != ::geteuid())
        return std::nullopt;
    return linked;
}

LinkedFile::LinkedFile(LinkedFile&& other) noexcept
    : linkFolder_(std::exchange(other.linkFolder_, -1)),
      linkName_(std::move(other.linkName_)),
      folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      file_(std::move(other.file_))
{
}

LinkedFile::~LinkedFile()
{
    closeIfOpen(folder_);
    closeIfOpen(linkFolder_);
}

ReplaceOutcome LinkedFile::replace(const QByteArray& bytes, const ReplaceSeams& seams)
{
    if (!file_.isRegularFile()) return ReplaceOutcome::failed;
    struct stat linkFolder {};
    struct stat folder {};
    if (::fstat(linkFolder_, &linkFolder) != 0 || ::fstat(folder_, &folder) != 0) return ReplaceOutcome::failed;
    // Beside the link, in our own folder, while the trade can happen from there; beside the file
    // when it lies on another file system (a second disk, a tmpfs), or another mount of the same
    // one refuses the trade.
    for (const bool besideTheLink : {true, false}) {
        if (besideTheLink && linkFolder.st_dev != folder.st_dev) continue;
        Replacing::Temporary temporary{
            besideTheLink ? linkFolder_ : folder_, {}, besideTheLink ? linkName_ : name_, {}, bytes};
        if (writeTemporary(temporary.folder, temporary.of, bytes, file_.permissions_, temporary.name, temporary.made) !=
            0)
            return ReplaceOutcome::failed;
        // Where the file system cannot trade places the save fails: a rename over the file's name
        // could replace whatever took its place since it was read.
        const auto took = Replacing::takePlace(temporary, folder_, name_, file_, seams, false);
        if (took == Replacing::Took::otherFileSystem) continue;
        if (took == Replacing::Took::replaced) {
            ::fsync(folder_);
            if (temporary.folder != folder_) ::fsync(temporary.folder);
        }
        return Replacing::outcome(took);
    }
    return ReplaceOutcome::failed;
}

}  // namespace vessa::AppSupport

namespace vessa {

std::uint64_t SerializedFileWriter::takeTicket()
{
    std::lock_guard held(ticketMutex_);
    return nextTicket_++;
}

bool SerializedFileWriter::write(std::uint64_t ticket, const QString& filePath, const QByteArray& bytes)
{
    std::lock_guard held(writeMutex_);
    if (ticket < lastWritten_) return false;
    lastWritten_ = ticket;
    return AppSupport::writeAtomically(filePath, bytes);
}

bool SerializedFileWriter::remove(std::uint64_t ticket, const QString& filePath)
{
    std::lock_guard held(writeMutex_);
    if (ticket < lastWritten_) return false;
    lastWritten_ = ticket;
    return QFile::remove(filePath);
}

}  // namespace vessa
