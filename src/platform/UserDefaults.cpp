#include "platform/UserDefaults.h"

#include "platform/AppSupport.h"
#include "platform/StoredJson.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace vessa {
namespace {

// On disk a Bool is a JSON Boolean, a string a JSON string and data an object {"data": base64},
// so every value reads back with the type it was stored with.
constexpr const char* dataField = "data";

std::optional<UserDefaultsValue> decodeValue(const nlohmann::ordered_json& json)
{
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

using Values = std::map<QString, UserDefaultsValue>;

// The values of the settings store at filePath; nothing when the file is not one (missing,
// unreadable, over the cap, not a JSON object).
std::optional<Values> readStore(const QString& filePath)
{
    const auto read = AppSupport::readOwnFile(filePath, UserDefaults::largestFile);
    if (!read) return std::nullopt;
    // The file is small: no value in it is refused for its length alone.
    const auto json = StoredJson::parse(*read, {.longestToken = UserDefaults::largestFile});
    if (!json || !json->is_object()) return std::nullopt;
    Values values;
    for (const auto& [key, stored] : json->items()) {
        // An entry of a shape we never write is left out rather than guessed at.
        if (auto value = decodeValue(stored)) values.insert_or_assign(QString::fromStdString(key), std::move(*value));
    }
    return values;
}

struct LinkedStore {
    QString file;
    Values values;
};

// The file a link at filePath leads to inside home, while it reads as a settings store: only
// such a file is ever written through the link. A link to anything else (a text, a document,
// a file past the cap) leaves that file as it is.
std::optional<LinkedStore> linkedStore(const QString& filePath, const QString& home)
{
    auto file = AppSupport::linkedFileInside(filePath, home);
    if (!file) return std::nullopt;
    auto values = readStore(*file);
    if (!values) return std::nullopt;
    return LinkedStore{std::move(*file), std::move(*values)};
}

}  // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(QString filePath, QString home) : filePath_(std::move(filePath)), home_(std::move(home))
{
    if (auto linked = linkedStore(filePath_, home_)) {
        values_ = std::move(linked->values);
    } else {
        values_ = readStore(filePath_).value_or(Values{});
    }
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
    values_.insert_or_assign(key, std::move(value));
    persistLocked();
}

void UserDefaults::removeObject(const QString& key)
{
    std::lock_guard held(mutex_);
    if (values_.erase(key) == 0) return;
    persistLocked();
}

void UserDefaults::persistLocked() const
{
    if (filePath_.isEmpty()) return;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values_) json[key.toStdString()] = encodeValue(value);
    const std::string text = json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Written under the lock, so an older state never lands after a newer one. A failed write
    // (a full disk, a store grown past what the next start reads, a linked store on another
    // file system) keeps the previous file and the value for this run; the next change tries
    // the whole file again.
    if (qsizetype(text.size()) > largestFile) return;
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    // Looked at again at every save: the link may have been pointed elsewhere since the start.
    if (const auto linked = linkedStore(filePath_, home_)) {
        AppSupport::writeThroughLink(filePath_, linked->file, bytes);
    } else {
        AppSupport::writeAtomically(filePath_, bytes);
    }
}

}  // namespace vessa
