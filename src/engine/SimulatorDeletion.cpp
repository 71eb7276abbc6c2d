/*
 * Tells simulator items apart by their enrichment key, extracts a canonical UDID from them and
 * deletes that simulator through the command runner, turning a nonzero exit status into an error.
 */
#include "engine/SimulatorDeletion.h"

#include "engine/DeletionErrors.h"
#include "probes/SimulatorProbes.h"

namespace vessa::SimulatorDeletion {

namespace {

const QLatin1String prefix("simulator:");

}  // namespace

bool isSimulatorKey(const QString& key)
{
    return key.startsWith(prefix, Qt::CaseInsensitive);
}

std::optional<QString> simulatorUDID(const ScannableItem& item)
{
    const QString& key = item.enrichmentKey.rawValue;
    // This match is case sensitive, unlike isSimulatorKey: "Simulator:<uuid>" counts as a
    // simulator key yet yields no UDID.
    if (!key.startsWith(prefix)) return std::nullopt;
    const QString udid = key.mid(prefix.size());
    if (!SimulatorProbe::isCanonicalUuid(udid)) return std::nullopt;
    return udid;
}

void deleteSimulator(const QString& udid, const CleanupTools& tools, const QString& item)
{
    const QStringList args = {QStringLiteral("simctl"), QStringLiteral("delete"), udid};
    const int status = tools.commandRunner().run(tools.xcrunPath, args, tools.toolTimeLimit).status;
    // Only the exit status is checked. The thrown error carries the full command line, xcrun's
    // path first.
    if (status != 0)
        throw SimulatorDeletionError::deleteFailed(item, udid, status, QStringList{tools.xcrunPath} + args);
}

}  // namespace vessa::SimulatorDeletion
