#pragma once

#include "model/ConsultantCategory.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <functional>
#include <set>
#include <unordered_set>

namespace vessa {

// The paths already counted by a breakdown. A path is covered when it equals a counted
// path, lies below one, or holds one below it. A lookup costs one hash probe per component
// of the path and one ordered search, instead of a pass over every counted path.
class CountedPathSet {
public:
    // Both take standardized paths.
    bool isPathCounted(const QString& path) const;
    void insert(const QString& path);

    bool isEmpty() const { return sorted_.empty(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(QStringView path) const { return qHash(path); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const { return a == b; }
    };

    std::unordered_set<QString, Hash, Equal> exact_;  // the path and its ancestors
    std::set<QString, std::less<>> sorted_;           // its descendants
};

}  // namespace vessa
