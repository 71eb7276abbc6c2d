#pragma once

#include "model/CleanupGroup.h"
#include "model/Safety.h"
#include "ui/components/CleanupItemRow.h"

#include <QColor>
#include <QSet>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;

namespace vessa {

class AIBadge;
class AIDiscoveredBadge;
class CleanupItemList;
class OneLineLabel;
class SafetyBadge;
class TriStateCheckbox;

// What a group row shows, resolved by its owner: plain values only.
struct CleanupGroupRowData {
    QString id;
    QString title;  // the resolved friendly name
    QString icon;   // symbol name
    QColor accent;  // the section's colour
    QString subtitle;
    Safety safety = Safety::seguro;
    bool isAnalyzing = false;
    bool isAIDiscovered = false;
    bool isAIRefined = false;
    qint64 totalBytes = 0;
    TriState selection = TriState::off;
    std::vector<CleanupItemRow> items;  // used when the row has no item source
};

// One cleanup group: a checkbox for the whole group and a header that opens and closes the
// item rows below it. Item rows are made the first time the group is opened.
class CleanupGroupRow : public QWidget {
    Q_OBJECT

public:
    explicit CleanupGroupRow(CleanupGroupRowData data, QWidget* parent = nullptr);

    void setData(CleanupGroupRowData data);
    // Where the item rows come from when the group is open: a large list is only worth
    // building for the groups the user opens.
    void setItemSource(std::function<std::vector<CleanupItemRow>()> source);
    // Shows a new selection: the group's checkbox and the open item rows, without rebuilding
    // the rows.
    void showSelection(TriState groupState, const QSet<FileUrl>& selectedIDs);
    const CleanupGroupRowData& data() const { return data_; }
    QString groupID() const { return data_.id; }

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void toggleExpanded();
    // 0 pointing right (closed), 90 pointing down (open); moves with the list's spring.
    qreal chevronAngle() const { return chevronAngle_; }
    // Nothing until the group is first opened.
    CleanupItemList* itemList() const { return itemList_; }
    TriStateCheckbox* checkbox() const { return checkbox_; }

signals:
    void groupToggleRequested();
    void itemToggleRequested(const FileUrl& id, bool selected);
    void revealRequested(const FileUrl& url);
    void expandedChanged(bool expanded);

private:
    void refreshHeader();
    void animateRows();
    void rowsSettled();
    std::vector<CleanupItemRow> itemRows() const;

    CleanupGroupRowData data_;
    std::function<std::vector<CleanupItemRow>()> itemSource_;
    bool expanded_ = false;
    qreal chevronAngle_ = 0;
    TriStateCheckbox* checkbox_;
    QWidget* header_;
    QWidget* iconTile_;
    QHBoxLayout* titleLine_;
    OneLineLabel* title_;
    AIDiscoveredBadge* discoveredBadge_ = nullptr;  // made when first shown
    AIBadge* refinedBadge_ = nullptr;               // made when first shown
    QLabel* subtitle_;
    SafetyBadge* safetyBadge_;
    QLabel* size_;
    QWidget* chevron_;
    CleanupItemList* itemList_ = nullptr;
    QVariantAnimation* chevronAnimation_;
    QVariantAnimation* rowsAnimation_;
};

}  // namespace vessa
