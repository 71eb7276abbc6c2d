/*
 * Shows either a tinted rating capsule or an analysing row with a shimmering dot and a label, and
 * only one of them is visible at a time. Construction builds both parts, then routes the initial
 * state through setSafety. setSafety is the only place where text, colours, visibility and the
 * accessible name are set, and it does nothing when neither value changed.
 */
#include "ui/components/SafetyBadge.h"

#include "model/Localization.h"
#include "ui/components/CapsuleLabel.h"
#include "ui/components/SkeletonBar.h"
#include "ui/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vessa {

// Defaults to seguro and not analysing.
SafetyBadge::SafetyBadge(QWidget* parent) : SafetyBadge(Safety::seguro, false, parent) {}

SafetyBadge::SafetyBadge(Safety safety, bool isAnalyzing, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    rating_ = new CapsuleLabel(this);
    rating_->setObjectName(QStringLiteral("safetyRating"));
    rating_->setFont(Theme::font(TextStyle::caption2, QFont::Medium));
    rating_->setContentsMargins(7, 2, 7, 2);
    layout->addWidget(rating_);

    analyzingRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(analyzingRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    dot_ = new SkeletonBar(10, 10, 5, analyzingRow_);
    dot_->setObjectName(QStringLiteral("analyzingDot"));
    dot_->setShimmering(true);
    analyzingText_ = Theme::plainLabel(Localization::text(QStringLiteral("safety.analyzing")), TextStyle::caption2,
                                       Theme::color(NamedColor::VessaMuted), analyzingRow_);
    analyzingText_->setObjectName(QStringLiteral("analyzingLabel"));
    row->addWidget(dot_);
    row->addWidget(analyzingText_);
    layout->addWidget(analyzingRow_);

    safety_ = safety == Safety::risco ? Safety::seguro : Safety::risco;  // so that setSafety applies
    analyzing_ = !isAnalyzing;
    setSafety(safety, isAnalyzing);
}

void SafetyBadge::setSafety(Safety safety, bool isAnalyzing)
{
    if (safety_ == safety && analyzing_ == isAnalyzing) return;
    safety_ = safety;
    analyzing_ = isAnalyzing;
    // Rating text and colours are refreshed even while the capsule is hidden, so it is already
    // current when analysis ends.
    const QColor color = Theme::color(colorName(safety));
    rating_->setText(Localization::text(labelKey(safety)));
    Theme::setTextColor(rating_, color);
    QColor tint = color;
    // The fill is the rating colour at 15% alpha, behind text in the full colour.
    tint.setAlphaF(0.15f);
    rating_->setFill(tint);
    rating_->setVisible(!isAnalyzing);
    analyzingRow_->setVisible(isAnalyzing);
    // Screen readers get the text of whichever part is visible.
    setAccessibleName(isAnalyzing ? analyzingText_->text() : rating_->text());
}

QString SafetyBadge::labelKey(Safety safety)
{
    // The key is "safety." followed by the raw value, and setSafety looks it up through
    // Localization.
    return QStringLiteral("safety.") + safetyRawValue(safety);
}

NamedColor SafetyBadge::colorName(Safety safety)
{
    switch (safety) {
        case Safety::seguro: return NamedColor::VessaAccentGreen;
        case Safety::revisar: return NamedColor::VessaWarning;
        case Safety::risco: return NamedColor::VessaDestructive;
    }
    // Reached only for a value outside the three cases, for example one cast from an unchecked
    // integer. It falls back to muted.
    return NamedColor::VessaMuted;
}

}  // namespace vessa
