/*
 * Runs a language-model pass that names, rates and explains the items of the "discover" groups,
 * sending EnrichmentPatch values as each batch finishes. enrich collects the pending items, one
 * per enrichment key, splits them into batches of batchSize and posts a Pass to the owner's
 * thread. The Pass keeps up to maxConcurrentBatches enrichBatch requests in flight, forwards each
 * batch's patches to the sink, and finishes on cancellation, on an overrun of latencyBudget or
 * when no batch is left. enrichBatch opens one model session per batch, sends one prompt line per
 * item and maps the answer's ids back to enrichment keys.
 */
#include "ai/CleanupEnrichmentService.h"

#include "ai/EnrichmentNaming.h"
#include "ai/EnrichmentSchema.h"
#include "ai/PassPump.h"
#include "ai/PromptLine.h"
#include "model/Environment.h"
#include "model/Localization.h"
#include "model/LocalizedStrings.h"

#include <map>
#include <optional>
#include <set>
#include <stop_token>

namespace vessa {

// One pass: at most maxConcurrentBatches requests in flight, the budget tested after each
// finished batch. Everything here runs on the owner's thread; a batch may finish while the
// pass is still starting batches, so starting goes through pump().
class CleanupEnrichmentService::Pass : public std::enable_shared_from_this<Pass> {
public:
    Pass(std::shared_ptr<const Context> context, std::vector<std::vector<PendingItem>> batches,
         std::size_t maxConcurrent, std::chrono::milliseconds budget, QString modelVersion,
         StreamSink<EnrichmentPatch> sink)
        : context_(std::move(context)),
          batches_(std::move(batches)),
          maxConcurrent_(maxConcurrent),
          budget_(budget),
          modelVersion_(std::move(modelVersion)),
          sink_(std::move(sink))
    {
    }

    void run()
    {
        // Every early exit still goes through finish, so the sink is finished even when no batch
        // runs.
        if (sink_.token().stop_requested()) return finish();
        if (isRunningForPreviewsOrTests()) return finish();
        if (context_->model->availability() != LanguageModelAvailability::available) return finish();
        if (batches_.empty()) return finish();
        // The budget is measured from here, after the checks, so start_ is set only when batches
        // will actually run.
        start_ = context_->clock->steadyNow();
        // The consumer's cancel reaches running requests at once, not only after the next batch.
        stopOnOwnerThread(stopCallback_, sink_.token(), context_->poster, weak_from_this(), &Pass::finish);
        pump();
    }

private:
    void pump()
    {
        // The loop re-reads running_ and next_ on each turn, so a batch that completes inside
        // startBatch frees its slot at once. With maxConcurrent 2 and three batches, batches 0 and
        // 1 start; when one of them finishes, batch 2 starts; once running_ is 0 and next_ is 3,
        // the pass finishes.
        pump_.pump([this] {
            while (!finished_ && running_ < maxConcurrent_ && next_ < batches_.size()) startBatch(next_++);
            // This also covers the case where every batch completed synchronously during the loop
            // above.
            if (!finished_ && running_ == 0 && next_ >= batches_.size()) finish();
        });
    }

    void startBatch(std::size_t index)
    {
        // running_ is raised before the call because the completion may run inside enrichBatch and
        // lower it again.
        ++running_;
        auto call = CleanupEnrichmentService::enrichBatch(
            context_, batches_[index], modelVersion_,
            [self = shared_from_this(), index](std::vector<EnrichmentPatch> patches) {
                self->batchFinished(index, std::move(patches));
            });
        // A call that has already completed, or a null call when the model was not asked, is not
        // stored, because batchFinished has already run for that index.
        if (call && !call->isFinished()) calls_.emplace(index, std::move(call));
    }

    void batchFinished(std::size_t index, std::vector<EnrichmentPatch> patches)
    {
        // The entry is erased before the finished_ check, so even a finished pass drops its
        // reference to the call.
        calls_.erase(index);
        if (finished_) return;
        --running_;
        for (auto& patch : patches) sink_.send(std::move(patch));
        if (sink_.token().stop_requested()) return finish();
        // A batch that ends late still delivers; what runs then, and what has not started, does not.
        if (context_->clock->steadyNow() - start_ > budget_) return finish();
        pump();
    }

    void finish()
    {
        if (finished_) return;
        finished_ = true;
        // calls_ is moved out before cancelling, so that a completion triggered by cancel, which
        // erases from calls_, cannot disturb this loop.
        auto calls = std::move(calls_);
        calls_.clear();
        for (auto& [index, call] : calls) call->cancel();
        sink_.finish();
    }

    std::shared_ptr<const Context> context_;
    std::vector<std::vector<PendingItem>> batches_;
    std::size_t maxConcurrent_;
    std::chrono::milliseconds budget_;
    QString modelVersion_;
    StreamSink<EnrichmentPatch> sink_;
    PassStopCallback stopCallback_;
    std::chrono::steady_clock::time_point start_;
    // These are the running requests keyed by batch index; they are kept only so that finish can
    // cancel them.
    std::map<std::size_t, std::shared_ptr<LanguageModelCall>> calls_;
    std::size_t next_ = 0;
    std::size_t running_ = 0;
    bool finished_ = false;
    PassPump pump_;
};

CleanupEnrichmentService::CleanupEnrichmentService(Poster poster, std::shared_ptr<LanguageModel> model,
                                                   std::shared_ptr<Clock> clock, std::shared_ptr<Timers> timers)
    : context_(std::make_shared<const Context>(
          Context{std::move(poster), std::move(model), std::move(clock), std::move(timers)}))
{
}

StreamHandle CleanupEnrichmentService::enrich(const std::vector<CleanupGroup>& groups,
                                              std::function<void(EnrichmentPatch)> onPatch,
                                              std::function<void()> onFinished)
{
    std::stop_source source;
    std::vector<std::vector<PendingItem>> batches =
        splitIntoBatches(pendingItems(groups), static_cast<std::size_t>(batchSize));
    auto pass = std::make_shared<Pass>(
        context_, std::move(batches), static_cast<std::size_t>(maxConcurrentBatches), latencyBudget, modelVersion,
        StreamSink<EnrichmentPatch>(context_->poster, std::move(onPatch), source.get_token(), std::move(onFinished)));
    // run is posted rather than called, so enrich returns at once; the captured pointer keeps the
    // Pass alive until run executes.
    context_->poster([pass] { pass->run(); });
    // The handle owns the stop source, whose token the sink carries; cancelling the handle is what
    // Pass::run and batchFinished test.
    return StreamHandle(std::move(source));
}

std::vector<CleanupEnrichmentService::PendingItem> CleanupEnrichmentService::pendingItems(
    const std::vector<CleanupGroup>& groups)
{
    std::vector<PendingItem> items;
    std::set<EnrichmentKey> taken;
    for (const CleanupGroup& group : groups) {
        // Groups from any provider other than "discover" are skipped whole.
        if (group.providerID.rawValue != QLatin1String("discover")) continue;
        for (const ScannableItem& item : group.items) {
            // A key seen before, in this group or an earlier one, is skipped. The id is the count
            // accepted so far, so ids stay dense: keys A, B, A give ids "0" and "1".
            if (!taken.insert(item.enrichmentKey).second) continue;
            items.push_back(PendingItem{QString::number(items.size()), item.enrichmentKey,
                                        EnrichmentNaming::artifactAwareName(item), item.url});
        }
    }
    return items;
}

QString CleanupEnrichmentService::instructions()
{
    // Localized instructions, then a fixed English rule about the reason field, then the requested
    // response language.
    return Localization::text(QStringLiteral("ai.instructions")) +
           QStringLiteral(
               "\nThe reason field must explain what happens if the user deletes this item, "
               "not what the file is.\n") +
           LocalizedStrings::text(LocalizedStrings::aiResponseLanguage);
}

QString CleanupEnrichmentService::promptLine(const PendingItem& item)
{
    return item.id + QStringLiteral(" | ") + PromptLine::escapedField(item.name) + QStringLiteral(" | ") +
           PromptLine::escapedField(item.path);
}

std::shared_ptr<LanguageModelCall> CleanupEnrichmentService::enrichBatch(const std::vector<PendingItem>& batch,
                                                                         const QString& version,
                                                                         BatchCompletion completion) const
{
    return enrichBatch(context_, batch, version, std::move(completion));
}

std::shared_ptr<LanguageModelCall> CleanupEnrichmentService::enrichBatch(const std::shared_ptr<const Context>& context,
                                                                         const std::vector<PendingItem>& batch,
                                                                         const QString& version,
                                                                         BatchCompletion completion)
{
    // With nothing to ask, the completion runs synchronously with no patches and no call is
    // returned; Pass::startBatch relies on that null.
    if (batch.empty() || isRunningForPreviewsOrTests() ||
        context->model->availability() != LanguageModelAvailability::available) {
        completion({});
        return nullptr;
    }
    auto session = context->model->makeSession(instructions());
    session->prewarm();

    QStringList lines;
    // Ids are unique within a pass, so this map turns each answer entry back into the key it was
    // asked about.
    std::map<QString, EnrichmentKey> keysByID;
    for (const PendingItem& item : batch) {
        lines.push_back(promptLine(item));
        keysByID.emplace(item.id, item.key);
    }
    const QString prompt = LocalizedStrings::aiBatchPrompt(lines.join(QLatin1Char('\n')));

    // Temperature 0.0 is passed for every enrichment request.
    return LanguageModelCall::startGenerating<EnrichmentBatch>(
        std::move(session), prompt, GenerationOptions{0.0}, *context->timers, context->poster,
        [keysByID = std::move(keysByID), clock = context->clock, version,
         completion = std::move(completion)](Generated<EnrichmentBatch> result) {
            std::vector<EnrichmentPatch> patches;
            if (const auto* answer = std::get_if<EnrichmentBatch>(&result)) {
                for (const EnrichedEntry& entry : answer->entries) {
                    const auto found = keysByID.find(entry.id);
                    // An id the model invented or altered matches no pending item, and its entry
                    // is dropped.
                    if (found == keysByID.end()) continue;
                    // Any draft safety other than revisar becomes seguro.
                    const Safety safety = entry.safety == DraftSafety::revisar ? Safety::revisar : Safety::seguro;
                    patches.push_back(
                        EnrichmentPatch{found->second, Enrichment{entry.friendlyName, safety, entry.reason, entry.kind,
                                                                  EnrichmentSource::model, version, clock->now()}});
                }
            }
            // The completion always runs, with an empty list when the result is not an
            // EnrichmentBatch.
            completion(std::move(patches));
        });
}

}  // namespace vessa
