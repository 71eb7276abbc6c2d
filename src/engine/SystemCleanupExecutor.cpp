#include "engine/SystemCleanupExecutor.h"

#include "engine/DeletionErrors.h"
#include "engine/DockerDeletion.h"
#include "engine/SimulatorDeletion.h"
#include "model/Localization.h"
#include "platform/SafeRemove.h"

namespace vessa {

namespace {

QString labelOf(const ScannableItem& item)
{
    if (item.displayLabel && !item.displayLabel->isEmpty()) return *item.displayLabel;
    if (!item.name.isEmpty()) return item.name;
    return item.url;
}

bool nameable(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QChar::ReplacementCharacter) return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= path.size() || !path.at(i + 1).isLowSurrogate()) return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

bool isUsableRoot(const QString& folder)
{
    return folder.startsWith(QLatin1Char('/')) && folder != QLatin1String("/");
}

}  // namespace

SystemCleanupExecutor::SystemCleanupExecutor(CleanupTools tools, QString homeDirectory, QString applicationsDirectory)
    : tools_(std::move(tools)),
      home_(Paths::standardize(homeDirectory)),
      applications_(Paths::standardize(applicationsDirectory))
{
}

void SystemCleanupExecutor::deleteItem(const ScannableItem& item)
{
    const QString& key = item.enrichmentKey.rawValue;
    const QString label = labelOf(item);

    if (SimulatorDeletion::isSimulatorKey(key)) {
        const auto udid = SimulatorDeletion::simulatorUDID(item);
        if (!udid) throw SimulatorDeletionError::invalidUDID(label, key);
        SimulatorDeletion::deleteSimulator(*udid, tools_, label);
        return;
    }
    if (DockerDeletion::isDockerKey(key)) {
        // Docker's own folders, found while the tool did not answer, are Docker's to delete.
        if (key == QLatin1String("docker:unsupported")) throw DockerDeletionError::unsupportedOfflineTarget(label);
        const auto target = DockerDeletion::deletionTarget(item);
        if (!target) throw DockerDeletionError::invalidTarget(label, key);
        DockerDeletion::deleteTarget(*target, std::nullopt, tools_, label);
        return;
    }
    removeFile(item, label);
}

std::optional<QString> SystemCleanupExecutor::refusalReason(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('/'))) return Localization::text(QStringLiteral("deletion.reason.notAbsolute"));
    // A name that was not valid UTF-8 came back with replacement characters: the path no longer
    // names the entry it was read from, and may name a sibling.
    if (!nameable(path)) return Localization::text(QStringLiteral("deletion.reason.undecodable"));
    const QString standardized = Paths::standardize(path);
    const bool homeUsable = isUsableRoot(home_);
    if (homeUsable && (standardized == home_ || Paths::isStrictlyInside(home_, standardized)))
        return Localization::text(QStringLiteral("deletion.reason.homeOrAbove"));
    const bool inHome = homeUsable && Paths::isStrictlyInside(standardized, home_);
    const bool inApplications = isUsableRoot(applications_) && Paths::isStrictlyInside(standardized, applications_);
    if (!inHome && !inApplications)
        return Localization::text(QStringLiteral("deletion.reason.outside"));
    return std::nullopt;
}

void SystemCleanupExecutor::removeFile(const ScannableItem& item, const QString& label) const
{
    if (const auto reason = refusalReason(item.url)) throw FileRemovalError::refused(label, item.url, *reason);
    // What was checked is what is removed: the standardized path, with no "." or ".." left in it.
    const QString path = Paths::standardize(item.url);
    const QString root = isUsableRoot(home_) && Paths::isStrictlyInside(path, home_) ? home_ : applications_;
    auto failures = SafeRemove::removeItem(path, root);
    if (!failures.empty()) throw FileRemovalError::removalFailed(label, path, std::move(failures));
}

}  // namespace vessa
