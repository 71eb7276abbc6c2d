#include "platform/Replacing.h"

#include "platform/FileDescriptors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vessa::AppSupport {
namespace {

// A save writes ".vessa-saving.<name>.XXXXXX.tmp" in the store's own folder and renames it into
// place: a name no person picks and only a save of that file makes, so nothing else is ever
// taken for a save's leftover.
const QByteArray temporaryPrefix = QByteArrayLiteral(".vessa-saving.");
const QByteArray temporarySuffix = QByteArrayLiteral(".tmp");
constexpr int temporaryRandomLength = 6;

// Past this a save's temporary is a leftover of one cut short (a crash, a kill): no save takes
// an hour between its last write and its rename.
constexpr time_t leftoverAgeSeconds = 60 * 60;

bool isTemporaryOf(const QByteArray& entry, const QByteArray& fileName)
{
    const QByteArray head = temporaryPrefix + fileName + '.';
    if (entry.size() != head.size() + temporaryRandomLength + temporarySuffix.size() || !entry.startsWith(head) ||
        !entry.endsWith(temporarySuffix))
        return false;
    for (const char c : entry.mid(head.size(), temporaryRandomLength)) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

// Whether the leftover at name is one a save of ours made and left: a regular file of this user
// older than any save in progress, with no other name (a hard link named like a temporary is
// someone's file), holding what our saves write (a JSON object, cut short or not) or nothing.
// Its identity is set in seen.
bool isOwnLeftover(int folderFd, const char* name, time_t now, struct stat& seen)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool own = ::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode) && seen.st_uid == ::geteuid() && seen.st_nlink == 1 &&
               seen.st_mtime < now - leftoverAgeSeconds;
    if (own && seen.st_size > 0) {
        char head[512];
        ssize_t got = 0;
        do {
            got = ::read(fd, head, sizeof head);
        } while (got < 0 && errno == EINTR);
        ssize_t at = 0;
        while (at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) ++at;
        own = at < got && head[at] == '{';
    }
    ::close(fd);
    return own;
}

// Removes the temporaries that earlier saves of fileName left in the folder, once older than
// any save in progress can be; now is the file system's own time (the new temporary's).
void removeLeftovers(int folderFd, const QByteArray& fileName, time_t now)
{
    const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryOf(QByteArray(entry->d_name), fileName)) continue;
        struct stat seen {};
        struct stat there {};
        if (isOwnLeftover(folderFd, entry->d_name, now, seen) &&
            ::fstatat(folderFd, entry->d_name, &there, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(there, seen))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

QByteArray randomLetters()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray random(temporaryRandomLength, Qt::Uninitialized);
    for (char& c : random) c = letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return random;
}

// A new temporary for a save of fileName in the folder, made with O_EXCL: never a file that
// was already there. Its name is set in name.
int createTemporary(int folderFd, const QByteArray& fileName, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryPrefix + fileName + '.' + randomLetters() + temporarySuffix;
        const int fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Moves what is at name in from into the folder to under "<prefix>.vessa-found.XXXXXX", a new
// name no save ever removes. False when no such name could be taken.
bool moveToFoundName(int from, const QByteArray& name, int to, const QByteArray& prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray found = prefix + ".vessa-found." + randomLetters();
        if (::renameat2(from, name.constData(), to, found.constData(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Removes the temporary at name only while it is the file expected there (the one this save
// made, or the old file it replaced).
void removeOwnTemporary(int folderFd, const QByteArray& name, const struct stat& expected)
{
    struct stat there {};
    if (::fstatat(folderFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(there, expected))
        ::unlinkat(folderFd, name.constData(), 0);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        written += wrote;
    }
    return true;
}

// A full disk may accept a write into the page cache and refuse it only here.
bool reachedTheDisk(int fd)
{
    if (::fdatasync(fd) == 0) return true;
    // A file system that cannot sync at all (some FUSE ones) still keeps what it was given.
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
}

}  // namespace

int writeTemporary(int folderFd, const QByteArray& fileName, const QByteArray& bytes, mode_t mode, QByteArray& name,
                   struct stat& made)
{
    const int fd = createTemporary(folderFd, fileName, name);
    if (fd < 0) return -1;
    if (::fstat(fd, &made) != 0) {
        ::close(fd);
        ::unlinkat(folderFd, name.constData(), 0);
        return -1;
    }
    removeLeftovers(folderFd, fileName, made.st_mtime);
    ::fchmod(fd, mode);
    const bool complete = writeAll(fd, bytes) && reachedTheDisk(fd);
    if (::close(fd) != 0 || !complete) {
        removeOwnTemporary(folderFd, name, made);
        return -1;
    }
    return 0;
}

ReplaceOutcome Replacing::outcome(Took took)
{
    switch (took) {
        case Took::replaced: return ReplaceOutcome::replaced;
        case Took::changedSinceRead: return ReplaceOutcome::changedSinceRead;
        case Took::failed:
        case Took::otherFileSystem: return ReplaceOutcome::failed;
    }
    return ReplaceOutcome::failed;
}

bool Replacing::cannotTrade(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

Replacing::Took Replacing::takePlace(const Temporary& temporary, int folder, const QByteArray& name,
                                     const FileAsRead& asRead, const ReplaceSeams& seams, bool renameWhereNoTrade)
{
    if (seams.beforeReplace) seams.beforeReplace();
    // A folder is never replaced; nor can a trade happen where the read found nothing.
    const bool wasEmpty = asRead.kind_ == FileAsRead::Kind::nothing;
    if (asRead.kind_ == FileAsRead::Kind::folder) {
        removeOwnTemporary(temporary.folder, temporary.name, temporary.made);
        return Took::failed;
    }
    if (::renameat2(temporary.folder, temporary.name.constData(), folder, name.constData(),
                    wasEmpty ? RENAME_NOREPLACE : RENAME_EXCHANGE) != 0) {
        int error = errno;
        if (cannotTrade(error) && renameWhereNoTrade) {
            // NFS among others: the place is looked at again right before a plain rename.
            if (!asRead.isAt(folder, name)) {
                error = EEXIST;
            } else if (::renameat(temporary.folder, temporary.name.constData(), folder, name.constData()) == 0) {
                return Took::replaced;
            } else {
                error = errno;
            }
        }
        removeOwnTemporary(temporary.folder, temporary.name, temporary.made);
        if (error == EXDEV) return Took::otherFileSystem;
        // Something came to the empty place, or what was read left it.
        return error == EEXIST || error == ENOENT ? Took::changedSinceRead : Took::failed;
    }
    if (wasEmpty) return Took::replaced;
    // What came out of the place is under the temporary's name now.
    if (asRead.isAt(temporary.folder, temporary.name)) {
        ::unlinkat(temporary.folder, temporary.name.constData(), 0);
        return Took::replaced;
    }
    // Another file had taken the place of the one read, or been written into it, since the
    // read: it goes back, untouched, unless the place changed again meanwhile.
    if (seams.betweenExchanges) seams.betweenExchanges();
    ::renameat2(temporary.folder, temporary.name.constData(), folder, name.constData(), RENAME_EXCHANGE);
    removeIfStillOurs(temporary);
    putBack(temporary, folder, name);
    return Took::changedSinceRead;
}

void Replacing::removeIfStillOurs(const Temporary& temporary)
{
    const int fd =
        ::openat(temporary.folder, temporary.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat seen {};
    const bool ours = ::fstat(fd, &seen) == 0 && isSameFile(seen, temporary.made) &&
                      readAll(fd, temporary.bytes.size()) == temporary.bytes;
    ::close(fd);
    if (ours) removeOwnTemporary(temporary.folder, temporary.name, temporary.made);
}

void Replacing::putBack(const Temporary& temporary, int folder, const QByteArray& name)
{
    struct stat there {};
    if (::fstatat(temporary.folder, temporary.name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) return;
    const bool moved =
        ::renameat2(temporary.folder, temporary.name.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0 ||
        moveToFoundName(temporary.folder, temporary.name, folder, name) ||
        (temporary.folder != folder &&
         moveToFoundName(temporary.folder, temporary.name, temporary.folder, temporary.of));
    if (moved) {
        ::fsync(folder);
        ::fsync(temporary.folder);
    }
}

ReplaceOutcome Replacing::replaceWhole(const QFileInfo& file, const QByteArray& bytes, const FileAsRead& asRead,
                                       const ReplaceSeams& seams)
{
    const int folderFd = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return ReplaceOutcome::failed;
    const QByteArray name = QFile::encodeName(file.fileName());
    // A file that is replaced keeps its permissions; a new one is the user's alone.
    struct stat previous {};
    const mode_t mode =
        ::fstatat(folderFd, name.constData(), &previous, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(previous.st_mode)
            ? previous.st_mode & 07777
            : 0600;
    Temporary temporary{folderFd, {}, name, {}, bytes};
    Took took = Took::failed;
    if (writeTemporary(folderFd, name, bytes, mode, temporary.name, temporary.made) == 0) {
        if (asRead.kind_ != FileAsRead::Kind::unchecked) {
            took = takePlace(temporary, folderFd, name, asRead, seams, true);
        } else if (::renameat(folderFd, temporary.name.constData(), folderFd, name.constData()) == 0) {
            took = Took::replaced;
        } else {
            removeOwnTemporary(folderFd, temporary.name, temporary.made);
        }
    }
    // The rename itself survives a crash only once the folder reached the disk.
    if (took == Took::replaced) ::fsync(folderFd);
    ::close(folderFd);
    return outcome(took);
}

}  // namespace vessa::AppSupport
