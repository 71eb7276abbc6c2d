/*
 * Joins the page title and the localized application name with a spaced em dash.
 */
#include "ui/components/WindowTitle.h"

#include "model/Localization.h"

namespace vessa::WindowTitle {

QString of(const QString& page)
{
    return page + QStringLiteral(" \u2014 ") + Localization::text(QStringLiteral("app.name"));
}

}  // namespace vessa::WindowTitle
