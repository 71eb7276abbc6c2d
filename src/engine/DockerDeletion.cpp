/*
 * Turns Docker item keys into removal targets and runs the matching docker command. deletionTarget
 * parses a key into an image, volume or build-cache prune; arguments builds the fixed command
 * line; deleteTarget runs it through the tools' command runner, locating a docker binary first
 * when no path is given.
 */
#include "engine/DockerDeletion.h"

#include "engine/DeletionErrors.h"

#include <QRegularExpression>

namespace vessa::DockerDeletion {

namespace {

const QLatin1String imagePrefix("docker:image:");
const QLatin1String volumePrefix("docker:volume:");
const QLatin1String prunePrefix("docker:prune:");

bool isImageId(const QString& id)
{
    // \A and \z anchor the whole string, so trailing text fails; "sha256:" followed by 64 hex
    // digits is the longest id accepted.
    static const QRegularExpression rule(QStringLiteral("\\A(sha256:)?[0-9A-Fa-f]{12,64}\\z"));
    return rule.match(id).hasMatch();
}

}  // namespace

bool isDockerKey(const QString& key)
{
    return key.startsWith(QLatin1String("docker:"), Qt::CaseInsensitive);
}

std::optional<DockerDeletionTarget> deletionTarget(const ScannableItem& item)
{
    const QString& key = item.enrichmentKey.rawValue;
    if (key.startsWith(imagePrefix)) {
        const QString id = key.mid(imagePrefix.size());
        if (isImageId(id)) return DockerDeletionTarget::image(id);
        // A key with the image prefix but a bad id gives nothing instead of being tried against
        // the other prefixes.
        return std::nullopt;
    }
    if (key.startsWith(volumePrefix)) {
        const QString name = key.mid(volumePrefix.size());
        if (DockerProbes::isValidVolumeName(name)) return DockerDeletionTarget::volume(name);
        return std::nullopt;
    }
    // Only the build-cache prune comes from a key; the images and volumes kinds are reached only
    // through a target made directly.
    if (key == prunePrefix + QLatin1String("buildcache"))
        return DockerDeletionTarget::prune(DockerPruneKind::buildcache);
    return std::nullopt;
}

QStringList arguments(const DockerDeletionTarget& target)
{
    switch (target.kind) {
        case DockerDeletionTarget::Kind::image: return {QStringLiteral("rmi"), QStringLiteral("-f"), target.name};
        case DockerDeletionTarget::Kind::volume:
            return {QStringLiteral("volume"), QStringLiteral("rm"), QStringLiteral("-f"), target.name};
        // Prune falls through to the second switch, which picks the command by pruneKind; build
        // cache ends at the final return.
        case DockerDeletionTarget::Kind::prune: break;
    }
    switch (target.pruneKind) {
        case DockerPruneKind::images:
            return {QStringLiteral("image"), QStringLiteral("prune"), QStringLiteral("-a"), QStringLiteral("-f")};
        case DockerPruneKind::volumes: return {QStringLiteral("volume"), QStringLiteral("prune"), QStringLiteral("-f")};
        case DockerPruneKind::buildcache: break;
    }
    return {QStringLiteral("builder"), QStringLiteral("prune"), QStringLiteral("-a"), QStringLiteral("-f")};
}

std::optional<QString> locateDockerBinary(const CleanupTools& tools)
{
    return DockerProbes::locateDockerBinary({QStringLiteral("info")}, tools.commandRunner(), tools.dockerLocations,
                                            tools.locateTimeLimit);
}

void deleteTarget(const DockerDeletionTarget& target, const std::optional<QString>& dockerPath,
                  const CleanupTools& tools, const QString& item)
{
    // A given path is used as it is; only an absent one triggers the probe.
    const std::optional<QString> tool = dockerPath ? dockerPath : locateDockerBinary(tools);
    if (!tool) throw DockerDeletionError::dockerNotAvailable(item);
    const QStringList args = arguments(target);
    const int status = tools.commandRunner().run(*tool, args, tools.toolTimeLimit).status;
    // Any non-zero exit status fails, and the error carries the full command line, tool first.
    if (status != 0) throw DockerDeletionError::deleteFailed(item, QStringList{*tool} + args, status);
}

}  // namespace vessa::DockerDeletion
