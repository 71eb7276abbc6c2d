/*
 * Builds a header row with a title, a subtotal, an optional note on shared bytes and a
 * select/deselect button, all created empty; setValues fills them in. The button only emits
 * toggleRequested; whoever listens decides what changes and calls setValues again.
 */
#include "ui/components/CleanupSectionHeader.h"

#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vessa {

CleanupSectionHeader::CleanupSectionHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionHeader"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 6);
    layout->setSpacing(8);
    title_ = Theme::plainLabel(QString(), TextStyle::subheadline, Theme::color(NamedColor::VessaMutedLight), this);
    title_->setObjectName(QStringLiteral("title"));
    QFont titleFont = Theme::font(TextStyle::subheadline, QFont::DemiBold);
    // Extra letter spacing goes with the uppercased title that setValues sets.
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    title_->setFont(titleFont);
    subtotal_ = Theme::plainLabel(QString(), TextStyle::caption, Theme::color(NamedColor::VessaSlate), this);
    subtotal_->setObjectName(QStringLiteral("subtotal"));
    shares_ = Theme::plainLabel(QString(), TextStyle::caption, Theme::color(NamedColor::VessaMuted), this);
    shares_->setObjectName(QStringLiteral("shares"));
    // Hidden until setValues reports a nonzero shared byte count.
    shares_->hide();
    toggle_ = new QPushButton(this);
    toggle_->setObjectName(QStringLiteral("toggleButton"));
    toggle_->setFlat(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFont(Theme::font(TextStyle::caption));
    Theme::setTextColor(toggle_, Theme::hierarchical(Hierarchy::secondary));
    layout->addWidget(title_);
    layout->addWidget(subtotal_);
    layout->addWidget(shares_);
    // The stretch pushes the toggle button to the trailing edge, whatever the length of the
    // labels.
    layout->addStretch(1);
    layout->addWidget(toggle_);
    connect(toggle_, &QPushButton::clicked, this, &CleanupSectionHeader::toggleRequested);
}

void CleanupSectionHeader::setValues(const QString& title, qint64 subtotal, qint64 sharedBytes, TriState selection)
{
    title_->setText(title.toUpper());
    subtotal_->setText(sharedByteCountFormatter().string(subtotal));
    const QString shared = sharedByteCountFormatter().string(sharedBytes);
    // A middle dot separates the shares note from the subtotal beside it.
    shares_->setText(QStringLiteral("\u00B7 ") + LocalizedStrings::figureShares(shared));
    shares_->setToolTip(LocalizedStrings::figureSharesHelp(shared));
    // Screen readers get the same explanation that the tooltip shows on hover.
    shares_->setAccessibleDescription(shares_->toolTip());
    shares_->setVisible(sharedBytes > 0);
    // Only a fully selected section offers to deselect; a section that is off or mixed offers to
    // select all.
    toggle_->setText(Localization::text(selection == TriState::on ? QStringLiteral("section.deselectAll")
                                                                  : QStringLiteral("section.selectAll")));
}

}  // namespace vessa
