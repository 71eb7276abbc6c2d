#pragma once

#include "model/CleanupGroup.h"
#include "ui/components/StripFrame.h"

#include <QString>
#include <QtGlobal>
#include <vector>

class QHBoxLayout;

namespace vessa {

class AIRefiningChip;
class CleanupViewModel;
class ScanReviewChip;
class StorageBar;
class StorageLegend;

// The summary above the cleanup list: a bar and legend of the shown sections, one line of what
// was indexed, found, shown and selected, and a chip while the on-device model is at work. A
// click on a bar segment asks for the list to scroll to that section's first group.
class CleanupHeroView : public StripFrame {
    Q_OBJECT

public:
    enum class Chip { none, reviewing, refining };

    // The texts of the summary line, in order, separators included, and the chip.
    struct Summary {
        struct Part {
            QString text;
            bool isSeparator = false;
            bool isEmphasized = false;  // medium weight, default colour
            friend bool operator==(const Part&, const Part&) = default;
        };
        std::vector<Part> parts;
        Chip chip = Chip::none;
    };
    static Summary summarize(qint64 indexedBytes, qint64 foundTotalBytes, qint64 totalBytes, qint64 selectedBytes,
                             bool isReviewing, qint64 analyzingGroupCount);

    explicit CleanupHeroView(CleanupViewModel& viewModel, QWidget* parent = nullptr);

    // Re-reads the figures. The list's own figures (segments, shown bytes, groups being
    // analysed) are read again only when the list changed; selectedBytes comes from the same
    // selection snapshot the action bar reads, so the two always agree.
    void refresh(qint64 selectedBytes, bool listChanged);
    // The bar's segments, one per shown section, made from the sections the list shows.
    void setSegments(const std::vector<StorageSegment>& segments);
    const Summary& summary() const { return summary_; }

signals:
    void scrollToGroupRequested(const QString& groupID);

private:
    // One label per part of summary_, made anew.
    void showSummaryParts();

    CleanupViewModel& viewModel_;
    Summary summary_;
    qint64 totalBytes_ = 0;
    qint64 analyzingGroupCount_ = 0;
    StorageBar* bar_;
    StorageLegend* legend_;
    QWidget* summaryRow_;
    QHBoxLayout* summaryParts_;
    AIRefiningChip* refiningChip_;
    ScanReviewChip* reviewChip_;
};

}  // namespace vessa
