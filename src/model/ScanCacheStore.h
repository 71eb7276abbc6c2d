#pragma once

#include "model/ScanCacheFile.h"
#include "platform/AppSupport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vessa {

// Owns scan-cache.json: the last scan, restored at the next start.
class ScanCacheStore {
public:
    // A home with a few million findings: about 300 bytes per item, so well over a million
    // items at any path length a home really has.
    static constexpr qint64 defaultLargestFile = 512LL * 1024 * 1024;

    // Files past largestFile are neither read nor written, so what is written is read back.
    explicit ScanCacheStore(QString fileURL, qint64 largestFile = defaultLargestFile);

    // scan-cache.json in the application's data folder.
    static QString defaultFileURL();

    // Replaces the file whole. False when nothing was written (a full disk, a record past
    // largestFile, a later save already landed): the previous file then stays as it was.
    // Safe from any thread. Saves land in the order they were called: a save that started
    // earlier never overwrites one that started later.
    bool save(const ScanCacheSnapshot& snapshot);

    // The two halves of a save: the record is built and encoded under the store's lock, and
    // written after it is released. A write prepared earlier never replaces one prepared later.
    struct PendingSave {
        std::uint64_t ticket = 0;
        std::optional<QByteArray> bytes;  // nothing when the record could not be encoded
    };
    PendingSave prepareSave(const ScanCacheSnapshot& snapshot);
    bool finishSave(const PendingSave& pending);

    // The stored snapshot; nothing when the file is missing, unreadable, damaged, or of
    // another schema version or localization. The file is left where it is.
    std::optional<ScanCacheSnapshot> load();

    const QString& fileURL() const { return fileURL_; }

private:
    QString fileURL_;
    qint64 largestFile_;
    std::mutex lock_;
    SerializedFileWriter writer_;
};

}  // namespace vessa
