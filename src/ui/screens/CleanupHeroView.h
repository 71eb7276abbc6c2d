#pragma once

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

    void refresh();
    const Summary& summary() const { return summary_; }

signals:
    void scrollToGroupRequested(const QString& groupID);

private:
    CleanupViewModel& viewModel_;
    Summary summary_;
    StorageBar* bar_;
    StorageLegend* legend_;
    QWidget* summaryRow_;
    QHBoxLayout* summaryParts_;
    AIRefiningChip* refiningChip_;
    ScanReviewChip* reviewChip_;
};

}  // namespace vessa
