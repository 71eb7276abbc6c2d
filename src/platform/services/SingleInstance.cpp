#include "platform/services/SingleInstance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vessa {
namespace {

// A folder of this user's, not a link: the only kind a socket is looked for in.
bool isOwnFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// A folder that only this user can enter: refused when it is a link, someone else's, or open
// to others.
bool isPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// The disk has no room for the folder or the lock, or takes no writes at all: nothing can have
// been stored there, nor will be, so the lock that guards such a folder needs no room in it.
bool isFullOrReadOnly(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS;
}

// The places tried in order: the given folder, then three beside it; in each, four lock names.
constexpr int placeCount = 4;
constexpr int nameCount = 4;

QString placeAt(const QString& folder, int index)
{
    return index == 0 ? folder : folder + QLatin1Char('.') + QString::number(index);
}

QByteArray lockNameAt(int index)
{
    if (index == 0) return QByteArray(SingleInstance::lockFileName);
    return QByteArrayLiteral("instance.") + QByteArray::number(index) + QByteArrayLiteral(".lock");
}

// The folder the stores are really written to: every link on the way followed, as a save
// follows them. Of a folder not made yet, its nearest existing parent's real path and the
// rest of the path as given, so that starts naming it by different paths agree.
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

// The folder opened as a folder of ours, made (with its parents) when missing and make is
// set; a folder made now is made private. -1, with why set, when it is not a folder of ours
// (a file, a link, someone else's) or cannot be made. A folder that was there is looked at,
// never changed.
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

// The lock file name in the folder, made when missing and make is set: a regular file of
// ours, never opened through a link. A lock needs no write access, so one that cannot be
// opened for writing (a read-only disk) is opened for reading. -1, with error set, for
// anything else.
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
        if (error) *error = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        if (error) *error = EPERM;
        return -1;
    }
    return fd;
}

// One lock file, opened and not yet locked; known by its file, whatever path reached it.
struct LockFile {
    QString place;  // the folder that holds it
    QString path;
    QString socket;  // where the one holding it listens
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    bool isFile(const struct stat& info) const { return info.st_dev == device && info.st_ino == inode; }
};

bool opensAFileOf(const std::vector<LockFile>& files, int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    return std::any_of(files.begin(), files.end(), [&info](const LockFile& file) { return file.isFile(info); });
}

void closeAll(std::vector<LockFile>& files)
{
    for (LockFile& file : files) ::close(file.fd);
    files.clear();
}

std::optional<LockFile> lockFileAt(int fd, const QString& place, const QString& path, const QString& socket)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return LockFile{place, path, socket, fd, info.st_dev, info.st_ino};
}

// What the store folder's own places hold for this start.
struct FolderLock {
    std::optional<LockFile> file;
    // The folder cannot be made, or cannot hold a lock, because its disk is full or read-only:
    // no store is there to guard, and the lock in the runtime folder is enough.
    bool holdsNoStore = false;
};

// The lock file of a store folder: in the first place of its list that is a folder of ours,
// the first lock name there that is a regular file of ours, made when missing. Nothing, with
// every reason added to reasons, when no place can hold it.
FolderLock openLockFor(const QString& resolved, std::vector<LockObstacle>& reasons)
{
    for (int place = 0; place < placeCount; ++place) {
        const QString folder = placeAt(resolved, place);
        LockObstacle why;
        const int dir = openOwnFolder(folder, true, &why);
        if (dir < 0) {
            reasons.push_back(why);
            // The places beside it lie on the same disk.
            if (place == 0 && isFullOrReadOnly(why.error)) return {std::nullopt, true};
            continue;
        }
        for (int name = 0; name < nameCount; ++name) {
            const QByteArray lockName = lockNameAt(name);
            const QString lockPath = folder + QLatin1Char('/') + QString::fromLatin1(lockName);
            int error = 0;
            const int fd = openLockFile(dir, lockName, true, &error);
            if (fd < 0) {
                if (place == 0 && name == 0 && isFullOrReadOnly(error)) {
                    ::close(dir);
                    reasons.push_back({lockPath, LockObstacle::Kind::cannotBeMade, error});
                    return {std::nullopt, true};
                }
                reasons.push_back({lockPath, LockObstacle::Kind::notALockFile, 0});
                continue;
            }
            ::close(dir);
            if (auto file = lockFileAt(fd, folder, lockPath,
                                       folder + QLatin1Char('/') + QLatin1String(SingleInstance::socketFileName)))
                return {std::move(file), false};
        }
        ::close(dir);
    }
    return {};
}

// The folder for locks that need no room on the disk of the stores: the runtime folder when it
// is private to this user, else a private folder of ours in the temporary folder.
std::optional<QString> runtimeLockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) return QDir::cleanPath(runtime);
    const QString fallback = QDir::tempPath() + QStringLiteral("/vessa-") + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(fallback);
    const bool made = ::mkdir(path.constData(), 0700) == 0;
    if (made) ::chmod(path.constData(), 0700);
    if (isPrivateFolder(fallback)) return fallback;
    return std::nullopt;
}

// The name of a store folder's lock in the runtime folder: after its real path, so that starts
// over the same folder meet there whatever path they were given.
QString runtimeLockStem(const QString& resolved)
{
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(resolved), QCryptographicHash::Sha256);
    return QStringLiteral("vessa-store-") + QString::fromLatin1(digest.toHex().left(32));
}

std::optional<LockFile> openRuntimeLockFor(const QString& resolved, const std::optional<QString>& folder,
                                           std::vector<LockObstacle>& reasons)
{
    if (!folder) {
        reasons.push_back({qEnvironmentVariable("XDG_RUNTIME_DIR"), LockObstacle::Kind::noRuntimeFolder, 0});
        return std::nullopt;
    }
    const QString stem = runtimeLockStem(resolved);
    const QString lockPath = *folder + QLatin1Char('/') + stem + QStringLiteral(".lock");
    const int dir = openOwnFolder(*folder, false, nullptr);
    if (dir < 0) return std::nullopt;
    const int fd = openLockFile(dir, QFile::encodeName(stem + QStringLiteral(".lock")), true);
    ::close(dir);
    if (fd < 0) {
        reasons.push_back({lockPath, LockObstacle::Kind::notALockFile, 0});
        return std::nullopt;
    }
    return lockFileAt(fd, *folder, lockPath, *folder + QLatin1Char('/') + stem + QStringLiteral(".socket"));
}

// The place of a store folder's list whose lock a running Vessa holds, among the lock files
// this start does not hold itself: one that took its lock before the place this start took
// became usable. Looked at with a shared lock, so that two starts looking at once do not take
// each other for a running one.
std::optional<QString> heldElsewhere(const QString& resolved, const std::vector<LockFile>& own)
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

std::optional<sockaddr_un> socketAddress(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

QString socketBeside(const QString& place)
{
    return place + QLatin1Char('/') + QLatin1String(SingleInstance::socketFileName);
}

// RequestName's flag: fail rather than wait in line behind another owner.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;

}  // namespace

SingleInstance::SingleInstance(QStringList storeFolders, QObject* parent)
    : QObject(parent), storeFolders_(std::move(storeFolders))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    for (const int fd : listenFds_) ::close(fd);
    listenFds_.clear();
    for (const int fd : lockFds_) ::close(fd);
    lockFds_.clear();
}

QString LockObstacle::text() const
{
    const QString error = QString::fromLocal8Bit(std::strerror(this->error));
    switch (kind) {
        case Kind::cannotBeMade: return path + QStringLiteral(": cannot be made (") + error + QLatin1Char(')');
        case Kind::notAFolder: return path + QStringLiteral(": not a folder (") + error + QLatin1Char(')');
        case Kind::anotherUsers: return path + QStringLiteral(": belongs to another user");
        case Kind::notALockFile: return path + QStringLiteral(": not a lock file of ours");
        case Kind::cannotBeLocked: return path + QStringLiteral(": cannot be locked (") + error + QLatin1Char(')');
        case Kind::noRuntimeFolder: return QStringLiteral("no private runtime folder for a lock");
    }
    return path;
}

QString SingleInstance::refusal() const
{
    QStringList texts;
    for (const LockObstacle& obstacle : obstacles_) texts << obstacle.text();
    return texts.join(QStringLiteral("; "));
}

SingleInstance::Claim SingleInstance::claim(Listening listening)
{
    if (!lockFds_.empty()) return Claim::claimed;
    places_.clear();
    heldSocket_.clear();
    std::vector<LockFile> files;
    const auto add = [&files](std::optional<LockFile> file) {
        if (!file) return;
        // A folder named twice, or reached by two paths, is locked once: a second lock of the
        // same file would find this start's own.
        if (opensAFileOf(files, file->fd)) {
            ::close(file->fd);
        } else {
            files.push_back(std::move(*file));
        }
    };
    const auto runtime = runtimeLockFolder();
    QStringList resolvedFolders;
    for (const QString& storeFolder : storeFolders_) resolvedFolders << resolvedFolder(storeFolder);
    for (const QString& resolved : std::as_const(resolvedFolders)) {
        std::vector<LockObstacle> reasons;
        FolderLock folderLock = openLockFor(resolved, reasons);
        // Also where the lock needs no room, so that a start on a full disk, which has only
        // that one, and a start after space was freed meet.
        std::optional<LockFile> runtimeLock = openRuntimeLockFor(resolved, runtime, reasons);
        if (!folderLock.file && !(folderLock.holdsNoStore && runtimeLock)) {
            if (runtimeLock) ::close(runtimeLock->fd);
            closeAll(files);
            obstacles_ = std::move(reasons);
            return Claim::refused;
        }
        add(std::move(folderLock.file));
        add(std::move(runtimeLock));
    }
    // Tried in the files' order, the same for every start whatever order its folders come in:
    // of two starts at once, the one that takes the first file they share gets every file
    // they share, so they never both give way to each other.
    std::sort(files.begin(), files.end(), [](const LockFile& a, const LockFile& b) {
        return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
    });
    for (const LockFile& file : files) {
        if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) continue;
        const int error = errno;
        const LockFile held = file;
        closeAll(files);
        if (error == EWOULDBLOCK) {
            places_ = {held.place};
            heldSocket_ = held.socket;
            return Claim::heldByAnother;
        }
        obstacles_ = {{held.path, LockObstacle::Kind::cannotBeLocked, error}};
        return Claim::refused;
    }
    for (const QString& resolved : std::as_const(resolvedFolders)) {
        if (const auto other = heldElsewhere(resolved, files)) {
            closeAll(files);
            places_ = {*other};
            heldSocket_ = socketBeside(*other);
            return Claim::heldByAnother;
        }
    }
    obstacles_.clear();
    for (const LockFile& file : files) {
        lockFds_.push_back(file.fd);
        sockets_ << file.socket;
        if (!runtime || file.place != *runtime) places_ << file.place;
    }
    if (listening == Listening::now) listen();
    return Claim::claimed;
}

void SingleInstance::listen()
{
    for (const QString& socket : std::as_const(sockets_)) listenAt(socket);
    sockets_.clear();
}

void SingleInstance::listenAt(const QString& socketPath)
{
    const auto address = socketAddress(socketPath);
    if (!address) return;
    const QFileInfo socketInfo(socketPath);
    const int dir = openOwnFolder(socketInfo.path(), false, nullptr);
    if (dir < 0) return;
    // Whoever made a socket here before is gone: the lock was free. Anything else by that
    // name is not ours to remove, and this place goes without a socket.
    struct stat info {};
    const QByteArray name = QFile::encodeName(socketInfo.fileName());
    const bool there = ::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    const bool clear =
        !there || (S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() && ::unlinkat(dir, name.constData(), 0) == 0);
    ::close(dir);
    if (!clear) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    listenFds_.push_back(fd);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
        // Every caller gets the same answer: come forward. Nothing it sends is read.
        bool asked = false;
        for (int client = -1; (client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ::close(client);
            asked = true;
        }
        if (asked) emit activationRequested();
    });
}

bool SingleInstance::activateRunningBesideLock() const
{
    // Where the lock was found held first; then every place of this start's folders and their
    // locks in the runtime folder, since anyone listening there holds a lock in it and so
    // shares a folder with this start.
    QStringList sockets;
    if (!heldSocket_.isEmpty()) sockets << heldSocket_;
    const auto runtime = runtimeLockFolder();
    for (const QString& storeFolder : storeFolders_) {
        const QString resolved = resolvedFolder(storeFolder);
        for (int place = 0; place < placeCount; ++place) sockets << socketBeside(placeAt(resolved, place));
        if (runtime) sockets << *runtime + QLatin1Char('/') + runtimeLockStem(resolved) + QStringLiteral(".socket");
    }
    sockets.removeDuplicates();
    for (const QString& socket : std::as_const(sockets)) {
        const auto address = socketAddress(socket);
        if (!address || !isOwnFolder(QFileInfo(socket).path())) continue;
        // Never waits: a full queue means the running one is already being asked.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool reached =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 || errno == EAGAIN;
        ::close(fd);
        if (reached) return true;
    }
    return false;
}

bool SingleInstance::askRunningForward(const std::function<bool()>& askOverBus,
                                       std::chrono::milliseconds patience) const
{
    // A start that has just taken its lock may not listen yet, nor own its name on the bus.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (activateRunningBesideLock() || (askOverBus && askOverBus())) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        ::poll(nullptr, 0, int(std::min<std::chrono::milliseconds::rep>(left.count(), 100)));
    }
}

void SingleInstance::serve(QDBusConnection bus, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected() || !bus.registerObject(QLatin1String(objectPath), QLatin1String(interfaceName), this,
                                                  QDBusConnection::ExportScriptableSlots)) {
        QMetaObject::invokeMethod(
            this, [this] { emit serving(false); }, Qt::QueuedConnection);
        return;
    }
    // Asked without waiting: a bus that is slow to answer must not hold the window.
    QDBusMessage request =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << QString::fromLatin1(serviceName) << doNotQueue;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request, int(timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        emit serving(!reply.isError() && reply.value() == primaryOwner);
    });
}

bool SingleInstance::activateRunning(QDBusConnection bus, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected()) return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                                             QLatin1String(interfaceName), QStringLiteral("Activate"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate()
{
    emit activationRequested();
}

}  // namespace vessa
