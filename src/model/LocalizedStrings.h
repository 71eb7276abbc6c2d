#pragma once

#include <QString>
#include <QtGlobal>

namespace vessa::LocalizedStrings {

// Keys without arguments.
inline constexpr const char* sectionSystem = "section.system";
inline constexpr const char* sectionApps = "section.apps";
inline constexpr const char* sectionCaches = "section.caches";
inline constexpr const char* sectionDevelopment = "section.development";
inline constexpr const char* sectionDownloads = "section.downloads";
inline constexpr const char* sectionInstallers = "section.installers";
inline constexpr const char* reasonReviewDefault = "reason.reviewDefault";
inline constexpr const char* displayUnidentifiedProject = "display.unidentifiedProject";
inline constexpr const char* volumeDefaultName = "volume.defaultName";
inline constexpr const char* aiResponseLanguage = "ai.responseLanguage";
inline constexpr const char* errorDeleteFailed = "error.delete.failed";
inline constexpr const char* deleteConfirmWord = "delete.confirm.word";
inline constexpr const char* deleteConfirmTitle = "delete.confirm.title";
inline constexpr const char* deleteConfirmBody = "delete.confirm.body";
inline constexpr const char* bannerIndexing = "banner.indexing";
inline constexpr const char* homeUsed = "home.used";
inline constexpr const char* homeFree = "home.free";

// The resolved text of a key without arguments (the key itself when the catalog lacks it).
QString text(const char* key);

// Builders: the catalog entry filled with the arguments in order; without an entry, the
// arguments run together.
QString intFormat(const QString& key, qint64 value);
QString stringFormat(const QString& key, const QString& value);

QString probeSubtitleItem(qint64 count);
QString probeSubtitleInstaller(qint64 count);
QString probeSubtitleApp(qint64 count);
QString errorSpotlightUnavailable(const QString& detail);
QString probeSkippedUnnameable(qint64 count);
QString bannerSkippedNames(qint64 count);
QString aiBatchPrompt(const QString& batch);
QString cleanupSuccess(qint64 deletedItems, const QString& freedBytes);
QString cleanupPartialFailure(qint64 deleted, qint64 failed);
QString reviewPromotedOnly(qint64 count);
QString chipAiRefining(qint64 count);
QString actionSelectedSummary(const QString& bytes, qint64 count);
QString actionRecover(const QString& bytes);
QString actionStaysOnDisk(const QString& bytes);
// Beside a part's figure: how much of it other parts count too, and the words that say why.
QString figureShares(const QString& bytes);
QString figureSharesHelp(const QString& bytes);
QString deleteConfirmItemCount(qint64 count);
QString deleteConfirmGroupCount(qint64 count);
QString deleteConfirmPrompt(const QString& word);
QString deleteConfirmSummary(const QString& a, const QString& b, const QString& c);
QString heroIndexed(const QString& value);
QString heroCandidates(const QString& value);
QString heroVisible(const QString& value);
QString heroSelected(const QString& value);
QString bannerScanProgress(qint64 probes, const QString& bytes, qint64 candidates);

}  // namespace vessa::LocalizedStrings
