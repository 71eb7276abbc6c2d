#include "ai/EnrichmentCacheFile.h"

#include "model/json/EnrichmentJson.h"
#include "model/json/FileJson.h"
#include "platform/StoredJson.h"

#include <nlohmann/json.hpp>

namespace vessa {

using Json = nlohmann::ordered_json;

namespace {

// The enrichment's texts, each of which a title, a name or a reason (see FileJson).
constexpr const char* textFields[] = {"friendlyName", "reason", "kind", "modelVersion"};

// Whether the reader takes the entry back: a key past the longest path, or a text past a few
// KiB, is damage.
bool fitsTheFile(const EnrichmentCacheFile::Entry& entry)
{
    const Enrichment& e = entry.enrichment;
    return FileJson::fits(entry.key, FileJson::largestKey) && FileJson::fits(e.friendlyName, FileJson::largestText) &&
           FileJson::fits(e.reason, FileJson::largestText) &&
           FileJson::fits(e.kind.value_or(QString()), FileJson::largestText) &&
           FileJson::fits(e.modelVersion.value_or(QString()), FileJson::largestText);
}

}  // namespace

std::optional<QByteArray> EnrichmentCacheFile::encoded() const
{
    try {
        Json json = Json::object();
        json["schemaVersion"] = schemaVersion;
        if (localeIdentifier) json["localeIdentifier"] = localeIdentifier->toStdString();
        Json list = Json::array();
        for (const Entry& entry : entries) {
            if (!fitsTheFile(entry)) continue;
            Json item = Json::object();
            item["key"] = entry.key.toStdString();
            item["enrichment"] = EnrichmentJson::toJson(entry.enrichment);
            list.push_back(std::move(item));
        }
        json["entries"] = std::move(list);
        return QByteArray::fromStdString(json.dump());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

namespace {

// One entry of the file; nothing when any of it is missing or of the wrong type.
std::optional<EnrichmentCacheFile::Entry> decodeEntry(const Json& item)
{
    if (!item.is_object()) return std::nullopt;
    const auto key = item.find("key");
    if (key == item.end() || !key->is_string()) return std::nullopt;
    if (qsizetype(key->get_ref<const std::string&>().size()) > FileJson::largestKey) return std::nullopt;
    const auto enrichmentJson = item.find("enrichment");
    if (enrichmentJson == item.end()) return std::nullopt;
    if (enrichmentJson->is_object()) {
        for (const char* field : textFields) {
            const auto text = enrichmentJson->find(field);
            if (text != enrichmentJson->end() && text->is_string() &&
                qsizetype(text->get_ref<const std::string&>().size()) > FileJson::largestText)
                return std::nullopt;
        }
    }
    auto enrichment = EnrichmentJson::fromJson(*enrichmentJson);
    if (!enrichment) return std::nullopt;
    return EnrichmentCacheFile::Entry{QString::fromStdString(key->get<std::string>()), std::move(*enrichment)};
}

}  // namespace

std::optional<EnrichmentCacheFile> EnrichmentCacheFile::decode(const QByteArray& bytes)
{
    std::vector<Entry> entries;
    auto file = decode(bytes, [&entries](Entry&& entry) { entries.push_back(std::move(entry)); });
    if (file) file->entries = std::move(entries);
    return file;
}

std::optional<EnrichmentCacheFile> EnrichmentCacheFile::decode(const QByteArray& bytes,
                                                               const std::function<void(Entry&&)>& take)
{
    // Entries are taken out of the document as each is read, so the store's entries are
    // held once rather than beside the parsed document; keys we never write are skipped.
    StoredJson::Handler handler;
    handler.keepKey = [](const StoredJson::Position&, std::size_t level, const std::string& key) {
        return level != 0 || key == "schemaVersion" || key == "localeIdentifier" || key == "entries";
    };
    handler.finished = [&take](const StoredJson::Position& at, std::size_t level, Json& value) {
        if (level != 2 || !at.isObjectAt(0) || at.keyAt(0) != "entries" || !at.isArrayAt(1)) return true;
        auto entry = decodeEntry(value);
        if (!entry) throw StoredJson::Refused{};
        take(std::move(*entry));
        return false;
    };
    const auto parsed = StoredJson::parse(bytes, handler);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& json = *parsed;

    EnrichmentCacheFile file;
    const auto version = json.find("schemaVersion");
    if (version == json.end() || !version->is_number_integer()) return std::nullopt;
    file.schemaVersion = version->get<qint64>();

    const auto locale = json.find("localeIdentifier");
    if (locale != json.end() && !locale->is_null()) {
        if (!locale->is_string()) return std::nullopt;
        file.localeIdentifier = QString::fromStdString(locale->get<std::string>());
    }

    const auto list = json.find("entries");
    if (list == json.end() || !list->is_array()) return std::nullopt;
    // Entries that are no objects were left in place; they fail here.
    for (const Json& item : *list) {
        auto entry = decodeEntry(item);
        if (!entry) return std::nullopt;
        take(std::move(*entry));
    }
    return file;
}

}  // namespace vessa
