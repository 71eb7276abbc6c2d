/*
 * Resolves on-screen text from a JSON catalog chosen by the locale environment variables, and
 * fills in its placeholders. Each lookup recomputes the identifier and loads that catalog on first
 * use into a per-identifier cache, failures included. It reads the catalog under a single mutex
 * that also guards the test override. Plural entries are flattened at load time into names built
 * from the key and its "one"/"other" forms. formatted turns its integer arguments into such a form
 * path, tries the names it can reach from most to least specific, and hands the first text found
 * to fill.
 */
#include "model/Localization.h"

#include "platform/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <mutex>

namespace vessa::Localization {
namespace {

// Guards catalogOverride and loadedCatalogs. lookup holds it through the search and the copy of
// the text, so setCatalogOverride cannot replace a catalog while a pointer into it is in use.
std::mutex catalogMutex;
std::optional<std::map<QString, QString>> catalogOverride;
// A nullopt value records a catalog file that could not be read, so that file is not tried again
// for that identifier.
std::map<QString, std::optional<std::map<QString, QString>>> loadedCatalogs;

// Only the language part decides, after the encoding (from '.') and the modifier (from '@') are
// cut. "pt_BR.UTF-8" gives "pt-BR", "en_GB" gives "en", and "de_DE" or "C" give nothing.
std::optional<QString> matchLocale(const QString& value)
{
    QString v = value.trimmed();
    const qsizetype cut = v.indexOf(QLatin1Char('.'));
    if (cut >= 0) v.truncate(cut);
    const qsizetype at = v.indexOf(QLatin1Char('@'));
    if (at >= 0) v.truncate(at);
    v.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString language = v.section(QLatin1Char('-'), 0, 0).toLower();
    if (language == QLatin1String("pt")) return QStringLiteral("pt-BR");
    if (language == QLatin1String("en")) return QStringLiteral("en");
    return std::nullopt;
}

// A variable set to the empty value counts as unset, as the C library's locale rules have it.
std::optional<QString> nonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return QString::fromLocal8Bit(value);
}

// The lock parameter is there only so that callers must hold catalogMutex. The returned pointer
// stays valid only while they do, and it is null when the catalog file could not be read.
const std::map<QString, QString>* activeCatalog(std::unique_lock<std::mutex>& held)
{
    (void)held;
    if (catalogOverride) return &*catalogOverride;
    const QString identifier = currentLocalizationIdentifier();
    auto found = loadedCatalogs.find(identifier);
    if (found == loadedCatalogs.end()) {
        // For example, <resources>/strings/pt-BR.json; the identifier is read from the environment
        // again on each call, so a changed LANG switches catalogs.
        const QString path = resourcesDirectory() + QStringLiteral("/strings/") + identifier + QStringLiteral(".json");
        found = loadedCatalogs.emplace(identifier, readCatalog(path)).first;
    }
    return found->second ? &*found->second : nullptr;
}

std::optional<QString> lookup(const QString& key)
{
    std::unique_lock held(catalogMutex);
    const auto* catalog = activeCatalog(held);
    if (catalog == nullptr) return std::nullopt;
    const auto it = catalog->find(key);
    if (it == catalog->end()) return std::nullopt;
    return it->second;
}

QString argumentText(const FormatArgument& argument)
{
    // Integers go through integerText, so their digits and separators follow numberLocale.
    if (const auto* number = std::get_if<qint64>(&argument)) return integerText(*number);
    return std::get<QString>(argument);
}

// The name a text reached through these forms is stored under (see formSeparator).
QString formName(const QString& key, QStringList forms)
{
    while (!forms.isEmpty() && forms.last() == QLatin1String("other")) forms.removeLast();
    // Trailing "other" forms are dropped first. For key "k", ["one","other"] is stored as "k#one",
    // ["other","one"] as "k#other#one", and ["other","other"] as just "k".
    return forms.isEmpty() ? key : key + formSeparator + forms.join(formSeparator);
}

// The stored names of the texts a count path can reach, most specific first: the whole path,
// then ever shorter beginnings of it.
QStringList formCandidates(const QString& key, QStringList forms)
{
    // Forms ["other","one"] give "k#other#one" and then "k", since ["other"] names the bare key.
    // The final empty list also gives "k", which is kept only once.
    QStringList names;
    while (true) {
        const QString name = formName(key, forms);
        if (!names.contains(name)) names << name;
        if (forms.isEmpty()) return names;
        forms.removeLast();
    }
}

// Stores every text of a plural entry under the name its forms give it (see formSeparator).
bool addForms(std::map<QString, QString>& entries, const QString& key, const nlohmann::json& value,
              const QStringList& forms)
{
    if (value.is_string()) {
        entries.emplace(formName(key, forms), QString::fromStdString(value.get<std::string>()));
        return true;
    }
    // An object needs its "other" form: that is the text for every count that is not one.
    if (!value.is_object()) return false;
    // Without "other", nothing of the object is stored. The "other" subtree goes into a separate
    // map so that its failure leaves entries untouched, while a failing "one" subtree is skipped
    // and the rest kept. Neither insert nor emplace overwrites a stored name, so the first text
    // stored under a name wins. Example: "files" with {"one": "%lld file", "other": "%lld files"}
    // stores "files#one" and "files".
    const auto other = value.find("other");
    if (other == value.end()) return false;
    std::map<QString, QString> texts;
    if (!addForms(texts, key, *other, forms + QStringList{QStringLiteral("other")})) return false;
    const auto one = value.find("one");
    if (one != value.end()) addForms(texts, key, *one, forms + QStringList{QStringLiteral("one")});
    entries.insert(texts.begin(), texts.end());
    return true;
}

}  // namespace

QString currentLocalizationIdentifier()
{
    // LANGUAGE is a colon-separated list tried entry by entry, skipping entries that match neither
    // language: "de:pt_BR" gives "pt-BR". With no match, the variables below are consulted.
    if (const auto languages = nonEmptyVariable("LANGUAGE")) {
        for (const QString& entry : languages->split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            if (const auto match = matchLocale(entry)) return *match;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // Only the first of these that is set and non-empty decides. LC_ALL=de_DE with LANG=pt_BR
        // gives "en", because LANG is never read.
        if (const auto value = nonEmptyVariable(name)) return matchLocale(*value).value_or(QStringLiteral("en"));
    }
    return QStringLiteral("en");
}

QString text(const QString& key)
{
    return lookup(key).value_or(key);
}

QLocale numberLocale()
{
    // So 1234567 is written "1.234.567" under pt-BR and "1,234,567" otherwise.
    if (currentLocalizationIdentifier() == QLatin1String("pt-BR")) return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString integerText(qint64 value)
{
    return numberLocale().toString(value);
}

QString formatted(const QString& key, const std::vector<FormatArgument>& arguments, const QString& defaultValue)
{
    // Each count of exactly one takes the "one" form at its level, where the entry has one.
    QStringList forms;
    // String arguments add no form, so {3, "GB"} gives ["other"], whose only candidate is the bare
    // key.
    for (const FormatArgument& argument : arguments) {
        if (const auto* count = std::get_if<qint64>(&argument))
            forms << (*count == 1 ? QStringLiteral("one") : QStringLiteral("other"));
    }
    for (const QString& name : formCandidates(key, forms)) {
        if (const auto entry = lookup(name)) return fill(*entry, arguments);
    }
    return defaultValue;
}

QString fill(const QString& format, const std::vector<FormatArgument>& arguments)
{
    QString out;
    out.reserve(format.size());
    std::size_t next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        // A lone '%' at the very end is copied as it stands, like any character other than '%'.
        if (c != QLatin1Char('%') || i + 1 >= n) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format.at(j) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = j;
            continue;
        }
        // Optional position: digits followed by '$'.
        std::optional<std::size_t> position;
        qsizetype k = j;
        while (k < n && format.at(k).isDigit() && format.at(k).unicode() < 128) ++k;
        if (k > j && k < n && format.at(k) == QLatin1Char('$')) {
            position = static_cast<std::size_t>(format.mid(j, k - j).toULongLong());
            j = k + 1;
        }
        qsizetype end = -1;
        if (j < n && format.at(j) == QLatin1Char('@')) {
            end = j;
        } else if (format.mid(j, 3) == QLatin1String("lld")) {
            end = j + 2;
        } else if (format.mid(j, 2) == QLatin1String("ld")) {
            end = j + 1;
        } else if (j < n && format.at(j) == QLatin1Char('d')) {
            end = j;
        }
        // Position 0 refers to no argument, so "%0$@" stays as written.
        if (end < 0 || (position && *position == 0)) {
            out += c;  // not a conversion we fill: keep the text as written
            continue;
        }
        // Positional conversions do not advance next: "%2$@ %@" with {"a","b"} gives "b a".
        const std::size_t index = position ? *position - 1 : next++;
        // An index past the last argument consumes the conversion and writes nothing for it.
        if (index < arguments.size()) out += argumentText(arguments[index]);
        // i lands on the conversion's last character, and the loop's increment steps past it.
        i = end;
    }
    return out;
}

QString resourcesDirectory()
{
    // Computed once per process. /proc/self/exe gives the running executable's path on Linux.
    static const QString directory = [] {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString exeDir = QFileInfo(exe).absolutePath();
        const QStringList candidates = {
            exeDir + QStringLiteral("/../resources"),
            exeDir + QStringLiteral("/resources"),
            exeDir + QStringLiteral("/../share/vessa/resources"),
            exeDir + QStringLiteral("/../../resources"),
        };
        // The first candidate holding strings/en.json wins. With none, the first candidate is
        // returned anyway; every catalog then fails to open and each text falls back to its key.
        for (const QString& candidate : candidates) {
            if (FolderListing::exists(candidate + QStringLiteral("/strings/en.json")))
                return QDir::cleanPath(candidate);
        }
        return QDir::cleanPath(candidates.front());
    }();
    return directory;
}

std::optional<std::map<QString, QString>> readCatalog(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // With exceptions off, malformed input yields a discarded value instead of throwing, and a top
    // level that is not an object is rejected as well.
    const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    std::map<QString, QString> entries;
    // An entry that is neither a string nor an object with a usable "other" is skipped, and the
    // catalog is still returned.
    for (const auto& [key, value] : json.items()) {
        // A text, or its plural forms kept beside each other (see formSeparator).
        addForms(entries, QString::fromStdString(key), value, {});
    }
    return entries;
}

void setCatalogOverride(std::optional<std::map<QString, QString>> catalog)
{
    std::lock_guard held(catalogMutex);
    // loadedCatalogs is left as it is, so restoring nullopt goes back to the catalogs already
    // read.
    catalogOverride = std::move(catalog);
}

}  // namespace vessa::Localization
