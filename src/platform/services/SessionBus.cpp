/*
 * Probes and opens the D-Bus session bus so that a server which accepts but never answers cannot
 * block the main thread. answers() walks the entries of an address, connecting to each unix socket
 * without blocking and sending the authentication greeting, all under one deadline. connectNow()
 * calls connectToBus only after that probe succeeds, then stores the result under the State mutex.
 * connectInBackground() runs connectNow() on a worker and queues settled() back, while
 * connection() hands out the connection or a disconnected placeholder.
 */
#include "platform/services/SessionBus.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vessa {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left for poll. The value is rounded up, so 2.3 ms left gives 3 and a fraction still
// waits instead of spinning on 0. It is never negative and is capped at 60000 to fit an int.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// D-Bus addresses escape bytes as %xx.
QByteArray unescape(const QByteArray& value)
{
    return QByteArray::fromPercentEncoding(value);
}

// With abstract set, path is a name in the Linux abstract namespace, written after a leading zero
// byte instead of as a file path.
struct UnixEndpoint {
    QByteArray path;
    bool abstract = false;
};

// The endpoint of a "unix:" entry that names a socket to connect to; nothing for others.
std::optional<UnixEndpoint> unixEndpoint(const QByteArray& entry)
{
    if (!entry.startsWith("unix:")) return std::nullopt;
    // The first path= or abstract= key wins and other keys such as guid are skipped. An entry with
    // neither, like a listen-only unix:dir= or unix:tmpdir=, gives nothing.
    for (const QByteArray& pair : entry.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0) continue;
        const QByteArray key = pair.left(equals);
        if (key == "path") return UnixEndpoint{unescape(pair.mid(equals + 1)), false};
        if (key == "abstract") return UnixEndpoint{unescape(pair.mid(equals + 1)), true};
    }
    return std::nullopt;
}

// Waits for events on one descriptor until the deadline, retrying when a signal interrupts poll.
// POLLHUP and POLLERR count as ready, so the caller's next getsockopt or recv sees the failure.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd ready{fd, events, 0};
        const int n = ::poll(&ready, 1, msLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (ready.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// Connects and sends the authentication greeting; true once the server says anything back.
bool greets(const UnixEndpoint& endpoint, Clock::time_point deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0 from the zero initialisation, so an abstract name starts at byte 1. The
    // size check keeps room for that byte, or for a path's terminating zero.
    const qsizetype offset = endpoint.abstract ? 1 : 0;
    if (endpoint.path.isEmpty() || endpoint.path.size() + offset >= qsizetype(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path + offset, endpoint.path.constData(), std::size_t(endpoint.path.size()));
    // A path's length includes its terminating zero, and an abstract name's does not. For example,
    // "/run/user/1000/bus" (18 bytes) gives offsetof plus 19.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(offset + endpoint.path.size()) +
                                  (endpoint.abstract ? 0 : 1));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Closes the socket on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // EINPROGRESS, or EAGAIN when a unix listen queue is full, means the connect is pending.
        // The code waits for writability and then reads SO_ERROR for the outcome.
        if (errno != EINPROGRESS && errno != EAGAIN) return false;
        if (!waitFor(fd, POLLOUT, deadline)) return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    // EXTERNAL takes the uid in decimal, then hex-encoded, so uid 1000 becomes "1000" and then
    // "31303030". The greeting is preceded by the single nul byte the protocol requires.
    const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
    const QByteArray greeting = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    if (::send(fd, greeting.constData(), std::size_t(greeting.size()), MSG_NOSIGNAL) != greeting.size()) return false;
    if (!waitFor(fd, POLLIN, deadline)) return false;
    char reply[64];
    // Any reply counts, whether accepted or rejected, while a closed connection reads 0 and does
    // not.
    return ::recv(fd, reply, sizeof reply, 0) > 0;
}

// Numbers each SessionBus so its named connection is distinct.
std::atomic<int> busCount{0};

}  // namespace

struct SessionBus::State {
    std::mutex mutex;
    std::optional<QDBusConnection> connection;
    // Made before any connection is tried, so that handing it out never waits on one.
    QDBusConnection none{QStringLiteral("vessa-no-bus")};
};

SessionBus::SessionBus(QString address, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent),
      address_(std::move(address)),
      timeout_(timeout),
      name_(QStringLiteral("vessa-session-%1").arg(++busCount)),
      state_(std::make_shared<State>())
{
}

SessionBus::~SessionBus()
{
    // Joining first ensures the worker has stopped using state_ and name_ before the named
    // connection is dropped.
    if (worker_.joinable()) worker_.join();
    if (connection().isConnected()) QDBusConnection::disconnectFromBus(name_);
}

QString SessionBus::environmentAddress()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Where the user's bus lives when the session does not say (systemd's user bus).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/'))) {
        const QByteArray socketPath = QFile::encodeName(runtime + QStringLiteral("/bus"));
        struct stat info {};
        // Only a socket owned by this user counts. Its path is percent-encoded except for '/'.
        if (::stat(socketPath.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid())
            return QStringLiteral("unix:path=") + QString::fromLatin1(socketPath.toPercentEncoding("/"));
    }
    return {};
}

bool SessionBus::steerToolkitAwayFromSilentBus(const QString& address, std::chrono::milliseconds greetingTimeout)
{
    if (address.isEmpty()) return false;
    if (answers(address, greetingTimeout)) return true;
    // /dev/null is no socket, so connects to this address fail at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", nowhereAddress);
    return false;
}

bool SessionBus::answers(const QString& address, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // All entries share one deadline, so later entries get only the time that is left.
    for (const QByteArray& entry : address.toUtf8().split(';')) {
        if (entry.trimmed().isEmpty()) continue;
        const auto endpoint = unixEndpoint(entry.trimmed());
        if (!endpoint) {
            // Not a socket we can greet (tcp:, a listening-only unix: entry): the library
            // tries it off the main thread all the same.
            return true;
        }
        if (greets(*endpoint, deadline)) return true;
        if (Clock::now() >= deadline) return false;
    }
    return false;
}

bool SessionBus::connectNow()
{
    std::optional<QDBusConnection> made;
    // Probing before connectToBus makes a silent server fail here within timeout_ instead of
    // stalling inside the library.
    if (!address_.isEmpty() && answers(address_, timeout_)) {
        QDBusConnection connection = QDBusConnection::connectToBus(address_, name_);
        if (connection.isConnected()) {
            made = connection;
        } else {
            QDBusConnection::disconnectFromBus(name_);
        }
    }
    std::lock_guard held(state_->mutex);
    // The result is stored even when empty, so a failed attempt clears any earlier connection.
    state_->connection = made;
    return made.has_value();
}

void SessionBus::connectInBackground()
{
    // The thread is joined only in the destructor, so once it exists every later call does
    // nothing.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] {
        const bool connected = connectNow();
        // Queued: delivered on this object's thread, and dropped if it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, connected] { emit settled(connected); }, Qt::QueuedConnection);
    });
}

QDBusConnection SessionBus::connection() const
{
    std::lock_guard held(state_->mutex);
    return state_->connection ? *state_->connection : state_->none;
}

}  // namespace vessa
