#pragma once

#include "model/ConsultantCategory.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <set>

namespace vessa {

// The paths already counted by a breakdown. A path is covered when it equals a counted
// path, lies below one, or holds one below it. Kept sorted, so that a lookup costs the
// path's depth in ordered searches instead of a pass over every counted path.
class CountedPathSet {
public:
    // Both take standardized paths.
    bool isPathCounted(const QString& path) const;
    void insert(const QString& path);

    bool isEmpty() const { return paths_.empty(); }

private:
    std::set<QString, std::less<>> paths_;
};

}  // namespace vessa
