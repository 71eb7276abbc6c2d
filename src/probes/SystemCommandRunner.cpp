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
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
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

// Kills the tool and everything it started, then reaps it so no zombie stays behind. The tool
// is reaped last: until then its process id, and so its group's, cannot go to another process.
int killGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    return waitFor(pid);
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

namespace {

// A started tool: its process, the read ends of its output pipes and, where the kernel has
// them, a descriptor that becomes readable when it exits.
struct Spawned {
    pid_t pid = 0;
    FileDescriptor out;
    FileDescriptor err;
    FileDescriptor exitFd;
};

std::optional<Spawned> spawn(const QString& executablePath, const QStringList& arguments)
{
    Pipe out;
    Pipe err;
    if (!out.open() || !err.open()) return std::nullopt;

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

    Spawned spawned;
    if (::posix_spawn(&spawned.pid, path.constData(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return std::nullopt;
    spawned.out.reset(out.read.release());
    spawned.err.reset(err.read.release());
    spawned.exitFd.reset(static_cast<int>(::syscall(SYS_pidfd_open, spawned.pid, 0)));
    return spawned;
}

// Whether the tool has exited, without reaping it: its status stays to be collected.
bool hasExited(pid_t pid)
{
    siginfo_t info{};
    int done = 0;
    do {
        done = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (done < 0 && errno == EINTR);
    return done < 0 || info.si_pid == pid;
}

// Whatever the tool left running in its group (a daemon it forked, a `sleep &`) is not ours to
// keep: it ends with the tool.
void endLeftovers(pid_t pid)
{
    ::kill(-pid, SIGKILL);
}

enum class Ending { finished, stopped, overLimit };

struct Drained {
    Ending ending = Ending::finished;
    bool exited = false;  // the tool itself has exited (not yet reaped)
};

// Reads standard output to its end (or to the grace after the tool's exit) while draining
// standard error, so the tool never stalls on a full pipe.
Drained drain(Spawned& tool, QByteArray& collected, qsizetype limit, int wakeFd,
              std::chrono::steady_clock::time_point deadline)
{
    Drained drained;
    const bool pollingForExit = !tool.exitFd.isOpen();
    std::optional<std::chrono::steady_clock::time_point> graceEnds;
    char buffer[65536];
    while (tool.out.isOpen()) {
        const auto until = graceEnds ? std::min(deadline, *graceEnds) : deadline;
        pollfd fds[4] = {{wakeFd, POLLIN, 0}, {tool.out.get(), POLLIN, 0}, {tool.err.get(), POLLIN, 0},
                         {drained.exited ? -1 : tool.exitFd.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 4, pollTimeout(until, pollingForExit && !drained.exited));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[0].revents != 0) {
            drained.ending = Ending::stopped;
            return drained;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!drained.exited && (pollingForExit || fds[3].revents != 0)) {
            drained.exited = hasExited(tool.pid);
            if (drained.exited) {
                endLeftovers(tool.pid);
                graceEnds = now + SystemCommandRunner::exitGrace;
            }
        }
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(tool.out.get(), buffer, sizeof buffer);
            if (n > 0) {
                if (collected.size() + n > limit) {
                    drained.ending = Ending::overLimit;
                    return drained;
                }
                collected.append(buffer, n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                tool.out.reset();
            }
        }
        if (fds[2].revents != 0) {
            const ssize_t n = ::read(tool.err.get(), buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) tool.err.reset();
        }
        if (ready == 0 || now >= until) {
            // The tool has exited and whatever it left running still holds the pipe: what came
            // within the grace is its answer.
            if (graceEnds && now >= *graceEnds) return drained;
            if (now >= deadline) {
                drained.ending = Ending::stopped;
                return drained;
            }
        }
    }
    return drained;
}

// Waits for the tool to exit after its output has closed, without reaping it; false when
// stopped or out of time.
bool waitForExit(const Spawned& tool, int wakeFd, std::chrono::steady_clock::time_point deadline)
{
    const bool pollingForExit = !tool.exitFd.isOpen();
    for (;;) {
        if (pollingForExit && hasExited(tool.pid)) return true;
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {tool.exitFd.get(), POLLIN, 0}};
        const int ready = ::poll(fds, pollingForExit ? 1 : 2, pollTimeout(deadline, pollingForExit));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[0].revents != 0) return false;
        if (ready == 0) {
            if (!pollingForExit || std::chrono::steady_clock::now() >= deadline) return false;
            continue;
        }
        if (fds[1].revents != 0) return true;
    }
}

}  // namespace

CommandResult SystemCommandRunner::run(const QString& executablePath, const QStringList& arguments,
                                       std::chrono::milliseconds timeLimit, std::stop_token stop) const
{
    if (stop.stop_requested()) return {};
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isOpen()) return {};
    auto tool = spawn(executablePath, arguments);
    if (!tool) return {};

    std::stop_callback onStop(stop, [fd = wake.get()] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    });
    const auto clampedLimit = std::min<std::chrono::milliseconds>(timeLimit, std::chrono::hours(24 * 365 * 10));
    const auto deadline = std::chrono::steady_clock::now() + clampedLimit;

    QByteArray collected;
    const Drained drained = drain(*tool, collected, outputLimit_, wake.get(), deadline);
    // Whatever the tool still writes to standard error is dropped from here on.
    tool->err.reset();
    if (drained.ending != Ending::finished) {
        killGroup(tool->pid);
        CommandResult stopped{killedStatus, QString()};
        stopped.outputOverLimit = drained.ending == Ending::overLimit;
        return stopped;
    }
    tool->out.reset();
    if (!drained.exited && !waitForExit(*tool, wake.get(), deadline)) {
        killGroup(tool->pid);
        return {killedStatus, QString()};
    }
    // The tool ended on its own: its status is its answer, and its group ends with it.
    return {killGroup(tool->pid), decodeUtf8(collected)};
}

}  // namespace vessa
