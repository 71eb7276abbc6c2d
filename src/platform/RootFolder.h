#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace vessa::RootFolder {

// What a folder given as a root (a storage bucket's folder) stands for. A folder is itself. A
// symbolic link counts as the folder it points to when that lies on the home folder's file
// system: it is followed here, once, at the root, and never below. Any other link, a missing
// path or a file counts as absent. The watcher, the existence test and the sizer share this
// rule, so a linked folder is measured exactly when it is watched.
struct Resolved {
    QString path;         // where to read: the root, or the link's target without links
    dev_t device = 0;     // the file system it lies on
    bool isLink = false;  // the root is a link that was followed
};

std::optional<Resolved> resolve(const QString& root, const QString& home);
// The device of the folder the root stands for, by the same rule; for raw paths.
std::optional<dev_t> device(const char* root, const char* home, bool* isLink = nullptr);

}  // namespace vessa::RootFolder
