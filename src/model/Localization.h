#pragma once

#include <QLocale>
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

// Numbers are written as the language the texts are shown in writes them, whatever the
// system's locale: one digit system and one decimal separator in every figure on screen.
QLocale numberLocale();

// A whole number in that language's digits, with its thousands separator.
QString integerText(qint64 value);

// A catalog entry with counts holds one text per plural form: {"one": …, "other": …}, chosen by
// its first integer argument; where a form of that text depends on a later count as well, the
// form holds such an object in turn, chosen by the next integer argument, and so on. A text is
// stored under the key followed by the forms that lead to it, each after formSeparator, with
// trailing "other" forms left out: the all-"other" text under the bare key, the singular of a
// one-count entry under key + singularSuffix.
inline const QString formSeparator = QStringLiteral("#");
inline const QString singularSuffix = QStringLiteral("#one");

// The catalog entry for key filled with arguments; defaultValue when there is no entry. Each
// integer argument of 1 chooses the "one" form at its level of the entry, any other the
// "other" form.
QString formatted(const QString& key, const std::vector<FormatArgument>& arguments, const QString& defaultValue);

// Fills %@, %d, %lld, positional %1$lld / %2$@ and %% from arguments, integers as integerText
// writes them. Catalog text is data here: it is never handed to printf.
QString fill(const QString& format, const std::vector<FormatArgument>& arguments);

// The folder holding strings/ and colors.json, found beside the build or install tree.
QString resourcesDirectory();

// Every entry of a catalog file, or nothing when it cannot be read.
std::optional<std::map<QString, QString>> readCatalog(const QString& filePath);

// Tests replace the catalog; std::nullopt restores the one on disk.
void setCatalogOverride(std::optional<std::map<QString, QString>> catalog);

}  // namespace Localization
}  // namespace vessa
