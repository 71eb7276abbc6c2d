/*
 * Builds the small marks a cleanup row shows: a tinted capsule for the item's safety level, a
 * plain muted caption while analysis is still running, and one local-details caption that serves
 * as both AI marks. Each call makes a new widget with the given parent as its owner.
 */
#include "ui/components/CleanupBadges.h"

#include "model/Localization.h"
#include "ui/components/CapsuleLabel.h"
#include "ui/components/Theme.h"

namespace vessa::CleanupBadges {
namespace {

QWidget* localDetails(QWidget* parent)
{
    auto* label = Theme::plainLabel(Localization::text(QStringLiteral("chip.localDetails")), TextStyle::caption2,
                                    Theme::color(NamedColor::VessaMuted), parent);
    label->setAccessibleName(Localization::text(QStringLiteral("a11y.localDetails")));
    return label;
}

}  // namespace

QWidget* safety(Safety safety, bool isAnalyzing, QWidget* parent)
{
    if (isAnalyzing) {
        return Theme::plainLabel(Localization::text(QStringLiteral("safety.analyzing")), TextStyle::caption2,
                                 Theme::color(NamedColor::VessaMuted), parent);
    }
    // The seguro green is the starting point, so any Safety value other than revisar or risco gets
    // the green capsule with the seguro text.
    NamedColor color = NamedColor::VessaAccentGreen;
    QString key = QStringLiteral("safety.seguro");
    if (safety == Safety::revisar) {
        color = NamedColor::VessaWarning;
        key = QStringLiteral("safety.revisar");
    } else if (safety == Safety::risco) {
        color = NamedColor::VessaDestructive;
        key = QStringLiteral("safety.risco");
    }
    auto* badge = new CapsuleLabel(parent);
    badge->setObjectName(QStringLiteral("safetyBadge"));
    badge->setText(Localization::text(key));
    badge->setFont(Theme::font(TextStyle::caption2, QFont::Medium));
    Theme::setTextColor(badge, Theme::color(color));
    QColor fill = Theme::color(color);
    // The fill is the text colour at 15% opacity, so every capsule reads as a light tint of its
    // own colour.
    fill.setAlphaF(0.15);
    badge->setFill(fill);
    badge->setContentsMargins(7, 2, 7, 2);
    return badge;
}

// The discovered and refined marks look the same: each call returns a fresh local-details caption,
// so the widget alone cannot tell them apart.
QWidget* aiDiscovered(QWidget* parent)
{
    return localDetails(parent);
}

QWidget* aiRefined(QWidget* parent)
{
    return localDetails(parent);
}

}  // namespace vessa::CleanupBadges
