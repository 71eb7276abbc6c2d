/*
 * Lists one folder's entries as sorted FolderEntry values and answers three stat-based path tests.
 * list opens the folder through a final link and reads it with readdir64. It drops dots, hidden
 * names unless asked for, names nameableText refuses, and folders that are mount roots. kindOf
 * takes the kind from d_type and falls back to fstatat without following links. The three
 * predicates differ only in using stat or lstat and in whether they require a folder.
 */
#include "platform/FolderListing.h"

#include "platform/FolderAccess.h"
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::FolderListing {

namespace {

FolderEntry::Kind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode)) return FolderEntry::Kind::directory;
    if (S_ISREG(mode)) return FolderEntry::Kind::file;
    if (S_ISLNK(mode)) return FolderEntry::Kind::link;
    return FolderEntry::Kind::other;
}

FolderEntry::Kind kindOf(int folderFd, const struct dirent64* entry)
{
    switch (entry->d_type) {
        case DT_DIR: return FolderEntry::Kind::directory;
        case DT_REG: return FolderEntry::Kind::file;
        case DT_LNK: return FolderEntry::Kind::link;
        case DT_UNKNOWN: {
            // Some file systems leave the type out of the listing; ask the entry itself.
            struct stat info {};
            if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return FolderEntry::Kind::other;
            return kindOfMode(info.st_mode);
        }
        default: return FolderEntry::Kind::other;
    }
}

}  // namespace

std::optional<std::vector<FolderEntry>> list(const QString& folder, bool includeHidden, std::size_t* unnameable)
{
    const QByteArray encoded = QFile::encodeName(folder);
    const int fd = FolderAccess::openForReading(AT_FDCWD, encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat folderInfo {};
    // The folder's device is what isMountRoot compares each subfolder against.
    if (::fstat(fd, &folderInfo) != 0) {
        ::closedir(dir);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    bool failed = false;
    for (;;) {
        // errno is cleared so that a null from readdir64 can tell the end of the listing from a
        // read error.
        errno = 0;
        const struct dirent64* entry = ::readdir64(dir);
        if (!entry) {
            failed = errno != 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (!includeHidden && entry->d_name[0] == '.') continue;
        auto name = FolderAccess::nameableText(entry->d_name);
        if (!name) {
            if (unnameable) ++*unnameable;
            continue;
        }
        const FolderEntry::Kind kind = kindOf(::dirfd(dir), entry);
        // What is mounted here lies elsewhere: not an entry of this folder to offer or delete.
        if (kind == FolderEntry::Kind::directory && FolderAccess::isMountRoot(::dirfd(dir), entry->d_name, folderInfo.st_dev))
            continue;
        entries.push_back({std::move(*name), kind});
    }
    ::closedir(dir);
    // A read error discards everything read so far instead of returning a partial list.
    if (failed) return std::nullopt;
    // QString's operator< compares UTF-16 code units, so case matters: "B" sorts before "a".
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

bool exists(const QString& path)
{
    if (path.isEmpty()) return false;
    struct stat info {};
    // stat follows the link, so a dangling link counts as nothing there.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isRealFolder(const QString& path)
{
    if (path.isEmpty()) return false;
    struct stat info {};
    // lstat does not follow, so a link to a folder answers false.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFolder(const QString& path)
{
    if (path.isEmpty()) return false;
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace vessa::FolderListing
