#pragma once

#include "model/CleanupGroup.h"
#include "model/Safety.h"
#include "ui/components/CleanupItemRow.h"

#include <QColor>
#include <QWidget>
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
    std::vector<CleanupItemRow> items;
};

// One cleanup group: a checkbox for the whole group and a header that opens and closes the
// item rows below it. Item rows are made the first time the group is opened.
class CleanupGroupRow : public QWidget {
    Q_OBJECT

public:
    explicit CleanupGroupRow(CleanupGroupRowData data, QWidget* parent = nullptr);

    void setData(CleanupGroupRowData data);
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

    CleanupGroupRowData data_;
    bool expanded_ = false;
    qreal chevronAngle_ = 0;
    TriStateCheckbox* checkbox_;
    QWidget* header_;
    QWidget* iconTile_;
    OneLineLabel* title_;
    AIDiscoveredBadge* discoveredBadge_;
    AIBadge* refinedBadge_;
    QLabel* subtitle_;
    SafetyBadge* safetyBadge_;
    QLabel* size_;
    QWidget* chevron_;
    CleanupItemList* itemList_ = nullptr;
    QVariantAnimation* chevronAnimation_;
};

}  // namespace vessa
