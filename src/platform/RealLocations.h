#pragma once

#include <QHash>
#include <QString>

namespace vessa {

// Where a path really lies: the links in the folders on the way to it resolved, the entry
// itself never followed (a link is an item of its own). A path whose folder does not exist
// comes back as given. A place inside the home folder keeps the home folder's name as given,
// so a home reached through a link still holds it. Remembers each folder it resolved.
class RealLocations {
public:
    explicit RealLocations(const QString& home);

    QString of(const QString& path);

private:
    QString folderOf(const QString& folder);

    QString home_;
    QString realHome_;  // empty when the home folder cannot be resolved
    QHash<QString, QString> folders_;
};

}  // namespace vessa
