/*
 * Linux-level helpers for walking folders. They open entries without touching access times, tell
 * mount roots from folders, and list the mount points below a folder from /proc/self/mountinfo.
 * crossesMountOrLink checks each step of a path for links or mounts, and nameableText turns raw
 * names into text only when they survive the round trip. mountPoints feeds both mountPointsBelow
 * and isMountRoot's fallback; crossesMountOrLink walks down through O_PATH descriptors and asks
 * isMountRoot at each step.
 */
#include "platform/FolderAccess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vessa::FolderAccess {

int openForReading(int dirfd, const char* name, int flags)
{
    const int fd = ::openat(dirfd, name, flags | O_NOATIME);
    // Only EPERM, the kernel refusing O_NOATIME, leads to a plain retry; any other failure is
    // returned as it is.
    if (fd >= 0 || errno != EPERM) return fd;
    return ::openat(dirfd, name, flags);
}

namespace {

// Mount points read from /proc/self/mountinfo hold "\040"-style escapes for odd bytes.
std::string unescapeMountPath(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Decodes a backslash followed by three octal digits: "\040" is octal 40, 32, a space, so
        // "/mnt/my\040disk" becomes "/mnt/my disk". Any other backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Every mount point of this process, as the kernel names it (no links).
std::vector<std::string> mountPoints()
{
    std::vector<std::string> points;
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // The fifth field of a mountinfo line is the mount point; shorter lines are skipped, and
        // an unreadable file gives no points.
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        points.push_back(unescapeMountPath(mountPoint));
    }
    return points;
}

// Where the kernel reports no mount-root attribute: look the entry's path up among the mount
// points of this process.
bool listedAsMountPoint(int dirfd, const char* name)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    char target[4096];
    // Finds dirfd's path through /proc/self/fd; on a readlink failure the entry is not counted as
    // a mount point.
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    std::string path(target, static_cast<std::size_t>(length));
    // Adds a slash only when missing, so the root folder "/" joins to "/name" rather than
    // "//name".
    if (path.back() != '/') path.push_back('/');
    path += name;

    const std::vector<std::string> points = mountPoints();
    return std::find(points.begin(), points.end(), path) != points.end();
}

}  // namespace

std::optional<QString> nameableText(const char* raw)
{
    QString text = QFile::decodeName(raw);
    // Accepts the decoded text only if encoding it again gives back exactly the raw bytes.
    if (QFile::encodeName(text) != QByteArrayView(raw)) return std::nullopt;
    return text;
}

bool isMountRoot(int dirfd, const char* name, dev_t parentDevice)
{
    struct statx info {};
    // Neither follows a link nor triggers an automount on the entry it asks about.
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &info) != 0) {
        // Unknown is treated as a mount root: entering it is the one mistake we cannot undo.
        return errno != ENOENT;
    }
    // A different device settles it at once; a bind mount of the same file system needs one of the
    // tests below.
    if (makedev(info.stx_dev_major, info.stx_dev_minor) != parentDevice) return true;
    if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // This fallback reads the whole mount table on each call.
    return listedAsMountPoint(dirfd, name);
}

std::unordered_set<std::string> mountPointsBelow(const std::string& folder)
{
    std::unordered_set<std::string> below;
    // mountinfo names real paths, so the comparison is done on realpath's result; if realpath
    // fails, nothing is returned.
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved) return below;
    std::string real(resolved);
    std::free(resolved);
    if (real.back() != '/') real.push_back('/');
    const std::string named = folder.back() == '/' ? folder : folder + '/';
    for (const std::string& point : mountPoints()) {
        // Strictly below only, as real ends in '/'. For folder "/home/u/link" resolving to
        // "/data/u", the point "/data/u/disk" is named "/home/u/link/disk".
        if (point.size() > real.size() && point.compare(0, real.size(), real) == 0)
            below.insert(named + point.substr(real.size()));
    }
    return below;
}

bool crossesMountOrLink(const QString& folder, const QString& path)
{
    const QByteArray top = QFile::encodeName(folder);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray prefix = top.endsWith('/') ? top : top + '/';
    // A path outside folder, or equal to it, counts as crossing.
    if (!target.startsWith(prefix) || target.size() == prefix.size()) return true;
    int fd = ::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const QList<QByteArray> components = target.mid(prefix.size()).split('/');
    bool crosses = false;
    for (qsizetype index = 0; index < components.size(); ++index) {
        const QByteArray& component = components[index];
        struct stat holder {};
        struct stat entry {};
        // An empty component, as from a doubled slash, or an entry that is gone ends the check
        // with no crossing found.
        if (component.isEmpty() || ::fstat(fd, &holder) != 0 ||
            ::fstatat(fd, component.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            break;
        if (S_ISLNK(entry.st_mode) || isMountRoot(fd, component.constData(), holder.st_dev)) {
            crosses = true;
            break;
        }
        if (index + 1 == components.size() || !S_ISDIR(entry.st_mode)) break;
        // O_NOFOLLOW keeps the descent from stepping through a link swapped in after the check
        // above.
        const int next = ::openat(fd, component.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        if (fd < 0) break;
    }
    if (fd >= 0) ::close(fd);
    return crosses;
}

}  // namespace vessa::FolderAccess
