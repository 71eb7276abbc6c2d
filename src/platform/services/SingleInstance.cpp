#include "platform/services/SingleInstance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <optional>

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

// The place of the list, other than this start's own lock, whose lock a running Vessa holds:
// one that took its lock before the place it would take now became usable.
std::optional<QString> heldElsewhere(const QString& folder, int ownPlace, int ownName)
{
    for (int place = 0; place < placeCount; ++place) {
        const QString candidate = placeAt(folder, place);
        const int dir = openPrivateFolder(candidate, false, nullptr);
        if (dir < 0) continue;
        for (int name = 0; name < nameCount; ++name) {
            if (place == ownPlace && name == ownName) continue;
            const int fd = openLockFile(dir, lockNameAt(name), false);
            if (fd < 0) continue;
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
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

SingleInstance::SingleInstance(QString lockFolder, QObject* parent)
    : QObject(parent), lockFolder_(std::move(lockFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (listenFd_ >= 0) ::close(listenFd_);
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::defaultLockFolder(const QString& homeFolder)
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(state) ? QDir::cleanPath(state) : homeFolder + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Vessa");
}

SingleInstance::Claim SingleInstance::claim()
{
    if (lockFd_ >= 0) return Claim::claimed;
    QStringList reasons;
    for (int place = 0; place < placeCount; ++place) {
        const QString folder = placeAt(lockFolder_, place);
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
            if (fd < 0) {
                reasons << lockPath + QStringLiteral(": not a lock file of ours");
                continue;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(fd);
                if (error == EWOULDBLOCK) {
                    ::close(dir);
                    place_ = folder;
                    return Claim::heldByAnother;
                }
                reasons << lockPath + QStringLiteral(": cannot be locked (") + systemError(error) + QLatin1Char(')');
                continue;
            }
            ::close(dir);
            if (const auto other = heldElsewhere(lockFolder_, place, name)) {
                ::close(fd);
                place_ = *other;
                return Claim::heldByAnother;
            }
            lockFd_ = fd;
            place_ = folder;
            refusal_.clear();
            listenBesideLock();
            return Claim::claimed;
        }
        ::close(dir);
    }
    refusal_ = reasons.join(QStringLiteral("; "));
    return Claim::refused;
}

void SingleInstance::listenBesideLock()
{
    const auto address = socketAddress(place_);
    if (!address) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Whoever made a socket here before is gone: the lock was free.
    ::unlink(address->sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Every caller gets the same answer: come forward. Nothing it sends is read.
        bool asked = false;
        for (int client = -1; (client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ::close(client);
            asked = true;
        }
        if (asked) emit activationRequested();
    });
}

bool SingleInstance::activateRunningBesideLock() const
{
    const QString& place = place_.isEmpty() ? lockFolder_ : place_;
    const auto address = socketAddress(place);
    if (!address || !isPrivateFolder(place)) return false;
    // Never waits: a full queue means the running one is already being asked.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    ::close(fd);
    return reached;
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
