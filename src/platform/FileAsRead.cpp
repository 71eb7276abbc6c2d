#include "platform/FileAsRead.h"

#include "platform/FileDescriptors.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace vessa::AppSupport {
namespace {

// The disk and memory file systems of this machine, whose leases are refused only while a
// descriptor here is open for writing. A network file system's lease is the server's to grant
// (NFS refuses one wherever it holds no delegation): its refusal says nothing about writers.
bool leasesCountWriters(int fd)
{
    static constexpr unsigned long local[] = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC,       BTRFS_SUPER_MAGIC, TMPFS_MAGIC,
                                              F2FS_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC, RAMFS_MAGIC};
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0) return false;
    return std::ranges::find(local, static_cast<unsigned long>(system.f_type)) != std::end(local);
}

}  // namespace

FileAsRead FileAsRead::at(int folderFd, const QByteArray& name, qint64 cap)
{
    FileAsRead read;
    read.kind_ = Kind::nothing;
    struct stat seen {};
    if (folderFd < 0 || ::fstatat(folderFd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return read;
    // A regular file is opened to be read; anything else only held (a FIFO opened for reading
    // could wait for a writer, a device do anything). A file this user may not read is held too.
    if (S_ISREG(seen.st_mode))
        read.held_ = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (read.held_ < 0) read.held_ = ::openat(folderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {};
    if (read.held_ < 0 || ::fstat(read.held_, &held) != 0) return read;
    read.kind_ = S_ISREG(held.st_mode) ? Kind::regularFile : S_ISDIR(held.st_mode) ? Kind::folder : Kind::otherEntry;
    read.device_ = held.st_dev;
    read.inode_ = held.st_ino;
    read.type_ = held.st_mode & S_IFMT;
    read.permissions_ = held.st_mode & 07777;
    read.owner_ = held.st_uid;
    if (read.kind_ != Kind::regularFile) return read;
    read.size_ = held.st_size;
    read.modifiedNs_ = qint64(held.st_mtim.tv_sec) * 1'000'000'000 + held.st_mtim.tv_nsec;
    // Nothing past the cap, or through a descriptor that only holds the file.
    read.bytes_ = readAll(read.held_, cap);
    return read;
}

FileAsRead FileAsRead::read(const QString& filePath, qint64 cap)
{
    const QFileInfo file(filePath);
    const int folderFd = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FileAsRead read = at(folderFd, QFile::encodeName(file.fileName()), cap);
    closeIfOpen(folderFd);
    return read;
}

FileAsRead::FileAsRead(FileAsRead&& other) noexcept
    : kind_(std::exchange(other.kind_, Kind::unchecked)),
      held_(std::exchange(other.held_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      type_(other.type_),
      permissions_(other.permissions_),
      owner_(other.owner_),
      size_(other.size_),
      modifiedNs_(other.modifiedNs_),
      bytes_(std::move(other.bytes_))
{
}

FileAsRead& FileAsRead::operator=(FileAsRead&& other) noexcept
{
    if (this != &other) {
        closeIfOpen(held_);
        kind_ = std::exchange(other.kind_, Kind::unchecked);
        held_ = std::exchange(other.held_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
        type_ = other.type_;
        permissions_ = other.permissions_;
        owner_ = other.owner_;
        size_ = other.size_;
        modifiedNs_ = other.modifiedNs_;
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

FileAsRead::~FileAsRead()
{
    closeIfOpen(held_);
}

bool FileAsRead::isAt(int folderFd, const QByteArray& name) const
{
    struct stat there {};
    if (::fstatat(folderFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return kind_ == Kind::nothing && errno == ENOENT;
    if (kind_ == Kind::nothing || kind_ == Kind::unchecked) return kind_ == Kind::unchecked;
    if (there.st_dev != device_ || there.st_ino != inode_ || (there.st_mode & S_IFMT) != type_) return false;
    // A link cannot be written where it is: the same entry is the entry as read.
    if (kind_ != Kind::regularFile) return true;
    // The same file, held open since the read, so its bytes are read again through it: a write
    // in place changes them and nothing else.
    if (bytes_) return readAll(held_, bytes_->size()) == bytes_ && !isBeingWritten();
    return there.st_size == size_ &&
           qint64(there.st_mtim.tv_sec) * 1'000'000'000 + there.st_mtim.tv_nsec == modifiedNs_;
}

bool FileAsRead::isBeingWritten() const
{
    // A read lease is granted only while no descriptor anywhere is open for writing on the file,
    // and it is given up at once. A lease broken meanwhile would be told with SIGURG, which is
    // ignored, rather than SIGIO, which ends the process. Where leases are not to be had (a file
    // system without them, a file of another user) or do not answer this (below) the bytes
    // alone answer.
    if (kind_ != Kind::regularFile || !bytes_ || !leasesCountWriters(held_) || ::fcntl(held_, F_SETSIG, SIGURG) != 0)
        return false;
    if (::fcntl(held_, F_SETLEASE, F_RDLCK) != 0) return errno == EAGAIN;
    ::fcntl(held_, F_SETLEASE, F_UNLCK);
    return false;
}

}  // namespace vessa::AppSupport
