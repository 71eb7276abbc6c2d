/*
 * Holds the enrichment of every listed item in memory and mirrors it to a JSON cache file.
 * Heuristic entries are seeded from scan groups, and model results are merged over them by apply,
 * which never changes a stored safety. Saves are debounced: schedulePersist snapshots the bytes at
 * once with a writer ticket, a timer later hands them to a one-thread pool, and clear and load
 * cancel or wait for that work. The ticket keeps an older snapshot from landing over a newer one
 * or over a removal. Reading discards the file when its schema version or locale does not match.
 */
#include "ai/EnrichmentStore.h"

#include "ai/EnrichmentCacheFile.h"
#include "ai/EnrichmentNaming.h"
#include "platform/AppSupport.h"
#include "model/DisplayName.h"
#include "model/Localization.h"

#include <QFile>

namespace vessa {

QString EnrichmentStore::defaultModelVersion()
{
    // Model entries stored under any other version string are dropped on load, so changing this
    // value discards earlier model answers but keeps heuristic ones.
    return QStringLiteral("afm-2026-06-i18n");
}

QString EnrichmentStore::defaultFileURL()
{
    return AppSupport::fileURL(QStringLiteral("enrichment-cache.json"));
}

EnrichmentStore::EnrichmentStore(QString fileURL, QString modelVersion, std::chrono::milliseconds debounce,
                                 std::shared_ptr<Timers> timers, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent),
      fileURL_(std::move(fileURL)),
      modelVersion_(std::move(modelVersion)),
      debounce_(debounce),
      timers_(std::move(timers)),
      clock_(std::move(clock))
{
    // One thread means the write and remove tasks run one after another in the order they were
    // started.
    writerThread_.setMaxThreadCount(1);
}

EnrichmentStore::~EnrichmentStore()
{
    // Cancelling first stops the timer from firing after destruction has begun. A save still
    // waiting is then written immediately rather than lost.
    if (persistTimer_) persistTimer_->cancel();
    persistTimer_.reset();
    if (pendingSave_) {
        PendingSave save = std::move(*pendingSave_);
        pendingSave_.reset();
        writeSnapshot(save.ticket, std::move(save.bytes));
    }
    // Waiting here keeps the pool's tasks, which capture this, from running after the members are
    // gone.
    writerThread_.waitForDone();
}

void EnrichmentStore::setEntries(EnrichmentEntries entries)
{
    entries_ = std::move(entries);
    emit entriesChanged();
}

std::optional<Enrichment> EnrichmentStore::enrichment(const EnrichmentKey& key) const
{
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

void EnrichmentStore::store(const EnrichmentKey& key, Enrichment enrichment)
{
    entries_.insert_or_assign(key, std::move(enrichment));
    emit entriesChanged();
}

void EnrichmentStore::seedHeuristics(const std::vector<CleanupGroup>& groups)
{
    // The clock is read once, so every entry seeded in this call carries the same timestamp.
    if (seedHeuristics(entries_, groups, clock_->now())) emit entriesChanged();
}

bool EnrichmentStore::seedHeuristics(EnrichmentEntries& entries, const std::vector<CleanupGroup>& groups,
                                     const QDateTime& at)
{
    // The title and the location label are joined by a spaced middle dot.
    static const QString separator = QStringLiteral(" \u00B7 ");
    std::size_t itemCount = 0;
    for (const CleanupGroup& group : groups) itemCount += group.items.size();
    // The item count is passed ahead of the callback that adds the entries. An item whose key
    // adoptKey accepts is skipped and gets no new entry.
    return entries.insertMissingHeuristics(itemCount, [&](const auto& add) {
        for (const CleanupGroup& group : groups) {
            const bool isCacheGroup = group.id.startsWith(QLatin1String("cache."));
            for (const ScannableItem& item : group.items) {
                if (entries.adoptKey(item.enrichmentKey)) continue;
                QString friendlyName;
                // In a cache group of several items, the location label tells them apart, as in
                // "title · label". Without a label, or in a single-item cache group, the group
                // title alone is used.
                if (isCacheGroup && group.items.size() > 1) {
                    const auto label = DisplayName::cacheLocationLabel(item.url);
                    friendlyName = label ? group.title + separator + *label : group.title;
                } else if (isCacheGroup) {
                    friendlyName = group.title;
                } else {
                    friendlyName = EnrichmentNaming::artifactAwareName(item);
                }
                // Seeded entries take the group's baseline safety and reason, which apply later
                // keeps as the item's safety.
                add(item.enrichmentKey, friendlyName, group.baselineSafety, group.baselineReason, at);
            }
        }
    });
}

void EnrichmentStore::apply(const EnrichmentEntries& results)
{
    // Each result goes through store, so entriesChanged fires once per result, not once per call.
    for (const auto& [key, incoming] : results) {
        const auto existing = entries_.find(key);
        if (existing == entries_.end()) {
            store(key, incoming);
            continue;
        }
        // A stored rating, seeded or earlier answered, is never lowered or raised by the model.
        store(key, Enrichment{incoming.friendlyName, existing->second.safety, incoming.reason, incoming.kind,
                              EnrichmentSource::model, incoming.modelVersion, incoming.updatedAt});
    }
}

void EnrichmentStore::load()
{
    // A write or removal still on its way must land before the file is read.
    waitForPendingWrites();
    setEntries(readEntries(fileURL_, modelVersion_));
}

EnrichmentEntries EnrichmentStore::readEntries(const QString& fileURL, const QString& modelVersion)
{
    EnrichmentEntries loaded;
    // A missing or unreadable file, or one larger than largestFile, gives an empty map.
    const auto bytes = AppSupport::readOwnFile(fileURL, largestFile);
    if (!bytes) return loaded;
    // Each entry goes into the map as it is read: the file's records are never all held at once.
    // We write them in key order; a file in another order is gathered and sorted once instead.
    std::optional<std::vector<std::pair<EnrichmentKey, Enrichment>>> unordered;
    const auto decoded = EnrichmentCacheFile::decode(*bytes, [&](EnrichmentCacheFile::Entry&& entry) {
        // Heuristic entries are kept whatever the version; model entries are kept only for the
        // current model version.
        if (entry.enrichment.source == EnrichmentSource::model && entry.enrichment.modelVersion != modelVersion) return;
        EnrichmentKey key{std::move(entry.key)};
        // Only a heuristic entry out of key order triggers the switch. From then on every later
        // entry, and every entry already held, is gathered into the vector.
        if (!unordered && EnrichmentEntries::isHeldAsHeuristic(entry.enrichment) && !loaded.appendsInOrder(key)) {
            unordered.emplace();
            for (const auto& [heldKey, held] : loaded) unordered->emplace_back(heldKey, held);
            loaded = {};
        }
        if (unordered) {
            unordered->emplace_back(std::move(key), std::move(entry.enrichment));
        } else {
            loaded.insert_or_assign(key, std::move(entry.enrichment));
        }
    });
    // A bad decode, an old schema or another locale discards everything read, including entries
    // already gathered.
    if (!decoded || decoded->schemaVersion != EnrichmentCacheFile::currentSchemaVersion ||
        decoded->localeIdentifier != Localization::currentLocalizationIdentifier()) {
        return {};
    }
    if (unordered) return EnrichmentEntries::fromList(std::move(*unordered));
    // In the in-order case the map is shrunk to what it holds before it is returned.
    loaded.squeeze();
    return loaded;
}

std::optional<QByteArray> EnrichmentStore::encodeSnapshot(const EnrichmentEntries& entries)
{
    EnrichmentCacheFile file;
    file.localeIdentifier = Localization::currentLocalizationIdentifier();
    file.entries.reserve(entries.size());
    // Entries are written in the map's iteration order, which is the key order readEntries
    // expects.
    for (const auto& [key, enrichment] : entries) file.entries.push_back({key.rawValue, enrichment});
    return file.encoded();
}

void EnrichmentStore::schedulePersist()
{
    // Each call replaces the pending save and restarts the debounce. A burst of calls therefore
    // writes only the last snapshot, one debounce after the last call.
    if (persistTimer_) persistTimer_->cancel();
    persistTimer_.reset();
    pendingSave_.reset();
    auto bytes = encodeSnapshot(entries_);
    // What the next start would refuse to read is not written over a file it can read.
    if (!bytes || bytes->size() > largestFile) return;
    // The ticket is taken with the snapshot, so an older snapshot never lands over a newer
    // one or over a later clear.
    pendingSave_ = PendingSave{writer_.takeTicket(), std::move(*bytes)};
    // The callback checks pendingSave_ again, since the timer and clear or the destructor both
    // reset it.
    persistTimer_ = timers_->after(debounce_, [this] {
        persistTimer_.reset();
        if (!pendingSave_) return;
        PendingSave save = std::move(*pendingSave_);
        pendingSave_.reset();
        writeSnapshot(save.ticket, std::move(save.bytes));
    });
}

void EnrichmentStore::clear()
{
    if (persistTimer_) persistTimer_->cancel();
    persistTimer_.reset();
    pendingSave_.reset();
    setEntries({});
    // The removal takes a ticket after any earlier snapshot's, so a write still queued cannot
    // restore the file.
    const std::uint64_t ticket = writer_.takeTicket();
    writerThread_.start([this, ticket] { writer_.remove(ticket, fileURL_); });
}

void EnrichmentStore::writeSnapshot(std::uint64_t ticket, QByteArray bytes)
{
    // The bytes are moved into the task; fileURL_ is read through this when the task runs.
    writerThread_.start([this, ticket, bytes = std::move(bytes)] { writer_.write(ticket, fileURL_, bytes); });
}

void EnrichmentStore::waitForPendingWrites()
{
    // Blocks the calling thread until every queued write and removal has run.
    writerThread_.waitForDone();
}

}  // namespace vessa
