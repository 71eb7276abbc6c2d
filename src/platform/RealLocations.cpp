#include "platform/RealLocations.h"

#include <QFile>

#include <climits>
#include <cstdlib>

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

RealLocations::RealLocations(const QString& home) : home_(home), realHome_(resolved(home)) {}

QString RealLocations::of(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == path.size() - 1) return path;
    const QString folder = folderOf(path.left(slash));
    return folder.isEmpty() ? path : folder + path.mid(slash);
}

QString RealLocations::folderOf(const QString& folder)
{
    if (const auto known = folders_.constFind(folder); known != folders_.constEnd()) return *known;
    QString real = resolved(folder);
    if (!real.isEmpty() && !realHome_.isEmpty() && realHome_ != QLatin1String("/") && !home_.isEmpty() &&
        isAtOrInside(real, realHome_))
        real = home_ + real.mid(realHome_.size());
    folders_.insert(folder, real);
    return real;
}

}  // namespace vessa
