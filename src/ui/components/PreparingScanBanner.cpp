/*
 * Builds a fixed strip for a scan that has not reported progress yet: a 16-pixel spinner and a
 * medium-weight localized title on the theme material, with a bottom divider from StripFrame. It
 * keeps no state and has no setters, so the text stays as it was localized at construction.
 */
#include "ui/components/PreparingScanBanner.h"

#include "model/Localization.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vessa {

PreparingScanBanner::PreparingScanBanner(QWidget* parent) : StripFrame(Divider::bottom, parent)
{
    setObjectName(QStringLiteral("preparingScanBanner"));
    setBackground(Theme::material());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(10);
    layout->addWidget(new BusySpinner(16, this));
    auto* title = Theme::plainLabel(Localization::text(QStringLiteral("banner.scanPreparing")), TextStyle::subheadline,
                                    Theme::hierarchical(Hierarchy::primary), this);
    title->setFont(Theme::font(TextStyle::subheadline, QFont::Medium));
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    // The stretch keeps the spinner and title packed at the leading edge.
    layout->addStretch(1);
}

}  // namespace vessa
