#include "platform/Locations.h"

#include "platform/FolderAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <array>
#include <vector>

namespace vessa {

namespace {

// user-dirs.dirs is a few hundred bytes; anything far larger is not one.
constexpr qint64 maxUserDirsBytes = 64 * 1024;

enum class Base { cache, data, config, home };

// A place of this system that holds what a named place holds elsewhere.
struct Counterpart {
    const char* named;
    Base base;
    const char* relative;  // under base; empty for base itself
};

constexpr std::array counterparts{
    Counterpart{"Library/Caches/pip", Base::cache, "pip"},
    Counterpart{"Library/Caches/Yarn", Base::cache, "yarn"},
    Counterpart{".cache/pypoetry", Base::cache, "pypoetry"},
    Counterpart{"Library/Caches/go-build", Base::cache, "go-build"},
    Counterpart{"Library/pnpm/store", Base::data, "pnpm/store"},
    Counterpart{"Library/Caches/Homebrew", Base::cache, "Homebrew"},
    Counterpart{"Library/Caches/CocoaPods", Base::cache, "CocoaPods"},
    Counterpart{"Library/Caches/org.swift.swiftpm", Base::cache, "org.swift.swiftpm"},
    Counterpart{"Library/Caches/JetBrains", Base::cache, "JetBrains"},
    Counterpart{".Trash", Base::data, "Trash/files"},
    // Applications a user installs without the system: per-user Flatpak apps and runtimes.
    Counterpart{"Applications", Base::data, "flatpak"},
    Counterpart{"Library/Caches", Base::cache, ""},
    Counterpart{"Library", Base::cache, ""},
    Counterpart{"Library", Base::config, ""},
    Counterpart{"Library", Base::home, ".local"},
};

struct UserFolderName {
    const char* named;    // the place as the probes and buckets name it
    const char* english;  // the default under home
    const char* key;      // in user-dirs.dirs: XDG_<key>_DIR
    Locations::UserFolder which;
};

constexpr std::array userFolderNames{
    UserFolderName{"Desktop", "Desktop", "DESKTOP", Locations::UserFolder::desktop},
    UserFolderName{"Documents", "Documents", "DOCUMENTS", Locations::UserFolder::documents},
    UserFolderName{"Downloads", "Downloads", "DOWNLOAD", Locations::UserFolder::download},
    UserFolderName{"Music", "Music", "MUSIC", Locations::UserFolder::music},
    UserFolderName{"Pictures", "Pictures", "PICTURES", Locations::UserFolder::pictures},
    UserFolderName{"Movies", "Videos", "VIDEOS", Locations::UserFolder::videos},
};

constexpr std::array xdgVariables{"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};

QString joined(const QString& folder, const QString& relative)
{
    if (relative.isEmpty()) return folder;
    return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

bool isInside(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// An XDG base folder: the variable when it is an absolute path inside the home folder, else the
// default. What lies outside the home folder is not ours to list or delete.
QString baseFolder(const Locations::Environment& environment, const char* variable, const QString& home,
                   const char* fallback)
{
    const QString value = environment.value(QString::fromLatin1(variable));
    if (value.startsWith(QLatin1Char('/'))) {
        const QString cleaned = QDir::cleanPath(value);
        if (isInside(cleaned, home)) return cleaned;
    }
    return joined(home, QString::fromLatin1(fallback));
}

// The value of one user-dirs.dirs line ("$HOME/Desktop" or "/absolute"), or nothing when the
// line does not say a folder in one of those two forms.
std::optional<QString> userDirValue(const QString& quoted, const QString& home)
{
    QString value;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        const QChar c = quoted.at(i);
        if (c == QLatin1Char('\\')) {
            if (++i == quoted.size()) return std::nullopt;
            value += quoted.at(i);
        } else if (c == QLatin1Char('"')) {
            return std::nullopt;
        } else {
            value += c;
        }
    }
    // A name that was not UTF-8 would not lead back to the folder it was written for.
    if (value.contains(QChar::ReplacementCharacter)) return std::nullopt;
    const QLatin1String homeVariable("$HOME");
    if (value == homeVariable) return home;
    if (value.startsWith(homeVariable + QLatin1Char('/')))
        return QDir::cleanPath(home + value.mid(homeVariable.size()));
    if (value.startsWith(QLatin1Char('/'))) return QDir::cleanPath(value);
    return std::nullopt;
}

// XDG_<key>_DIR values by key; a file that cannot be read gives none.
QHash<QString, QString> readUserDirs(const QString& file, const QString& home)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly) || input.size() > maxUserDirsBytes) return {};
    const QByteArray bytes = input.read(maxUserDirsBytes + 1);
    if (bytes.size() > maxUserDirsBytes) return {};

    static const QRegularExpression line(QStringLiteral(R"re(^\s*XDG_([A-Z]+)_DIR\s*=\s*"(.*)"\s*$)re"));
    QHash<QString, QString> values;
    for (const QString& text : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) continue;
        if (const auto value = userDirValue(match.captured(2), home)) values.insert(match.captured(1), *value);
    }
    return values;
}

// How a folder is known on disk: where it really lies, and its device and inode when it exists.
struct Identity {
    QString path;  // where it lies: links resolved, under the home folder's name as given
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool sameAs(const Identity& other) const
    {
        if (exists && other.exists) return device == other.device && inode == other.inode;
        return path == other.path;
    }
};

// Nothing for a place that lies outside the home folder once links are resolved, or that is
// reached through a mount: such a place is not listed, as nothing in it could be deleted.
std::optional<Identity> identify(const QString& path, const QString& home, const QString& realHome)
{
    Identity identity;
    identity.path = QDir::cleanPath(path);
    struct stat info {};
    if (::stat(QFile::encodeName(identity.path).constData(), &info) == 0) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        const QString canonical = QFileInfo(identity.path).canonicalFilePath();
        // The home folder may itself be reached through a link; the place keeps its name.
        if (realHome.isEmpty() || !isInside(canonical, realHome)) return std::nullopt;
        identity.path = home + canonical.mid(realHome.size());
    } else if (!isInside(identity.path, home)) {
        return std::nullopt;
    }
    if (FolderAccess::crossesMountOrLink(home, identity.path)) return std::nullopt;
    return identity;
}

}  // namespace

Locations::Locations(HomePlaces places, const Environment& environment) : places_(std::move(places))
{
    const QString& home = places_.home;
    cacheHome_ = baseFolder(environment, "XDG_CACHE_HOME", home, ".cache");
    dataHome_ = baseFolder(environment, "XDG_DATA_HOME", home, ".local/share");
    configHome_ = baseFolder(environment, "XDG_CONFIG_HOME", home, ".config");
    stateHome_ = baseFolder(environment, "XDG_STATE_HOME", home, ".local/state");

    const QHash<QString, QString> configured = readUserDirs(configHome_ + QStringLiteral("/user-dirs.dirs"), home);
    for (const UserFolderName& name : userFolderNames) {
        const QString english = joined(home, QString::fromLatin1(name.english));
        QString folder = configured.value(QString::fromLatin1(name.key), english);
        if (folder == home) continue;
        // A folder outside the home folder is not this home's: the entry counts as missing.
        if (!isInside(folder, home)) folder = english;
        userFolders_.insert(static_cast<int>(name.which), folder);
    }
}

Locations::Environment Locations::environmentSnapshot()
{
    Environment environment;
    for (const char* variable : xdgVariables) {
        if (qEnvironmentVariableIsSet(variable))
            environment.insert(QString::fromLatin1(variable), qEnvironmentVariable(variable));
    }
    return environment;
}

std::optional<QString> Locations::userFolder(UserFolder which) const
{
    const auto found = userFolders_.constFind(static_cast<int>(which));
    if (found == userFolders_.constEnd()) return std::nullopt;
    return *found;
}

std::optional<QString> Locations::trashFolder() const
{
    if (!isInside(dataHome_, home())) return std::nullopt;
    return dataHome_ + QStringLiteral("/Trash");
}

QStringList Locations::folders(const QString& namedPlace) const
{
    return folders(QStringList{namedPlace});
}

QStringList Locations::folders(const QStringList& namedPlaces) const
{
    QStringList candidates;
    for (const QString& namedPlace : namedPlaces) {
        for (const Counterpart& counterpart : counterparts) {
            if (namedPlace != QLatin1String(counterpart.named)) continue;
            const QString relative = QString::fromLatin1(counterpart.relative);
            switch (counterpart.base) {
                case Base::cache: candidates << joined(cacheHome_, relative); break;
                case Base::data: candidates << joined(dataHome_, relative); break;
                case Base::config: candidates << joined(configHome_, relative); break;
                case Base::home: candidates << joined(home(), relative); break;
            }
        }
        for (const UserFolderName& name : userFolderNames) {
            if (namedPlace != QLatin1String(name.named)) continue;
            if (const auto folder = userFolder(name.which)) candidates << *folder;
        }
        candidates << joined(home(), namedPlace);
    }

    const QString realHome = QFileInfo(home()).canonicalFilePath();
    std::vector<Identity> kept;
    for (const QString& candidate : candidates) {
        const QString cleaned = QDir::cleanPath(candidate);
        // The home folder or a folder above it is never one place among others.
        if (cleaned == home() || isInside(home(), cleaned)) continue;
        std::optional<Identity> identity = identify(cleaned, home(), realHome);
        if (!identity || identity->path == home()) continue;
        bool covered = false;
        for (const Identity& earlier : kept) {
            if (earlier.sameAs(*identity) || isInside(identity->path, earlier.path)) {
                covered = true;
                break;
            }
        }
        if (covered) continue;
        // A folder that holds ones found earlier stands in for them.
        std::erase_if(kept, [&](const Identity& earlier) { return isInside(earlier.path, identity->path); });
        kept.push_back(std::move(*identity));
    }

    QStringList result;
    for (const Identity& identity : kept) result << identity.path;
    return result;
}

}  // namespace vessa
