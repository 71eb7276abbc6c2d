#include "platform/services/StoreFolderLocks.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vessa {

QString LockObstacle::text() const
{
    const QString error = QString::fromLocal8Bit(std::strerror(this->error));
    switch (kind) {
        case Kind::cannotBeMade: return path + QStringLiteral(": cannot be made (") + error + QLatin1Char(')');
        case Kind::notAFolder: return path + QStringLiteral(": not a folder (") + error + QLatin1Char(')');
        case Kind::anotherUsers: return path + QStringLiteral(": belongs to another user");
        case Kind::notALockFile: return path + QStringLiteral(": not a lock file of ours");
        case Kind::cannotBeLocked: return path + QStringLiteral(": cannot be locked (") + error + QLatin1Char(')');
    }
    return path;
}

namespace StoreFolderLocks {
namespace {

constexpr const char* lockFileName = "instance.lock";
constexpr const char* socketFileName = "instance.socket";

// In each place, four lock names.
constexpr int nameCount = 4;

// Nothing of this start's can be stored in a folder that cannot be made or written for these:
// the disk is full or read-only, or the user may not write where it goes (a parent left to
// root by a program run with sudo). So there is nothing to guard there yet.
bool holdsNoStoreFor(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES || error == EPERM;
}

QByteArray lockNameAt(int index)
{
    if (index == 0) return QByteArray(lockFileName);
    return QByteArrayLiteral("instance.") + QByteArray::number(index) + QByteArrayLiteral(".lock");
}

// Makes every missing folder of path, the last one private; 0, or the error that stopped it.
// Sets made when the last folder was made now.
int makeFolders(const QByteArray& path, bool& made)
{
    made = false;
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const QByteArray part = path.left(at);
        const bool last = at == path.size();
        if (::mkdir(part.constData(), last ? 0700 : 0755) == 0) {
            made = last;
            continue;
        }
        if (errno == EEXIST) continue;
        // A parent that is there and cannot take one more folder only matters for the last.
        if (!last && (errno == EACCES || errno == EPERM) && QFileInfo::exists(QFile::decodeName(part))) continue;
        return errno;
    }
    return 0;
}

// The lock file name in the folder, made when missing and make is set: a regular file of
// ours, never opened through a link. A lock needs no write access, so one that cannot be
// opened for writing (a read-only disk) is opened for reading. -1 when it cannot be opened,
// with error set to the system's error, or to 0 when something not a lock file of ours holds
// the name.
int openLockFile(int folder, const QByteArray& name, bool make, int* error = nullptr)
{
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(folder, name.constData(), O_RDWR | flags | (make ? O_CREAT : 0), 0600);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        const int writeError = errno;
        fd = ::openat(folder, name.constData(), O_RDONLY | flags);
        if (fd < 0 && errno == ENOENT) errno = writeError;
    }
    if (fd < 0) {
        if (error) *error = errno == ELOOP || errno == EISDIR ? 0 : errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        if (error) *error = 0;
        return -1;
    }
    return fd;
}

bool opensAFileOf(const std::vector<Lock>& locks, int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    return std::any_of(locks.begin(), locks.end(), [&info](const Lock& lock) { return lock.isFile(info); });
}

std::optional<Lock> lockAt(int fd, const QString& place, const QString& path, const QString& socket)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return Lock{place, path, socket, fd, info.st_dev, info.st_ino};
}

QString parentOf(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

}  // namespace

QString placeAt(const QString& folder, int index)
{
    return index == 0 ? folder : folder + QLatin1Char('.') + QString::number(index);
}

QString socketBeside(const QString& place)
{
    return place + QLatin1Char('/') + QLatin1String(socketFileName);
}

QString resolvedFolder(const QString& folder)
{
    QString existing = QDir::cleanPath(folder);
    QStringList rest;
    while (!existing.isEmpty()) {
        if (char* resolved = ::realpath(QFile::encodeName(existing).constData(), nullptr)) {
            QString path = QFile::decodeName(resolved);
            ::free(resolved);
            for (const QString& name : std::as_const(rest)) path += (path.endsWith(QLatin1Char('/')) ? "" : "/") + name;
            return path;
        }
        const QFileInfo info(existing);
        if (info.fileName().isEmpty() || existing == info.path()) break;
        rest.prepend(info.fileName());
        existing = info.path();
    }
    return QDir::cleanPath(folder);
}

bool isOwnFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

int openOwnFolder(const QString& folder, bool make, LockObstacle* why)
{
    const QByteArray path = QFile::encodeName(folder);
    const auto fail = [&](LockObstacle::Kind kind, int code) {
        if (why) *why = {folder, kind, code};
        return -1;
    };
    bool made = false;
    if (make) {
        if (const int failed = makeFolders(path, made); failed != 0)
            return fail(LockObstacle::Kind::cannotBeMade, failed);
    }
    // Never through a link: the place is this folder, not wherever a link leads.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(LockObstacle::Kind::notAFolder, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(fd);
        return fail(LockObstacle::Kind::anotherUsers, 0);
    }
    if (made) ::fchmod(fd, 0700);
    return fd;
}

FolderLock openLockFor(const QString& resolved, std::vector<LockObstacle>& reasons)
{
    for (int place = 0; place < placeCount; ++place) {
        const QString folder = placeAt(resolved, place);
        LockObstacle why;
        const int dir = openOwnFolder(folder, true, &why);
        if (dir < 0) {
            reasons.push_back(why);
            // The places beside it lie in the same parent, on the same disk.
            if (place == 0 && why.kind == LockObstacle::Kind::cannotBeMade && holdsNoStoreFor(why.error))
                return {std::nullopt, true};
            continue;
        }
        for (int name = 0; name < nameCount; ++name) {
            const QByteArray lockName = lockNameAt(name);
            const QString lockPath = folder + QLatin1Char('/') + QString::fromLatin1(lockName);
            int error = 0;
            const int fd = openLockFile(dir, lockName, true, &error);
            if (fd < 0) {
                if (place == 0 && name == 0 && holdsNoStoreFor(error)) {
                    ::close(dir);
                    reasons.push_back({lockPath, LockObstacle::Kind::cannotBeMade, error});
                    return {std::nullopt, true};
                }
                reasons.push_back({lockPath, LockObstacle::Kind::notALockFile, 0});
                continue;
            }
            ::close(dir);
            if (auto lock = lockAt(fd, folder, lockPath, socketBeside(folder))) return {std::move(lock), false};
        }
        ::close(dir);
    }
    return {};
}

std::vector<Lock> openMeetingLocksFor(const QString& resolved)
{
    std::vector<Lock> locks;
    QString folder = parentOf(resolved);
    for (;;) {
        // Whoever owns it: a parent left to root by a program run with sudo is where the store
        // folder would go all the same. Another user's lock on it is told apart when it is met.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat info {};
            if (::fstat(fd, &info) == 0) {
                locks.push_back(
                    Lock{folder, folder, QString(), fd, info.st_dev, info.st_ino, Lock::Role::meeting, locks.empty()});
            } else {
                ::close(fd);
            }
        }
        // A folder not made yet, or one that cannot be opened: the next one up may be.
        if (folder == QLatin1String("/")) break;
        folder = parentOf(folder);
    }
    return locks;
}

std::optional<QString> heldElsewhere(const QString& resolved, const std::vector<Lock>& own)
{
    for (int place = 0; place < placeCount; ++place) {
        const QString candidate = placeAt(resolved, place);
        const int dir = openOwnFolder(candidate, false, nullptr);
        if (dir < 0) continue;
        for (int name = 0; name < nameCount; ++name) {
            const int fd = openLockFile(dir, lockNameAt(name), false);
            if (fd < 0) continue;
            const bool held = !opensAFileOf(own, fd) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(fd);
            if (held) {
                ::close(dir);
                return candidate;
            }
        }
        ::close(dir);
    }
    return std::nullopt;
}

bool heldOnlyByOtherUsers(dev_t device, ino_t inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the
    // number. The device is major:minor in hexadecimal.
    const QByteArray file = QByteArray::number(qulonglong(major(device)), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(qulonglong(minor(device)), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(qulonglong(inode));
    bool anyHolder = false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] == "->" || fields[1] != "FLOCK" || fields[5] != file) continue;
        bool number = false;
        const int pid = fields[4].toInt(&number);
        if (!number || pid <= 0) return false;
        struct stat process {};
        if (::stat(QByteArrayLiteral("/proc/").append(QByteArray::number(pid)).constData(), &process) != 0 ||
            process.st_uid == ::getuid())
            return false;
        anyHolder = true;
    }
    return anyHolder;
}

void closeAll(std::vector<Lock>& locks)
{
    for (Lock& lock : locks) ::close(lock.fd);
    locks.clear();
}

}  // namespace StoreFolderLocks
}  // namespace vessa
