#pragma once

#include "model/CleanupGroup.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <stop_token>

namespace vessa {

class CommandRunning;
class SharedWalks;

// The size chain: bytes a file or folder occupies on disk. Nothing here reports an error;
// what cannot be measured is 0, and only cancellation (the stop token) travels. Symbolic
// links are never followed: a link is removed as a link, so its target is not reclaimable.
namespace DiskUsage {

// The runner that starts du when callers pass none.
const CommandRunning& systemRunner();

// The full chain: nothing at the path gives 0; anything but a folder (a link included) is
// its own blocks; a folder is its walk, however small, and its own blocks when it cannot be
// opened. No folder is handed to du: du opens folders without O_NOATIME, and a nearly empty
// folder's access time is what the unopened-downloads rule reads. A cancelled measurement
// gives 0. With walks, the folder's walk is the one the scan shares (made here unless made
// already). With linkedFiles, the hard-linked files the measurement met are written there (a
// file's own, or those its folder's walk met).
qint64 sizeOnDisk(const FileUrl& url, std::stop_token stop = {}, SharedWalks* walks = nullptr,
                  LinkedFiles* linkedFiles = nullptr);

// The blocks (× 512) of anything at the path that is not a folder, a link's own and never
// its target's: what `du -sB1` counts for it. Nothing for a folder or when lstat fails.
// With linkedFiles, a file with more than one link is written there.
std::optional<qint64> nonFolderAllocatedSize(const FileUrl& url, LinkedFiles* linkedFiles = nullptr);

// The walk of a directory's allocated bytes, when it is above one folder block (4,096 bytes);
// nothing for anything else, for a link, or once stop is requested.
std::optional<qint64> fastDirectoryAllocatedSize(const FileUrl& url, std::stop_token stop = {},
                                                 SharedWalks* walks = nullptr, LinkedFiles* linkedFiles = nullptr);
// The same walk whatever its size; nothing when the folder cannot be opened.
std::optional<qint64> folderWalkSize(const FileUrl& url, std::stop_token stop = {}, SharedWalks* walks = nullptr,
                                     LinkedFiles* linkedFiles = nullptr);

// `du -sk` of the path, in bytes; its exit status is not looked at.
qint64 duSize(const FileUrl& url, std::stop_token stop = {}, const CommandRunning& runner = systemRunner());

// Kibibytes of du's first output token, as bytes; 0 when it is not a plain decimal integer.
qint64 parseDuOutput(const QString& output);

// A file's own blocks, or a directory's walk of its visible files; when that finds nothing,
// the whole folder measured in process, as `du -sk` would count it. Nothing only when stop
// was requested.
std::optional<qint64> allocatedSize(const FileUrl& url, std::stop_token stop = {});

// The files below a directory, hidden entries and folders' own blocks left out. Nothing only
// when stop was requested.
std::optional<qint64> enumeratedAllocatedSize(const FileUrl& directory, std::stop_token stop = {});

}  // namespace DiskUsage

}  // namespace vessa
