/*
 * Finds the device a root folder lies on: a real folder gives its own device, and a link counts
 * only when it leads to a folder on the home folder's file system; resolve then gives the link's
 * canonical path with that device and marks it as a link.
 */
#include "platform/RootFolder.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vessa::RootFolder {

std::optional<dev_t> device(const char* root, const char* home, bool* isLink)
{
    if (isLink != nullptr) *isLink = false;
    struct stat own {};
    if (::lstat(root, &own) != 0) return std::nullopt;
    if (S_ISDIR(own.st_mode)) return own.st_dev;
    // Anything else at the root, such as a plain file, gives no device.
    if (!S_ISLNK(own.st_mode)) return std::nullopt;
    struct stat target {};
    struct stat homeInfo {};
    if (::stat(root, &target) != 0 || !S_ISDIR(target.st_mode)) return std::nullopt;
    // Without a home folder to compare with, the link's own file system stands in for it.
    const dev_t homeDevice = (home != nullptr && ::stat(home, &homeInfo) == 0) ? homeInfo.st_dev : own.st_dev;
    // A link leading onto another file system gives nothing.
    if (target.st_dev != homeDevice) return std::nullopt;
    if (isLink != nullptr) *isLink = true;
    return target.st_dev;
}

std::optional<Resolved> resolve(const QString& root, const QString& home)
{
    const QByteArray encodedHome = QFile::encodeName(home);
    bool isLink = false;
    const auto found =
        device(QFile::encodeName(root).constData(), home.isEmpty() ? nullptr : encodedHome.constData(), &isLink);
    if (!found) return std::nullopt;
    Resolved resolved{root, *found, isLink};
    if (isLink) {
        // An empty canonical path means the target could not be resolved.
        resolved.path = QFileInfo(root).canonicalFilePath();
        if (resolved.path.isEmpty()) return std::nullopt;
    }
    return resolved;
}

}  // namespace vessa::RootFolder
