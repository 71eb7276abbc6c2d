#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace vessa {
namespace {

// The pipe's write end, as the handler reads it: set before the first handler is installed.
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

void noteSignal(int signalNumber)
{
    // All a handler may safely do: one write that never blocks, errno left as it was found. A
    // full pipe already holds enough to end the run.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(std::memory_order_relaxed), &byte, 1);
    errno = saved;
}

// The pipe from the handler to the main thread, made once and open for the life of the process:
// the handler may write at any moment, and a descriptor closed under it could be reused by a file.
int readEnd()
{
    static const int fd = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        writeEnd.store(ends[1]);
        return ends[0];
    }();
    return fd;
}

void discardWaiting(int fd)
{
    unsigned char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

void catchQuitSignals()
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // A call the signal interrupts in another thread goes on by itself: that thread has no reason
    // to learn of it.
    action.sa_flags = SA_RESTART;
    for (const int signal : QuitSignals::caught) {
        // One ignored when the run began stays ignored: nohup, or a shell starting a job in the
        // background, meant it so.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

QuitSignals::QuitSignals(Callback onSignal) : onSignal_(std::move(onSignal))
{
    const int fd = readEnd();
    if (fd < 0) return;
    discardWaiting(fd);
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { deliver(); });
    catchQuitSignals();
}

QuitSignals::~QuitSignals() = default;

void QuitSignals::deliver()
{
    unsigned char bytes[64];
    const ssize_t count = ::read(readEnd(), bytes, sizeof bytes);
    for (ssize_t at = 0; at < count; ++at) onSignal_(bytes[at]);
}

}  // namespace vessa
