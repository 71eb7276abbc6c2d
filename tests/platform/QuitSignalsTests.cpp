#include "platform/QuitSignals.h"

#include "support/EventPump.h"
#include "support/QuietFork.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vessa {
namespace {

// What the callback saw: each signal's number and the thread it was called on.
struct Received {
    std::vector<int> numbers;
    std::vector<QThread*> threads;

    QuitSignals::Callback recorder()
    {
        return [this](int signal) {
            numbers.push_back(signal);
            threads.push_back(QThread::currentThread());
        };
    }
};

// Each case starts as a session starts a program, with the default actions, and gives the test
// program back the actions it had.
class QuitSignalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t at = 0; at < QuitSignals::caught.size(); ++at) {
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            ::sigaction(QuitSignals::caught[at], &byDefault, &before_[at]);
        }
    }

    void TearDown() override
    {
        for (std::size_t at = 0; at < QuitSignals::caught.size(); ++at)
            ::sigaction(QuitSignals::caught[at], &before_[at], nullptr);
    }

private:
    std::array<struct sigaction, QuitSignals::caught.size()> before_{};
};

// Whichever thread a signal interrupts, the callback runs later, on the main thread's event loop,
// where the window can be closed; the process goes on.
TEST_F(QuitSignalsTest, EachSignalReachesTheCallbackOnTheMainThreadThroughTheEventLoop)
{
    for (const int signal : QuitSignals::caught) {
        for (const bool fromAnotherThread : {false, true}) {
            SCOPED_TRACE(::strsignal(signal));
            SCOPED_TRACE(fromAnotherThread ? "interrupting another thread" : "interrupting the main thread");
            Received received;
            QuitSignals quitSignals(received.recorder());
            ASSERT_TRUE(quitSignals.isListening());
            if (fromAnotherThread) {
                std::thread other([signal] { ::pthread_kill(::pthread_self(), signal); });
                other.join();
            } else {
                ::raise(signal);
            }
            EXPECT_TRUE(received.numbers.empty()) << "called from the handler, not from the event loop";
            ASSERT_TRUE(test::pumpEventsUntil([&] { return !received.numbers.empty(); }));
            EXPECT_EQ(received.numbers, std::vector<int>{signal});
            EXPECT_EQ(received.threads.front(), QCoreApplication::instance()->thread());
        }
    }
}

// Signals that come one on another, or while the callback runs (a second kill while the window
// closes), are each delivered in turn: none ends the process or is called inside another.
TEST_F(QuitSignalsTest, SignalsThatComeWhileOneIsHandledAreEachDeliveredInTurn)
{
    Received received;
    int depth = 0;
    bool nested = false;
    QuitSignals quitSignals([&](int signal) {
        nested = nested || depth > 0;
        ++depth;
        received.numbers.push_back(signal);
        if (received.numbers.size() == 1) ::raise(SIGINT);
        --depth;
    });
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    ASSERT_TRUE(test::pumpEventsUntil([&] { return received.numbers.size() == 3; }));
    EXPECT_EQ(received.numbers, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
    EXPECT_FALSE(nested);
}

// Once the listener is gone, the run is ending: a signal then is absorbed, so that it cannot cut
// the last save short; and a listener made later is not handed it.
TEST_F(QuitSignalsTest, ASignalAfterTheListenerIsGoneIsAbsorbedAndNotHandedToTheNextOne)
{
    {
        Received gone;
        QuitSignals quitSignals(gone.recorder());
    }
    // Tried in a child first, so that a signal not absorbed ends the child and not the tests.
    const pid_t child = test::forkWhenPoolIsQuiet();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const int signal : QuitSignals::caught) ::raise(signal);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? ::strsignal(WTERMSIG(status)) : "?");
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ::raise(SIGTERM);
    Received next;
    QuitSignals quitSignals(next.recorder());
    ::raise(SIGHUP);
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !next.numbers.empty(); }));
    EXPECT_EQ(next.numbers, std::vector<int>{SIGHUP});
}

// A signal the run was started ignoring (nohup's hang-up, Ctrl+C for a job in the background) stays
// ignored: it neither ends the process nor reaches the callback; the others still do.
TEST_F(QuitSignalsTest, ASignalTheRunWasStartedIgnoringStaysIgnored)
{
    for (const int ignored : QuitSignals::caught) {
        SCOPED_TRACE(::strsignal(ignored));
        std::signal(ignored, SIG_IGN);
        Received received;
        QuitSignals quitSignals(received.recorder());
        struct sigaction action {};
        ::sigaction(ignored, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_IGN);
        ::raise(ignored);
        const int other = ignored == SIGTERM ? SIGINT : SIGTERM;
        ::raise(other);
        ASSERT_TRUE(test::pumpEventsUntil([&] { return !received.numbers.empty(); }));
        EXPECT_EQ(received.numbers, std::vector<int>{other});
        std::signal(ignored, SIG_DFL);
    }
}

}  // namespace
}  // namespace vessa
