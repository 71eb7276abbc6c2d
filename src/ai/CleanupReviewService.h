#pragma once

#include "ai/ReviewCandidates.h"
#include "model/CleanupGroup.h"
#include "platform/Clock.h"
#include "platform/LanguageModel.h"
#include "platform/LanguageModelCall.h"
#include "platform/Stream.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

// Reviews the loose candidates of a scan and the large items of its discovery groups, and
// proposes patches that promote them into known groups or move them between groups.
class CleanupReviewing {
public:
    virtual ~CleanupReviewing() = default;
    // Starts a pass over the groups, then the candidates, and returns at once. onFinished
    // receives every patch of the pass, once, unless the handle is cancelled or dropped first.
    // The pass never fails: a failure only leaves patches out.
    virtual StreamHandle review(const std::vector<CleanupGroup>& groups,
                                const std::vector<ScanReviewCandidate>& candidates,
                                std::function<void(std::vector<ReviewPatch>)> onFinished) = 0;
};

// Finds a group's metadata by id.
using GroupMetadataLookup = std::function<std::optional<GroupMetadata>(const QString& id)>;

class CleanupReviewService final : public CleanupReviewing {
public:
    // One item put before the heuristics and the model.
    struct PendingReviewItem {
        QString id;  // position in the pass's pending list: "0", "1", ...
        FileUrl url;
        qint64 size = 0;
        QString name;  // the probe's name for the item
        bool isDirectory = false;
        QString path;                           // the URL's path, no trailing slash
        std::optional<QString> currentGroupID;  // absent for a loose candidate

        friend bool operator==(const PendingReviewItem&, const PendingReviewItem&) = default;
    };

    // The groups the model may name: how a target is looked up, and the list the prompt offers.
    struct GroupDirectory {
        GroupMetadataLookup metadata;
        std::function<QString()> validGroupList;

        // The probe registry's table and the list of its probes' groups.
        static GroupDirectory registry();
    };

    using BatchCompletion = std::function<void(std::vector<ReviewPatch>)>;

    static constexpr qint64 candidateLimit = 50;
    static constexpr qint64 largeItemThreshold = 104'857'600;  // 100 MiB
    static constexpr qint64 batchSize = 10;
    static constexpr double temperature = 0.0;

    // The patches and model answers reach the owner through poster; the owner's thread must be
    // the thread the timers fire on. A negative maxBatches counts as 0.
    CleanupReviewService(Poster poster, qint64 maxBatches, std::chrono::milliseconds latencyBudget,
                         std::shared_ptr<LanguageModel> model = LanguageModel::systemDefault(),
                         std::shared_ptr<Clock> clock = SystemClock::shared(),
                         std::shared_ptr<Timers> timers = QtTimers::shared(),
                         GroupDirectory groups = GroupDirectory::registry());

    const qint64 maxBatches;
    // No batch starts once this much time has passed since the model phase began.
    const std::chrono::milliseconds latencyBudget;

    StreamHandle review(const std::vector<CleanupGroup>& groups, const std::vector<ScanReviewCandidate>& candidates,
                        std::function<void(std::vector<ReviewPatch>)> onFinished) override;

    // The 50 largest candidates, then the items of at least 100 MiB of the "revisar" groups whose
    // provider is "discover"; ids count across both.
    static std::vector<PendingReviewItem> pendingItems(const std::vector<CleanupGroup>& groups,
                                                       const std::vector<ScanReviewCandidate>& candidates);
    // The instructions of every batch's session.
    static QString instructions();
    // The fixed start of every batch's prompt, ending with the line that introduces the groups.
    static QString promptHead();
    // "- <id>: <title>" for each id, with the title of the current language, sorted, one a line.
    static QString validGroupList(const std::vector<QString>& groupIDs);
    // The list for the registry's probes, built once per process.
    static QString registryValidGroupList();
    // "<id> | <name> | <path> | group:<id or none> | <size> bytes", line breaks escaped.
    static QString promptLine(const PendingReviewItem& item);

    // Asks the model about one batch. Never fails: any failure completes with no patches. The
    // completion may run before this returns; the returned call (none for an empty batch)
    // cancels the request.
    std::shared_ptr<LanguageModelCall> reviewBatch(const std::vector<PendingReviewItem>& items,
                                                   BatchCompletion completion) const;

private:
    struct Context {
        Poster poster;
        std::shared_ptr<LanguageModel> model;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Timers> timers;
        GroupDirectory groups;
    };
    class Pass;

    static std::shared_ptr<LanguageModelCall> reviewBatch(const std::shared_ptr<const Context>& context,
                                                          const std::vector<PendingReviewItem>& items,
                                                          BatchCompletion completion);

    std::shared_ptr<const Context> context_;
};

}  // namespace vessa
