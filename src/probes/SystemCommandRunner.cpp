#include "probes/SystemCommandRunner.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vessa {

namespace {

constexpr int killedStatus = 128 + SIGKILL;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // A tool that died of a signal did not succeed, whatever the raw status says.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

int waitFor(pid_t pid)
{
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return statusOf(waitStatus);
}

// Kills the tool and everything it started, then reaps it so no zombie stays behind.
void killGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    waitFor(pid);
}

int pollTimeout(std::chrono::steady_clock::time_point deadline, bool polling)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto ms = std::max<std::chrono::milliseconds::rep>(0, left.count());
    // Without a process descriptor the exit is noticed by looking again every few milliseconds.
    if (polling) ms = std::min<std::chrono::milliseconds::rep>(ms, 20);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(ms, INT_MAX));
}

}  // namespace

QString SystemCommandRunner::decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return {};
    return text;
}

CommandResult SystemCommandRunner::run(const QString& executablePath, const QStringList& arguments,
                                       std::chrono::milliseconds timeLimit, std::stop_token stop) const
{
    if (stop.stop_requested()) return {};

    Pipe out;
    Pipe err;
    if (!out.open() || !err.open()) return {};
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isOpen()) return {};

    const QByteArray path = QFile::encodeName(executablePath);
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<size_t>(arguments.size()) + 1);
    encoded.push_back(path);
    for (const QString& argument : arguments) encoded.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : encoded) argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
    // Its own process group, so a time limit or a cancel can end everything the tool started.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&setup.attributes, &mask);
    sigaddset(&mask, SIGPIPE);
    posix_spawnattr_setsigdefault(&setup.attributes, &mask);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    if (::posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes, argv.data(), environ) != 0) {
        return {};
    }
    out.write.reset();
    err.write.reset();

    std::stop_callback onStop(stop, [fd = wake.get()] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    });

    const auto clampedLimit = std::min<std::chrono::milliseconds>(timeLimit, std::chrono::hours(24 * 365 * 10));
    const auto deadline = std::chrono::steady_clock::now() + clampedLimit;
    FileDescriptor exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const bool pollingForExit = !exitFd.isOpen();

    QByteArray collected;
    char buffer[65536];
    bool stopped = false;
    std::optional<int> status;

    // Standard output is read to its end while standard error is drained alongside, so
    // the tool never stalls on a full pipe.
    while (out.read.isOpen() && !stopped) {
        pollfd fds[3] = {{out.read.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
        const nfds_t count = err.read.isOpen() ? 3 : 2;
        const int ready = ::poll(fds, count, pollTimeout(deadline, false));
        if (ready < 0) {
            if (errno == EINTR) continue;
            stopped = true;
            break;
        }
        if (ready == 0 || fds[1].revents != 0) {
            stopped = true;
            break;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(out.read.get(), buffer, sizeof buffer);
            if (n > 0) {
                collected.append(buffer, n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                out.read.reset();
            }
        }
        if (count == 3 && fds[2].revents != 0) {
            const ssize_t n = ::read(err.read.get(), buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) err.read.reset();
        }
    }
    // Whatever the tool still writes to standard error is dropped from here on.
    err.read.reset();

    while (!stopped && !status) {
        if (pollingForExit) {
            int waitStatus = 0;
            const pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
            if (done == pid) {
                status = statusOf(waitStatus);
                break;
            }
            if (done < 0 && errno != EINTR) {
                status = -1;
                break;
            }
        }
        pollfd fds[2] = {{wake.get(), POLLIN, 0}, {exitFd.get(), POLLIN, 0}};
        const int ready = ::poll(fds, pollingForExit ? 1 : 2, pollTimeout(deadline, pollingForExit));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[0].revents != 0) {
            stopped = true;
        } else if (ready == 0) {
            stopped = pollingForExit ? std::chrono::steady_clock::now() >= deadline : true;
        } else if (!pollingForExit && fds[1].revents != 0) {
            status = waitFor(pid);
        }
    }

    if (stopped) {
        killGroup(pid);
        return {killedStatus, QString()};
    }
    return {*status, decodeUtf8(collected)};
}

}  // namespace vessa
