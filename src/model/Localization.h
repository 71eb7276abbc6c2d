#pragma once

#include <QString>
#include <QtGlobal>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vessa {

using FormatArgument = std::variant<qint64, QString>;

namespace Localization {

// "en" or "pt-BR", from LANGUAGE, LC_ALL, LC_MESSAGES, LANG in that order; else "en".
// The catalog shown and the identifier stamped into caches both come from here.
QString currentLocalizationIdentifier();

// The catalog text for key, or the key itself when the catalog has no entry.
QString text(const QString& key);

// Where a catalog entry has a singular form, it is stored under key + singularSuffix.
inline const QString singularSuffix = QStringLiteral("#one");

// The catalog entry for key filled with arguments; defaultValue when there is no entry. When
// the first integer argument is 1 and the entry has a singular form, that form is used.
QString formatted(const QString& key, const std::vector<FormatArgument>& arguments, const QString& defaultValue);

// Fills %@, %d, %lld, positional %1$lld / %2$@ and %% from arguments. Catalog text is
// data here: it is never handed to printf.
QString fill(const QString& format, const std::vector<FormatArgument>& arguments);

// The folder holding strings/ and colors.json, found beside the build or install tree.
QString resourcesDirectory();

// Every entry of a catalog file, or nothing when it cannot be read.
std::optional<std::map<QString, QString>> readCatalog(const QString& filePath);

// Tests replace the catalog; std::nullopt restores the one on disk.
void setCatalogOverride(std::optional<std::map<QString, QString>> catalog);

}  // namespace Localization
}  // namespace vessa
