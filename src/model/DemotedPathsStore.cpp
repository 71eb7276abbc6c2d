/*
 * Reads and deletes the JSON list of demoted paths, holding one mutex in both, so a load and a
 * clear on the same store never run at once. A file is accepted only whole: any malformed part
 * empties the result.
 */
#include "model/DemotedPathsStore.h"

#include "model/Paths.h"
#include "platform/AppSupport.h"
#include "platform/StoredJson.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace vessa {

DemotedPathsStore::DemotedPathsStore(QString fileURL, QString home)
    : fileURL_(std::move(fileURL)), home_(std::move(home))
{
}

QString DemotedPathsStore::defaultFileURL()
{
    return AppSupport::fileURL(QStringLiteral("demoted-paths.json"));
}

QSet<QString> DemotedPathsStore::load()
{
    std::lock_guard held(lock_);
    // When readOwnFile gives nothing, value_or turns that into an empty array and the load ends
    // with an empty set.
    const QByteArray bytes = AppSupport::readOwnFile(fileURL_, largestFile).value_or(QByteArray());
    if (bytes.isEmpty()) return {};
    const auto parsed = StoredJson::parse(bytes);
    if (!parsed || !parsed->is_object()) return {};
    const auto& json = *parsed;
    const auto version = json.find("schemaVersion");
    const auto paths = json.find("paths");
    if (version == json.end() || !version->is_number() || paths == json.end() || !paths->is_array()) return {};
    // A single non-string entry rejects the whole file rather than only that entry.
    for (const auto& path : *paths) {
        if (!path.is_string()) return {};
    }
    // Only schema version 1 stored as an integer is accepted; a stored 1.0 is a float and is
    // refused.
    if (!version->is_number_integer() || version->get<std::int64_t>() != 1) return {};
    QSet<QString> standardized;
    for (const auto& path : *paths) {
        // Paths that standardize to the same form collapse into one entry of the set.
        standardized.insert(Paths::standardize(QString::fromStdString(path.get<std::string>()), home_));
    }
    return standardized;
}

void DemotedPathsStore::clear()
{
    std::lock_guard held(lock_);
    // unlink removes the file itself; a link in its place goes as a link, never its target.
    ::unlink(QFile::encodeName(fileURL_).constData());
}

}  // namespace vessa
