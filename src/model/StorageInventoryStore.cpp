/*
 * Reads and writes storage-inventory.json, the last storage measurement, as ordered JSON. encode
 * turns a snapshot into compact bytes, and decode checks every field strictly, rejecting the whole
 * file on any bad bucket or a foreign schema version. load reads the file under the store's lock
 * and decodes it. save encodes under the same lock, takes a write ticket there and writes after
 * releasing it, so tickets follow the order in which snapshots were encoded.
 */
#include "model/StorageInventoryStore.h"

#include "model/ScanCacheFile.h"
#include "model/json/FileJson.h"
#include "platform/AppSupport.h"
#include "platform/StoredJson.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include <cstdint>

namespace vessa {
namespace {

using Json = nlohmann::ordered_json;

// Written into every file; decode accepts no other value.
constexpr std::int64_t kSchemaVersion = 1;

// A JSON array of strings. Anything else, or any element that is not a string, yields nothing
// rather than a partial list; an empty array gives an empty list.
std::optional<std::vector<QString>> readStrings(const Json& value)
{
    if (!value.is_array()) return std::nullopt;
    std::vector<QString> strings;
    strings.reserve(value.size());
    for (const Json& element : value) {
        if (!element.is_string()) return std::nullopt;
        strings.push_back(QString::fromStdString(element.get<std::string>()));
    }
    return strings;
}

// The value at key, or null when the object has no such key; both callers first check that they
// hold an object.
const Json* member(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<QString> readString(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

// One bucket from its object: id, titleKey, icon, bytes and paths are required, bytes must be a
// whole number of zero or more, and unknown keys are ignored.
std::optional<StorageCategoryBucket> readBucket(const Json& object)
{
    if (!object.is_object()) return std::nullopt;
    StorageCategoryBucket bucket;
    const auto id = readString(object, "id");
    const auto titleKey = readString(object, "titleKey");
    const auto icon = readString(object, "icon");
    const Json* bytes = member(object, "bytes");
    const Json* paths = member(object, "paths");
    if (!id || !titleKey || !icon || bytes == nullptr || paths == nullptr) return std::nullopt;
    const auto byteCount = FileJson::wholeNumber(*bytes);
    auto pathList = readStrings(*paths);
    if (!byteCount || *byteCount < 0 || !pathList) return std::nullopt;
    bucket.id = *id;
    bucket.titleKey = *titleKey;
    bucket.icon = *icon;
    bucket.bytes = *byteCount;
    bucket.paths = std::move(*pathList);
    // Absent and null both leave the list absent, while a present list holding a non-string fails
    // the bucket. Since encode omits the key only for an absent list, absent and empty stay
    // distinct across a round trip.
    if (const Json* categories = member(object, "cleanupCategoryIDs");
        categories != nullptr && !categories->is_null()) {
        auto list = readStrings(*categories);
        if (!list) return std::nullopt;
        bucket.cleanupCategoryIDs = std::move(*list);
    }
    return bucket;
}

Json stringArray(const std::vector<QString>& strings)
{
    Json array = Json::array();
    for (const QString& string : strings) array.push_back(string.toStdString());
    return array;
}

}  // namespace

StorageInventoryStore::StorageInventoryStore(QString fileURL) : fileURL_(std::move(fileURL)) {}

QString StorageInventoryStore::defaultFileURL()
{
    return AppSupport::fileURL(QStringLiteral("storage-inventory.json"));
}

std::optional<QByteArray> StorageInventoryStore::encode(const StorageInventorySnapshot& snapshot)
{
    // Nothing when capturedAt has no internet date-time form, such as an invalid date or a year
    // past 9999.
    const auto capturedAt = InternetDateTime::format(snapshot.capturedAt);
    if (!capturedAt) return std::nullopt;
    Json file = Json::object();
    file["schemaVersion"] = kSchemaVersion;
    file["capturedAt"] = capturedAt->toStdString();
    file["volumeUsedBytes"] = static_cast<std::int64_t>(snapshot.volumeUsedBytes);
    Json buckets = Json::array();
    for (const StorageCategoryBucket& bucket : snapshot.buckets) {
        Json object = Json::object();
        object["id"] = bucket.id.toStdString();
        object["titleKey"] = bucket.titleKey.toStdString();
        object["icon"] = bucket.icon.toStdString();
        object["bytes"] = static_cast<std::int64_t>(bucket.bytes);
        object["paths"] = stringArray(bucket.paths);
        if (bucket.cleanupCategoryIDs) object["cleanupCategoryIDs"] = stringArray(*bucket.cleanupCategoryIDs);
        buckets.push_back(std::move(object));
    }
    file["buckets"] = std::move(buckets);
    // Slashes escaped as in the scan cache.
    return FileJson::compactBytes(file);
}

// Every required key must be present with the right type and the date must parse exactly; a single
// bad bucket discards the whole snapshot.
std::optional<StorageInventorySnapshot> StorageInventoryStore::decode(const QByteArray& bytes)
{
    const auto parsed = StoredJson::parse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& file = *parsed;
    const Json* version = member(file, "schemaVersion");
    const Json* capturedAt = member(file, "capturedAt");
    const Json* used = member(file, "volumeUsedBytes");
    const Json* buckets = member(file, "buckets");
    if (version == nullptr || capturedAt == nullptr || used == nullptr || buckets == nullptr) return std::nullopt;
    const auto versionNumber = FileJson::wholeNumber(*version);
    const auto usedBytes = FileJson::wholeNumber(*used);
    if (!versionNumber || !usedBytes || !capturedAt->is_string() || !buckets->is_array()) return std::nullopt;
    const auto date = InternetDateTime::parse(QString::fromStdString(capturedAt->get<std::string>()));
    if (!date) return std::nullopt;

    StorageInventorySnapshot snapshot;
    snapshot.capturedAt = *date;
    snapshot.volumeUsedBytes = *usedBytes;
    snapshot.buckets.reserve(buckets->size());
    for (const Json& object : *buckets) {
        auto bucket = readBucket(object);
        if (!bucket) return std::nullopt;
        snapshot.buckets.push_back(std::move(*bucket));
    }
    // Another schema is foreign even when its fields happen to decode.
    if (*versionNumber != kSchemaVersion) return std::nullopt;
    return snapshot;
}

// Holds the lock while reading, so a load never runs alongside another load or the encoding half
// of a save; largestFile is passed as the read limit.
std::optional<StorageInventorySnapshot> StorageInventoryStore::load()
{
    std::lock_guard held(lock_);
    const auto bytes = AppSupport::readOwnFile(fileURL_, largestFile);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

// False when encoding fails or the bytes exceed largestFile. No ticket is taken in that case, so a
// refused snapshot uses up no place in the write order.
bool StorageInventoryStore::save(const StorageInventorySnapshot& snapshot)
{
    std::optional<QByteArray> bytes;
    std::uint64_t ticket = 0;
    {
        std::lock_guard held(lock_);
        bytes = encode(snapshot);
        // What the next start would refuse to read is not written over a file it can read.
        if (!bytes || bytes->size() > largestFile) return false;
        ticket = writer_.takeTicket();
    }
    // Written outside the lock; the ticket keeps an older snapshot from landing last.
    return writer_.write(ticket, fileURL_, *bytes);
}

}  // namespace vessa
