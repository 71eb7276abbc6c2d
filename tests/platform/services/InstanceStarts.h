#pragma once

// Real Vessa starts side by side, for the tests of one instance per set of stores: the helper
// in instance-helper/ stands in for the application's start.
#include "support/PermissionChecksEnforced.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::test {

// The XDG base folders a start is given: variable and folder; the others are unset.
using XdgFolders = std::vector<std::pair<const char*, QString>>;

// Where a start runs: its home folder, its runtime folder (none: XDG_RUNTIME_DIR unset), its
// session bus and its XDG base folders (none given: the stores live under the home folder), and
// whether it is held to file permission bits even as root.
struct Session {
    QString home;
    std::optional<QString> runtime;
    QString busAddress;
    XdgFolders xdg = {};
    bool heldToPermissions = false;
    // Variables set for this start only.
    std::vector<std::pair<QString, QString>> environment = {};
};

// The helper that stands in for a Vessa start (tests/platform/services/instance-helper).
class Start {
public:
    explicit Start(const Session& session)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), session.home);
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            environment.remove(QString::fromLatin1(variable));
        for (const auto& [variable, folder] : session.xdg) environment.insert(QString::fromLatin1(variable), folder);
        if (session.runtime) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), *session.runtime);
        } else {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.busAddress);
        for (const auto& [variable, value] : session.environment) environment.insert(variable, value);
        process_.setProcessEnvironment(environment);
        if (session.heldToPermissions) {
            process_.setChildProcessModifier([] {
                if (!holdChildToPermissions()) ::_exit(126);
            });
        }
        process_.start(QStringLiteral(VESSA_INSTANCE_HELPER), {});
    }
    ~Start()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
    }

    // The next line it prints, or "" when none came within patience.
    QString nextLine(int patienceMs = 20'000)
    {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(patienceMs)) return {};
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Its exit status once it ended, or -1 when it is still running after patience.
    int exitStatus(int patienceMs = 20'000)
    {
        if (!process_.waitForFinished(patienceMs)) return -1;
        return process_.exitCode();
    }
    // Asks it to save a store file in each store folder: the folders it wrote, or nothing when
    // it did not answer.
    std::optional<QStringList> save()
    {
        process_.write("save\n");
        const QString said = nextLine();
        if (!said.startsWith(QStringLiteral("saved"))) return std::nullopt;
        return said.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
    }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10'000);
    }

private:
    QProcess process_;
};

inline QString privateRuntimeFolder(TempHome& home)
{
    const QString folder = home.makeFolder("runtime");
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

inline QString noBusAt(TempHome& home)
{
    return QStringLiteral("unix:path=") + home.at("no-bus");
}

// The store folders of a start whose home folder is home.at("user") and that is given no XDG
// base folder: each holds a lock.
inline QString settingsFolderOf(TempHome& home)
{
    return home.at("user/.config/Vessa");
}
inline QString dataFolderOf(TempHome& home)
{
    return home.at("user/.local/share/Vessa");
}
inline QStringList storeFoldersOf(TempHome& home)
{
    return {dataFolderOf(home), settingsFolderOf(home)};
}

// Removes the sockets beside the locks in folders.
inline void removeSockets(const QStringList& folders)
{
    for (const QString& folder : folders) QFile::remove(folder + "/instance.socket");
}

// Fills the file system holding folder with files until it takes no more, so that not even an
// empty folder can be made there. False when it could not be filled.
inline bool fillWithFiles(const QString& folder)
{
    for (int made = 0; made < 100'000; ++made) {
        QFile file(folder + QStringLiteral("/filler-") + QString::number(made));
        if (!file.open(QIODevice::WriteOnly)) return made > 0;
    }
    return false;
}

inline bool makeReadOnly(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    return ::mount(path.constData(), path.constData(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

}  // namespace vessa::test
