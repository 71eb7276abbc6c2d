#include "platform/services/SingleInstance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vessa {
namespace {

// A folder that only this user can enter: refused when it is a link, someone else's, or open
// to others.
bool isPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder opened as a private folder of ours: made (with its parents) when missing and
// make is set, closed to others when it is ours but open to them. -1, with why set, when it
// is not a folder of ours (a file, a link, someone else's) or cannot be made or closed.
int openPrivateFolder(const QString& folder, bool make, QString* why)
{
    const QByteArray path = QFile::encodeName(folder);
    if (make) {
        QDir().mkpath(QFileInfo(folder).path());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            if (why) *why = folder + QStringLiteral(": cannot be made (") + systemError(errno) + QLatin1Char(')');
            return -1;
        }
    }
    // Never through a link: the place is this folder, not wherever a link leads.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = folder + QStringLiteral(": not a folder (") + systemError(errno) + QLatin1Char(')');
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(fd);
        if (why) *why = folder + QStringLiteral(": belongs to another user");
        return -1;
    }
    if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
        const int error = errno;
        ::close(fd);
        if (why)
            *why = folder + QStringLiteral(": open to others and cannot be closed (") + systemError(error) +
                   QLatin1Char(')');
        return -1;
    }
    return fd;
}

// The lock file name in the folder, made when missing and make is set: a regular file of
// ours, never opened through a link. -1 for anything else.
int openLockFile(int folder, const QByteArray& name, bool make)
{
    const int fd =
        ::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (make ? O_CREAT : 0), 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One lock file, opened and not yet locked; known by its file, whatever path reached it.
struct LockFile {
    QString place;
    QString path;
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

// The lock file of a store folder: in the first place of its list that is a private folder
// of ours, the first lock name there that is a regular file of ours, made when missing.
// Nothing, with every reason added to reasons, when no place can hold it.
std::optional<LockFile> openLockFor(const QString& storeFolder, QStringList& reasons)
{
    for (int place = 0; place < placeCount; ++place) {
        const QString folder = placeAt(storeFolder, place);
        QString why;
        const int dir = openPrivateFolder(folder, true, &why);
        if (dir < 0) {
            reasons << why;
            continue;
        }
        for (int name = 0; name < nameCount; ++name) {
            const QByteArray lockName = lockNameAt(name);
            const QString lockPath = folder + QLatin1Char('/') + QString::fromLatin1(lockName);
            const int fd = openLockFile(dir, lockName, true);
            struct stat info {};
            if (fd < 0 || ::fstat(fd, &info) != 0) {
                if (fd >= 0) ::close(fd);
                reasons << lockPath + QStringLiteral(": not a lock file of ours");
                continue;
            }
            ::close(dir);
            return LockFile{folder, lockPath, fd, info.st_dev, info.st_ino};
        }
        ::close(dir);
    }
    return std::nullopt;
}

// The place of a store folder's list whose lock a running Vessa holds, among the lock files
// this start does not hold itself: one that took its lock before the place this start took
// became usable. Looked at with a shared lock, so that two starts looking at once do not take
// each other for a running one.
std::optional<QString> heldElsewhere(const QString& storeFolder, const std::vector<LockFile>& own)
{
    for (int place = 0; place < placeCount; ++place) {
        const QString candidate = placeAt(storeFolder, place);
        const int dir = openPrivateFolder(candidate, false, nullptr);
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

std::optional<sockaddr_un> socketAddress(const QString& lockFolder)
{
    const QByteArray path =
        QFile::encodeName(lockFolder + QLatin1Char('/') + QLatin1String(SingleInstance::socketFileName));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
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

SingleInstance::Claim SingleInstance::claim()
{
    if (!lockFds_.empty()) return Claim::claimed;
    places_.clear();
    std::vector<LockFile> files;
    for (const QString& storeFolder : storeFolders_) {
        QStringList reasons;
        std::optional<LockFile> file = openLockFor(storeFolder, reasons);
        if (!file) {
            closeAll(files);
            refusal_ = reasons.join(QStringLiteral("; "));
            return Claim::refused;
        }
        // A folder named twice, or reached by two paths, is locked once: a second lock of the
        // same file would find this start's own.
        if (opensAFileOf(files, file->fd)) {
            ::close(file->fd);
        } else {
            files.push_back(std::move(*file));
        }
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
        const QString place = file.place;
        const QString path = file.path;
        closeAll(files);
        if (error == EWOULDBLOCK) {
            places_ = {place};
            return Claim::heldByAnother;
        }
        refusal_ = path + QStringLiteral(": cannot be locked (") + systemError(error) + QLatin1Char(')');
        return Claim::refused;
    }
    for (const QString& storeFolder : storeFolders_) {
        if (const auto other = heldElsewhere(storeFolder, files)) {
            closeAll(files);
            places_ = {*other};
            return Claim::heldByAnother;
        }
    }
    refusal_.clear();
    for (const LockFile& file : files) {
        lockFds_.push_back(file.fd);
        places_ << file.place;
    }
    for (const QString& place : std::as_const(places_)) listenBesideLock(place);
    return Claim::claimed;
}

void SingleInstance::listenBesideLock(const QString& place)
{
    const auto address = socketAddress(place);
    if (!address) return;
    const int dir = openPrivateFolder(place, false, nullptr);
    if (dir < 0) return;
    // Whoever made a socket here before is gone: the lock was free. Anything else by that
    // name is not ours to remove, and this place goes without a socket.
    struct stat info {};
    const QByteArray name(socketFileName);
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
    // Where the lock was found held first; then every place of this start's folders, since
    // anyone listening there holds a lock in it and so shares a folder with this start.
    QStringList places = places_;
    for (const QString& storeFolder : storeFolders_) {
        for (int place = 0; place < placeCount; ++place) {
            const QString candidate = placeAt(storeFolder, place);
            if (!places.contains(candidate)) places << candidate;
        }
    }
    for (const QString& place : std::as_const(places)) {
        const auto address = socketAddress(place);
        if (!address || !isPrivateFolder(place)) continue;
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

void SingleInstance::serve(QDBusConnection bus, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected() ||
        !bus.registerObject(QLatin1String(objectPath), QLatin1String(interfaceName), this,
                            QDBusConnection::ExportScriptableSlots)) {
        QMetaObject::invokeMethod(this, [this] { emit serving(false); }, Qt::QueuedConnection);
        return;
    }
    // Asked without waiting: a bus that is slow to answer must not hold the window.
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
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
