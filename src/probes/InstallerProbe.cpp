/*
 * Finds installer files directly in the home folder, its Downloads and its Desktop, and sizes them
 * in parallel. scanFolder() filters each listing by extension and uses a shared taken set so one
 * location is offered once. Each candidate gets a key from installerKey(), so versions of one
 * product group together.
 */
#include "probes/InstallerProbe.h"

#include "model/DisplayName.h"
#include "platform/FolderListing.h"

namespace vessa {

const QSet<QString>& InstallerProbe::installerExtensions()
{
    // Disk images and packages of the Mac, and the packages and installers of Linux.
    static const QSet<QString> extensions{QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("xip"),
                                          QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("run")};
    return extensions;
}

EnrichmentKey InstallerProbe::installerKey(const QString& fileName)
{
    // Only .dmg is stripped, case-insensitively: "Tool.DMG" gives "Tool", while "tool.pkg" stays
    // whole.
    const QString base = fileName.toLower().endsWith(QLatin1String(".dmg")) ? fileName.chopped(4) : fileName;
    QString normal = DisplayName::humanizedName(base).toLower();
    // When humanizing leaves nothing, the lower-cased base stands in for it.
    if (normal.isEmpty()) normal = base.toLower();
    return EnrichmentKey{QStringLiteral("installer:") + normal};
}

void InstallerProbe::scanFolder(const FileUrl& folder, const ProbeContext& context,
                                std::vector<ParallelSizeInput>& candidates, QSet<QString>& taken, SkippedNames& skipped)
{
    const auto entries = listFolder(folder, false, skipped);
    // A folder that cannot be listed contributes nothing.
    if (!entries) return;
    for (const FolderEntry& entry : *entries) {
        if (context.stop.stop_requested()) return;
        const QString extension = nameExtension(entry.name);
        if (extension.isEmpty() || !installerExtensions().contains(extension)) continue;
        const FileUrl url = folder + QLatin1Char('/') + entry.name;
        if (taken.contains(url)) continue;
        // The candidate built below has no label, turns off preferDiskUsage and link-aware sizing,
        // and sets minBytes to 1.
        taken.insert(url);
        // Installer packages can be folders; a link is examined as the link it is.
        candidates.push_back(
            ParallelSizeInput{url, entry.isDirectory(), installerKey(entry.name), std::nullopt, false, false, 1});
    }
}

ProbeResult InstallerProbe::run(const ProbeContext& context) const
{
    std::vector<ParallelSizeInput> candidates;
    QSet<QString> taken;
    const Locations locations = locationsOf(context);
    QStringList folders{locations.home()};
    folders << locations.folders(QStringList{QStringLiteral("Downloads"), QStringLiteral("Desktop")});
    SkippedNames skipped;
    for (const QString& folder : folders) scanFolder(folder, context, candidates, taken, skipped);
    return withSkippedNames(makeResult(metadata_, sizeInParallel(candidates, context), {}), skipped);
}

}  // namespace vessa
