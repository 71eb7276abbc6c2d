#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace vessa::SafeRemove {

// One entry that could not be removed, or could not be looked at.
struct Failure {
    QString path;    // absolute path of the entry
    int error = 0;   // errno value, or one of the codes below
    QString reason;  // readable text for error

    friend bool operator==(const Failure&, const Failure&) = default;
};

// Our own reasons, beside errno values (which are all positive).
inline constexpr int otherFileSystem = -1;
inline constexpr int nestedTooDeeply = -2;
inline constexpr int changedWhileRemoving = -3;
inline constexpr int invalidPath = -4;
inline constexpr int mountPoint = -5;
inline constexpr int notRegularFile = -6;
inline constexpr int linkOnTheWay = -7;  // the folder named is a link on the way to the entry

// What one removal did: every failure (none: the item is gone) and the bytes that left the
// disk. A file's blocks count only when its last link goes; a folder's own blocks when it goes.
struct Result {
    std::vector<Failure> failures;
    qint64 freedBytes = 0;
};

// Removes an absolute path for good: a file, a symbolic link (the link itself, never its
// target) or a folder with everything inside it. Works relative to open folder descriptors and
// never follows a link: a link inside the tree is removed as a link, and no mount root (another
// file system, or a bind mount of this one) is entered or removed. Folders the user owns that
// lack permissions get them before their entries go; nothing outside the item is changed. Keeps
// going after a failure and reports every failure; no failure means the item is gone. A missing
// item is a failure (ENOENT).
Result removeItem(const QString& absolutePath);
// The same, for an item strictly inside root: root itself may be reached through a link, but no
// folder between root and the item is entered through a link (linkOnTheWay) or where something
// is mounted. A path with an empty, "." or ".." component is refused whole.
Result removeItem(const QString& absolutePath, const QString& root);
// Removes the entry only when it is a regular file (a link or folder there is left and
// reported as notRegularFile), reached from root as removeItem reaches its item.
Result removeRegularFile(const QString& absolutePath, const QString& root);

QString describe(int error);

// Whether the entry at path is a symbolic link; the folders on the way are taken as they are.
bool isLink(const QString& path);

}  // namespace vessa::SafeRemove
