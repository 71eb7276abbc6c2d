/*
 * Builds the shared, sorted list of hard-linked files with each file once, and compares two lists
 * first by shared pointer and then element by element.
 */
#include "platform/LinkedFiles.h"

#include <algorithm>

namespace vessa {

LinkedFiles::LinkedFiles(std::vector<LinkedFile> files)
{
    // An empty input leaves d_ null, so isEmpty is true and files() gives an empty span.
    if (files.empty()) return;
    std::sort(files.begin(), files.end());
    std::size_t kept = 0;
    for (std::size_t at = 0; at < files.size(); ++at) {
        // After sorting, entries for one device and inode are adjacent. For example, entries with
        // linksInside 1 and 2 and linkCount 3 and 3 merge into one with linksInside 3 and
        // linkCount 3.
        if (kept > 0 && files[kept - 1].sameFile(files[at])) {
            LinkedFile& merged = files[kept - 1];
            merged.linksInside += files[at].linksInside;
            merged.linkCount = std::max(merged.linkCount, files[at].linkCount);
            merged.bytes = std::max(merged.bytes, files[at].bytes);
            continue;
        }
        files[kept++] = files[at];
    }
    files.resize(kept);
    files.shrink_to_fit();
    auto data = new Data;
    data->files = std::move(files);
    d_ = QExplicitlySharedDataPointer<const Data>(data);
}

std::span<const LinkedFile> LinkedFiles::files() const
{
    if (!d_) return {};
    return d_->files;
}

bool operator==(const LinkedFiles& a, const LinkedFiles& b)
{
    // The same shared data, or both null, is equal without looking at the elements.
    if (a.d_ == b.d_) return true;
    const auto left = a.files();
    const auto right = b.files();
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace vessa
