#include "platform/AppSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && st.st_mtime < now - leftoverAgeSeconds)
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// A new temporary for a save of fileName in the folder, made with O_EXCL: never a file that
// was already there. Its name is set in name.
int createTemporary(int folderFd, const QByteArray& fileName, QByteArray& name)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray random(temporaryRandomLength, Qt::Uninitialized);
        for (char& c : random) c = letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
        name = temporaryPrefix + fileName + '.' + random + temporarySuffix;
        const int fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// Puts bytes in place of the file: they go to a temporary in its folder, reach the disk in
// full, and only then take its place. rename() replaces a link at the path as a link: its
// target is never written.
bool replaceWhole(const QFileInfo& file, const QByteArray& bytes)
{
    const int folderFd = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    const QByteArray name = QFile::encodeName(file.fileName());
    // A file that is replaced keeps its permissions; a new one is the user's alone.
    struct stat previous {};
    const mode_t mode =
        ::fstatat(folderFd, name.constData(), &previous, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(previous.st_mode)
            ? previous.st_mode & 07777
            : 0600;
    QByteArray temporary;
    struct stat made {};
    bool replaced = writeTemporary(folderFd, name, bytes, mode, temporary, made) == 0;
    if (replaced && ::renameat(folderFd, temporary.constData(), folderFd, name.constData()) != 0) {
        removeOwnTemporary(folderFd, temporary, made);
        replaced = false;
    }
    // The rename itself survives a crash only once the folder reached the disk.
    if (replaced) ::fsync(folderFd);
    ::close(folderFd);
    return replaced;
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

// The bytes of the open file, or nothing when it is not a regular file of at most cap bytes.
std::optional<QByteArray> readAll(int fd, qint64 cap)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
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

}  // namespace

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

bool writeAtomically(const QString& filePath, const QByteArray& bytes)
{
    const QFileInfo info(filePath);
    if (!makeFolderFor(info)) return false;
    return replaceWhole(info, bytes);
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

std::optional<SaveLock> SaveLock::take(const QString& storePath)
{
    const QFileInfo store(storePath);
    if (!makeFolderFor(store)) return std::nullopt;
    const QByteArray path =
        QFile::encodeName(store.absolutePath()) + "/.vessa-lock." + QFile::encodeName(store.fileName());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return std::nullopt;
    }
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return SaveLock(fd);
}

SaveLock::SaveLock(SaveLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SaveLock::~SaveLock()
{
    // Closing the last descriptor releases the lock.
    closeIfOpen(fd_);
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
    linked.file_ = ::openat(linked.folder_, linked.name_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (linked.file_ < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(linked.file_, &st) != 0 || st.st_uid != ::geteuid()) return std::nullopt;
    auto bytes = readAll(linked.file_, cap);
    if (!bytes) return std::nullopt;
    linked.bytes_ = std::move(*bytes);
    return linked;
}

LinkedFile::LinkedFile(LinkedFile&& other) noexcept
    : linkFolder_(std::exchange(other.linkFolder_, -1)),
      linkName_(std::move(other.linkName_)),
      folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      file_(std::exchange(other.file_, -1)),
      bytes_(std::move(other.bytes_))
{
}

LinkedFile::~LinkedFile()
{
    closeIfOpen(file_);
    closeIfOpen(folder_);
    closeIfOpen(linkFolder_);
}

bool LinkedFile::replace(const QByteArray& bytes)
{
    struct stat read {};
    if (file_ < 0 || ::fstat(file_, &read) != 0) return false;
    QByteArray temporary;
    struct stat made {};
    if (writeTemporary(linkFolder_, linkName_, bytes, read.st_mode & 07777, temporary, made) != 0) return false;
    const auto exchange = [&] {
        return ::renameat2(linkFolder_, temporary.constData(), folder_, name_.constData(), RENAME_EXCHANGE) == 0;
    };
    // Where the file system cannot trade places (EINVAL, ENOSYS, EOPNOTSUPP) or the two lie on
    // different file systems (EXDEV), the save fails: a rename over the file's name could
    // replace whatever took its place since it was read.
    if (!exchange()) {
        removeOwnTemporary(linkFolder_, temporary, made);
        return false;
    }
    struct stat cameOut {};
    if (::fstatat(linkFolder_, temporary.constData(), &cameOut, AT_SYMLINK_NOFOLLOW) == 0 &&
        isSameFile(cameOut, read)) {
        // The old file, as read, now under the temporary's name.
        ::unlinkat(linkFolder_, temporary.constData(), 0);
        ::fsync(folder_);
        return true;
    }
    // Another file had taken the place of the one read since it was read: it goes back,
    // untouched. What comes out is removed only when it is this save's temporary, or the old
    // file as read (moved there meanwhile); anything else stays where it is.
    if (exchange()) {
        removeOwnTemporary(linkFolder_, temporary, made);
        removeOwnTemporary(linkFolder_, temporary, read);
    }
    return false;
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
