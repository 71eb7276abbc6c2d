#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vessa::test {

// A session bus that takes connections and never says a word: the kernel completes each
// connection into the listening socket's backlog, and nobody ever reads or answers.
class SilentBus {
public:
    explicit SilentBus(const QString& socketPath)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 16) == 0;
        address_ = QStringLiteral("unix:path=") + socketPath;
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;
    ~SilentBus()
    {
        if (fd_ >= 0) ::close(fd_);
    }

    bool isListening() const { return listening_; }
    QString address() const { return address_; }

private:
    int fd_ = -1;
    bool listening_ = false;
    QString address_;
};

// A private session bus daemon on a socket in folder, ended with the object. Not started when
// dbus-daemon is not installed (the caller skips and says so).
class BusDaemon {
public:
    explicit BusDaemon(const QString& folder)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        address_ = QStringLiteral("unix:path=") + folder + QStringLiteral("/bus");
        process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                QStringLiteral("--address=") + address_, QStringLiteral("--print-address=1")});
        // The daemon prints its address once it listens.
        running_ = process_.waitForStarted(10'000) && process_.waitForReadyRead(10'000);
    }
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;
    ~BusDaemon()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
    }

    bool isRunning() const { return running_; }
    QString address() const { return address_; }

private:
    QProcess process_;
    QString address_;
    bool running_ = false;
};

}  // namespace vessa::test
