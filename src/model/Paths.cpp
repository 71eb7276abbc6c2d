/*
 * Handles paths purely as text and never touches the file system. standardize folds home
 * expansion, "." and ".." into one form, with a fast check that returns already-standard absolute
 * paths unchanged. isStrictlyInside compares prefixes of two standardized paths. lastComponent and
 * parentPath only strip trailing slashes before scanning for the last "/". isNameable refuses text
 * that cannot round-trip through UTF-8.
 */
#include "model/Paths.h"

#include <QStringList>

namespace vessa::Paths {

namespace {

// An absolute path without empty, "." or ".." components and without a trailing "/" is
// already standard; lists of many thousands of items are made of such paths.
bool isAlreadyStandard(const QString& path)
{
    // Relative paths are never standard here; "/" alone is.
    if (!path.startsWith(QLatin1Char('/')) || path.size() == 1) return path == QLatin1String("/");
    if (path.endsWith(QLatin1Char('/'))) return false;
    // One pass over the characters: no component is empty, "." or "..".
    const QChar* text = path.constData();
    const qsizetype size = path.size();
    qsizetype start = 1;
    // i runs one past the end so the last component is checked too. For example, "/a/../b" fails
    // at the component ".." that starts at index 3.
    for (qsizetype i = 1; i <= size; ++i) {
        if (i < size && text[i] != QLatin1Char('/')) continue;
        const qsizetype length = i - start;
        if (length == 0) return false;
        if (text[start] == QLatin1Char('.') && (length == 1 || (length == 2 && text[start + 1] == QLatin1Char('.')))) {
            return false;
        }
        start = i + 1;
    }
    return true;
}

}  // namespace

QString standardize(const QString& path, const QString& home)
{
    if (path.isEmpty()) return path;
    if (isAlreadyStandard(path)) return path;
    QString expanded = path;
    const bool tilde = expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/"));
    if (tilde && !home.isEmpty()) {
        QString folder = home;
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        // For example, home "/Users/x/" with "~/Docs" gives "/Users/x/Docs"; a home of "/" is kept
        // as "/".
        expanded = folder + expanded.mid(1);
    }
    const bool absolute = expanded.startsWith(QLatin1Char('/'));
    // Without a home, "~" stays the first component and ".." never climbs above it.
    const bool anchored = absolute || tilde;
    // floor protects the unexpanded "~" from "..", so "~/../a" stays "~/a".
    const qsizetype floor = absolute ? 0 : 1;
    QStringList kept;
    for (const QString& component : expanded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".")) continue;
        // In relative paths without "~", ".." is kept as written, so "a/../b" stays "a/../b".
        if (component == QLatin1String("..") && anchored) {
            if (kept.size() > floor) kept.removeLast();
            continue;
        }
        kept.append(component);
    }
    const QString joined = kept.join(QLatin1Char('/'));
    if (absolute) return QLatin1Char('/') + joined;
    // A relative path that reduces to nothing, such as "./.", becomes ".".
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

bool isStrictlyInside(const QString& path, const QString& folder)
{
    const QString p = standardize(path);
    QString f = standardize(folder);
    if (f == QLatin1String("/")) return p.size() > 1 && p.startsWith(QLatin1Char('/'));
    // The slash test stops "/ab" from counting as inside "/a", and the size test leaves out the
    // folder itself.
    return p.size() > f.size() + 1 && p.startsWith(f) && p.at(f.size()) == QLatin1Char('/');
}

QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    if (p == QLatin1String("/")) return QString();
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString parentPath(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // A bare name has no parent; for "/a" the slash at index 0 gives "/".
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return p.left(slash);
}

bool isNameable(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QChar::ReplacementCharacter) return false;
        // A high surrogate must be followed by a low one, and the pair is skipped together. A low
        // surrogate met alone fails.
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !text.at(i + 1).isLowSurrogate()) return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

}  // namespace vessa::Paths
