#include "platform/FolderAccess.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vessa::FolderAccess {

int openForReading(int dirfd, const char* name, int flags)
{
    const int fd = ::openat(dirfd, name, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return ::openat(dirfd, name, flags);
}

namespace {

// Mount points read from /proc/self/mountinfo hold "\040"-style escapes for odd bytes.
std::string unescapeMountPath(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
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

// Where the kernel reports no mount-root attribute: look the entry's path up among the mount
// points of this process.
bool listedAsMountPoint(int dirfd, const char* name)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    std::string path(target, static_cast<std::size_t>(length));
    if (path.back() != '/') path.push_back('/');
    path += name;

    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        if (unescapeMountPath(mountPoint) == path) return true;
    }
    return false;
}

}  // namespace

std::optional<QString> nameableText(const char* raw)
{
    QString text = QFile::decodeName(raw);
    if (QFile::encodeName(text) != QByteArrayView(raw)) return std::nullopt;
    return text;
}

bool isMountRoot(int dirfd, const char* name, dev_t parentDevice)
{
    struct statx info {};
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &info) != 0) {
        // Unknown is treated as a mount root: entering it is the one mistake we cannot undo.
        return errno != ENOENT;
    }
    if (makedev(info.stx_dev_major, info.stx_dev_minor) != parentDevice) return true;
    if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return listedAsMountPoint(dirfd, name);
}

}  // namespace vessa::FolderAccess
