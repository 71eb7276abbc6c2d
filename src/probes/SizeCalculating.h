#pragma once

#include "model/CleanupGroup.h"

#include <QtGlobal>

#include <stop_token>

namespace vessa {

class SharedWalks;

// A measurement: bytes on disk, and the files among them with more than one link (each once),
// so that figures over several places can count a file once.
struct SizeMeasurement {
    qint64 bytes = 0;
    LinkedFiles linkedFiles;
};

// Bytes on disk of a file or folder; 0 when it cannot be measured. Synchronous. The stop
// token is the caller's (a scan's) cancellation: a measurement still running when it is
// requested ends early and gives 0.
class SizeCalculating {
public:
    virtual ~SizeCalculating() = default;
    virtual qint64 size(const FileUrl& url, bool preferDiskUsage, std::stop_token stop = {}) const = 0;
    virtual qint64 linkAwareSize(const FileUrl& url, std::stop_token stop = {}) const = 0;
    // The measurement size (or linkAwareSize, when linkAware) makes, with the hard-linked files
    // it met; a calculator that walks no folder itself finds none. With walks, a calculator that
    // walks folders takes each walk from the scan's shared walks (see SharedWalks).
    virtual SizeMeasurement measure(const FileUrl& url, bool preferDiskUsage, bool linkAware, std::stop_token stop,
                                    SharedWalks* /*walks*/ = nullptr) const
    {
        return {linkAware ? linkAwareSize(url, std::move(stop)) : size(url, preferDiskUsage, std::move(stop)), {}};
    }
};

// Folder sizes for the storage inventory; blocks its (worker) caller.
class StoragePathSizing {
public:
    virtual ~StoragePathSizing() = default;
    virtual qint64 size(const FileUrl& url) const = 0;
    // The same measurement, given up (0) once stop is requested. Sizers that start a tool
    // override it to end the tool; the default just measures.
    virtual qint64 size(const FileUrl& url, std::stop_token stop) const
    {
        if (stop.stop_requested()) return 0;
        return size(url);
    }
};

}  // namespace vessa
