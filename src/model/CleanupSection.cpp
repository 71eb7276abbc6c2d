/*
 * Defines the six fixed sections with their ids, English titles and sort indices 0 to 5. It also
 * maps a section id to its accent colour by exact, case-sensitive comparison.
 */
#include "model/CleanupSection.h"

namespace vessa {

CleanupSection CleanupSection::system()
{
    return {"system", "System", 0};
}
CleanupSection CleanupSection::apps()
{
    return {"apps", "Apps", 1};
}
CleanupSection CleanupSection::caches()
{
    return {"caches", "Caches", 2};
}
CleanupSection CleanupSection::development()
{
    return {"development", "Development", 3};
}
CleanupSection CleanupSection::downloads()
{
    return {"downloads", "Downloads", 4};
}
CleanupSection CleanupSection::installers()
{
    return {"installers", "Installers", 5};
}

NamedColor CleanupSection::accentColor(const QString& sectionId)
{
    if (sectionId == QLatin1String("system")) return NamedColor::VessaAccentCyan;
    // Apps and caches share one accent, so colour alone does not tell these two sections apart.
    if (sectionId == QLatin1String("apps") || sectionId == QLatin1String("caches"))
        return NamedColor::VessaAccentPurple;
    if (sectionId == QLatin1String("development")) return NamedColor::VessaAccentGreen;
    if (sectionId == QLatin1String("downloads")) return NamedColor::VessaAccentPink;
    if (sectionId == QLatin1String("installers")) return NamedColor::VessaSlate;
    // "System" with a capital letter falls through to here as well.
    return NamedColor::VessaMuted;
}

}  // namespace vessa
