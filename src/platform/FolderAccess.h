#pragma once

#include <QString>

#include <optional>
#include <string>
#include <unordered_set>

#include <sys/types.h>

namespace vessa::FolderAccess {

// Opens an entry of dirfd for reading without changing its access time where the kernel
// allows it: the user's own access dates are theirs, and "not opened for 90 days" relies on
// them. The kernel grants that only to the owner; other entries are opened plainly.
int openForReading(int dirfd, const char* name, int flags);

// Whether the entry `name` of dirfd (never followed) is the root of a mount: another file
// system, or a bind mount of the same one, which shares the device number and so cannot be
// told from an ordinary folder by it. parentDevice is the device of dirfd, used only where
// the kernel cannot say.
bool isMountRoot(int dirfd, const char* name, dev_t parentDevice);

// Whether the way from folder down to path (strictly inside it) passes a link or the root of
// a mount, path itself included: what lies there is not part of folder's tree. A way that ends
// early (nothing there) passes neither; a path not inside folder passes both.
bool crossesMountOrLink(const QString& folder, const QString& path);

// The mount points of this process strictly below folder, named under folder as given (a
// folder reached through a link included); read once, so a walk can pass them over cheaply.
std::unordered_set<std::string> mountPointsBelow(const std::string& folder);

// The text of a file name or path as the system hands it over; nothing where it is not valid
// UTF-8, as such text would no longer name the same entry (passing it on would size, or
// delete, whatever the replacement characters happen to name).
std::optional<QString> nameableText(const char* raw);

}  // namespace vessa::FolderAccess
