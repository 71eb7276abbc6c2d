#pragma once

// The application itself in a process of its own, started as a session starts it.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <initializer_list>

namespace vessa::test {

// Whether the process at pid catches every signal of quitSignals, as /proc tells it.
inline bool catchesAll(qint64 pid, std::initializer_list<int> quitSignals)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        bool parsed = false;
        const qulonglong caught = line.mid(7).trimmed().toULongLong(&parsed, 16);
        if (!parsed) return false;
        for (const int signal : quitSignals) {
            if ((caught & (1ULL << (signal - 1))) == 0) return false;
        }
        return true;
    }
    return false;
}

// Waits in short steps until done() holds; false when the process ended first or patience ran out.
template <class Done>
inline bool waitWhileRunning(QProcess& process, Done&& done, std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    while (!done()) {
        if (deadline.hasExpired() || process.waitForFinished(20)) return false;
    }
    return true;
}

// The environment of a run whose home folder is home, with its XDG folders in their usual places
// there, offscreen, and no bus that answers: it neither finds nor disturbs another Vessa or the
// desktop's.
inline QProcessEnvironment applicationEnvironment(const QString& home, const QString& runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"VESSA_DEMO_DATA", "XDG_STATE_HOME", "XCTestConfigurationFilePath"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    if (runtime.isEmpty()) {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    } else {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + "/no-bus");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

}  // namespace vessa::test
