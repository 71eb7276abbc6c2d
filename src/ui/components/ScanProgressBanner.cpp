/*
 * Builds a banner with a spinner, a title and a cancel button above the current path, a counts
 * line and a determinate bar. setProgress replaces all three displays from one ScanProgress and
 * remembers nothing between calls. A click on the cancel button is forwarded as cancelRequested,
 * and the owner is the one that stops the scan.
 */
#include "ui/components/ScanProgressBanner.h"

#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/OneLineLabel.h"
#include "ui/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace vessa {
namespace {
// The bar runs from 0 to 1000 instead of 0 to 100, so a fraction moves it in steps of 0.1% rather
// than whole percents.
constexpr int barSteps = 1000;
}

ScanProgressBanner::ScanProgressBanner(QWidget* parent) : StripFrame(Divider::bottom, parent)
{
    setObjectName(QStringLiteral("scanProgressBanner"));
    setBackground(Theme::material());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new BusySpinner(16, this));
    auto* title = Theme::plainLabel(Localization::text(QStringLiteral("banner.indexing")), TextStyle::subheadline,
                                    Theme::hierarchical(Hierarchy::primary), this);
    title->setFont(Theme::font(TextStyle::subheadline, QFont::Medium));
    header->addWidget(title);
    header->addStretch(1);
    cancel_ = new QPushButton(Localization::text(QStringLiteral("action.cancel")), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setFont(Theme::font(TextStyle::caption));
    header->addWidget(cancel_);
    layout->addLayout(header);

    // Long paths are elided in the middle, which keeps both the root and the file name visible.
    path_ = new OneLineLabel(Qt::ElideMiddle, this);
    path_->setObjectName(QStringLiteral("path"));
    path_->setFont(Theme::font(TextStyle::caption));
    Theme::setTextColor(path_, Theme::hierarchical(Hierarchy::secondary));
    layout->addWidget(path_);

    counts_ = Theme::plainLabel(QString(), TextStyle::caption2, Theme::hierarchical(Hierarchy::secondary), this);
    counts_->setObjectName(QStringLiteral("counts"));
    layout->addWidget(counts_);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    layout->addWidget(bar_);

    // This connects a signal to a signal, so the banner itself stops nothing.
    connect(cancel_, &QPushButton::clicked, this, &ScanProgressBanner::cancelRequested);
}

void ScanProgressBanner::setProgress(const ScanProgress& progress)
{
    path_->setFullText(progress.currentPath);
    counts_->setText(LocalizedStrings::bannerScanProgress(
        progress.directoriesVisited, sharedByteCountFormatter().string(progress.bytesIndexed), progress.candidatesFound));
    // A NaN or infinite estimate shows an empty bar. Finite values are clamped to 0..1, so 1.7
    // fills the bar and -0.2 empties it.
    const double fraction = std::isfinite(progress.estimatedFraction) ? qBound(0.0, progress.estimatedFraction, 1.0) : 0.0;
    // Example: 0.4567 * 1000 = 456.7, which rounds to 457.
    bar_->setValue(int(std::lround(fraction * barSteps)));
}

}  // namespace vessa
