#include "platform/services/SingleInstance.h"

#include "platform/RunGuard.h"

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
#include <cstddef>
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

using StoreFolderLocks::Lock;

std::optional<sockaddr_un> socketAddress(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

// The name a start listens by for each of its store folders: in the abstract namespace, which
// needs no folder, no room and no runtime folder, so every start of the user's meets it. Anyone
// may take a name there: both ends check that the other is this user's.
struct NamedAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

NamedAddress namedAddress(const QString& resolved)
{
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(resolved), QCryptographicHash::Sha256);
    const QByteArray name =
        QByteArrayLiteral("io.vessa.Vessa/") + QByteArray::number(::getuid()) + '/' + digest.toHex().left(32);
    NamedAddress named;
    named.address.sun_family = AF_UNIX;
    // The first byte stays 0: a name, not a path.
    std::memcpy(named.address.sun_path + 1, name.constData(), std::size_t(name.size()));
    named.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    return named;
}

// Whether the other end of a connected socket is a process of this user's.
bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

bool lockFailedForWant(int error)
{
    // The file system takes no locks at all: no other start can hold one there either.
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

// RequestName's flag: fail rather than wait in line behind another owner.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;

}  // namespace

SingleInstance::SingleInstance(QStringList storeFolders, QObject* parent, Locking locking)
    : QObject(parent), storeFolders_(std::move(storeFolders)), locking_(locking)
{
}

SingleInstance::~SingleInstance()
{
    if (guardsSaves_) RunGuard::setGate({});
    release();
}

void SingleInstance::release()
{
    for (const int fd : listenFds_) ::close(fd);
    listenFds_.clear();
    std::lock_guard held(mutex_);
    for (const int fd : lockFds_) ::close(fd);
    lockFds_.clear();
    for (const auto& [device, inode] : heldFolders_) RunGuard::releaseForTheRun(device, inode);
    heldFolders_.clear();
}

void SingleInstance::guardSaves()
{
    guardsSaves_ = true;
    RunGuard::setGate([this](const QString& filePath) { return mayWrite(filePath); });
}

QString SingleInstance::refusal() const
{
    QStringList texts;
    for (const LockObstacle& obstacle : obstacles_) texts << obstacle.text();
    return texts.join(QStringLiteral("; "));
}

SingleInstance::Claim SingleInstance::claim(Listening listening)
{
    std::lock_guard guard(mutex_);
    if (!folders_.empty()) return Claim::claimed;
    places_.clear();
    heldSocket_.clear();
    std::vector<Lock> locks;
    const auto add = [&locks](Lock lock, int folder) {
        lock.folder = folder;
        // A folder named twice, or reached by two paths, is locked once: a second lock of the
        // same file would find this start's own. Exclusive wins over shared.
        for (Lock& known : locks) {
            if (known.device != lock.device || known.inode != lock.inode) continue;
            known.exclusive = known.exclusive || lock.exclusive;
            ::close(lock.fd);
            return;
        }
        locks.push_back(std::move(lock));
    };
    std::vector<StoreFolder> folders;
    for (const QString& storeFolder : std::as_const(storeFolders_))
        folders.push_back({storeFolder, StoreFolderLocks::resolvedFolder(storeFolder)});
    for (std::size_t index = 0; index < folders.size(); ++index) {
        std::vector<LockObstacle> reasons;
        StoreFolderLocks::FolderLock folderLock = StoreFolderLocks::openLockFor(folders[index].resolved, reasons);
        if (!folderLock.file && !folderLock.holdsNoStore) {
            StoreFolderLocks::closeAll(locks);
            obstacles_ = std::move(reasons);
            return Claim::refused;
        }
        if (folderLock.file) add(std::move(*folderLock.file), int(index));
        // Looked for once the store folder was made, when it could be: then the nearest is its
        // parent, as for every later start.
        for (Lock& meeting : StoreFolderLocks::openMeetingLocksFor(folders[index].resolved))
            add(std::move(meeting), int(index));
    }
    // Tried in the files' order, the same for every start whatever order its folders come in:
    // of two starts at once, the one that takes the first file they share gets every file
    // they share, so they never both give way to each other.
    std::sort(locks.begin(), locks.end(),
              [](const Lock& a, const Lock& b) { return std::tie(a.device, a.inode) < std::tie(b.device, b.inode); });
    std::vector<Lock> taken;
    for (Lock& lock : locks) {
        if (locking_(lock.fd, (lock.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            taken.push_back(lock);
            lock.fd = -1;
            continue;
        }
        const int error = errno;
        // A store folder whose file system takes no lock is written by no start, and a folder on
        // the way that takes none meets no start: either is left without its lock.
        if (lockFailedForWant(error) || (error == EWOULDBLOCK && lock.role == Lock::Role::meeting &&
                                         StoreFolderLocks::heldOnlyByOtherUsers(lock.device, lock.inode))) {
            ::close(lock.fd);
            lock.fd = -1;
            continue;
        }
        const Lock held = lock;
        lock.fd = -1;
        ::close(held.fd);
        StoreFolderLocks::closeAll(taken);
        for (Lock& rest : locks) {
            if (rest.fd >= 0) ::close(rest.fd);
            rest.fd = -1;
        }
        if (error == EWOULDBLOCK) {
            places_ = {held.place};
            heldSocket_ = held.socket;
            return Claim::heldByAnother;
        }
        obstacles_ = {{held.path, LockObstacle::Kind::cannotBeLocked, error}};
        return Claim::refused;
    }
    for (const StoreFolder& folder : folders) {
        if (const auto other = StoreFolderLocks::heldElsewhere(folder.resolved, taken)) {
            StoreFolderLocks::closeAll(taken);
            places_ = {*other};
            heldSocket_ = StoreFolderLocks::socketBeside(*other);
            return Claim::heldByAnother;
        }
    }
    obstacles_.clear();
    for (const Lock& lock : taken) {
        lockFds_.push_back(lock.fd);
        if (lock.role == Lock::Role::meeting) {
            heldFolders_.emplace_back(lock.device, lock.inode);
            RunGuard::holdForTheRun(lock.device, lock.inode);
            continue;
        }
        sockets_ << lock.socket;
        places_ << lock.place;
        folders[std::size_t(lock.folder)].held = true;
    }
    // A folder named twice, or reached by two paths, is one folder.
    for (StoreFolder& folder : folders) {
        for (const StoreFolder& other : folders)
            folder.held = folder.held || (other.held && other.resolved == folder.resolved);
    }
    folders_ = std::move(folders);
    if (listening == Listening::now) listenLocked();
    return Claim::claimed;
}

void SingleInstance::listen()
{
    std::lock_guard guard(mutex_);
    listenLocked();
}

void SingleInstance::listenLocked()
{
    for (const QString& socket : std::as_const(sockets_)) listenAt(socket);
    sockets_.clear();
    if (listensByName_) return;
    listensByName_ = true;
    QStringList names;
    for (const StoreFolder& folder : folders_) names << folder.resolved;
    names.removeDuplicates();
    for (const QString& resolved : std::as_const(names)) listenByName(resolved);
}

bool SingleInstance::mayWrite(const QString& filePath)
{
    const QString folderPath = QFileInfo(filePath).absolutePath();
    std::lock_guard guard(mutex_);
    StoreFolder* found = nullptr;
    for (StoreFolder& folder : folders_) {
        if (folderPath == QDir::cleanPath(folder.given) || folderPath == folder.resolved) found = &folder;
    }
    if (!found) {
        const QString resolved = StoreFolderLocks::resolvedFolder(folderPath);
        for (StoreFolder& folder : folders_) {
            if (resolved == folder.resolved) found = &folder;
        }
    }
    if (!found) return true;
    if (found->held) return true;
    if (found->anotherHolds) return false;
    // Before the first write there: the folder is made with its lock, as a start makes it.
    std::vector<LockObstacle> reasons;
    StoreFolderLocks::FolderLock folderLock = StoreFolderLocks::openLockFor(found->resolved, reasons);
    if (!folderLock.file) return false;
    const Lock lock = *folderLock.file;
    if (locking_(lock.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) found->anotherHolds = true;
        ::close(lock.fd);
        return false;
    }
    if (StoreFolderLocks::heldElsewhere(found->resolved, {lock})) {
        found->anotherHolds = true;
        ::close(lock.fd);
        return false;
    }
    lockFds_.push_back(lock.fd);
    found->held = true;
    // The socket beside it is opened on the main thread, whichever thread saves.
    QMetaObject::invokeMethod(
        this, [this, socket = lock.socket] { listenAt(socket); }, Qt::QueuedConnection);
    return true;
}

void SingleInstance::listenAt(const QString& socketPath)
{
    const auto address = socketAddress(socketPath);
    if (!address) return;
    const QFileInfo socketInfo(socketPath);
    const int dir = StoreFolderLocks::openOwnFolder(socketInfo.path(), false, nullptr);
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
    watch(fd);
}

void SingleInstance::listenByName(const QString& resolved)
{
    const NamedAddress named = namedAddress(resolved);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Taken already: by someone else, whose callers this start cannot answer anyway.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&named.address), named.length) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    watch(fd);
}

void SingleInstance::watch(int fd)
{
    listenFds_.push_back(fd);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
        // Every caller of this user's gets the same answer: come forward. Nothing it sends is
        // read.
        bool asked = false;
        for (int client = -1; (client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            asked = asked || peerIsThisUser(client);
            ::close(client);
        }
        if (asked) emit activationRequested();
    });
}

bool SingleInstance::activateRunningBesideLock() const
{
    // Where the lock was found held first; then every place of this start's folders, and the
    // names of its folders, since anyone listening there holds a lock of a folder this start
    // shares.
    QStringList sockets;
    if (!heldSocket_.isEmpty()) sockets << heldSocket_;
    QStringList resolvedFolders;
    for (const QString& storeFolder : storeFolders_) {
        const QString resolved = StoreFolderLocks::resolvedFolder(storeFolder);
        resolvedFolders << resolved;
        for (int place = 0; place < StoreFolderLocks::placeCount; ++place)
            sockets << StoreFolderLocks::socketBeside(StoreFolderLocks::placeAt(resolved, place));
    }
    sockets.removeDuplicates();
    resolvedFolders.removeDuplicates();
    for (const QString& socket : std::as_const(sockets)) {
        const auto address = socketAddress(socket);
        if (!address || !StoreFolderLocks::isOwnFolder(QFileInfo(socket).path())) continue;
        // Never waits: a full queue means the running one is already being asked.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool reached =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 || errno == EAGAIN;
        ::close(fd);
        if (reached) return true;
    }
    for (const QString& resolved : std::as_const(resolvedFolders)) {
        const NamedAddress named = namedAddress(resolved);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        // Only a listener of this user's is a Vessa of this user's.
        const bool reached =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&named.address), named.length) == 0 && peerIsThisUser(fd);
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
