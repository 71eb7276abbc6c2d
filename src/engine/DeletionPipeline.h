#pragma once

#include "engine/CleanupExecuting.h"

#include <QHash>

#include <memory>
#include <stop_token>
#include <vector>

namespace vessa {

class WorkPiece;
class WorkPool;

// Deletes a known run of items ahead of its caller on a work pool, while the caller still asks
// for each item in turn and hears its outcome then, in its own order. Only items the executor
// may delete alongside others, and that neither hold nor lie inside another item of the run,
// go ahead; the others are deleted when asked for. The caller asks for every item of the run
// in order until it stops; once stop is requested no item that has not begun begins.
class DeletionPipeline {
public:
    DeletionPipeline(std::shared_ptr<CleanupExecuting> executor, std::vector<ScannableItem> items,
                     std::stop_token stop, WorkPool& pool);
    // Items that have not begun never will; the running ones are waited for.
    ~DeletionPipeline();
    DeletionPipeline(const DeletionPipeline&) = delete;
    DeletionPipeline& operator=(const DeletionPipeline&) = delete;

    // Deletes item, or takes the outcome of its deletion begun earlier: the bytes the executor
    // freed, or what it threw. An item that is not the run's next one is deleted at once, on the
    // calling thread.
    qint64 deleteItem(const ScannableItem& item);

private:
    struct Slot {
        ScannableItem item;
        bool goesAhead = false;
        std::shared_ptr<WorkPiece> piece;
        std::shared_ptr<bool> began;  // set by the piece before it deletes; read once it has ended
        std::shared_ptr<qint64> freed;  // set by the piece when the item went
    };
    void startUpTo(std::size_t end);

    std::shared_ptr<CleanupExecuting> executor_;
    std::stop_token stop_;
    WorkPool& pool_;
    std::vector<Slot> slots_;
    QHash<FileUrl, std::size_t> slotByID_;
    std::size_t started_ = 0;  // slots below this have been handed to the pool (or kept back)
    std::size_t ahead_ = 1;
};

}  // namespace vessa
