/*
 * Shared steps on open descriptors: telling whether two stat results name one file, reading a
 * regular file whole within a size cap, and closing a descriptor only when it is open.
 */
#include "platform/FileDescriptors.h"

#include <cerrno>

#include <unistd.h>

namespace vessa::AppSupport {

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<QByteArray> readAll(int fd, qint64 cap)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        // pread reads at an explicit offset, so the descriptor's own file position is neither used
        // nor moved.
        const ssize_t got =
            ::pread(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled), static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;  // shrank while read: what is there is decoded, or found damaged
        filled += got;
    }
    // A file that shrank during the read yields only the bytes actually read.
    bytes.truncate(filled);
    return bytes;
}

void closeIfOpen(int fd)
{
    if (fd >= 0) ::close(fd);
}

}  // namespace vessa::AppSupport
