#include "platform/UserDefaults.h"

#include "platform/AppSupport.h"
#include "platform/RunGuard.h"
#include "platform/StoredJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace vessa {
namespace {

// On disk a Bool is a JSON Boolean, a string a JSON string and data an object {"data": base64},
// so every value reads back with the type it was stored with.
constexpr const char* dataField = "data";

std::optional<UserDefaultsValue> decodeValue(const std::optional<nlohmann::ordered_json>& read)
{
    if (!read) return std::nullopt;
    const nlohmann::ordered_json& json = *read;
    // A switch stored as 0 or 1 is off or on, as the number says.
    if (const auto flag = StoredJson::flag(json)) return UserDefaultsValue(*flag);
    if (json.is_string()) return UserDefaultsValue(QString::fromStdString(json.get<std::string>()));
    if (json.is_object() && json.size() == 1) {
        const auto field = json.find(dataField);
        if (field == json.end() || !field->is_string()) return std::nullopt;
        const std::string& text = field->get_ref<const std::string&>();
        auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        return UserDefaultsValue(std::move(*decoded));
    }
    return std::nullopt;
}

nlohmann::ordered_json encodeValue(const UserDefaultsValue& value)
{
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    if (const auto* text = std::get_if<QString>(&value)) return text->toStdString();
    const QByteArray encoded = std::get<QByteArray>(value).toBase64();
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[dataField] = encoded.toStdString();
    return object;
}

nlohmann::ordered_json::string_t dumped(const nlohmann::ordered_json& json)
{
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An entry of the file as written, and its value when it has a shape we write.
struct Entry {
    QByteArray keyText;
    QByteArray valueText;
    std::optional<UserDefaultsValue> value;
};

// The entries of a settings store by key as read (bytes, so that keys no text can hold stay
// apart), in the order they are written back.
using Entries = std::map<std::string, Entry>;

// The entries of the document; nothing when it is not a settings store (damaged, over the
// cap, not a JSON object).
std::optional<Entries> readEntries(const QByteArray& document)
{
    // The file is small: no value in it is refused for its length alone.
    const auto members = StoredJson::members(document, {.longestToken = UserDefaults::largestFile});
    if (!members) return std::nullopt;
    Entries entries;
    for (const auto& member : *members) {
        // An entry of a shape we never write is kept as it is, but not read as a value.
        entries.insert_or_assign(member.key, Entry{member.keyText, member.valueText, decodeValue(member.value)});
    }
    return entries;
}

// Our keys all begin so: a store holding any other is someone else's file.
bool isOwnStore(const Entries& entries)
{
    return std::ranges::all_of(entries, [](const auto& entry) { return entry.first.starts_with("vessa."); });
}

QByteArray written(const Entries& entries)
{
    QByteArray text = "{";
    for (const auto& [key, entry] : entries) {
        if (text.size() > 1) text += ',';
        text += entry.keyText + ':' + entry.valueText;
    }
    return text + '}';
}

std::map<QString, UserDefaultsValue> valuesOf(const Entries& entries)
{
    std::map<QString, UserDefaultsValue> values;
    for (const auto& [key, entry] : entries) {
        const QString text = QString::fromStdString(key);
        // A key no text can hold (a lone surrogate) is carried, never read.
        if (entry.value && text.toStdString() == key) values.emplace(text, *entry.value);
    }
    return values;
}

// The settings store behind filePath as it stands: a store of ours a link leads to, with the
// file held for a write through the link; else the file itself, as read, a link there counting
// as absent (it is replaced, never followed). unreadable: a regular file with bytes in it is
// there and no store could be read from it. busy: the file reads as no store while another
// program has it open for writing: emptied or half written by an editor that rewrites it in
// place, it is judged once that is done; neither is its link replaced nor a moment of it kept
// aside meanwhile.
struct FoundStore {
    Entries entries;
    std::optional<AppSupport::LinkedFile> linked;
    AppSupport::FileAsRead asRead;
    bool unreadable = false;
    bool busy = false;
};

FoundStore findStore(const QString& filePath, const QString& home)
{
    if (auto linked = AppSupport::LinkedFile::open(filePath, home, UserDefaults::largestFile)) {
        auto entries = readEntries(linked->bytes());
        if (entries && isOwnStore(*entries)) return {std::move(*entries), std::move(linked), {}};
        if (!entries && linked->isBeingWritten()) return {Entries{}, std::nullopt, {}, false, true};
    }
    auto asRead = AppSupport::FileAsRead::read(filePath, UserDefaults::largestFile);
    auto entries = asRead.bytes() ? readEntries(*asRead.bytes()) : std::nullopt;
    if (entries) return {std::move(*entries), std::nullopt, std::move(asRead)};
    if (asRead.isBeingWritten()) return {Entries{}, std::nullopt, {}, false, true};
    const bool unreadable = asRead.isRegularFile() && asRead.size() > 0;
    return {Entries{}, std::nullopt, std::move(asRead), unreadable};
}

// The store's entries with the changes made to them.
Entries changed(Entries entries, const std::map<QString, std::optional<UserDefaultsValue>>& changes)
{
    for (const auto& [key, change] : changes) {
        if (!change) {
            entries.erase(key.toStdString());
            continue;
        }
        entries.insert_or_assign(key.toStdString(),
                                 Entry{QByteArray::fromStdString(dumped(key.toStdString())),
                                       QByteArray::fromStdString(dumped(encodeValue(*change))), *change});
    }
    return entries;
}

}  // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(QString filePath, QString home) : filePath_(std::move(filePath)), home_(std::move(home))
{
    if (!filePath_.isEmpty()) values_ = valuesOf(findStore(filePath_, home_).entries);
}

UserDefaults::~UserDefaults()
{
    std::lock_guard held(mutex_);
    if (!filePath_.isEmpty() && !unsaved_.empty()) persistLocked();
}

QString UserDefaults::standardFilePath(const HomePlaces& places)
{
    const QString config = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    const QString base =
        QDir::isAbsolutePath(config) ? QDir::cleanPath(config) : places.home + QStringLiteral("/.config");
    return base + QStringLiteral("/Vessa/defaults.json");
}

std::optional<UserDefaultsValue> UserDefaults::object(const QString& key) const
{
    std::lock_guard held(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const auto value = object(key);
    if (!value || !std::holds_alternative<QByteArray>(*value)) return std::nullopt;
    return std::get<QByteArray>(*value);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const auto value = object(key);
    if (!value || !std::holds_alternative<bool>(*value)) return std::nullopt;
    return std::get<bool>(*value);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto value = object(key);
    if (!value || !std::holds_alternative<QString>(*value)) return std::nullopt;
    return std::get<QString>(*value);
}

void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    set(key, UserDefaultsValue(value));
}

void UserDefaults::setBool(const QString& key, bool value)
{
    set(key, UserDefaultsValue(value));
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    set(key, UserDefaultsValue(value));
}

void UserDefaults::set(const QString& key, UserDefaultsValue value)
{
    std::lock_guard held(mutex_);
    values_.insert_or_assign(key, value);
    if (filePath_.isEmpty()) return;
    unsaved_.insert_or_assign(key, std::move(value));
    persistLocked();
}

void UserDefaults::removeObject(const QString& key)
{
    std::lock_guard held(mutex_);
    if (values_.erase(key) == 0) return;
    if (filePath_.isEmpty()) return;
    unsaved_.insert_or_assign(key, std::nullopt);
    persistLocked();
}

void UserDefaults::setBeforeReplace(std::function<void()> hook)
{
    std::lock_guard held(mutex_);
    beforeReplace_ = std::move(hook);
}

void UserDefaults::persistLocked()
{
    // Written under the mutex, so an older state never lands after a newer one; and under the
    // lock between processes, so a save in another process between this one's read and its
    // write cannot be lost. A failed save (a full disk, a store grown past what the next start
    // reads, a lock held past a short wait, a linked store that cannot be replaced safely)
    // keeps the previous file and this store's changes for this run; the next change tries them
    // all again.
    // The lock is the one of the folder the save will write in, so it is found before reading
    // under it. A store of ours stays one: a change that would make it hold another key replaces
    // the link instead, and the file it led to stays as it was.
    // A store folder this run may not write (another Vessa holds it) is not written, whichever
    // way the save would go.
    if (!RunGuard::mayWrite(filePath_)) return;
    const FoundStore before = findStore(filePath_, home_);
    if (before.busy) return;
    const bool throughLink = before.linked && isOwnStore(changed(before.entries, unsaved_));
    const auto lock =
        throughLink ? AppSupport::SaveLock::forLinkedFile(*before.linked) : AppSupport::SaveLock::forStore(filePath_);
    if (!lock) return;
    // Another program (an editor, a dotfile manager) writes without our lock: what it wrote
    // between a read and the replace is found by the replace, stays in place, and is read again,
    // this store's changes applied to it anew.
    for (int attempt = 0; attempt < saveAttempts; ++attempt) {
        // Looked at again under the lock: another process may have changed the file, or the link
        // may have been pointed elsewhere, since. A save that would now write outside the folder
        // it locked fails, and the next change tries again.
        FoundStore found = findStore(filePath_, home_);
        if (found.busy) continue;
        const Entries entries = changed(std::move(found.entries), unsaved_);
        if ((found.linked && isOwnStore(entries)) != throughLink) return;
        if (throughLink ? !lock->covers(*found.linked) : !lock->covers(filePath_)) return;
        values_ = valuesOf(entries);
        const QByteArray bytes = written(entries);
        if (bytes.size() > largestFile) return;
        // A file that could not be read is the user's still: kept aside before it is replaced.
        if (!throughLink && found.unreadable && !AppSupport::keepAside(filePath_)) return;
        const AppSupport::ReplaceSeams seams{.beforeReplace = beforeReplace_, .betweenExchanges = {}};
        const auto outcome = throughLink ? found.linked->replace(bytes, seams)
                                         : AppSupport::writeAtomically(filePath_, bytes, found.asRead, seams);
        if (outcome == AppSupport::ReplaceOutcome::replaced) unsaved_.clear();
        if (outcome != AppSupport::ReplaceOutcome::changedSinceRead) return;
    }
}

}  // namespace vessa
