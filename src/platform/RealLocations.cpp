#include "platform/RealLocations.h"

#include <QFile>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace vessa {

namespace {

QString resolved(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer)) return {};
    return QFile::decodeName(buffer);
}

bool isAtOrInside(const QString& path, const QString& folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

}  // namespace

RealLocations::RealLocations(const QString& home) : home_(home), realHome_(resolved(home))
{
    // The home folder is taken as given, also where it is reached through a link.
    if (home_.startsWith(QLatin1Char('/')) && home_ != QLatin1String("/")) folders_.insert(home_, home_);
}

QString RealLocations::of(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == path.size() - 1) return path;
    const QString folder = folderOf(path.left(slash));
    return folder.isEmpty() ? path : folder + path.mid(slash);
}

// Each folder is looked at once: a plain folder keeps its name below its parent's real place,
// a link is resolved whole.
QString RealLocations::folderOf(const QString& folder)
{
    if (const auto known = folders_.constFind(folder); known != folders_.constEnd()) return *known;
    QString real;
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (folder == QLatin1String("/")) {
        real = folder;
    } else if (slash >= 0) {
        const QString parent = folderOf(slash == 0 ? QStringLiteral("/") : folder.left(slash));
        if (!parent.isEmpty()) {
            const QString joined = (parent == QLatin1String("/") ? QString() : parent) + folder.mid(slash);
            struct stat info {};
            if (::lstat(QFile::encodeName(joined).constData(), &info) != 0) {
                real.clear();  // nothing there: the path stays as given
            } else if (S_ISLNK(info.st_mode)) {
                real = resolved(joined);
                if (!real.isEmpty() && !realHome_.isEmpty() && realHome_ != QLatin1String("/") &&
                    home_ != realHome_ && isAtOrInside(real, realHome_))
                    real = home_ + real.mid(realHome_.size());
            } else {
                real = joined;
            }
        }
    }
    folders_.insert(folder, real);
    return real;
}

}  // namespace vessa
