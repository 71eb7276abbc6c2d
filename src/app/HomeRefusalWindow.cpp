/*
 * Builds the window shown for a refused home folder, with localized titles and one message chosen
 * by the kind of refusal.
 */
#include "app/HomeRefusalWindow.h"

#include "model/Localization.h"

namespace vessa {

QString HomeRefusalWindow::message(const HomeFolder::Resolution& resolution)
{
    switch (resolution.refusal) {
        case HomeFolder::Refusal::rootFolder: return Localization::text(QStringLiteral("homeFolder.refused.root"));
        case HomeFolder::Refusal::notAFolder:
            return Localization::formatted(QStringLiteral("homeFolder.refused.notAFolder"), {resolution.path},
                                           resolution.path);
        // Both fall through to the generic text; none does not normally reach here, since
        // firstWindow opens this window only for a refusal.
        case HomeFolder::Refusal::unknown:
        case HomeFolder::Refusal::none: break;
    }
    return Localization::text(QStringLiteral("homeFolder.refused.unknown"));
}

HomeRefusalWindow::HomeRefusalWindow(const HomeFolder::Resolution& resolution, QWidget* parent)
    : RefusalWindow(QStringLiteral("homeRefusal"), Localization::text(QStringLiteral("homeFolder.refused.windowTitle")),
                    Localization::text(QStringLiteral("homeFolder.refused.title")), {message(resolution)}, {}, parent)
{
}

}  // namespace vessa
