#include "platform/AppSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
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

// Removes the temporaries that earlier saves of fileName left in folder, once older than any
// save in progress can be; now is the file system's own time (the new temporary's).
void removeLeftovers(const QByteArray& folder, const QByteArray& fileName, time_t now)
{
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    DIR* dir = ::fdopendir(folderFd);
    if (dir == nullptr) {
        ::close(folderFd);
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

// The rename itself survives a crash only once the folder reached the disk.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::optional<QByteArray> realPath(const QByteArray& path)
{
    char* resolved = ::realpath(path.constData(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    QByteArray result(resolved);
    ::free(resolved);
    return result;
}

// Puts bytes in place of target: they go to a temporary in the folder of store (our own
// folder, whatever target is), reach the disk in full, and only then take target's place.
// rename() replaces a link at target as a link: its target is never written.
bool replaceWhole(const QFileInfo& store, const QByteArray& target, const QByteArray& bytes)
{
    const QByteArray folder = QFile::encodeName(store.absolutePath());
    const QByteArray storeName = QFile::encodeName(store.fileName());
    QByteArray temporary =
        folder + '/' + temporaryPrefix + storeName + '.' + QByteArray(temporaryRandomLength, 'X') + temporarySuffix;
    // Made with O_EXCL: never a file that was already there.
    const int fd = ::mkostemps(temporary.data(), int(temporarySuffix.size()), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat created {};
    if (::fstat(fd, &created) == 0) removeLeftovers(folder, storeName, created.st_mtime);
    // A file that is replaced keeps its permissions; a new one is the user's alone.
    struct stat previous {};
    if (::lstat(target.constData(), &previous) == 0 && S_ISREG(previous.st_mode))
        ::fchmod(fd, previous.st_mode & 07777);
    const bool complete = writeAll(fd, bytes) && reachedTheDisk(fd);
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath()));
    return true;
}

}  // namespace

std::optional<QByteArray> readOwnFile(const QString& filePath, qint64 cap)
{
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;  // shrank while read: what is there is decoded, or found damaged
        filled += got;
    }
    ::close(fd);
    bytes.truncate(filled);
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
    const QString folder = info.absolutePath();
    const QString fallback = privateFallbackDirectory();
    if (folder.startsWith(fallback + QLatin1Char('/')) || folder == fallback) {
        if (!ensurePrivateFolder(fallback)) return false;
    }
    if (!QDir().mkpath(folder)) return false;
    return replaceWhole(info, QFile::encodeName(info.absoluteFilePath()), bytes);
}

bool writeThroughLink(const QString& linkPath, const QString& linkedFile, const QByteArray& bytes)
{
    return replaceWhole(QFileInfo(linkPath), QFile::encodeName(linkedFile), bytes);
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
