#pragma once

#include "model/CleanupGroup.h"

#include <QtGlobal>

namespace vessa {

// Bytes on disk of a file or folder; 0 when it cannot be measured. Synchronous.
class SizeCalculating {
public:
    virtual ~SizeCalculating() = default;
    virtual qint64 size(const FileUrl& url, bool preferDiskUsage) const = 0;
    virtual qint64 linkAwareSize(const FileUrl& url) const = 0;
};

// Folder sizes for the storage inventory; blocks its (worker) caller.
class StoragePathSizing {
public:
    virtual ~StoragePathSizing() = default;
    virtual qint64 size(const FileUrl& url) const = 0;
};

}  // namespace vessa
