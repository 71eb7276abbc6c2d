/*
 * Converts between the in-memory scan snapshot, a flat cache record (ScanCacheFile) and its JSON
 * text. fromSnapshot leaves out groups and items whose texts are too long or not UTF-8 safe.
 * encoded writes the record straight to compact JSON. decode parses it back with a streaming
 * handler that checks each item and group and removes it from the document as it finishes, so
 * Reader::file checks only the top-level fields afterwards. fromCacheFile then rebuilds the
 * snapshot and refuses records of another schema version or locale. Dates are stored as
 * whole-second UTC text of the form yyyy-MM-ddTHH:mm:ssZ.
 */
#include "model/ScanCacheFile.h"

#include "model/Paths.h"
#include "model/SharedText.h"

#include "model/Localization.h"
#include "model/json/FileJson.h"
#include "platform/StoredJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace vessa {
namespace {

using Json = nlohmann::ordered_json;

// Checks parsed JSON field by field into cache records. Every check returns false on the first
// problem, and callers stop as soon as one fails.
class Reader {
public:
    explicit Reader(QString* error) : error_(error) {}

    bool fail(const QString& message)
    {
        // Only the first message is kept, so the exact reason survives while the callers unwind.
        if (error_ && error_->isEmpty()) *error_ = message;
        return false;
    }

    const Json* required(const Json& object, const char* key)
    {
        const auto found = object.find(key);
        // An explicit null counts as missing, so a required field cannot be satisfied by null.
        if (found == object.end() || found->is_null()) {
            fail(QStringLiteral("Missing key \"%1\"").arg(QLatin1String(key)));
            return nullptr;
        }
        return &*found;
    }

    // Nothing when the key is missing or null.
    const Json* optional(const Json& object, const char* key)
    {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null()) return nullptr;
        return &*found;
    }

    bool string(const Json& value, const char* key, QString& out, qsizetype largest = FileJson::largestText)
    {
        if (!value.is_string()) return fail(QStringLiteral("Expected a string for \"%1\"").arg(QLatin1String(key)));
        const auto& text = value.get_ref<const std::string&>();
        // The limit is checked against the UTF-8 byte length, before any QString is built.
        if (qsizetype(text.size()) > largest) return tooLong(key);
        out = QString::fromStdString(text);
        return true;
    }

    bool tooLong(const char* key) { return fail(QStringLiteral("Text too long for \"%1\"").arg(QLatin1String(key))); }

    bool integer(const Json& value, const char* key, qint64& out)
    {
        // FileJson::wholeNumber decides which numbers count as whole, and anything it refuses is
        // reported as not an integer.
        const auto number = FileJson::wholeNumber(value);
        if (!number) return fail(QStringLiteral("Expected an integer for \"%1\"").arg(QLatin1String(key)));
        out = *number;
        return true;
    }

    bool boolean(const Json& value, const char* key, bool& out)
    {
        if (!value.is_boolean())
            return fail(QStringLiteral("Expected true or false for \"%1\"").arg(QLatin1String(key)));
        out = value.get<bool>();
        return true;
    }

    bool date(const Json& value, const char* key, QDateTime& out)
    {
        QString text;
        if (!string(value, key, text)) return false;
        // Only the exact InternetDateTime form is accepted; other ISO 8601 spellings, such as ones
        // with offsets or fractions, fail.
        const auto parsed = InternetDateTime::parse(text);
        if (!parsed)
            return fail(
                QStringLiteral("Expected date string to be ISO8601-formatted for \"%1\"").arg(QLatin1String(key)));
        out = *parsed;
        return true;
    }

    bool requiredString(const Json& object, const char* key, QString& out, qsizetype largest = FileJson::largestText)
    {
        const Json* value = required(object, key);
        return value && string(*value, key, out, largest);
    }

    bool requiredInteger(const Json& object, const char* key, qint64& out)
    {
        const Json* value = required(object, key);
        return value && integer(*value, key, out);
    }

    bool pathMtimes(const Json& value, std::map<QString, QDateTime>& out)
    {
        if (!value.is_object()) return fail(QStringLiteral("Expected an object for \"pathMtimes\""));
        // Each path key is length-checked before conversion, and the first bad date stops the
        // whole map. A repeated path keeps its last date.
        for (const auto& [path, when] : value.items()) {
            if (qsizetype(path.size()) > FileJson::largestPath) return tooLong("pathMtimes");
            QDateTime parsed;
            if (!date(when, "pathMtimes", parsed)) return false;
            out[QString::fromStdString(path)] = parsed;
        }
        return true;
    }

    bool item(const Json& value, ScanCacheFile::CachedScannableItem& out)
    {
        if (!value.is_object()) return fail(QStringLiteral("Expected an object for an item"));
        // The path limit is larger than the text limit used by default for other strings.
        if (!requiredString(value, "path", out.path, FileJson::largestPath)) return false;
        // Every location we store is absolute; anything else would be resolved against
        // whatever folder the application runs in, and a delete could reach the wrong place.
        if (out.path.isEmpty() || !out.path.startsWith(QLatin1Char('/'))) {
            return fail(QStringLiteral("Item path is not absolute: \"%1\"").arg(out.path));
        }
        if (!requiredInteger(value, "size", out.size)) return false;
        // A size below zero is no measurement; sums over it would go wrong everywhere after.
        if (out.size < 0) return fail(QStringLiteral("Item size is negative"));
        const Json* isDirectory = required(value, "isDirectory");
        if (!isDirectory || !boolean(*isDirectory, "isDirectory", out.isDirectory)) return false;
        if (!requiredString(value, "enrichmentKey", out.enrichmentKey, FileJson::largestKey)) return false;
        // The path read again as the key's tail, where it is one: the record holds one block.
        out.path = SharedText::asTailOf(out.enrichmentKey, out.path);
        return true;
    }

    bool group(const Json& value, ScanCacheFile::CachedCleanupGroup& out)
    {
        if (!value.is_object()) return fail(QStringLiteral("Expected an object for a group"));
        // The || chain stops at the first missing or ill-typed field, so the error names that
        // field.
        if (!requiredString(value, "id", out.id) || !requiredString(value, "title", out.title) ||
            !requiredString(value, "icon", out.icon) || !requiredString(value, "sectionID", out.sectionID) ||
            !requiredInteger(value, "sectionSortIndex", out.sectionSortIndex) ||
            !requiredString(value, "providerID", out.providerID) ||
            !requiredString(value, "relevancePolicy", out.relevancePolicy) ||
            !requiredString(value, "subtitle", out.subtitle)) {
            return false;
        }
        QString safetyText;
        if (!requiredString(value, "baselineSafety", safetyText)) return false;
        const auto safety = safetyFromRawValue(safetyText);
        // Safety text is matched exactly, so a case or spelling change in the file makes the whole
        // record unreadable.
        if (!safety) return fail(QStringLiteral("Unknown safety value: ") + safetyText);
        out.baselineSafety = *safety;
        if (!requiredString(value, "baselineReason", out.baselineReason)) return false;
        const Json* items = required(value, "items");
        if (!items) return false;
        // decode sets out.items afterwards from the items its handler collected, so there this
        // loop only checks what is left of the array.
        if (!items->is_array()) return fail(QStringLiteral("Expected an array for \"items\""));
        for (const Json& entry : *items) {
            ScanCacheFile::CachedScannableItem cached;
            if (!item(entry, cached)) return false;
            out.items.push_back(std::move(cached));
        }
        return true;
    }

    bool file(const Json& json, ScanCacheFile& out)
    {
        if (!json.is_object()) return fail(QStringLiteral("Expected an object at the top level"));
        // The version is only read here; fromCacheFile is what compares it with the current one.
        if (!requiredInteger(json, "schemaVersion", out.schemaVersion) ||
            !requiredString(json, "localeIdentifier", out.localeIdentifier)) {
            return false;
        }
        const Json* scanDate = required(json, "scanDate");
        if (!scanDate || !date(*scanDate, "scanDate", out.scanDate)) return false;
        if (!requiredInteger(json, "foundTotalBytes", out.foundTotalBytes)) return false;
        if (out.foundTotalBytes < 0) return fail(QStringLiteral("\"foundTotalBytes\" is negative"));
        // In decode the groups were already taken out during parsing and are set by the caller
        // after this returns.
        const Json* groups = required(json, "groups");
        if (!groups) return false;
        if (!groups->is_array()) return fail(QStringLiteral("Expected an array for \"groups\""));
        for (const Json& entry : *groups) {
            ScanCacheFile::CachedCleanupGroup cached;
            if (!group(entry, cached)) return false;
            out.groups.push_back(std::move(cached));
        }
        // Optional fields may be missing or null, but if present they must be well formed.
        if (const Json* lastDate = optional(json, "lastCleanupDate")) {
            QDateTime parsed;
            if (!date(*lastDate, "lastCleanupDate", parsed)) return false;
            out.lastCleanupDate = parsed;
        }
        if (const Json* freed = optional(json, "lastCleanupFreedBytes")) {
            qint64 bytes = 0;
            if (!integer(*freed, "lastCleanupFreedBytes", bytes)) return false;
            if (bytes < 0) return fail(QStringLiteral("\"lastCleanupFreedBytes\" is negative"));
            out.lastCleanupFreedBytes = bytes;
        }
        if (const Json* fingerprints = optional(json, "probeFingerprints")) {
            if (!fingerprints->is_object()) return fail(QStringLiteral("Expected an object for \"probeFingerprints\""));
            std::map<QString, ScanCacheFile::CachedProbeFingerprint> map;
            // A fingerprint object must hold pathMtimes; its other keys are ignored.
            for (const auto& [probeID, fingerprint] : fingerprints->items()) {
                if (qsizetype(probeID.size()) > FileJson::largestText) return tooLong("probeFingerprints");
                if (!fingerprint.is_object()) return fail(QStringLiteral("Expected an object for a fingerprint"));
                const Json* mtimes = required(fingerprint, "pathMtimes");
                ScanCacheFile::CachedProbeFingerprint cached;
                if (!mtimes || !pathMtimes(*mtimes, cached.pathMtimes)) return false;
                map[QString::fromStdString(probeID)] = std::move(cached);
            }
            out.probeFingerprints = std::move(map);
        }
        return true;
    }

private:
    QString* error_;
};

// A hard-linked file as the file holds it, [device, inode, bytes, linkCount, linksInside],
// taken in one number at a time.
class LinkRecord {
public:
    static constexpr int fieldCount = 5;

    // False for a number out of its range or one past the fifth.
    bool add(const Json& value)
    {
        // fields_ advances even when a number is refused, and from the sixth call on the default
        // case fails.
        switch (fields_++) {
            case 0: return unsignedField(value, file_.device);
            case 1: return unsignedField(value, file_.inode);
            case 2: {
                const auto bytes = FileJson::wholeNumber(value);
                // bytes is the one signed field, and a negative size is refused like an
                // out-of-range count.
                if (!bytes || *bytes < 0) return false;
                file_.bytes = *bytes;
                return true;
            }
            case 3: return countField(value, file_.linkCount);
            case 4: return countField(value, file_.linksInside);
            default: return false;
        }
    }

    // The file once all five numbers came; the record starts over either way.
    std::optional<LinkedFile> take()
    {
        // The record is reset before the result is known, so numbers from a short record never
        // carry into the next file.
        const bool whole = fields_ == fieldCount;
        const LinkedFile file = std::exchange(file_, {});
        fields_ = 0;
        if (!whole) return std::nullopt;
        return file;
    }

private:
    static bool unsignedField(const Json& value, quint64& out)
    {
        const auto number = FileJson::wholeUnsigned(value);
        if (number) out = *number;
        return number.has_value();
    }
    static bool countField(const Json& value, quint32& out)
    {
        const auto number = FileJson::wholeUnsigned(value);
        // Counts must fit 32 bits; 4294967296 is refused.
        if (!number || *number > std::numeric_limits<quint32>::max()) return false;
        out = static_cast<quint32>(*number);
        return true;
    }

    LinkedFile file_;
    int fields_ = 0;
};

// Whether the reader takes the file back: its numbers are unsigned but for its size.
bool isReadable(const LinkedFile& file)
{
    // A negative size would be refused by LinkRecord::add on reading, so fromSnapshot leaves such
    // files out when writing.
    return file.bytes >= 0;
}

// The linked files the reader takes back: the same files shared, unless one has to go.
LinkedFiles readableLinkedFiles(const LinkedFiles& files)
{
    const auto all = files.files();
    // When every file passes, the given LinkedFiles is returned as is and no new vector is built.
    if (std::all_of(all.begin(), all.end(), isReadable)) return files;
    std::vector<LinkedFile> kept;
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept), isReadable);
    return LinkedFiles(std::move(kept));
}

QString twoDigits(int value)
{
    // Pads to two digits with a leading zero, so 7 gives "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The keys the file holds at the top, in a group and in an item; others are skipped.
constexpr const char* fileKeys[] = {
    "schemaVersion", "localeIdentifier", "scanDate", "foundTotalBytes", "groups", "lastCleanupDate",
    "lastCleanupFreedBytes", "probeFingerprints"};
constexpr const char* groupKeys[] = {
    "id", "title", "icon", "sectionID", "sectionSortIndex", "providerID", "relevancePolicy", "subtitle",
    "baselineSafety", "baselineReason", "items"};
// "linkedFiles" is kept by keepKey but read by the decode handler, not by Reader::item.
constexpr const char* itemKeys[] = {"path", "size", "isDirectory", "enrichmentKey", "linkedFiles"};

template <std::size_t count>
bool knownKey(const char* const (&keys)[count], const std::string& key)
{
    for (const char* known : keys) {
        if (key == known) return true;
    }
    return false;
}

// A group's keys (and any path that is not its key's tail) in one block of characters: a
// restored list of many thousands of items then holds no block of its own per item.
void packTexts(std::vector<ScanCacheFile::CachedScannableItem>& items)
{
    // texts points into items, so items must not be resized before packTogether has run.
    std::vector<QString*> texts;
    std::vector<char> pathIsTail(items.size(), 0);
    texts.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& item = items[i];
        texts.push_back(&item.enrichmentKey);
        // Only a path that the key ends with can be taken again as the key's tail. Any other path
        // is packed as a text of its own.
        pathIsTail[i] = item.enrichmentKey.endsWith(item.path) ? 1 : 0;
        if (!pathIsTail[i]) texts.push_back(&item.path);
    }
    SharedText::packTogether(texts);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Taken again after packing, from the key as packTogether left it.
        if (pathIsTail[i]) items[i].path = SharedText::asTailOf(items[i].enrichmentKey, items[i].path);
    }
}

// Whether the group's own texts are short enough to be read back (its items are looked at
// one by one).
bool fitsTheFile(const CleanupGroup& group)
{
    for (const QString* text : {&group.id, &group.title, &group.icon, &group.section.id, &group.providerID.rawValue,
                                &group.subtitle, &group.baselineReason}) {
        if (!FileJson::fits(*text, FileJson::largestText)) return false;
    }
    return true;
}

bool isAsciiDigit(QChar c)
{
    // Only 0 to 9 pass, so other Unicode digits in a date are refused.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

}  // namespace

std::optional<ScanCacheSnapshot> ScanCacheSnapshot::fromCacheFile(const ScanCacheFile& file)
{
    // The copy goes to the rvalue overload, so the caller's record is left intact.
    return fromCacheFile(ScanCacheFile(file));
}

std::optional<ScanCacheSnapshot> ScanCacheSnapshot::fromCacheFile(ScanCacheFile&& file)
{
    // A record written under another schema version or localization yields nothing rather than a
    // partly matching snapshot.
    if (file.schemaVersion != ScanCacheFile::currentSchemaVersion) return std::nullopt;
    if (file.localeIdentifier != Localization::currentLocalizationIdentifier()) return std::nullopt;

    ScanCacheSnapshot snapshot;
    snapshot.scanDate = file.scanDate;
    snapshot.foundTotalBytes = file.foundTotalBytes;
    snapshot.lastCleanupDate = file.lastCleanupDate;
    snapshot.lastCleanupFreedBytes = file.lastCleanupFreedBytes;
    snapshot.groups.reserve(file.groups.size());
    for (auto& cached : file.groups) {
        CleanupGroup group;
        group.id = cached.id;
        group.title = cached.title;
        group.icon = cached.icon;
        // The file keeps no section title: the id stands in for it.
        group.section = CleanupSection{cached.sectionID, cached.sectionID, cached.sectionSortIndex};
        group.providerID = CleanupProviderID{cached.providerID};
        // Any text other than "alwaysRelevant" maps to standard, so an unknown policy does not
        // fail the restore.
        group.relevancePolicy = cached.relevancePolicy == QLatin1String("alwaysRelevant")
                                    ? RelevancePolicy::alwaysRelevant
                                    : RelevancePolicy::standard;
        group.subtitle = cached.subtitle;
        group.baselineSafety = cached.baselineSafety;
        group.baselineReason = cached.baselineReason;
        group.items.reserve(cached.items.size());
        for (const auto& item : cached.items) {
            group.items.push_back(
                ScannableItem::atPath(item.path, item.size, item.isDirectory, EnrichmentKey{item.enrichmentKey}));
            group.items.back().linkedFiles = item.linkedFiles;
        }
        // Each group's records go as soon as its items are built: the restore holds one copy.
        cached.items = {};
        snapshot.groups.push_back(std::move(group));
    }
    // A missing fingerprint map leaves the snapshot's map empty.
    if (file.probeFingerprints) {
        for (const auto& [probeID, fingerprint] : *file.probeFingerprints) {
            snapshot.probeFingerprints[probeID] = ProbeFingerprint{fingerprint.pathMtimes};
        }
    }
    return snapshot;
}

ScanCacheFile ScanCacheFile::fromSnapshot(const ScanCacheSnapshot& snapshot)
{
    ScanCacheFile file;
    file.schemaVersion = currentSchemaVersion;
    file.localeIdentifier = Localization::currentLocalizationIdentifier();
    file.scanDate = snapshot.scanDate;
    file.foundTotalBytes = snapshot.foundTotalBytes;
    file.lastCleanupDate = snapshot.lastCleanupDate;
    file.lastCleanupFreedBytes = snapshot.lastCleanupFreedBytes;
    file.groups.reserve(snapshot.groups.size());
    for (const auto& group : snapshot.groups) {
        // A group whose own texts are over the limit is left out whole, since decode would refuse
        // it and with it the whole file.
        if (!fitsTheFile(group)) continue;
        CachedCleanupGroup cached;
        cached.id = group.id;
        cached.title = group.title;
        cached.icon = group.icon;
        cached.sectionID = group.section.id;
        cached.sectionSortIndex = group.section.sortIndex;
        cached.providerID = group.providerID.rawValue;
        cached.relevancePolicy = group.relevancePolicy == RelevancePolicy::alwaysRelevant
                                     ? QStringLiteral("alwaysRelevant")
                                     : QStringLiteral("standard");
        cached.subtitle = group.subtitle;
        cached.baselineSafety = group.baselineSafety;
        cached.baselineReason = group.baselineReason;
        for (const auto& item : group.items) {
            // Items whose path or key cannot round-trip through UTF-8, or are over the limits, are
            // skipped one by one, so the rest of the group is still cached.
            if (!Paths::isNameable(item.url) || !Paths::isNameable(item.enrichmentKey.rawValue)) continue;
            if (!FileJson::fits(item.url, FileJson::largestPath) ||
                !FileJson::fits(item.enrichmentKey.rawValue, FileJson::largestKey))
                continue;
            cached.items.push_back(CachedScannableItem{item.url, item.size, item.isDirectory,
                                                       item.enrichmentKey.rawValue,
                                                       readableLinkedFiles(item.linkedFiles)});
        }
        file.groups.push_back(std::move(cached));
    }
    // An empty fingerprint map stays unset, so encoded writes no probeFingerprints key.
    if (!snapshot.probeFingerprints.empty()) {
        std::map<QString, CachedProbeFingerprint> map;
        for (const auto& [probeID, fingerprint] : snapshot.probeFingerprints) {
            if (!FileJson::fits(probeID, FileJson::largestText)) continue;
            auto& cached = map[probeID];
            for (const auto& [path, when] : fingerprint.pathMtimes) {
                // Paths over the limit are dropped from the fingerprint, while the probe itself is
                // kept.
                if (FileJson::fits(path, FileJson::largestPath)) cached.pathMtimes.emplace(path, when);
            }
        }
        file.probeFingerprints = std::move(map);
    }
    return file;
}

std::optional<QByteArray> ScanCacheFile::encoded() const
{
    // Written straight to text: the file of a large home is several times smaller than a
    // document built first.
    FileJson::CompactWriter out;
    // A date that cannot be formatted (invalid, or outside years 0 to 9999) makes the whole
    // encoding return nothing.
    const auto date = [&out](const QDateTime& when) {
        const auto text = InternetDateTime::format(when);
        if (text) out.string(*text);
        return text.has_value();
    };
    out.beginObject();
    out.field("schemaVersion", schemaVersion);
    out.field("localeIdentifier", localeIdentifier);
    out.key("scanDate");
    if (!date(scanDate)) return std::nullopt;
    out.field("foundTotalBytes", foundTotalBytes);
    out.key("groups");
    out.beginArray();
    for (const auto& group : groups) {
        out.beginObject();
        out.field("id", group.id);
        out.field("title", group.title);
        out.field("icon", group.icon);
        out.field("sectionID", group.sectionID);
        out.field("sectionSortIndex", group.sectionSortIndex);
        out.field("providerID", group.providerID);
        out.field("relevancePolicy", group.relevancePolicy);
        out.field("subtitle", group.subtitle);
        out.field("baselineSafety", safetyRawValue(group.baselineSafety));
        out.field("baselineReason", group.baselineReason);
        out.key("items");
        out.beginArray();
        for (const auto& item : group.items) {
            out.beginObject();
            out.field("path", item.path);
            out.field("size", item.size);
            out.field("isDirectory", item.isDirectory);
            out.field("enrichmentKey", item.enrichmentKey);
            // linkedFiles is written only when there are some; decode gives an item without the
            // key an empty list.
            if (!item.linkedFiles.isEmpty()) {
                out.key("linkedFiles");
                out.beginArray();
                for (const LinkedFile& file : item.linkedFiles.files()) {
                    // Each file is a five-number array in the order LinkRecord::add reads it:
                    // device, inode, bytes, linkCount, linksInside.
                    out.beginArray();
                    out.unsignedNumber(file.device);
                    out.unsignedNumber(file.inode);
                    out.number(file.bytes);
                    out.unsignedNumber(file.linkCount);
                    out.unsignedNumber(file.linksInside);
                    out.endArray();
                }
                out.endArray();
            }
            out.endObject();
        }
        out.endArray();
        out.endObject();
    }
    out.endArray();
    if (lastCleanupDate) {
        out.key("lastCleanupDate");
        if (!date(*lastCleanupDate)) return std::nullopt;
    }
    if (lastCleanupFreedBytes) {
        out.field("lastCleanupFreedBytes", *lastCleanupFreedBytes);
    }
    if (probeFingerprints) {
        out.key("probeFingerprints");
        out.beginObject();
        for (const auto& [probeID, fingerprint] : *probeFingerprints) {
            // Keys are written as UTF-8 and read back through fromStdString.
            out.key(probeID.toStdString());
            out.beginObject();
            out.key("pathMtimes");
            out.beginObject();
            for (const auto& [path, when] : fingerprint.pathMtimes) {
                out.key(path.toStdString());
                if (!date(when)) return std::nullopt;
            }
            out.endObject();
            out.endObject();
        }
        out.endObject();
    }
    out.endObject();
    return out.take();
}

std::optional<ScanCacheFile> ScanCacheFile::decode(const QByteArray& bytes, QString* error)
{
    // Items and groups are taken out of the document as soon as each is read, so a restore
    // holds the records once rather than the parsed document beside them; keys we never
    // write are skipped unstored.
    Reader reader(error);
    std::vector<CachedCleanupGroup> groups;
    std::vector<CachedScannableItem> items;
    // The item's linked files are taken in a number at a time, so that no record is ever
    // stored as a document, however long a damaged one runs.
    std::vector<LinkedFile> linkedFiles;
    LinkRecord record;
    // Position levels: 0 is the top object, 1 the groups array, 2 a group, 3 its items array, 4 an
    // item, 5 its linkedFiles value, 6 one file's array, and 7 that file's numbers.
    const auto inGroups = [](const StoredJson::Position& at) {
        return at.isObjectAt(0) && at.keyAt(0) == "groups" && at.isArrayAt(1);
    };
    const auto inGroup = [&](const StoredJson::Position& at) { return inGroups(at) && at.isObjectAt(2); };
    const auto inItems = [&](const StoredJson::Position& at) {
        return inGroup(at) && at.keyAt(2) == "items" && at.isArrayAt(3);
    };
    // At level 5: the value of an item's "linkedFiles". Every field of every item is looked at
    // here, so the key is compared first: it rules out most.
    static const std::string linkedFilesKey = "linkedFiles";
    const auto atLinkedFiles = [&](const StoredJson::Position& at) {
        // The key test comes first because it is the cheapest and rules out most fields.
        return at.keyAt(4) == linkedFilesKey && at.isObjectAt(4) && inItems(at);
    };
    // At level 6 and below: inside the array of an item's linked files.
    const auto inLinkedFiles = [&](const StoredJson::Position& at) { return atLinkedFiles(at) && at.isArrayAt(5); };
    // Records the reason, then throws Refused to end the parse. Since error is already set, the
    // generic message below does not replace it.
    const auto refuse = [&](const char* why) {
        reader.fail(QLatin1String(why));
        throw StoredJson::Refused{};
    };
    StoredJson::Handler handler;
    // Unknown keys are dropped as soon as they are met at the top, in a group and in an item.
    // Deeper keys, such as probe ids and fingerprint paths, are all kept.
    handler.keepKey = [&](const StoredJson::Position& at, std::size_t level, const std::string& key) {
        if (level == 0) return knownKey(fileKeys, key);
        if (level == 2 && inGroup(at)) {
            if (key == "items") items.clear();  // a repeated key replaces the earlier one
            return knownKey(groupKeys, key);
        }
        if (level == 4 && inItems(at) && at.isObjectAt(4)) {
            if (key == linkedFilesKey) linkedFiles.clear();  // as for items
            return knownKey(itemKeys, key);
        }
        return true;
    };
    handler.value = [&](const StoredJson::Position& at, std::size_t level, Json& value) {
        // What can only be refused is refused as it comes, before any run of such values is stored.
        if (level == 2 && inGroups(at)) refuse("Expected an object for a group");
        if (level == 4 && inItems(at)) refuse("Expected an object for an item");
        // A null linkedFiles is let through and means the item has none.
        if (level == 5 && atLinkedFiles(at) && !value.is_null()) refuse("Expected an array for \"linkedFiles\"");
        if (level >= 6 && inLinkedFiles(at)) {
            // Numbers must sit at level 7, inside one file's array. A value directly in the
            // linkedFiles array, or a sixth number, is refused, and nothing here is stored in the
            // document.
            if (level != 7 || !at.isArrayAt(6) || !record.add(value))
                refuse("Expected five whole numbers in range for a linked file");
            return false;
        }
        return true;
    };
    handler.finished = [&](const StoredJson::Position& at, std::size_t level, Json& value) {
        if (level >= 6 && inLinkedFiles(at)) {
            // A file's array closing at level 6 gives a file only if it held exactly five numbers.
            // A container nested deeper closes at another level and is refused.
            const auto file = level == 6 && at.isArrayAt(6) ? record.take() : std::nullopt;
            if (!file) refuse("Expected five whole numbers in range for a linked file");
            linkedFiles.push_back(*file);
            return false;
        }
        // An object as linkedFiles is refused. An array closes here and is dropped, because its
        // files are already in linkedFiles.
        if (level == 5 && atLinkedFiles(at)) {
            if (!at.isArrayAt(5)) refuse("Expected an array for \"linkedFiles\"");
            return false;
        }
        // When an item closes, Reader::item checks it, it takes the files gathered since its
        // linkedFiles key, and it leaves the document.
        if (level == 4 && inItems(at)) {
            CachedScannableItem item;
            if (!reader.item(value, item)) throw StoredJson::Refused{};
            // The exchange empties linkedFiles, so the next item starts with none.
            item.linkedFiles = LinkedFiles(std::exchange(linkedFiles, {}));
            items.push_back(std::move(item));
            return false;
        }
        if (level == 2 && inGroups(at)) {
            CachedCleanupGroup group;
            if (!reader.group(value, group)) throw StoredJson::Refused{};
            // The items collected since this group's "items" key become its own. A moved-from
            // vector is only valid but unspecified, so items is reset explicitly.
            group.items = std::move(items);
            items = {};
            // Done once per group, so each group's keys share one block.
            packTexts(group.items);
            groups.push_back(std::move(group));
            return false;
        }
        return true;
    };
    const auto json = StoredJson::parse(bytes, handler);
    if (!json) {
        if (error && error->isEmpty()) *error = QStringLiteral("The data is not valid JSON");
        return std::nullopt;
    }
    ScanCacheFile file;
    file.schemaVersion = 0;
    // Only the top-level fields are checked here; the groups collected during parsing replace the
    // emptied array's remains next.
    if (!reader.file(*json, file)) return std::nullopt;
    file.groups = std::move(groups);
    return file;
}

namespace InternetDateTime {

std::optional<QString> format(const QDateTime& date)
{
    if (!date.isValid()) return std::nullopt;
    // Whole seconds, the fraction cut off (towards the past).
    const qint64 msecs = date.toMSecsSinceEpoch();
    // Floor division: -1500 ms gives -1 - 1 = -2 s, while plain division would round to -1.
    const qint64 seconds = msecs / 1000 - ((msecs % 1000) < 0 ? 1 : 0);
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QDate day = utc.date();
    const QTime time = utc.time();
    // Years outside 0 to 9999 do not fit the four-digit form, so such a date cannot be written.
    if (day.year() < 0 || day.year() > 9999) return std::nullopt;
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(day.month()), twoDigits(day.day()), twoDigits(time.hour()), twoDigits(time.minute()),
             twoDigits(time.second()));
}

std::optional<QDateTime> parse(const QString& text)
{
    // yyyy-MM-ddTHH:mm:ssZ
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:ddZ";
    // The string must be exactly 20 characters long, the length of shape without its terminator.
    if (text.size() != static_cast<qsizetype>(sizeof(shape) - 1)) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char expected = shape[i];
        // Every d must be an ASCII digit and every other character must match exactly, so offsets
        // other than Z and fractional seconds are refused.
        if (expected == 'd' ? !isAsciiDigit(text.at(i)) : text.at(i) != QLatin1Char(expected)) return std::nullopt;
    }
    const auto number = [&](qsizetype from, qsizetype length) { return text.mid(from, length).toInt(); };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // Digit fields out of range, such as month 13 or hour 24, fail here.
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

}  // namespace InternetDateTime
}  // namespace vessa
