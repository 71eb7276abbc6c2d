#pragma once

#include "model/ConsultantCategory.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <cstddef>
#include <vector>

namespace vessa {

// The paths already counted by a breakdown. A path is covered when it equals a counted
// path, lies below one, or holds one below it. The paths are kept as a tree of their
// "/"-separated parts, each node marked when a counted path ends there or passes through it,
// so a lookup or an insertion costs one hash probe per part of the path, whatever was counted
// before.
class CountedPathSet {
public:
    // Both take standardized paths.
    bool isPathCounted(const QString& path) const;
    void insert(const QString& path);

    bool isEmpty() const { return kept_.empty(); }

private:
    // A node of the tree: the part's characters (inside a kept path), its parent node and the
    // marks. Node 0 is the root, above the first part.
    struct Node {
        const QChar* chars = nullptr;
        quint32 size = 0;
        quint32 parent = 0;
        quint8 marks = 0;
    };
    // An open-addressing table from (parent, part) to the child node; child 0 marks a free slot.
    struct Slot {
        quint32 hash = 0;
        quint32 child = 0;
    };

    quint32 child(quint32 parent, QStringView part, std::size_t hash) const;
    quint32 addChild(quint32 parent, QStringView part);
    void grow();

    std::vector<Node> nodes_ = std::vector<Node>(1);
    std::vector<Slot> slots_;
    std::vector<QString> kept_;  // the counted paths, which the nodes' characters point into
};

}  // namespace vessa
