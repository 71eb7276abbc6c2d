#pragma once

#include "engine/CleanupExecuting.h"
#include "engine/CleanupTools.h"
#include "platform/HomePlaces.h"

namespace vessa {
class Locations;
}

#include <QString>
#include <QStringList>

#include <optional>

namespace vessa {

// Deletes by the item's key: simulators through the simulator tool, Docker objects through the
// Docker tool, everything else from the file system. A key that claims to be a simulator's or
// Docker's but names nothing valid is refused, never removed as a file. Files are removed only
// strictly inside the home folder or one of the application folders, at the path they were
// listed at: a link on the way fails the item. An item in the files folder of the user's Trash
// takes its Trash record along.
class SystemCleanupExecutor final : public CleanupExecuting {
public:
    explicit SystemCleanupExecutor(const Locations& locations, CleanupTools tools = {});
    // The user's Trash as the default data folder of these places holds it.
    explicit SystemCleanupExecutor(const HomePlaces& places, CleanupTools tools = {});

    qint64 deleteItem(const ScannableItem& item) override;
    // Files and folders, each removed through descriptors of its own; the simulator and Docker
    // tools go one at a time.
    bool deletesAlongsideOthers(const ScannableItem& item) const override;

    // Why a path may not be removed, or nothing when it may.
    std::optional<QString> refusalReason(const QString& path) const;

private:
    qint64 removeFile(const ScannableItem& item, const QString& label) const;
    std::optional<QString> applicationFolderHolding(const QString& path) const;
    std::optional<QString> trashRecordOf(const QString& path) const;

    CleanupTools tools_;
    QString home_;
    QStringList applicationFolders_;
    std::optional<QString> trash_;  // the user's Trash: "files" and "info" lie in it
};

}  // namespace vessa
