#pragma once

#include "platform/HomePlaces.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vessa {

// Where the data the probes and the storage buckets look for lies on this system. They name
// their places as a Mac home lays them out ("Library/Caches/pip", ".Trash", "Downloads"); here
// the same tools keep the same data in the XDG base folders, the user folders and the
// freedesktop Trash. A place gives the folders of this system first, then the named place
// itself, so that a home synced from a Mac is still found.
class Locations {
public:
    // Variable name to value, read once at start-up by the application.
    using Environment = QHash<QString, QString>;

    enum class UserFolder { desktop, documents, download, music, pictures, videos };

    // The XDG base folders come from the environment (an unset, empty or relative value, or one
    // outside the home folder, means the standard default under home); the user folders from
    // user-dirs.dirs in the config folder (a missing or malformed entry, or one outside the home
    // folder, means the English default). Nothing outside the home folder is ever given.
    Locations(HomePlaces places, const Environment& environment);

    // The XDG variables of the running process. Only the application and the tools call this.
    static Environment environmentSnapshot();

    const HomePlaces& places() const { return places_; }
    const QString& home() const { return places_.home; }
    const QString& cacheHome() const { return cacheHome_; }    // XDG_CACHE_HOME, else ~/.cache
    const QString& dataHome() const { return dataHome_; }      // XDG_DATA_HOME, else ~/.local/share
    const QString& configHome() const { return configHome_; }  // XDG_CONFIG_HOME, else ~/.config
    const QString& stateHome() const { return stateHome_; }    // XDG_STATE_HOME, else ~/.local/state

    // Nothing when the folder is the home folder itself: it would hold everything else.
    std::optional<QString> userFolder(UserFolder which) const;

    // The user's freedesktop Trash (its "files" and "info" folders lie in it), in the data
    // folder; nothing when that folder lies outside the home folder.
    std::optional<QString> trashFolder() const;

    // The folders to look in for a place named relative to home, in order: this system's
    // place(s), then the named place. A place reached through a link is given by the path it
    // really lies at when that is inside the home folder, else not at all; a place with a
    // mount on the way from the home folder is not given. A folder reached twice or lying
    // inside another of the list is given once. A place with no counterpart here gives the
    // named place alone.
    QStringList folders(const QString& namedPlace) const;
    // The same for several named places of one probe, each folder once across all of them.
    QStringList folders(const QStringList& namedPlaces) const;

    friend bool operator==(const Locations&, const Locations&) = default;

private:
    HomePlaces places_;
    QString cacheHome_;
    QString dataHome_;
    QString configHome_;
    QString stateHome_;
    QHash<int, QString> userFolders_;  // by UserFolder; absent when it is the home folder
};

}  // namespace vessa
