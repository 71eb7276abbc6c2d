/*
 * Turns raw file and folder names into titles for the screens. It cuts names at their first
 * version-like word, strips disk-image endings, shortens reverse-DNS folder names, labels
 * build-artifact folders with their project, and builds short location labels for cache paths.
 * Text is handled as user-perceived characters found by QTextBoundaryFinder, with a quicker
 * per-code-unit path when every unit is printable ASCII. Character properties and case folding
 * come from ICU. displayTitle picks between a stored label, an enriched name and these cleaned
 * forms. labelPlaces prepares the folder table that cacheLocationLabel matches against.
 */
#include "model/DisplayName.h"

#include "model/LocalizedStrings.h"
#include "model/Paths.h"
#include "platform/Locations.h"

#include <QTextBoundaryFinder>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vessa::DisplayName {
namespace {

const QString emDashSeparator = QStringLiteral(" \u2014 ");

// Printable ASCII only: every code unit is a character of its own, none joins its neighbour.
bool isPlainAscii(const QString& text)
{
    // Tabs and line breaks lie below 0x20 and fail this test, so text holding them takes the
    // grapheme path.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// The text split into user-perceived characters.
std::vector<QStringView> characters(const QString& text)
{
    std::vector<QStringView> out;
    if (text.isEmpty()) return out;
    if (isPlainAscii(text)) {
        // The common case, without the cost of finding boundaries.
        out.reserve(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i) out.push_back(QStringView(text).mid(i, 1));
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Each boundary the finder reaches ends the character that began at start; zero-length steps
    // add nothing.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.push_back(QStringView(text).mid(start, end - start));
        start = end;
    }
    // Any text after the last reported boundary becomes the final character.
    if (start < text.size()) out.push_back(QStringView(text).mid(start));
    return out;
}

char32_t firstCodePoint(QStringView character)
{
    // A surrogate pair decodes to one code point above 0xFFFF; a lone surrogate is returned as its
    // own unit value.
    if (character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(character[0], character[1]);
    }
    return character.isEmpty() ? 0 : character[0].unicode();
}

// Any character whose first scalar has a Unicode numeric type: digits of every script, ½, Ⅻ, 五.
bool isNumberCharacter(QStringView character)
{
    if (character.isEmpty()) return false;
    // Only the first scalar is checked, so a digit followed by combining marks still counts as a
    // number.
    return u_getIntPropertyValue(static_cast<UChar32>(firstCodePoint(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// A single scalar among 0-9, a-f, A-F and their full-width forms.
bool isHexCharacter(QStringView character)
{
    if (character.size() != 1) return false;
    const char16_t c = character[0].unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') ||
           (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46);
}

bool is(QStringView character, char16_t c)
{
    return character.size() == 1 && character[0].unicode() == c;
}

QString joined(const std::vector<QStringView>& pieces, std::size_t from, std::size_t to)
{
    QString out;
    for (std::size_t i = from; i < to; ++i) out += pieces[i];
    return out;
}

// Splits at every character equal to separator; empty pieces are kept when asked.
QStringList splitCharacters(const QString& text, char16_t separator, bool keepEmpty)
{
    // In plain ASCII every character is one code unit, so QString::split gives the same pieces
    // more cheaply.
    if (isPlainAscii(text)) return text.split(QChar(separator), keepEmpty ? Qt::KeepEmptyParts : Qt::SkipEmptyParts);
    QStringList pieces;
    QString current;
    for (QStringView character : characters(text)) {
        // A separator that forms a larger grapheme with a following combining mark is not a split
        // point, because is() needs a one-unit character.
        if (is(character, separator)) {
            if (keepEmpty || !current.isEmpty()) pieces.append(current);
            current.clear();
        } else {
            current += character;
        }
    }
    if (keepEmpty || !current.isEmpty()) pieces.append(current);
    return pieces;
}

// Spaces (every space separator) and tabs; line breaks stay.
bool isTrimmedWhiteSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedWhiteSpace(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmedWhiteSpace(text.at(start))) ++start;
    while (end > start && isTrimmedWhiteSpace(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

bool isCanonicalUUID(const QString& name)
{
    // Only the 8-4-4-4-12 layout passes: 36 characters, hyphens at indices 8, 13, 18 and 23, and
    // hex digits in either case everywhere else.
    if (name.size() != 36) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// Full case folding ("ß" matches "SS") over canonically decomposed text.
QString caseFolded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    if (decomposed.isEmpty()) return decomposed;
    // Room for three folded units per input unit plus one. If ICU still needs more, it reports a
    // failure and the code falls back to Qt's folding.
    QString folded(decomposed.size() * 3 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                                         reinterpret_cast<const UChar*>(decomposed.utf16()),
                                         static_cast<int32_t>(decomposed.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return decomposed.toCaseFolded();
    folded.truncate(length);
    // Folding can yield precomposed characters, so the result is decomposed again and both sides
    // of a comparison end in the same form.
    return folded.normalized(QString::NormalizationForm_D);
}

// Case-insensitive containment; nothing contains the empty text.
bool containsCaseInsensitive(const QString& text, const QString& part)
{
    if (part.isEmpty()) return false;
    return caseFolded(text).contains(caseFolded(part));
}

}  // namespace

const QSet<QString>& artifactFolderNames()
{
    static const QSet<QString> names = {
        QStringLiteral("node_modules"), QStringLiteral("Pods"), QStringLiteral("target"), QStringLiteral("build"),
        QStringLiteral(".next"),        QStringLiteral("dist"), QStringLiteral("out"),
    };
    return names;
}

bool isVersionLike(QStringView word)
{
    // Lower-casing first lets a leading "V" count as the optional "v".
    const QString lowered = word.toString().toLower();
    std::vector<QStringView> chars = characters(lowered);
    // Only one leading "v" goes: "vv1" is not a version.
    if (!chars.empty() && is(chars.front(), u'v')) chars.erase(chars.begin());
    if (chars.empty() || !isNumberCharacter(chars.front())) return false;
    // Example: "v1.2.3" loses its "v" and every remaining character is a number or a dot, so it
    // passes. "1.2b" fails on "b", and "." fails because the first character must be a number.
    return std::all_of(chars.begin(), chars.end(), [](QStringView c) { return isNumberCharacter(c) || is(c, u'.'); });
}

QString humanizedName(const QString& name)
{
    QString spaced = name;
    // Underscores and hyphens become word breaks, so "my-app_v2.1" splits into "my", "app" and
    // "v2.1".
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    spaced.replace(QLatin1Char('-'), QLatin1Char(' '));
    const QStringList words = splitCharacters(spaced, u' ', false);
    QStringList kept;
    for (const QString& word : words) {
        // The first version-like word drops itself and every word after it: "My App 2 Beta"
        // becomes "My App".
        if (isVersionLike(word)) break;
        kept.append(word);
    }
    // A name that starts with a version keeps that version rather than vanishing.
    if (kept.isEmpty() && !words.isEmpty()) kept.append(words.front());
    return kept.join(QLatin1Char(' '));
}

bool looksLikeOpaqueIdentifier(const QString& name)
{
    if (isCanonicalUUID(name)) return true;
    const std::vector<QStringView> chars = characters(name);
    const auto count = static_cast<qsizetype>(chars.size());
    const auto hex = static_cast<qsizetype>(std::count_if(chars.begin(), chars.end(), isHexCharacter));
    // Example: 32 characters with 28 hex ones give 0.875 and count as opaque. A name of 23
    // characters or fewer can only qualify as a UUID or through the '@' test with more than 19 hex
    // characters.
    if (count > 23 && static_cast<double>(hex) / static_cast<double>(count) >= 0.85) return true;
    return name.contains(QLatin1Char('@')) && hex > 19;
}

bool isReverseDNS(const QString& name)
{
    if (name.contains(QLatin1Char(' '))) return false;
    const QStringList pieces = splitCharacters(name, u'.', true);
    // Needs at least three dot-separated pieces, none empty: "com.example.App" qualifies, while
    // "com..App" and "a.b" do not.
    return pieces.size() >= 3 &&
           std::none_of(pieces.begin(), pieces.end(), [](const QString& p) { return p.isEmpty(); });
}

NameKind kindOf(const ScannableItem& item)
{
    return item.isDirectory ? NameKind::folder : NameKind::file;
}

namespace {

// The name before a ".dmg" ending in any case, the ending being its last four characters;
// nothing without one.
std::optional<QString> withoutDiskImageEnding(const QString& text)
{
    if (isPlainAscii(text)) {
        // With plain ASCII, the last four code units are the last four characters.
        if (!text.endsWith(QLatin1String(".dmg"), Qt::CaseInsensitive)) return std::nullopt;
        return text.left(text.size() - 4);
    }
    const std::vector<QStringView> chars = characters(text);
    const std::size_t n = chars.size();
    // Fewer than four characters can never hold the ending; the comparison lower-cases only those
    // last four.
    if (n < 4 || joined(chars, n - 4, n).toLower() != QLatin1String(".dmg")) return std::nullopt;
    return joined(chars, 0, n - 4);
}

}  // namespace

QString cleanedName(const QString& name, NameKind kind)
{
    const QString trimmed = trimmedWhiteSpace(name);
    // A blank or all-space name comes back unchanged rather than as an empty title.
    if (trimmed.isEmpty()) return name;

    if (const auto base = withoutDiskImageEnding(trimmed)) {
        const QString humanized = humanizedName(*base);
        // A base such as "-_" has no words left after humanizing, so the bare base is returned
        // instead.
        return humanized.isEmpty() ? *base : humanized;
    }
    if (kind == NameKind::folder && isReverseDNS(trimmed)) {
        // Example: the folder "com.example.myApp" keeps "myApp" and shows "MyApp". isReverseDNS
        // has ruled out empty pieces, so the last piece has a first character.
        const QString last = splitCharacters(trimmed, u'.', true).last();
        const std::vector<QStringView> lastChars = characters(last);
        // Full upper-casing: one character may become several ("ß" becomes "SS").
        return lastChars.front().toString().toUpper() + joined(lastChars, 1, lastChars.size());
    }
    return trimmed;
}

QString artifactAwareName(const QString& name, const FileUrl& parentURL, NameKind kind)
{
    // Only exact, case-sensitive names from the artifact set qualify: "Build" is not "build".
    if (artifactFolderNames().contains(name)) {
        const QString parentName = Paths::lastComponent(parentURL);
        // An empty parent name, or a parent named like the folder itself (node_modules inside
        // node_modules), falls through to cleanedName.
        if (!parentName.isEmpty() && parentName != name) {
            // Example: "node_modules" under "/work/site" reads "node_modules — site". Under a
            // UUID-named parent, the project part is the localized unidentified-project text.
            const QString project = looksLikeOpaqueIdentifier(parentName)
                                        ? LocalizedStrings::text(LocalizedStrings::displayUnidentifiedProject)
                                        : parentName;
            // A fresh string: a restored name is a slice of its group's one block of characters,
            // and an append to it would copy with room for that whole block.
            QString joined;
            joined.reserve(name.size() + emDashSeparator.size() + project.size());
            joined.append(name).append(emDashSeparator).append(project);
            return joined;
        }
    }
    return cleanedName(name, kind);
}

QString displayTitle(const ScannableItem& item, const std::optional<QString>& enrichedName)
{
    // An empty display label counts as none, so it never hides the other names.
    if (item.displayLabel && !item.displayLabel->isEmpty()) return *item.displayLabel;
    const bool hasEnrichedName = enrichedName && !enrichedName->isEmpty();
    if (artifactFolderNames().contains(item.name)) {
        const QString parentURL = Paths::parentPath(item.url);
        // An enriched name for a build folder is shown only when it still says whose it is.
        if (hasEnrichedName &&
            (containsCaseInsensitive(*enrichedName, Paths::lastComponent(parentURL)) ||
             enrichedName->contains(emDashSeparator) || enrichedName->contains(QLatin1String(" / ")))) {
            return *enrichedName;
        }
        // Otherwise the folder is named after its parent, and an enriched name that lacks the
        // owner is ignored.
        return artifactAwareName(item.name, parentURL, kindOf(item));
    }
    if (hasEnrichedName) return *enrichedName;
    return cleanedName(item.name, kindOf(item));
}

LabelPlaces labelPlaces(const Locations& locations)
{
    // The home path is standardized once, so the prefix tests below compare standardized forms on
    // both sides.
    const QString home = Paths::standardize(locations.home());
    const QStringList candidates{locations.cacheHome(), home + QStringLiteral("/.cache"), locations.dataHome(),
                                 home + QStringLiteral("/.local/share")};
    std::vector<LabelledFolder> folders;
    for (const QString& candidate : candidates) {
        const QString path = Paths::standardize(candidate);
        // Two candidates that standardize to the same folder are kept once, with the first one's
        // label.
        if (std::any_of(folders.begin(), folders.end(), [&](const LabelledFolder& f) { return f.path == path; }))
            continue;
        // A home of "/" or shorter is never used as a prefix, so paths then keep their full form.
        const bool underHome = home.size() > 1 && path.startsWith(home + QLatin1Char('/'));
        // Example: with home "/home/a", the folder "/home/a/.cache" is shown as "~/.cache".
        folders.push_back({path, underHome ? QStringLiteral("~") + path.mid(home.size()) : path});
    }
    // A folder inside another one names its own entries.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const LabelledFolder& a, const LabelledFolder& b) { return a.path.size() > b.path.size(); });
    return LabelPlaces{home, std::move(folders)};
}

std::optional<QString> cacheLocationLabel(const FileUrl& url, const LabelPlaces& places)
{
    const QString& path = url;
    // The fixed patterns are tested in order before the folder table, so a pnpm store under
    // ~/.cache is labelled by pnpm, not by the cache folder.
    if (path.contains(QLatin1String("/Library/pnpm/"))) return QStringLiteral("Library/pnpm");
    if (path.contains(QLatin1String(".pnpm-store"))) return QStringLiteral("~/.pnpm-store");
    if (path.contains(QLatin1String("/.npm/"))) return QStringLiteral("~/.npm");
    const QString last = Paths::lastComponent(path);
    if (path.contains(QLatin1String("/Library/Caches/"))) return QStringLiteral("Library/Caches/") + last;
    if (path.contains(QLatin1String("/.cargo/"))) return QStringLiteral("~/.cargo/") + last;
    if (path.contains(QLatin1String("/.gradle/"))) return QStringLiteral("~/.gradle/") + last;
    for (const LabelledFolder& folder : places.folders) {
        // The path must lie strictly inside the folder, with a slash right after it and something
        // beyond. With the longest-first order from labelPlaces, the innermost matching folder
        // names the entry.
        if (path.size() > folder.path.size() + 1 && path.startsWith(folder.path) &&
            path.at(folder.path.size()) == QLatin1Char('/')) {
            // Only the last component follows the folder's label, so deeper entries read as if
            // they sat directly inside it.
            return folder.shown + QLatin1Char('/') + last;
        }
    }
    return std::nullopt;
}

QString pathEnd(const QString& path, qsizetype count, const QString& home)
{
    // Walks back over count slashes from the end. Example: "/home/a/dev/app/build" with count 2
    // gives "app/build". With count 4 the walk reaches the home prefix and gives
    // "~/dev/app/build".
    const bool underHome = home.size() > 1 && path.startsWith(home + QLatin1Char('/'));
    qsizetype start = path.size();
    for (; count > 0; --count) {
        const qsizetype slash = start > 0 ? path.lastIndexOf(QLatin1Char('/'), start - 1) : -1;
        // Too few slashes for count returns the whole path unchanged.
        if (slash < 0) return path;
        if (underHome && slash <= home.size()) return QStringLiteral("~") + path.mid(home.size());
        start = slash;
    }
    return path.mid(start + 1);
}

}  // namespace vessa::DisplayName
