/*
 * Exercises SystemCommandRunner against /bin/sh scripts: exit status and stdout capture, launch
 * failures, argument passing, time limits, cancellation through a stop token, output caps and
 * concurrent runs. The shell helper runs one script under the default or a given time limit and
 * stop token. expectProcessEnds uses a process descriptor to check that a background child, whose
 * id the script wrote to a file, did not outlive the run. Kills and limits are expected as status
 * 128 plus the signal number with empty output, and every waiting test bounds its wall time far
 * below the scripts' sleeps.
 */
#include "probes/SystemCommandRunner.h"

#include "support/TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <future>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vessa {
namespace {

using namespace std::chrono_literals;

// Runs script through sh -c on a fresh runner; the default stop token is a default-constructed
// one, which can never be stopped.
CommandResult shell(const QString& script, std::chrono::milliseconds limit = CommandRunning::defaultTimeLimit,
                    std::stop_token stop = {})
{
    return SystemCommandRunner().run("/bin/sh", {"-c", script}, limit, std::move(stop));
}

// The process whose id the tool wrote to pidFile has ended (gone, or a zombie waiting for its
// new parent): its process descriptor becomes readable when it exits.
void expectProcessEnds(const QString& pidFile)
{
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pid = file.readAll().trimmed();
    ASSERT_FALSE(pid.isEmpty());
    // pidfd_open fails with ESRCH when no process has that id any more, and the else branch
    // accepts that as ended.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid.toInt(), 0));
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        const int ready = ::poll(&ended, 1, 5000);  // the bound is only reached when the kill failed
        // Kills the leftover so a failing test does not leave a 30 or 300 second sleep running
        // behind it.
        if (ready != 1) ::kill(pid.toInt(), SIGKILL);
        EXPECT_EQ(ready, 1) << "the tool's child outlived the run";
        ::close(process);
    } else {
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST(SystemCommandRunner, ReportsStatusAndStandardOutput)
{
    struct Case {
        const char* name;
        QString script;
        int status;
        QString output;
    };
    // Expected output of the 600000-byte case: the same count of 'a' characters that head and tr
    // produce.
    const QString big(600000, QLatin1Char('a'));
    // Every case about invalid text expects empty output whatever the status. The SIGTERM case
    // expects 128 + 15 = 143 and still keeps the line printed before the kill.
    const Case cases[] = {
        {"two lines and status 3", "printf 'one\\ntwo\\n'; exit 3", 3, "one\ntwo\n"},
        {"no trimming", "printf '  padded  '", 0, "  padded  "},
        {"several hundred KB on stdout", "head -c 600000 /dev/zero | tr '\\000' a", 0, big},
        {"several hundred KB on stderr only", "head -c 600000 /dev/zero | tr '\\000' a >&2; exit 4", 4, ""},
        {"stderr never mixed in", "echo out; echo err >&2", 0, "out\n"},
        {"valid multibyte text", "printf 'a\\303\\247\\303\\243o\\n'", 0, QString::fromUtf8("ação\n")},
        {"invalid byte", "printf 'ok\\377\\n'", 0, ""},
        {"invalid byte with failure status", "printf 'ok\\377\\n'; exit 2", 2, ""},
        {"truncated sequence", "printf 'ok\\303'", 0, ""},
        {"encoded surrogate", "printf '\\355\\240\\200'", 0, ""},
        {"stdin is empty", "cat; echo done", 0, "done\n"},
        {"killed by a signal", "echo before; kill -TERM $$", 128 + SIGTERM, "before\n"},
    };
    for (const auto& c : cases) {
        // Labels any failure inside this iteration with the case name.
        SCOPED_TRACE(c.name);
        const CommandResult result = shell(c.script);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(SystemCommandRunner, LaunchFailureGivesMinusOneAndNoOutput)
{
    test::TempHome home;
    const QString notExecutable = home.makeFile("tool", QByteArray("#!/bin/sh\necho hi\n"));
    // A path that does not exist, a file holding a script, and the folder itself; each must report
    // status -1 and no output.
    const QString paths[] = {home.at("missing"), notExecutable, home.path()};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const CommandResult result = SystemCommandRunner().run(path, {"x"});
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(result.output, "");
    }
}

TEST(SystemCommandRunner, PassesArgumentsUnchangedEachAsOne)
{
    const QStringList arguments = {"a b", "\"quoted\"", "$HOME", "it's", "", "*", "-n", "tab\there", "ü"};
    // The word "sh" after the script becomes $0, so every listed argument, the empty one included,
    // arrives as one positional parameter and is printed bracketed on its own line.
    const CommandResult result = SystemCommandRunner().run(
        "/bin/sh", QStringList{"-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh"} + arguments);
    QString expected;
    // Brackets make empty or space-holding arguments visible: the empty argument expects "[]" on
    // its own line.
    for (const auto& argument : arguments) expected += "[" + argument + "]\n";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, expected);
}

TEST(SystemCommandRunner, TimeLimitKillsTheToolAndWhatItStarted)
{
    test::TempHome home;
    const QString pidFile = home.at("pid");
    const auto start = std::chrono::steady_clock::now();
    // The shell exits at once but leaves a child holding standard output open.
    const CommandResult result = shell("sleep 30 & echo $! > '" + pidFile + "'; echo partial; wait", 200ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // SIGKILL gives 128 + 9 = 137, and the "partial" line is dropped because a killed run reports
    // no output.
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_EQ(result.output, "");
    // Far below the 30 s sleep: the run must not wait for the child that still holds the pipe.
    EXPECT_LT(elapsed, 5s);
    // The background sleep must be gone too, not only the shell that started it.
    expectProcessEnds(pidFile);
}

TEST(SystemCommandRunner, TimeLimitAppliesWhenOutputClosedButToolRuns)
{
    const auto start = std::chrono::steady_clock::now();
    // With stdout closed the reader sees end of file at once, so only the 200 ms limit can end
    // this run.
    const CommandResult result = shell("exec >&-; sleep 30", 200ms);
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SystemCommandRunner, CancellationKillsTheTool)
{
    test::TempHome home;
    const QString fifo = home.at("started");
    // The FIFO makes the test wait until the tool is really running before it cancels.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::stop_source source;
    const auto start = std::chrono::steady_clock::now();
    auto running = std::async(std::launch::async, [&] {
        return shell("echo started > '" + fifo + "'; sleep 30", 60s, source.get_token());
    });
    // Opening the pipe returns once the tool has opened its end: it is running.
    QFile started(fifo);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readLine().trimmed(), "started");
    // Stop is requested from this thread while run blocks on the other one; the kill must come
    // back well inside the 60 s limit.
    source.request_stop();
    const CommandResult result = running.get();
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_EQ(result.output, "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SystemCommandRunner, AToolThatExitsIsAnsweredAndTakesItsBackgroundChildWithIt)
{
    struct Case {
        const char* name;
        QString child;  // started in the background before the tool answers and exits
    };
    // Both a child that keeps stdout open and one that redirected it away must neither delay the
    // answer nor survive it.
    const Case cases[] = {
        {"child holds the output", "sleep 300 &"},
        {"child lets go of the output", "sleep 300 >/dev/null 2>&1 &"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString pidFile = home.at("pid");
        const auto start = std::chrono::steady_clock::now();
        // The child part ends with &, so its pid is in $! when the script writes the file; the 20
        // s limit is far above what a prompt answer needs.
        const CommandResult result = shell(c.child + " echo $! > '" + pidFile + "'; echo hi; exit 3", 20s);
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.output, "hi\n");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the run waited for the child, not the tool";
        expectProcessEnds(pidFile);
    }
}

TEST(SystemCommandRunner, OutputPastTheLimitStopsTheToolAndSaysSo)
{
    struct Case {
        const char* script;
        int status;
        bool overLimit;
        int outputBytes;
    };
    // The cap is 64 * 1024 = 65536 bytes. yes never stops and 70000 bytes pass the cap, so both
    // are killed with no output and the over-limit flag set. 60000 bytes stay under the cap and
    // arrive whole with status 0.
    const Case cases[] = {
        {"yes", 128 + SIGKILL, true, 0},
        {"head -c 70000 /dev/zero | tr '\\0' a", 128 + SIGKILL, true, 0},
        {"head -c 60000 /dev/zero | tr '\\0' a", 0, false, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const CommandResult result = SystemCommandRunner(64 * 1024).run("/bin/sh", {"-c", c.script}, 20s);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.outputOverLimit, c.overLimit);
        EXPECT_EQ(result.output.size(), c.outputBytes);
    }
}

TEST(SystemCommandRunner, AlreadyCancelledRunStartsNothing)
{
    test::TempHome home;
    std::stop_source source;
    source.request_stop();
    // The token is already stopped, so the run returns -1 without starting the shell, and the file
    // that was never created proves it.
    const CommandResult result = shell("touch '" + home.at("ran") + "'", 60s, source.get_token());
    EXPECT_EQ(result.status, -1);
    EXPECT_FALSE(QFile::exists(home.at("ran")));
}

TEST(SystemCommandRunner, ConcurrentRunsKeepTheirOwnOutput)
{
    // A long-running sibling must not hold another run's pipe open.
    std::stop_source source;
    // The sibling keeps running through all sixteen runs, so any pipe end of theirs it inherited
    // would keep their reads from ending.
    auto sibling = std::async(std::launch::async, [&] { return shell("sleep 30", 60s, source.get_token()); });
    std::vector<std::future<CommandResult>> runs;
    for (int i = 0; i < 16; ++i) {
        runs.push_back(std::async(std::launch::async, [i] { return shell(QString("echo run %1").arg(i), 10s); }));
    }
    for (int i = 0; i < 16; ++i) {
        const CommandResult result = runs[static_cast<size_t>(i)].get();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, QString("run %1\n").arg(i));
    }
    source.request_stop();
    // Stopping the sibling last checks that it stayed alive throughout and is then killed.
    EXPECT_EQ(sibling.get().status, 128 + SIGKILL);
}

}  // namespace
}  // namespace vessa
