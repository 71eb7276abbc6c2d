#pragma once

#include "engine/CleanupTools.h"
#include "model/CleanupGroup.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vessa {

enum class DockerPruneKind { images, volumes, buildcache };

// What a Docker key names: one image by id, one volume by name, or everything of one kind.
struct DockerDeletionTarget {
    enum class Kind { image, volume, prune };

    Kind kind = Kind::image;
    QString name;  // the image id or the volume name
    DockerPruneKind pruneKind = DockerPruneKind::buildcache;

    static DockerDeletionTarget image(const QString& id) { return {Kind::image, id, DockerPruneKind::buildcache}; }
    static DockerDeletionTarget volume(const QString& name)
    {
        return {Kind::volume, name, DockerPruneKind::buildcache};
    }
    static DockerDeletionTarget prune(DockerPruneKind kind) { return {Kind::prune, QString(), kind}; }

    friend bool operator==(const DockerDeletionTarget&, const DockerDeletionTarget&) = default;
};

namespace DockerDeletion {

// True for every key that claims to be Docker's, in any letter case: such an item is never
// removed from the file system.
bool isDockerKey(const QString& key);

// The target of a well-formed key, else nothing: "docker:image:" + a hexadecimal id of 12 to 64
// digits (optionally "sha256:"-prefixed), "docker:volume:" + a name by Docker's own rule, or
// exactly "docker:prune:buildcache", the one kind a probe produces.
std::optional<DockerDeletionTarget> deletionTarget(const ScannableItem& item);

// The tool's arguments for a target (never an option made from outside text).
QStringList arguments(const DockerDeletionTarget& target);

// The first Docker location whose daemon answers "info", located afresh on every call.
std::optional<QString> locateDockerBinary(const CleanupTools& tools);

// Runs the removal through dockerPath, or through the located tool when absent. Throws
// DockerDeletionError (dockerNotAvailable, deleteFailed) naming `item`.
void deleteTarget(const DockerDeletionTarget& target, const std::optional<QString>& dockerPath,
                  const CleanupTools& tools, const QString& item);

}  // namespace DockerDeletion
}  // namespace vessa
