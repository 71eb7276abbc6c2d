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

// An atomic save writes "<name>.XXXXXX" beside the file and renames it; a save cut short (a
// crash, a kill) leaves that behind.
bool isLeftoverOf(const QByteArray& entry, const QByteArray& fileName)
{
    if (entry.size() != fileName.size() + 7 || !entry.startsWith(fileName + '.')) return false;
    for (const char c : entry.right(6)) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

void removeLeftovers(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray fileName = QFile::encodeName(info.fileName());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    DIR* dir = ::fdopendir(folderFd);
    if (dir == nullptr) {
        ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLeftoverOf(QByteArray(entry->d_name), fileName)) continue;
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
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

}  // namespace

std::optional<QByteArray> readOwnFile(const QString& filePath, qint64 cap)
{
    removeLeftovers(filePath);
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
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // A file that is replaced keeps its permissions; a new one is the user's alone.
    struct stat previous {};
    if (::lstat(target.constData(), &previous) == 0 && S_ISREG(previous.st_mode))
        ::fchmod(fd, previous.st_mode & 07777);
    const bool complete = writeAll(fd, bytes) && reachedTheDisk(fd);
    const bool closed = ::close(fd) == 0;
    // rename() replaces a link at the target as a link: its target is never written.
    if (!complete || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(QFile::encodeName(folder));
    return true;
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
