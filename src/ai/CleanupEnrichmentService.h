#pragma once

#include "ai/EnrichmentStore.h"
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
#include <vector>

namespace vessa {

// Asks the language model to name, rate and explain the unexplained items of a scan.
class CleanupEnriching {
public:
    virtual ~CleanupEnriching() = default;
    // Starts a pass over the items of the "discover" groups and returns at once. Patches
    // arrive through onPatch as batches finish, then onFinished; neither is called after
    // the handle is cancelled or dropped.
    virtual StreamHandle enrich(const std::vector<CleanupGroup>& groups, std::function<void(EnrichmentPatch)> onPatch,
                                std::function<void()> onFinished = {}) = 0;
};

class CleanupEnrichmentService final : public CleanupEnriching {
public:
    // One item as the model sees it.
    struct PendingItem {
        QString id;  // position among the pass's pending items: "0", "1", ...
        EnrichmentKey key;
        QString name;  // artifact-aware name
        QString path;

        friend bool operator==(const PendingItem&, const PendingItem&) = default;
    };

    using BatchCompletion = std::function<void(std::vector<EnrichmentPatch>)>;

    // Patches and model answers reach the owner through poster; the owner's thread must be the
    // thread the timers fire on.
    explicit CleanupEnrichmentService(Poster poster,
                                      std::shared_ptr<LanguageModel> model = LanguageModel::systemDefault(),
                                      std::shared_ptr<Clock> clock = SystemClock::shared(),
                                      std::shared_ptr<Timers> timers = QtTimers::shared());

    const qint64 batchSize = 12;
    const qint64 maxConcurrentBatches = 2;
    const std::chrono::milliseconds latencyBudget{20'000};
    const QString modelVersion = EnrichmentStore::defaultModelVersion();

    StreamHandle enrich(const std::vector<CleanupGroup>& groups, std::function<void(EnrichmentPatch)> onPatch,
                        std::function<void()> onFinished = {}) override;

    // The items of the "discover" groups in order, each key once (the first occurrence wins).
    static std::vector<PendingItem> pendingItems(const std::vector<CleanupGroup>& groups);
    // The instructions of every batch's session.
    static QString instructions();
    // "<id> | <name> | <path>", with line breaks in the name and path escaped.
    static QString promptLine(const PendingItem& item);

    // Asks the model about one batch. Never fails: any failure completes with no patches.
    // The completion may run before this returns; the returned call (none when the model was
    // not asked) cancels the request.
    std::shared_ptr<LanguageModelCall> enrichBatch(const std::vector<PendingItem>& batch, const QString& modelVersion,
                                                   BatchCompletion completion) const;

private:
    struct Context {
        Poster poster;
        std::shared_ptr<LanguageModel> model;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Timers> timers;
    };
    class Pass;

    static std::shared_ptr<LanguageModelCall> enrichBatch(const std::shared_ptr<const Context>& context,
                                                          const std::vector<PendingItem>& batch,
                                                          const QString& modelVersion, BatchCompletion completion);

    std::shared_ptr<const Context> context_;
};

}  // namespace vessa
