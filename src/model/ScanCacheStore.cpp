#include "model/ScanCacheStore.h"

#include <QFile>

namespace vessa {

ScanCacheStore::ScanCacheStore(QString fileURL, qint64 largestFile)
    : fileURL_(std::move(fileURL)), largestFile_(largestFile)
{
}

QString ScanCacheStore::defaultFileURL()
{
    return AppSupport::fileURL(QStringLiteral("scan-cache.json"));
}

bool ScanCacheStore::save(const ScanCacheSnapshot& snapshot)
{
    return finishSave(prepareSave(snapshot));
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

bool ScanCacheStore::finishSave(const PendingSave& pending)
{
    // What the next start would refuse to read is not written over a file it can read.
    if (!pending.bytes || pending.bytes->size() > largestFile_) return false;
    return writer_.write(pending.ticket, fileURL_, *pending.bytes);
}

std::optional<ScanCacheSnapshot> ScanCacheStore::load()
{
    std::lock_guard held(lock_);
    std::optional<ScanCacheFile> decoded;
    {
        // The file's bytes go before the list is built from the record.
        const auto bytes = AppSupport::readOwnFile(fileURL_, largestFile_);
        if (!bytes) return std::nullopt;
        decoded = ScanCacheFile::decode(*bytes);
    }
    if (!decoded) return std::nullopt;
    return ScanCacheSnapshot::fromCacheFile(std::move(*decoded));
}

}  // namespace vessa
