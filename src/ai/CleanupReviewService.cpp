/*
 * Reviews scan results with the language model to promote missed candidates into existing groups
 * or to move "discover" items to another group, delivering every ReviewPatch in a single send.
 * review builds pending items from the largest scan candidates and the large revisar items of
 * "discover" groups, then posts a Pass. The Pass first keeps the patches the promotion heuristics
 * settle without the model, then sends the remaining items in batches, one at a time, while the
 * budget lasts. reviewBatch prompts with the valid group ids and the item lines, and keeps only
 * entries whose id and target group are known.
 */
#include "ai/CleanupReviewService.h"

#include "ai/PassPump.h"
#include "ai/PromptLine.h"
#include "ai/ReviewPromotionHeuristics.h"
#include "ai/ReviewSchema.h"
#include "model/Environment.h"
#include "model/LocalizedTitles.h"
#include "probes/ProbeRegistry.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <stop_token>

namespace vessa {

// One pass's model phase: its batches one after the other, the budget and the cancellation
// tested before each. Runs on the owner's thread; an answer may come back while the batch is
// still being started, so starting goes through pump().
class CleanupReviewService::Pass : public std::enable_shared_from_this<Pass> {
public:
    Pass(std::shared_ptr<const Context> context, std::vector<PendingReviewItem> pending, qint64 maxBatches,
         std::chrono::milliseconds budget, StreamSink<std::vector<ReviewPatch>> sink)
        : context_(std::move(context)),
          pending_(std::move(pending)),
          maxBatches_(maxBatches),
          budget_(budget),
          sink_(std::move(sink))
    {
    }

    void run()
    {
        // A cancellation before the start sends nothing at all, not even an empty list.
        if (sink_.token().stop_requested()) return;
        if (pending_.empty()) return deliver();
        // The heuristics settle some items without the model; their patches go into result_ and
        // are delivered even when the model is then skipped.
        auto [patches, left] =
            ReviewPromotionHeuristics::partitionPendingReviewItems(pending_, context_->groups.metadata);
        result_ = std::move(patches);
        if (isRunningForPreviewsOrTests()) return deliver();
        if (context_->model->availability() != LanguageModelAvailability::available) return deliver();
        if (left.empty()) return deliver();

        start_ = context_->clock->steadyNow();
        // maxBatches_ goes to the split together with batchSize; the constructor has already
        // raised a negative value to 0.
        batches_ = splitIntoBatches(left, static_cast<std::size_t>(batchSize), static_cast<std::size_t>(maxBatches_));
        // A cancellation calls abandon, which sends nothing, rather than deliver.
        stopOnOwnerThread(stopCallback_, sink_.token(), context_->poster, weak_from_this(), &Pass::abandon);
        pump();
    }

private:
    void pump()
    {
        pump_.pump([this] { step(); });
    }

    void step()
    {
        // Only one batch runs at a time: while inFlight_ is set, re-entry through pump does
        // nothing, and batchFinished clears it.
        if (finished_ || inFlight_) return;
        if (sink_.token().stop_requested()) return abandon();
        if (next_ >= batches_.size()) return deliver();
        // A batch may start at exactly the budget; one that started in time runs to its end.
        if (context_->clock->steadyNow() - start_ > budget_) return deliver();
        // The flag is set before the call because the completion may run inside reviewBatch, as it
        // does for an empty batch, and clear it.
        inFlight_ = true;
        const std::size_t index = next_++;
        auto call = CleanupReviewService::reviewBatch(
            context_, batches_[index],
            [self = shared_from_this()](std::vector<ReviewPatch> patches) { self->batchFinished(std::move(patches)); });
        // The call is kept only while it is still pending; if the completion already ran, nothing
        // is left to cancel.
        if (inFlight_) call_ = std::move(call);
    }

    void batchFinished(std::vector<ReviewPatch> patches)
    {
        inFlight_ = false;
        call_.reset();
        // Once the pass has delivered or been abandoned, a late answer is ignored.
        if (finished_) return;
        for (auto& patch : patches) result_.push_back(std::move(patch));
        pump();
    }

    void deliver()
    {
        if (finished_) return;
        finished_ = true;
        // The one send: heuristic patches first, then each model batch's patches in batch order.
        sink_.send(std::move(result_));
    }

    // The owner no longer wants the answer: stop the running request and send nothing.
    void abandon()
    {
        if (finished_) return;
        finished_ = true;
        // The call is moved out first so call_ is already empty while cancel runs.
        if (auto call = std::move(call_)) call->cancel();
    }

    std::shared_ptr<const Context> context_;
    std::vector<PendingReviewItem> pending_;
    qint64 maxBatches_;
    std::chrono::milliseconds budget_;
    StreamSink<std::vector<ReviewPatch>> sink_;
    PassStopCallback stopCallback_;
    std::vector<ReviewPatch> result_;
    std::vector<std::vector<PendingReviewItem>> batches_;
    std::chrono::steady_clock::time_point start_;
    std::shared_ptr<LanguageModelCall> call_;
    std::size_t next_ = 0;
    bool inFlight_ = false;
    bool finished_ = false;
    PassPump pump_;
};

CleanupReviewService::GroupDirectory CleanupReviewService::GroupDirectory::registry()
{
    // The registry directory pairs the heuristics' group metadata lookup with the probe registry's
    // valid group list.
    return GroupDirectory{ReviewPromotionHeuristics::registryGroupMetadata(), &registryValidGroupList};
}

CleanupReviewService::CleanupReviewService(Poster poster, qint64 maxBatches, std::chrono::milliseconds latencyBudget,
                                           std::shared_ptr<LanguageModel> model, std::shared_ptr<Clock> clock,
                                           std::shared_ptr<Timers> timers, GroupDirectory groups)
    : maxBatches(std::max<qint64>(0, maxBatches)),
      latencyBudget(latencyBudget),
      context_(std::make_shared<const Context>(
          Context{std::move(poster), std::move(model), std::move(clock), std::move(timers), std::move(groups)}))
{
}

StreamHandle CleanupReviewService::review(const std::vector<CleanupGroup>& groups,
                                          const std::vector<ScanReviewCandidate>& candidates,
                                          std::function<void(std::vector<ReviewPatch>)> onFinished)
{
    std::stop_source source;
    auto pass = std::make_shared<Pass>(
        context_, pendingItems(groups, candidates), maxBatches, latencyBudget,
        StreamSink<std::vector<ReviewPatch>>(context_->poster, std::move(onFinished), source.get_token()));
    // run is posted, so review returns at once with a handle that can cancel the pass.
    context_->poster([pass] { pass->run(); });
    return StreamHandle(std::move(source));
}

std::vector<CleanupReviewService::PendingReviewItem> CleanupReviewService::pendingItems(
    const std::vector<CleanupGroup>& groups, const std::vector<ScanReviewCandidate>& candidates)
{
    std::vector<PendingReviewItem> items;
    const auto append = [&items](const FileUrl& url, qint64 size, const QString& name, bool isDirectory,
                                 std::optional<QString> currentGroupID) {
        // Ids are positions across both sources, the scan candidates first, so they stay unique
        // within one pass.
        items.push_back(PendingReviewItem{QString::number(items.size()), url, size, name, isDirectory,
                                          ReviewPatch::path(url), std::move(currentGroupID)});
    };

    std::vector<const ScanReviewCandidate*> largest;
    largest.reserve(candidates.size());
    for (const ScanReviewCandidate& candidate : candidates) largest.push_back(&candidate);
    // stable_sort orders by size, largest first, and keeps the input order among equal sizes; the
    // list is then cut to candidateLimit. Sizes 5, 9, 5 with a limit of 2 keep the 9 and the first
    // 5.
    std::stable_sort(largest.begin(), largest.end(),
                     [](const ScanReviewCandidate* a, const ScanReviewCandidate* b) { return a->size > b->size; });
    if (largest.size() > static_cast<std::size_t>(candidateLimit)) largest.resize(candidateLimit);
    for (const ScanReviewCandidate* candidate : largest) {
        // Scan candidates belong to no group yet, so their prompt line reads group:none.
        append(candidate->url, candidate->size, candidate->name, candidate->isDirectory, std::nullopt);
    }

    for (const CleanupGroup& group : groups) {
        if (group.providerID.rawValue != QLatin1String("discover")) continue;
        // Only revisar "discover" groups are sent, and only their items of at least
        // largeItemThreshold.
        if (group.baselineSafety != Safety::revisar) continue;
        for (const ScannableItem& item : group.items) {
            if (item.size < largeItemThreshold) continue;
            append(item.url, item.size, item.name, item.isDirectory, group.id);
        }
    }
    return items;
}

QString CleanupReviewService::instructions()
{
    // The fixed session instructions, written in Portuguese, shared by every review batch.
    return QStringLiteral(
        "Voce revisa resultados de varredura de disco do Vessa em macOS.\n"
        "Promote apenas candidatos claros de limpeza. Nunca remova itens da lista.\n"
        "Nunca invente caminhos. Safety revisar na duvida.\n"
        "Pastas em ~/Library/Logs antigas -> logs.stale. Lixeira -> trash.\n"
        "Caches de package managers (Homebrew, npm, pnpm, SwiftPM, JetBrains, etc.) -> cache.* correspondente.");
}

QString CleanupReviewService::promptHead()
{
    return QStringLiteral(
        "Revise candidatos de limpeza do Vessa. Para cada entrada devolva ReviewEntry com o MESMO id.\n"
        "promote = adicionar candidato perdido a um grupo existente (targetGroupID obrigatorio).\n"
        "reclassify = mover para outro grupo (targetGroupID obrigatorio).\n"
        "Use SOMENTE targetGroupID da lista abaixo. Nunca invente IDs.\n"
        "Preferir grupos dedicados (cache.*, logs.stale, trash) em vez de discover.* quando o caminho combinar.\n"
        "Na duvida, mantenha o item e use revisar para safety.\n"
        "\n"
        "Grupos validos:\n");
}

QString CleanupReviewService::validGroupList(const std::vector<QString>& groupIDs)
{
    std::vector<QByteArray> lines;
    lines.reserve(groupIDs.size());
    for (const QString& id : groupIDs) {
        lines.push_back((QStringLiteral("- ") + id + QStringLiteral(": ") + LocalizedTitles::probeTitle(id)).toUtf8());
    }
    // The lines are sorted as UTF-8 bytes, so their order does not depend on locale; they are
    // joined with single newlines and no trailing one.
    std::sort(lines.begin(), lines.end());
    QByteArray joined;
    for (const QByteArray& line : lines) {
        if (!joined.isEmpty()) joined += '\n';
        joined += line;
    }
    return QString::fromUtf8(joined);
}

QString CleanupReviewService::registryValidGroupList()
{
    // Built once: a later change of language keeps the first titles.
    static const QString list = [] {
        std::vector<QString> ids;
        for (const auto& probe : ProbeRegistry::allProbes()) ids.push_back(probe->metadata().id);
        return validGroupList(ids);
    }();
    return list;
}

QString CleanupReviewService::promptLine(const PendingReviewItem& item)
{
    const QString separator = QStringLiteral(" | ");
    // For example "3 | name | path | group:none | 1024 bytes", with line breaks in the name, path
    // and group escaped.
    return item.id + separator + PromptLine::escapedField(item.name) + separator + PromptLine::escapedField(item.path) +
           separator + QStringLiteral("group:") +
           (item.currentGroupID ? PromptLine::escapedField(*item.currentGroupID) : QStringLiteral("none")) + separator +
           QString::number(item.size) + QStringLiteral(" bytes");
}

std::shared_ptr<LanguageModelCall> CleanupReviewService::reviewBatch(const std::vector<PendingReviewItem>& items,
                                                                     BatchCompletion completion) const
{
    return reviewBatch(context_, items, std::move(completion));
}

std::shared_ptr<LanguageModelCall> CleanupReviewService::reviewBatch(const std::shared_ptr<const Context>& context,
                                                                     const std::vector<PendingReviewItem>& items,
                                                                     BatchCompletion completion)
{
    // An empty batch completes synchronously with no patches and no call. Model availability is
    // not tested here; Pass::run tests it before any batch.
    if (items.empty()) {
        completion({});
        return nullptr;
    }
    auto session = context->model->makeSession(instructions());
    session->prewarm();

    QStringList lines;
    std::map<QString, PendingReviewItem> itemsByID;
    for (const PendingReviewItem& item : items) {
        lines.push_back(promptLine(item));
        itemsByID.emplace(item.id, item);
    }
    // The prompt is the fixed head, the valid group list, a blank line, then one line per item.
    const QString prompt =
        promptHead() + context->groups.validGroupList() + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));

    return LanguageModelCall::startGenerating<ReviewBatch>(
        std::move(session), prompt, GenerationOptions{temperature}, *context->timers, context->poster,
        [itemsByID = std::move(itemsByID), lookup = context->groups.metadata,
         completion = std::move(completion)](Generated<ReviewBatch> result) {
            std::vector<ReviewPatch> patches;
            if (const auto* answer = std::get_if<ReviewBatch>(&result)) {
                for (const ReviewEntry& entry : answer->entries) {
                    const auto found = itemsByID.find(entry.id);
                    if (found == itemsByID.end()) continue;
                    // Demote entries, entries with no target group and targets the lookup does not
                    // know are all dropped.
                    if (entry.action == ReviewActionKind::demote) continue;
                    if (!entry.targetGroupID) continue;
                    std::optional<GroupMetadata> target = lookup(*entry.targetGroupID);
                    if (!target) continue;
                    const PendingReviewItem& item = found->second;
                    ScannableItem reviewed = ReviewPatch::reviewedItem(item.url, item.size, item.isDirectory);
                    // A reclassify becomes a move only for an item that already has a group
                    // different from the target; every other accepted entry, including a
                    // reclassify of a candidate with no group, becomes a promote.
                    if (entry.action == ReviewActionKind::reclassify && item.currentGroupID &&
                        *item.currentGroupID != *entry.targetGroupID) {
                        patches.push_back(
                            ReviewPatch::reclassify(std::move(reviewed), *item.currentGroupID, std::move(*target)));
                    } else {
                        patches.push_back(ReviewPatch::promote(std::move(reviewed), std::move(*target)));
                    }
                }
            }
            // The completion always runs, with an empty list when the result is not a ReviewBatch.
            completion(std::move(patches));
        });
}

}  // namespace vessa
