/*
 * Turns probe ids, section ids and group category ids into catalog keys and returns the catalog
 * text. When the catalog lacks the key, it returns a fallback built from the id. Each function
 * detects a missing entry by comparing Localization::text's result with the key it asked for, so
 * an entry whose text equals its own key is treated as missing.
 */
#include "model/LocalizedTitles.h"

#include "model/Localization.h"
#include "model/LocalizedStrings.h"

#include <QStringList>

namespace vessa::LocalizedTitles {

const std::map<QString, QString>& consultantCategoryByGroupCategory()
{
    // Entries here take precedence over the dash-to-camel rule in consultantCategoryKey. "caches"
    // reads the package-managers texts, and "containers-vms" gives "containersVMs" where the rule
    // would give "containersVms".
    static const std::map<QString, QString> table = {
        {"xcode-builds", "xcodeBuilds"},
        {"simulators", "simulators"},
        {"nodejs", "nodejs"},
        {"swift-apple", "swiftApple"},
        {"containers-vms", "containersVMs"},
        {"package-managers", "packageManagers"},
        {"caches", "packageManagers"},
        {"system", "system"},
        {"apps", "apps"},
        {"downloads", "downloads"},
    };
    return table;
}

QString probeTitle(const QString& id)
{
    const QString key = QStringLiteral("probe.") + id + QStringLiteral(".title");
    const QString resolved = Localization::text(key);
    if (resolved != key) return resolved;
    // Fallback: the last dot-separated piece with underscores as spaces, so "cache.npm_global"
    // gives "npm global". An id made only of dots returns the id itself.
    const QStringList pieces = id.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return id;
    QString last = pieces.last();
    last.replace(QLatin1Char('_'), QLatin1Char(' '));
    return last;
}

QString probeReason(const QString& id)
{
    const QString key = QStringLiteral("probe.") + id + QStringLiteral(".reason");
    const QString resolved = Localization::text(key);
    if (resolved != key) return resolved;
    return LocalizedStrings::text(LocalizedStrings::reasonReviewDefault);
}

QString sectionTitle(const QString& sectionId)
{
    static const QStringList known = {"system", "apps", "caches", "development", "downloads", "installers"};
    // Unknown ids, the empty one included, get the system section's title.
    const QString chosen = known.contains(sectionId) ? sectionId : QStringLiteral("system");
    return Localization::text(QStringLiteral("section.") + chosen);
}

QString consultantCategoryKey(const QString& categoryId)
{
    const auto& table = consultantCategoryByGroupCategory();
    if (const auto it = table.find(categoryId); it != table.end()) return it->second;
    // The first piece is kept as it is; each later piece gets an upper-case first character and
    // lower-case rest, and empty pieces are skipped. "foo-bar--baz" gives "fooBarBaz", and
    // "FOO-BAR" gives "FOOBar".
    const QStringList pieces = categoryId.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    QString key;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == 0) {
            key += pieces[i];
        } else {
            key += pieces[i].left(1).toUpper() + pieces[i].mid(1).toLower();
        }
    }
    return key;
}

QString consultantCategoryTitle(const QString& categoryId)
{
    const QString key =
        QStringLiteral("consultant.category.") + consultantCategoryKey(categoryId) + QStringLiteral(".title");
    const QString resolved = Localization::text(key);
    // Without an entry, the title is the raw category id.
    return resolved == key ? categoryId : resolved;
}

QString consultantCategoryExplanation(const QString& categoryId)
{
    const QString key =
        QStringLiteral("consultant.category.") + consultantCategoryKey(categoryId) + QStringLiteral(".explanation");
    const QString resolved = Localization::text(key);
    // Without an entry, the explanation is the empty string rather than the key.
    return resolved == key ? QString() : resolved;
}

}  // namespace vessa::LocalizedTitles
