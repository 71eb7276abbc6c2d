#pragma once

#include "model/StorageInventory.h"
#include "platform/AppSupport.h"

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>

namespace vessa {

// Keeps the last storage measurement in storage-inventory.json so that the next start can
// show the breakdown before anything is measured again.
class StorageInventoryStore {
public:
    explicit StorageInventoryStore(QString fileURL);

    // storage-inventory.json in the application's data folder.
    static QString defaultFileURL();

    // The stored snapshot; none when the file is missing, unreadable, malformed or foreign.
    std::optional<StorageInventorySnapshot> load();
    // Replaces the file whole. False when it was not written (a full disk, a snapshot past
    // largestFile, a newer save already landed): the previous file then stays as it was.
    bool save(const StorageInventorySnapshot& snapshot);

    // A dozen buckets with a few folders each take a few kilobytes. The file is read before
    // the window first paints, so a larger one is refused unread.
    static constexpr qint64 largestFile = 256 * 1024;

    const QString& fileURL() const { return fileURL_; }

    // The file's content for a snapshot (none when its date cannot be written), and the
    // reverse (none for anything but a valid schema-1 file). Exposed for the store's tests.
    static std::optional<QByteArray> encode(const StorageInventorySnapshot& snapshot);
    static std::optional<StorageInventorySnapshot> decode(const QByteArray& bytes);

private:
    QString fileURL_;
    std::mutex lock_;
    SerializedFileWriter writer_;
};

}  // namespace vessa
