#pragma once

#include "engine/CleanupExecuting.h"
#include "engine/CleanupTools.h"
#include "model/Paths.h"

#include <QString>

namespace vessa {

// Deletes by the item's key: simulators through the simulator tool, Docker objects through the
// Docker tool, everything else from the file system. A key that claims to be a simulator's or
// Docker's but names nothing valid is refused, never removed as a file. Files are removed only
// strictly inside the home folder or the applications folder.
class SystemCleanupExecutor final : public CleanupExecuting {
public:
    explicit SystemCleanupExecutor(CleanupTools tools = {}, QString homeDirectory = Paths::homeDirectory(),
                                   QString applicationsDirectory = QStringLiteral("/Applications"));

    void deleteItem(const ScannableItem& item) override;

    // Why a path may not be removed, or nothing when it may.
    std::optional<QString> refusalReason(const QString& path) const;

private:
    void removeFile(const ScannableItem& item, const QString& label) const;

    CleanupTools tools_;
    QString home_;
    QString applications_;
};

}  // namespace vessa
