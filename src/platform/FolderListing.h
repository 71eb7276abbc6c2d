#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vessa {

// One entry of a folder, as the folder itself records it: links are links, never what
// they point to.
struct FolderEntry {
    enum class Kind { directory, file, link, other };

    QString name;
    Kind kind = Kind::other;

    bool isDirectory() const { return kind == Kind::directory; }
    bool isHidden() const { return name.startsWith(QLatin1Char('.')); }

    friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

namespace FolderListing {

// The direct entries of folder, sorted by name ("." and ".." left out), or nothing when the
// folder cannot be opened or read. A final link to a folder is listed as that folder, as a
// file manager does; the entries themselves are never followed. A folder where something is
// mounted is left out.
// Entries whose names are not valid UTF-8 are left out (they cannot be named again from text);
// unnameable, when given, is increased by how many.
std::optional<std::vector<FolderEntry>> list(const QString& folder, bool includeHidden,
                                             std::size_t* unnameable = nullptr);

// True when something exists at path; a final link counts by its target, as a file manager's
// existence test does.
bool exists(const QString& path);

// True when path names a folder itself (a link to a folder does not count).
bool isRealFolder(const QString& path);

// True when path, following a final link, is a folder.
bool isFolder(const QString& path);

}  // namespace FolderListing
}  // namespace vessa
