#include "platform/AppSupport.h"

#include "platform/FileDescriptors.h"
#include "platform/Replacing.h"
#include "platform/RunGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::AppSupport {
namespace {

QString privateFallbackDirectory()
{
    // A folder only this user can enter, inside the runtime folder when there is one.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    return base + QStringLiteral("/vessa-") + QString::number(::getuid());
}

bool ensurePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    // Someone else's folder or a link planted in a shared place is not ours to write into.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

bool makeFolderFor(const QFileInfo& file)
{
    const QString folder = file.absolutePath();
    const QString fallback = privateFallbackDirectory();
    if (folder.startsWith(fallback + QLatin1Char('/')) || folder == fallback) {
        if (!ensurePrivateFolder(fallback)) return false;
    }
    return QDir().mkpath(folder);
}

}  // namespace

std::optional<QByteArray> readOwnFile(const QString& filePath, qint64 cap)
{
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto bytes = readAll(fd, cap);
    ::close(fd);
    return bytes;
}

QString vessaDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty() && QDir::isAbsolutePath(data)) return QDir::cleanPath(data) + QStringLiteral("/Vessa");
    return privateFallbackDirectory() + QStringLiteral("/Vessa");
}

QString fileURL(const QString& fileName)
{
    return vessaDirectory() + QLatin1Char('/') + fileName;
}

ReplaceOutcome writeAtomically(const QString& filePath, const QByteArray& bytes, const FileAsRead& asRead,
                               const ReplaceSeams& seams)
{
    if (!RunGuard::mayWrite(filePath)) return ReplaceOutcome::failed;
    const QFileInfo info(filePath);
    if (!makeFolderFor(info)) return ReplaceOutcome::failed;
    return Replacing::replaceWhole(info, bytes, asRead, seams);
}

bool keepAside(const QString& filePath)
{
    const QFileInfo info(filePath);
    const int folderFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat file {};
    if (::fstatat(folderFd, name.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
        file.st_size == 0) {
        ::close(folderFd);
        return true;
    }
    bool kept = false;
    for (int copy = 1; copy <= 9 && !kept; ++copy) {
        const QByteArray aside = name + ".unreadable" + (copy == 1 ? QByteArray() : '.' + QByteArray::number(copy));
        struct stat there {};
        if (::fstatat(folderFd, aside.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            // Kept by an earlier save that could not replace it after all: one copy is enough.
            kept = isSameFile(there, file);
            continue;
        }
        if (::linkat(folderFd, name.constData(), folderFd, aside.constData(), 0) == 0) {
            kept = true;
        } else if (errno != EEXIST) {
            // A file system without second names: the file itself moves aside.
            kept = ::renameat2(folderFd, name.constData(), folderFd, aside.constData(), RENAME_NOREPLACE) == 0;
            if (!kept && errno != EEXIST) break;
        }
    }
    if (kept) ::fsync(folderFd);
    ::close(folderFd);
    return kept;
}

std::optional<SaveLock> SaveLock::forStore(const QString& storePath, std::chrono::milliseconds wait)
{
    if (!RunGuard::mayWrite(storePath)) return std::nullopt;
    const QFileInfo store(storePath);
    if (!makeFolderFor(store)) return std::nullopt;
    const int fd = ::open(QFile::encodeName(store.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return lock(fd, wait);
}

std::optional<SaveLock> SaveLock::forLinkedFile(const LinkedFile& file, std::chrono::milliseconds wait)
{
    // A descriptor of its own on the very folder the file was opened in.
    const int fd = file.folder_ < 0 ? -1 : ::openat(file.folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return lock(fd, wait);
}

std::optional<SaveLock> SaveLock::lock(int folderFd, std::chrono::milliseconds wait)
{
    // flock has no time limit of its own: the lock is tried again after short pauses.
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) return SaveLock(folderFd);
        if (errno == EINTR) continue;
        // A file system that cannot lock a folder (NFS locks only what is open for writing)
        // still saves, without the exclusion: settings that never save would be worse.
        if (errno != EWOULDBLOCK) return SaveLock(folderFd);
        // Held by this process's own instance lock for the run, which no other process can
        // hold with it: the folder is this process's already.
        if (struct stat folder{};
            ::fstat(folderFd, &folder) == 0 && RunGuard::heldForTheRun(folder.st_dev, folder.st_ino))
            return SaveLock(folderFd);
        if (std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::close(folderFd);
    return std::nullopt;
}

SaveLock::SaveLock(SaveLock&& other) noexcept : folder_(std::exchange(other.folder_, -1)) {}

SaveLock::~SaveLock()
{
    // Closing the last descriptor releases the lock.
    closeIfOpen(folder_);
}

bool SaveLock::covers(const QString& storePath) const
{
    struct stat locked {};
    struct stat folder {};
    return ::fstat(folder_, &locked) == 0 &&
           ::stat(QFile::encodeName(QFileInfo(storePath).absolutePath()).constData(), &folder) == 0 &&
           isSameFile(locked, folder);
}

bool SaveLock::covers(const LinkedFile& file) const
{
    struct stat locked {};
    struct stat folder {};
    return ::fstat(folder_, &locked) == 0 && ::fstat(file.folder_, &folder) == 0 && isSameFile(locked, folder);
}

}  // namespace vessa::AppSupport

namespace vessa {

std::uint64_t SerializedFileWriter::takeTicket()
{
    std::lock_guard held(ticketMutex_);
    return nextTicket_++;
}

bool SerializedFileWriter::write(std::uint64_t ticket, const QString& filePath, const QByteArray& bytes)
{
    std::lock_guard held(writeMutex_);
    if (ticket < lastWritten_) return false;
    lastWritten_ = ticket;
    return AppSupport::writeAtomically(filePath, bytes);
}

bool SerializedFileWriter::remove(std::uint64_t ticket, const QString& filePath)
{
    std::lock_guard held(writeMutex_);
    if (ticket < lastWritten_) return false;
    lastWritten_ = ticket;
    return QFile::remove(filePath);
}

}  // namespace vessa
