#pragma once

#include "model/CleanupGroup.h"

namespace vessa {

// Deletes one item for good; nothing goes to the Trash and nothing can be undone.
class CleanupExecuting {
public:
    virtual ~CleanupExecuting() = default;
    // Blocks until the item is gone and returns the bytes that left the disk with it; throws a
    // DeletionError (engine/DeletionErrors.h) when it is not gone.
    virtual qint64 deleteItem(const ScannableItem& item) = 0;
    // Whether item may be deleted on one thread while items that neither hold it nor lie inside
    // it are deleted on others. An executor that makes no such promise says no.
    virtual bool deletesAlongsideOthers(const ScannableItem& /*item*/) const { return false; }
};

}  // namespace vessa
