#pragma once

#include "ai/EnrichmentEntries.h"
#include "model/CleanupGroup.h"
#include "model/Enrichment.h"
#include "platform/AppSupport.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

// One model result for one item, on its way from the enrichment pass to the store.
struct EnrichmentPatch {
    EnrichmentKey key;
    Enrichment enrichment;
};

// The enrichments of every item the user sees, kept across runs in enrichment-cache.json.
// Lives on the main thread; entriesChanged is emitted on every write of the map, also when
// nothing changed.
class EnrichmentStore final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDebounce{800};
    static QString defaultModelVersion();
    // enrichment-cache.json in the application's data folder.
    static QString defaultFileURL();
    // One entry per listed item, a few hundred bytes each: room for the largest scan cache's
    // items. A larger file is refused unread and never written.
    static constexpr qint64 largestFile = 512LL * 1024 * 1024;

    explicit EnrichmentStore(QString fileURL = defaultFileURL(), QString modelVersion = defaultModelVersion(),
                             std::chrono::milliseconds debounce = defaultDebounce,
                             std::shared_ptr<Timers> timers = QtTimers::shared(),
                             std::shared_ptr<Clock> clock = SystemClock::shared(), QObject* parent = nullptr);
    // A save still waiting for its debounce is written now, and the writes under way finish.
    ~EnrichmentStore() override;

    const EnrichmentEntries& entries() const { return entries_; }
    void setEntries(EnrichmentEntries entries);
    std::optional<Enrichment> enrichment(const EnrichmentKey& key) const;

    const QString& fileURL() const { return fileURL_; }
    const QString& modelVersion() const { return modelVersion_; }
    std::chrono::milliseconds debounce() const { return debounce_; }

    // A heuristic entry for every item that has none yet, named after its group; one change
    // notice for the whole list, none when every item had an entry.
    void seedHeuristics(const std::vector<CleanupGroup>& groups);
    // The same seeding over a map of one's own, stamped at; safe on any thread. True when an
    // entry was added.
    static bool seedHeuristics(EnrichmentEntries& entries, const std::vector<CleanupGroup>& groups,
                               const QDateTime& at);
    // Model results; an existing entry keeps its safety. Does not save.
    void apply(const EnrichmentEntries& results);
    // Replaces the entries with what the file holds for this localization and model version.
    void load();
    // What load() would read from that file; safe on any thread. Writes still on their way
    // are not waited for: the caller waits for them first.
    static EnrichmentEntries readEntries(const QString& fileURL, const QString& modelVersion);
    const std::shared_ptr<Clock>& clock() const { return clock_; }
    // Snapshots the entries now and writes them after the debounce unless superseded.
    void schedulePersist();
    // Drops a pending save, empties the entries and deletes the file.
    void clear();

    // The file content for these entries; nothing when they cannot be encoded.
    static std::optional<QByteArray> encodeSnapshot(const EnrichmentEntries& entries);

    // Waits until every write and removal handed to the writer has landed (shutdown, tests).
    void waitForPendingWrites();

signals:
    void entriesChanged();

private:
    struct PendingSave {
        std::uint64_t ticket = 0;
        QByteArray bytes;
    };

    void store(const EnrichmentKey& key, Enrichment enrichment);
    void writeSnapshot(std::uint64_t ticket, QByteArray bytes);

    EnrichmentEntries entries_;
    QString fileURL_;
    QString modelVersion_;
    std::chrono::milliseconds debounce_;
    std::shared_ptr<Timers> timers_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<TimerHandle> persistTimer_;
    std::optional<PendingSave> pendingSave_;
    // One writer for the file: writes and the removal of clear() land in the order they were
    // asked for, on a thread of our own.
    SerializedFileWriter writer_;
    QThreadPool writerThread_;
};

}  // namespace vessa
