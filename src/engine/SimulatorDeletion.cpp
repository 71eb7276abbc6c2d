#include "engine/SimulatorDeletion.h"

#include "engine/DeletionErrors.h"

#include <QRegularExpression>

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
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    const QString& key = item.enrichmentKey.rawValue;
    if (!key.startsWith(prefix)) return std::nullopt;
    const QString udid = key.mid(prefix.size());
    if (!uuid.match(udid).hasMatch()) return std::nullopt;
    return udid;
}

void deleteSimulator(const QString& udid, const CleanupTools& tools, const QString& item)
{
    const QStringList args = {QStringLiteral("simctl"), QStringLiteral("delete"), udid};
    const int status = tools.commandRunner().run(tools.xcrunPath, args, tools.toolTimeLimit).status;
    if (status != 0)
        throw SimulatorDeletionError::deleteFailed(item, udid, status, QStringList{tools.xcrunPath} + args);
}

}  // namespace vessa::SimulatorDeletion
