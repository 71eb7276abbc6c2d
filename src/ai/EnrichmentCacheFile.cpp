#include "ai/EnrichmentCacheFile.h"

#include "model/json/EnrichmentJson.h"

#include <nlohmann/json.hpp>

namespace vessa {

using Json = nlohmann::ordered_json;

std::optional<QByteArray> EnrichmentCacheFile::encoded() const
{
    try {
        Json json = Json::object();
        json["schemaVersion"] = schemaVersion;
        if (localeIdentifier) json["localeIdentifier"] = localeIdentifier->toStdString();
        Json list = Json::array();
        for (const Entry& entry : entries) {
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

std::optional<EnrichmentCacheFile> EnrichmentCacheFile::decode(const QByteArray& bytes)
{
    Json json;
    try {
        json = Json::parse(bytes.toStdString());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (!json.is_object()) return std::nullopt;

    EnrichmentCacheFile file;
    const auto version = json.find("schemaVersion");
    if (version == json.end() || !version->is_number_integer()) return std::nullopt;
    file.schemaVersion = version->get<qint64>();

    const auto locale = json.find("localeIdentifier");
    if (locale != json.end() && !locale->is_null()) {
        if (!locale->is_string()) return std::nullopt;
        file.localeIdentifier = QString::fromStdString(locale->get<std::string>());
    }

    const auto entries = json.find("entries");
    if (entries == json.end() || !entries->is_array()) return std::nullopt;
    for (const Json& item : *entries) {
        if (!item.is_object()) return std::nullopt;
        const auto key = item.find("key");
        if (key == item.end() || !key->is_string()) return std::nullopt;
        const auto enrichmentJson = item.find("enrichment");
        if (enrichmentJson == item.end()) return std::nullopt;
        auto enrichment = EnrichmentJson::fromJson(*enrichmentJson);
        if (!enrichment) return std::nullopt;
        file.entries.push_back(Entry{QString::fromStdString(key->get<std::string>()), std::move(*enrichment)});
    }
    return file;
}

}  // namespace vessa
