#include "engine/SystemCleanupExecutor.h"

#include "engine/DeletionErrors.h"
#include "engine/DockerDeletion.h"
#include "engine/SimulatorDeletion.h"
#include "model/Localization.h"
#include "model/Paths.h"
#include "platform/DirectoryWalker.h"
#include "platform/Locations.h"
#include "platform/RealLocations.h"
#include "platform/SafeRemove.h"

#include <QFile>

#include <QStringList>

#include <algorithm>
#include <cerrno>

namespace vessa {

namespace {

QString labelOf(const ScannableItem& item)
{
    if (item.displayLabel && !item.displayLabel->isEmpty()) return *item.displayLabel;
    if (!item.name.isEmpty()) return item.name;
    return item.url;
}

bool isUsableRoot(const QString& folder)
{
    return folder.startsWith(QLatin1Char('/')) && folder != QLatin1String("/");
}

}  // namespace

SystemCleanupExecutor::SystemCleanupExecutor(const Locations& locations, CleanupTools tools)
    : tools_(std::move(tools)), home_(Paths::standardize(locations.home()))
{
    for (const QString& folder : locations.places().applicationFolders) {
        const QString standardized = Paths::standardize(folder);
        if (isUsableRoot(standardized)) applicationFolders_.append(standardized);
    }
    if (const auto trash = locations.trashFolder()) trash_ = Paths::standardize(*trash);
}

SystemCleanupExecutor::SystemCleanupExecutor(const HomePlaces& places, CleanupTools tools)
    : SystemCleanupExecutor(Locations(places, Locations::Environment{}), std::move(tools))
{
}

// The record the Trash keeps for an item of its files folder ("files/<name>" has
// "info/<name>.trashinfo"); nothing for any other path, a lookalike "Trash/files" included.
// The item was listed where it really lies, so the Trash is compared where it really lies too:
// a Trash reached through a link keeps its records beside the files it leads to.
std::optional<QString> SystemCleanupExecutor::trashRecordOf(const QString& path) const
{
    if (!trash_) return std::nullopt;
    RealLocations real(home_);
    const QString files = real.of(*trash_ + QStringLiteral("/files"));
    if (Paths::parentPath(path) != files) return std::nullopt;
    return Paths::parentPath(files) + QStringLiteral("/info/") + path.mid(files.size() + 1) +
           QStringLiteral(".trashinfo");
}

std::optional<QString> SystemCleanupExecutor::applicationFolderHolding(const QString& path) const
{
    for (const QString& folder : applicationFolders_) {
        if (Paths::isStrictlyInside(path, folder)) return folder;
    }
    return std::nullopt;
}

qint64 SystemCleanupExecutor::deleteItem(const ScannableItem& item)
{
    const QString& key = item.enrichmentKey.rawValue;
    const QString label = labelOf(item);

    if (SimulatorDeletion::isSimulatorKey(key)) {
        const auto udid = SimulatorDeletion::simulatorUDID(item);
        if (!udid) throw SimulatorDeletionError::invalidUDID(label, key);
        SimulatorDeletion::deleteSimulator(*udid, tools_, label);
        // The tools do not say what they freed: the size the item was listed with stands for it.
        return item.size;
    }
    if (DockerDeletion::isDockerKey(key)) {
        // Docker's own folders, found while the tool did not answer, are Docker's to delete.
        if (key == QLatin1String("docker:unsupported")) throw DockerDeletionError::unsupportedOfflineTarget(label);
        const auto target = DockerDeletion::deletionTarget(item);
        if (!target) throw DockerDeletionError::invalidTarget(label, key);
        DockerDeletion::deleteTarget(*target, std::nullopt, tools_, label);
        return item.size;
    }
    return removeFile(item, label);
}

bool SystemCleanupExecutor::deletesAlongsideOthers(const ScannableItem& item) const
{
    const QString& key = item.enrichmentKey.rawValue;
    return !SimulatorDeletion::isSimulatorKey(key) && !DockerDeletion::isDockerKey(key);
}

std::optional<QString> SystemCleanupExecutor::refusalReason(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('/'))) return Localization::text(QStringLiteral("deletion.reason.notAbsolute"));
    // A name that was not valid UTF-8 came back with replacement characters: the path no longer
    // names the entry it was read from, and may name a sibling.
    if (!Paths::isNameable(path)) return Localization::text(QStringLiteral("deletion.reason.undecodable"));
    const QString standardized = Paths::standardize(path);
    const bool homeUsable = isUsableRoot(home_);
    if (homeUsable && (standardized == home_ || Paths::isStrictlyInside(home_, standardized)))
        return Localization::text(QStringLiteral("deletion.reason.homeOrAbove"));
    const bool inHome = homeUsable && Paths::isStrictlyInside(standardized, home_);
    const bool inApplications = applicationFolderHolding(standardized).has_value();
    if (!inHome && !inApplications)
        return Localization::text(QStringLiteral("deletion.reason.outside"));
    return std::nullopt;
}

qint64 SystemCleanupExecutor::removeFile(const ScannableItem& item, const QString& label) const
{
    if (const auto reason = refusalReason(item.url)) throw FileRemovalError::refused(label, item.url, *reason);
    // What was checked is what is removed: the standardized path, with no "." or ".." left in it.
    const QString path = Paths::standardize(item.url);
    const QString root = isUsableRoot(home_) && Paths::isStrictlyInside(path, home_)
                             ? home_
                             : applicationFolderHolding(path).value_or(QString());
    SafeRemove::Result removal = SafeRemove::removeItem(path, root);
    if (!removal.failures.empty()) {
        // What is left of an item the removal got into is measured again, so that its row shows it.
        const bool entered =
            removal.freedBytes > 0 ||
            std::any_of(removal.failures.begin(), removal.failures.end(), [&](const SafeRemove::Failure& failure) {
                return Paths::isStrictlyInside(failure.path, path);
            });
        std::optional<qint64> remaining;
        if (entered) remaining = DirectoryWalker().usage(QFile::encodeName(path));
        throw FileRemovalError::removalFailed(label, path, std::move(removal.failures), removal.freedBytes, remaining);
    }

    // A trashed item leaves no record behind for file managers to show as a broken entry; a
    // record that is already gone is no failure. A record is a regular file: anything else
    // there is not ours to remove.
    const auto record = trashRecordOf(path);
    if (!record || refusalReason(*record)) return removal.freedBytes;
    SafeRemove::Result recordRemoval = SafeRemove::removeRegularFile(*record, root);
    const qint64 freed = removal.freedBytes + recordRemoval.freedBytes;
    auto& recordFailures = recordRemoval.failures;
    std::erase_if(recordFailures, [&](const SafeRemove::Failure& failure) {
        return failure.error == ENOENT && (failure.path == *record || record->startsWith(failure.path + QLatin1Char('/')));
    });
    if (!recordFailures.empty())
        throw FileRemovalError::trashRecordLeft(label, *record, std::move(recordFailures), freed);
    return freed;
}

}  // namespace vessa
