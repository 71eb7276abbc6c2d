#include "model/ScanCacheStore.h"

#include <QFile>

namespace vessa {

ScanCacheStore::ScanCacheStore(QString fileURL) : fileURL_(std::move(fileURL)) {}

QString ScanCacheStore::defaultFileURL()
{
    return AppSupport::fileURL(QStringLiteral("scan-cache.json"));
}

void ScanCacheStore::save(const ScanCacheSnapshot& snapshot)
{
    finishSave(prepareSave(snapshot));
}

ScanCacheStore::PendingSave ScanCacheStore::prepareSave(const ScanCacheSnapshot& snapshot)
{
    std::lock_guard held(lock_);
    // The ticket is taken with the record, so writes land in the order the records were made.
    PendingSave pending;
    pending.ticket = writer_.takeTicket();
    pending.bytes = ScanCacheFile::fromSnapshot(snapshot).encoded();
    return pending;
}

void ScanCacheStore::finishSave(const PendingSave& pending)
{
    if (!pending.bytes) return;
    writer_.write(pending.ticket, fileURL_, *pending.bytes);
}

std::optional<ScanCacheSnapshot> ScanCacheStore::load()
{
    std::lock_guard held(lock_);
    const auto bytes = AppSupport::readOwnFile(fileURL_);
    if (!bytes) return std::nullopt;
    const auto decoded = ScanCacheFile::decode(*bytes);
    if (!decoded) return std::nullopt;
    return ScanCacheSnapshot::fromCacheFile(*decoded);
}

}  // namespace vessa
