/*
 * Builds the strip above the cleanup list and keeps its summary line in step with the view model.
 * summarize is a pure function from figures to an ordered list of text parts plus a chip choice.
 * refresh feeds it from the view model and caches the list-wide figures between list changes. It
 * then either updates the label texts in place or, when the pattern of separators and emphasis
 * changes, rebuilds the labels through showSummaryParts. A bar segment click is turned into the
 * section's first group id from the view model and sent out as scrollToGroupRequested.
 */
#include "ui/screens/CleanupHeroView.h"

#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/AIRefiningChip.h"
#include "ui/components/ScanReviewChip.h"
#include "ui/components/StorageBar.h"
#include "ui/components/StorageLegend.h"
#include "ui/components/Theme.h"
#include "viewmodels/CleanupViewModel.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QLabel>
#include <QVBoxLayout>

namespace vessa {

CleanupHeroView::Summary CleanupHeroView::summarize(qint64 indexedBytes, qint64 foundTotalBytes, qint64 totalBytes,
                                                    qint64 selectedBytes, bool isReviewing, qint64 analyzingGroupCount)
{
    const auto& bytes = sharedByteCountFormatter();
    // The separator is looked up in the catalog like any other text.
    const QString separator = Localization::text(QStringLiteral("·"));
    Summary summary;
    auto add = [&](QString text, bool emphasized) { summary.parts.push_back({std::move(text), false, emphasized}); };
    auto separate = [&] { summary.parts.push_back({separator, true, false}); };
    // Example: indexed 0, found 5 MB, shown 5 MB, selected 0 gives candidates, separator,
    // selected. With shown 3 MB below found 5 MB, a separator and the shown part come after
    // candidates. An indexed figure of at least one byte puts its part and a separator first.
    if (indexedBytes >= 1) {
        add(LocalizedStrings::heroIndexed(bytes.string(indexedBytes)), true);
        separate();
    }
    add(LocalizedStrings::heroCandidates(bytes.string(foundTotalBytes)), true);
    if (totalBytes < foundTotalBytes) {
        separate();
        add(LocalizedStrings::heroVisible(bytes.string(totalBytes)), false);
    }
    separate();
    add(LocalizedStrings::heroSelected(bytes.string(selectedBytes)), false);
    // Reviewing takes precedence over refining. With neither, the chip stays none.
    if (isReviewing) {
        summary.chip = Chip::reviewing;
    } else if (analyzingGroupCount >= 1) {
        summary.chip = Chip::refining;
    }
    return summary;
}

CleanupHeroView::CleanupHeroView(CleanupViewModel& viewModel, QWidget* parent)
    : StripFrame(Divider::bottom, parent), viewModel_(viewModel)
{
    setObjectName(QStringLiteral("hero"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(10);
    bar_ = new StorageBar(this);
    bar_->setBarHeight(14);
    bar_->setMinSegmentWidth(6);
    // A section without a first group makes the click do nothing.
    bar_->setOnSelectSegment([this](const StorageSegment& segment) {
        if (const auto group = viewModel_.firstGroupIDInSection(segment.id)) emit scrollToGroupRequested(*group);
    });
    layout->addWidget(bar_);
    legend_ = new StorageLegend(this);
    layout->addWidget(legend_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    summaryRow_ = new QWidget(this);
    summaryRow_->setObjectName(QStringLiteral("summary"));
    summaryParts_ = new QHBoxLayout(summaryRow_);
    summaryParts_->setContentsMargins(0, 0, 0, 0);
    summaryParts_->setSpacing(8);
    row->addWidget(summaryRow_);
    row->addStretch(1);
    refiningChip_ = new AIRefiningChip(0, this);
    refiningChip_->setObjectName(QStringLiteral("refiningChip"));
    row->addWidget(refiningChip_);
    reviewChip_ = new ScanReviewChip(this);
    reviewChip_->setObjectName(QStringLiteral("reviewChip"));
    row->addWidget(reviewChip_);
    layout->addLayout(row);
    // Builds the first labels with nothing selected. summary_ starts with no parts, so the shape
    // check fails and showSummaryParts runs.
    refresh(0, true);
}

void CleanupHeroView::setSegments(const std::vector<StorageSegment>& segments)
{
    bar_->setSegments(segments);
    legend_->setSegments(segments);
}

void CleanupHeroView::showSummaryParts()
{
    // Empties the row the same way as the inspector's findings slot: each label is deleted
    // together with its layout item.
    while (auto* item = summaryParts_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor muted = Theme::color(NamedColor::VessaMuted);
    for (const auto& part : summary_.parts) {
        QLabel* label = nullptr;
        // Separators are body text in the muted colour. Emphasized parts are callout text, medium
        // weight, in the primary colour. All other parts are muted callout text.
        if (part.isSeparator) {
            label = Theme::plainLabel(part.text, TextStyle::body, muted, summaryRow_);
        } else if (part.isEmphasized) {
            label = Theme::plainLabel(part.text, TextStyle::callout, Theme::hierarchical(Hierarchy::primary), summaryRow_);
            label->setFont(Theme::font(TextStyle::callout, QFont::Medium));
        } else {
            label = Theme::plainLabel(part.text, TextStyle::callout, muted, summaryRow_);
        }
        summaryParts_->addWidget(label);
        // A layout shows a new child of a shown parent only on a later turn of the event loop;
        // the line is part of this frame.
        label->show();
    }
}

void CleanupHeroView::refresh(qint64 selectedBytes, bool listChanged)
{
    if (listChanged) {
        // These are cached, so a call with listChanged false walks no groups and keeps the last
        // shown total and refining count.
        totalBytes_ = viewModel_.totalBytes();
        analyzingGroupCount_ = 0;
        // A group is analysed only while some key is: with none, no group is, and a large list
        // is not walked for it.
        if (!viewModel_.analyzingKeys().empty()) {
            for (const auto& group : viewModel_.groups()) {
                if (viewModel_.resolvedEnrichmentForGroup(group).isAnalyzing) ++analyzingGroupCount_;
            }
        }
    }
    const qint64 analyzing = analyzingGroupCount_;
    Summary next = summarize(viewModel_.indexedBytes(), viewModel_.foundTotalBytes(), totalBytes_, selectedBytes,
                             viewModel_.isReviewing(), analyzing);
    // The four-iterator std::equal also compares lengths, so parts added or removed count as a
    // change of shape. The text itself is left out of the comparison.
    const bool sameShape = std::equal(next.parts.begin(), next.parts.end(), summary_.parts.begin(),
                                      summary_.parts.end(), [](const Summary::Part& a, const Summary::Part& b) {
                                          return a.isSeparator == b.isSeparator && a.isEmphasized == b.isEmphasized;
                                      });
    summary_ = std::move(next);
    // The count check also covers a row whose labels do not match summary_, which makes it
    // rebuild.
    if (sameShape && summaryParts_->count() == int(summary_.parts.size())) {
        // Only figures changed (a delete shrinks the selection batch by batch): the labels
        // keep their place and take the new texts.
        for (int index = 0; index < summaryParts_->count(); ++index) {
            auto* label = static_cast<QLabel*>(summaryParts_->itemAt(index)->widget());
            // Only labels whose text differs are set.
            if (label->text() != summary_.parts[size_t(index)].text) label->setText(summary_.parts[size_t(index)].text);
        }
    } else {
        showSummaryParts();
    }
    // The count is set even while the chip is hidden.
    refiningChip_->setCount(analyzing);
    refiningChip_->setVisible(summary_.chip == Chip::refining);
    reviewChip_->setVisible(summary_.chip == Chip::reviewing);
}

}  // namespace vessa
