#include "engine/DeletionPipeline.h"

#include "model/Paths.h"
#include "platform/WorkPool.h"

#include <QSet>

#include <algorithm>

namespace vessa {

namespace {

// Items that hold, or lie inside, another item of the run: deleting two of them at once would
// have two removals walk the same folders.
QSet<QString> overlappingPaths(const std::vector<QString>& paths)
{
    const QSet<QString> all(paths.begin(), paths.end());
    QSet<QString> overlapping;
    QHash<QString, int> seen;
    for (const QString& path : paths) {
        if (++seen[path] > 1) overlapping.insert(path);
        for (QString folder = Paths::parentPath(path); !folder.isEmpty(); folder = Paths::parentPath(folder)) {
            if (all.contains(folder)) {
                overlapping.insert(folder);
                overlapping.insert(path);
            }
            if (folder == QLatin1String("/")) break;
        }
    }
    return overlapping;
}

}  // namespace

DeletionPipeline::DeletionPipeline(std::shared_ptr<CleanupExecuting> executor, std::vector<ScannableItem> items,
                                   std::stop_token stop, WorkPool& pool)
    : executor_(std::move(executor)), stop_(std::move(stop)), pool_(pool)
{
    // Enough begun to keep every pool thread at work while the caller waits for the oldest.
    ahead_ = std::size_t(pool_.threadCount()) * 2;
    std::vector<QString> paths;
    paths.reserve(items.size());
    for (const ScannableItem& item : items) paths.push_back(Paths::standardize(item.url));
    const QSet<QString> overlapping = overlappingPaths(paths);
    slots_.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const bool goesAhead = !overlapping.contains(paths[index]) && executor_->deletesAlongsideOthers(items[index]);
        if (!slotByID_.contains(items[index].id)) slotByID_.insert(items[index].id, index);
        slots_.push_back(Slot{std::move(items[index]), goesAhead, nullptr, nullptr, nullptr});
    }
}

DeletionPipeline::~DeletionPipeline()
{
    for (Slot& slot : slots_) {
        if (slot.piece) slot.piece->drop();
    }
    for (Slot& slot : slots_) {
        if (!slot.piece) continue;
        try {
            slot.piece->join();
        } catch (...) {
            // Nobody asked for this outcome any more.
        }
    }
}

void DeletionPipeline::startUpTo(std::size_t end)
{
    end = std::min(end, slots_.size());
    for (; started_ < end; ++started_) {
        Slot& slot = slots_[started_];
        if (!slot.goesAhead || stop_.stop_requested()) continue;
        slot.began = std::make_shared<bool>(false);
        slot.freed = std::make_shared<qint64>(0);
        slot.piece = WorkPiece::start(
            pool_, [executor = executor_, item = slot.item, stop = stop_, began = slot.began, freed = slot.freed] {
                // Stopped before it began: the caller asks for nothing more, and nothing more goes.
                if (stop.stop_requested()) return;
                *began = true;
                *freed = executor->deleteItem(item);
            });
    }
}

qint64 DeletionPipeline::deleteItem(const ScannableItem& item)
{
    const auto found = slotByID_.constFind(item.id);
    if (found == slotByID_.constEnd() || !(slots_[*found].item == item)) return executor_->deleteItem(item);
    const std::size_t index = *found;
    slotByID_.erase(found);
    startUpTo(std::max(started_, index + 1 + ahead_));
    Slot& slot = slots_[index];
    const std::shared_ptr<WorkPiece> piece = std::move(slot.piece);
    if (piece && !piece->drop()) {
        piece->join();  // throws the executor's failure
        if (*slot.began) return *slot.freed;
    }
    // Not begun ahead: it goes here, now that it is asked for.
    return executor_->deleteItem(item);
}

}  // namespace vessa
