#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QtGlobal>

#include <span>
#include <vector>

namespace vessa {

// A file with more than one link, as one measured place holds it.
struct LinkedFile {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bytes = 0;         // allocated (blocks × 512)
    quint32 linkCount = 0;    // the file's links when it was measured
    quint32 linksInside = 0;  // how many of them lie inside the measured place

    friend bool operator==(const LinkedFile&, const LinkedFile&) = default;
    // Whether both name the same file.
    bool sameFile(const LinkedFile& other) const { return device == other.device && inode == other.inode; }
    friend bool operator<(const LinkedFile& a, const LinkedFile& b)
    {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    }
};

// The hard-linked files of one measured place, each once, ordered by device and inode. Shared
// and immutable, so copies cost a pointer; a place without such files holds nothing at all.
class LinkedFiles {
public:
    LinkedFiles() = default;
    // Sorts the files and merges those named twice (their links inside added up).
    explicit LinkedFiles(std::vector<LinkedFile> files);

    bool isEmpty() const { return !d_; }
    std::span<const LinkedFile> files() const;
    std::size_t size() const { return files().size(); }

    friend bool operator==(const LinkedFiles& a, const LinkedFiles& b);

private:
    struct Data : QSharedData {
        std::vector<LinkedFile> files;
    };
    QExplicitlySharedDataPointer<const Data> d_;
};

}  // namespace vessa
