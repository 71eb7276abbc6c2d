/*
 * Forks a child with its own mount namespace and reports body's return as the exit status, so
 * anything mounted disappears with the child. onSmallDisk mounts a size-limited tmpfs over the
 * folder inside that child. fillUp exhausts free space with writes, and holdsOnly lists leftovers.
 */
#include "support/SmallDisk.h"
#include "support/QuietFork.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vessa::test {

std::optional<int> inPrivateMountNamespace(const std::function<int()>& body)
{
    const pid_t child = test::forkWhenPoolIsQuiet();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        // Making every mount under / private stops the child's mounts from propagating back into
        // the parent's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(cannotMount);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == cannotMount)
        return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<int> onSmallDisk(const QString& folder, const std::function<int()>& body, int sizeKiB)
{
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k";
    return inPrivateMountNamespace([&] {
        // With the default 1024 this passes size=1024k; a failed mount exits with cannotMount,
        // which the parent turns into nothing.
        if (::mount("none", path.constData(), "tmpfs", 0, options.constData()) != 0) return cannotMount;
        return body();
    });
}

bool fillUp(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    // Writes 4096-byte blocks until one fails with ENOSPC. Other errors just try again, and after
    // a million tries it gives up and returns false.
    for (int tries = 0; tries < 1'000'000 && !full; ++tries) {
        if (::write(fd, block.constData(), static_cast<size_t>(block.size())) < 0) full = errno == ENOSPC;
    }
    // Then byte by byte, so not even the tail of a page is left.
    while (full && ::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return full;
}

bool holdsOnly(const QString& folder, const QStringList& names)
{
    // Hidden and system entries count too, so a leftover dot-file is found; an empty or unreadable
    // folder gives true.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!names.contains(entry)) return false;
    }
    return true;
}

}  // namespace vessa::test
