/*
 * Gives each on-screen message that takes arguments a catalog key and a fallback, and passes both
 * to Localization::formatted. Each key carries its placeholders ("banner.skippedNames %lld"),
 * matching the conversions its catalog text uses. Integer arguments choose plural forms, so a
 * count of 1 first tries the key followed by "#one"; string arguments choose none. Without a
 * catalog entry, a builder returns its arguments joined with nothing between them, integers
 * written by integerText.
 */
#include "model/LocalizedStrings.h"

#include "model/Localization.h"

namespace vessa::LocalizedStrings {

QString text(const char* key)
{
    // The key is decoded as UTF-8 before lookup.
    return Localization::text(QString::fromUtf8(key));
}

QString intFormat(const QString& key, qint64 value)
{
    // Without an entry, 1500 comes back as "1,500" under English numbers. With one, a value of 1
    // tries key + "#one" before the bare key.
    return Localization::formatted(key, {value}, Localization::integerText(value));
}

QString stringFormat(const QString& key, const QString& value)
{
    // Without an entry, the fallback is the value alone.
    return Localization::formatted(key, {value}, value);
}

QString probeSubtitleItem(qint64 count)
{
    // probeSubtitleItem(1) tries "probe.subtitle.item#one" and then "probe.subtitle.item"; any
    // other count tries only the bare key.
    return intFormat(QStringLiteral("probe.subtitle.item"), count);
}
QString probeSubtitleInstaller(qint64 count)
{
    return intFormat(QStringLiteral("probe.subtitle.installer"), count);
}
QString probeSubtitleApp(qint64 count)
{
    return intFormat(QStringLiteral("probe.subtitle.app"), count);
}
QString probeSkippedUnnameable(qint64 count)
{
    return intFormat(QStringLiteral("probe.skippedUnnameable %lld"), count);
}
QString bannerSkippedNames(qint64 count)
{
    return intFormat(QStringLiteral("banner.skippedNames %lld"), count);
}

QString errorSpotlightUnavailable(const QString& detail)
{
    return stringFormat(QStringLiteral("error.spotlight.unavailable %@"), detail);
}
QString aiBatchPrompt(const QString& batch)
{
    return stringFormat(QStringLiteral("ai.batchPrompt %@"), batch);
}

QString cleanupSuccess(qint64 deletedItems, const QString& freedBytes)
{
    // Only deletedItems chooses a form; freedBytes is a string and adds none.
    return Localization::formatted(QStringLiteral("cleanup.success %1$lld %2$@"), {deletedItems, freedBytes},
                                   Localization::integerText(deletedItems) + freedBytes);
}

QString cleanupPartialFailure(qint64 deleted, qint64 failed)
{
    // Two counts make a two-level path. (5, 1) tries the key + "#other#one" and then the bare key;
    // (1, 5) tries the key + "#one" and then the bare key.
    return Localization::formatted(QStringLiteral("cleanup.partialFailure %1$lld %2$lld"), {deleted, failed},
                                   Localization::integerText(deleted) + Localization::integerText(failed));
}

QString reviewPromotedOnly(qint64 count)
{
    return intFormat(QStringLiteral("review.promotedOnly %lld"), count);
}
QString chipAiRefining(qint64 count)
{
    return intFormat(QStringLiteral("chip.aiRefining %lld"), count);
}

QString actionSelectedSummary(const QString& bytes, qint64 count)
{
    // The string comes first but adds no form, so count alone decides between key + "#one" and the
    // bare key.
    return Localization::formatted(QStringLiteral("action.selectedSummary %1$@ %2$lld"), {bytes, count},
                                   bytes + Localization::integerText(count));
}

QString actionRecover(const QString& bytes)
{
    return stringFormat(QStringLiteral("action.recover %@"), bytes);
}
QString actionStaysOnDisk(const QString& bytes)
{
    return stringFormat(QStringLiteral("action.staysOnDisk %@"), bytes);
}
QString figureShares(const QString& bytes)
{
    return stringFormat(QStringLiteral("figure.shares %@"), bytes);
}
QString figureSharesHelp(const QString& bytes)
{
    return stringFormat(QStringLiteral("figure.shares.help %@"), bytes);
}
QString deleteConfirmItemCount(qint64 count)
{
    return intFormat(QStringLiteral("delete.confirm.itemCount %lld"), count);
}
QString deleteConfirmGroupCount(qint64 count)
{
    return intFormat(QStringLiteral("delete.confirm.groupCount %lld"), count);
}
QString deleteConfirmPrompt(const QString& word)
{
    return stringFormat(QStringLiteral("delete.confirm.prompt %@"), word);
}

QString deleteConfirmSummary(const QString& a, const QString& b, const QString& c)
{
    // All three are strings, so only the bare key is tried, and the fallback is the three joined:
    // "a", "b", "c" give "abc".
    return Localization::formatted(QStringLiteral("delete.confirm.summary %1$@ %2$@ %3$@"), {a, b, c}, a + b + c);
}

QString heroIndexed(const QString& value)
{
    return stringFormat(QStringLiteral("hero.indexed %@"), value);
}
QString heroCandidates(const QString& value)
{
    return stringFormat(QStringLiteral("hero.candidates %@"), value);
}
QString heroVisible(const QString& value)
{
    return stringFormat(QStringLiteral("hero.visible %@"), value);
}
QString heroSelected(const QString& value)
{
    return stringFormat(QStringLiteral("hero.selected %@"), value);
}

QString bannerScanProgress(qint64 probes, const QString& bytes, qint64 candidates)
{
    // probes picks the first level of the form path and candidates the second, in the same way as
    // cleanupPartialFailure.
    return Localization::formatted(QStringLiteral("banner.scanProgress %1$lld %2$@ %3$lld"),
                                   {probes, bytes, candidates},
                                   Localization::integerText(probes) + bytes + Localization::integerText(candidates));
}

}  // namespace vessa::LocalizedStrings
