#include "platform/services/SingleInstance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// A folder that only this user can enter: made with mode 0700, and refused when it is a link,
// someone else's, or open to others.
bool isPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

bool makePrivateFolder(const QString& folder)
{
    const QString parent = QFileInfo(folder).path();
    if (!QDir().mkpath(parent)) return false;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    return isPrivateFolder(folder);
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
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) return QDir::cleanPath(runtime) + QStringLiteral("/Vessa");
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(state) ? QDir::cleanPath(state) : homeFolder + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Vessa");
}

bool SingleInstance::claim()
{
    if (lockFd_ >= 0) return true;
    if (!makePrivateFolder(lockFolder_)) return true;
    const QByteArray path = QFile::encodeName(lockFolder_ + QLatin1Char('/') + QLatin1String(lockFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldByAnother = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldByAnother;
    }
    lockFd_ = fd;
    listenBesideLock();
    return true;
}

void SingleInstance::listenBesideLock()
{
    const auto address = socketAddress(lockFolder_);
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
    const auto address = socketAddress(lockFolder_);
    if (!address || !isPrivateFolder(lockFolder_)) return false;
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
