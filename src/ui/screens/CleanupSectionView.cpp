/*
 * Shows one section of the cleanup list: a header with title, subtotal and tri-state toggle, then
 * one group row per group with dividers between them. setEntry points the view at one entry of a
 * shared sections list and matches rows to groups by id. Existing rows are reused and updated, new
 * ones are made, and rows whose group is gone are deleted. Row callbacks hold only a group id and
 * look the group up in the current entry each time. Group and section toggles turn a
 * SelectionToggle plan into setSelected calls on the view model.
 */
#include "ui/screens/CleanupSectionView.h"

#include "model/LocalizedTitles.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupRowDivider.h"
#include "ui/components/CleanupSectionHeader.h"
#include "ui/components/SelectionToggle.h"
#include "ui/screens/CleanupRowValues.h"
#include "viewmodels/CleanupViewModel.h"

#include <QVBoxLayout>

namespace vessa {
namespace {

std::vector<ScannableItem> itemsWithIDs(const std::vector<ScannableItem>& items, const std::vector<FileUrl>& ids)
{
    // The result keeps the items' own order, whatever the order of ids.
    const QSet<FileUrl> wanted(ids.begin(), ids.end());
    std::vector<ScannableItem> found;
    for (const auto& item : items) {
        if (wanted.contains(item.id)) found.push_back(item);
    }
    return found;
}

}  // namespace

CleanupSectionView::CleanupSectionView(CleanupViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    setObjectName(QStringLiteral("sectionView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new CleanupSectionHeader(this);
    layout->addWidget(header_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    layout->addLayout(rows_);
    connect(header_, &CleanupSectionHeader::toggleRequested, this, &CleanupSectionView::toggleSection);
}

const Presentation::SectionEntry& CleanupSectionView::entry() const
{
    // Before any setEntry the view reads a static empty entry, so lookups find nothing and the
    // header shows an empty section.
    static const Presentation::SectionEntry none;
    return sections_ ? (*sections_)[index_] : none;
}

const CleanupGroup* CleanupSectionView::groupWithID(const QString& groupID) const
{
    for (const auto& group : entry().groups) {
        if (group.id == groupID) return &group;
    }
    return nullptr;
}

CleanupGroupRow* CleanupSectionView::makeRow(const CleanupGroup& group)
{
    auto* row = new CleanupGroupRow(CleanupRowValues::groupRow(viewModel_, group), this);
    const QString id = group.id;
    // The item source is asked each time it is called. A group no longer shown gives no rows.
    row->setItemSource([this, id] {
        const CleanupGroup* current = groupWithID(id);
        return current ? CleanupRowValues::itemRows(viewModel_, *current) : std::vector<CleanupItemRow>{};
    });
    connect(row, &CleanupGroupRow::groupToggleRequested, this, [this, id] { toggleGroup(id); });
    connect(row, &CleanupGroupRow::itemToggleRequested, this, [this, id](const FileUrl& itemID, bool selected) {
        const CleanupGroup* current = groupWithID(id);
        if (!current) return;
        for (const auto& item : current->items) {
            // Unknown ids and disabled items are ignored. The first match ends the search.
            if (item.id == itemID && !CleanupRowValues::isSelectionDisabled(item)) {
                viewModel_.setSelected(selected, item);
                return;
            }
        }
    });
    connect(row, &CleanupGroupRow::revealRequested, this, &CleanupSectionView::revealRequested);
    return row;
}

void CleanupSectionView::setEntry(std::shared_ptr<const std::vector<Presentation::SectionEntry>> sections,
                                  std::size_t index)
{
    sections_ = std::move(sections);
    index_ = index;
    const Presentation::SectionEntry& shown = entry();
    std::map<QString, CleanupGroupRow*> kept;
    for (const auto& group : shown.groups) {
        auto found = rowsByID_.find(group.id);
        CleanupGroupRow* row = nullptr;
        if (found != rowsByID_.end()) {
            row = found->second;
            // Taken out of rowsByID_ so that after the loop only rows of groups no longer shown
            // are left there.
            rowsByID_.erase(found);
            row->setData(CleanupRowValues::groupRow(viewModel_, group));
        } else {
            row = makeRow(group);
        }
        kept.emplace(group.id, row);
    }
    // These rows belong to groups that are gone.
    for (auto& [id, gone] : rowsByID_) delete gone;
    rowsByID_ = std::move(kept);
    // Dividers are all made anew: one before every row but the first.
    for (QWidget* divider : dividers_) delete divider;
    dividers_.clear();
    while (auto* item = rows_->takeAt(0)) delete item;
    for (size_t row = 0; row < shown.groups.size(); ++row) {
        if (row > 0) {
            auto* divider = new CleanupRowDivider(this);
            dividers_.push_back(divider);
            rows_->addWidget(divider);
        }
        // at() cannot miss here: the loop above put every shown group's row into rowsByID_.
        rows_->addWidget(rowsByID_.at(shown.groups[row].id));
    }
    // The subtotal is taken from the entry when it is set, not counted from the rows.
    subtotal_ = shown.bytes;
    showHeader();
}

void CleanupSectionView::showHeader()
{
    const Presentation::SectionEntry& shown = entry();
    header_->setValues(LocalizedTitles::sectionTitle(shown.section.id), subtotal_, shown.sharedBytes,
                       CleanupRowValues::sectionSelectionState(viewModel_, shown));
}

void CleanupSectionView::refreshSelection()
{
    const auto& selected = viewModel_.selectedItemIDs();
    for (const auto& group : entry().groups) {
        // Updates the checkboxes of the existing rows and the header without making or moving any
        // row.
        rowsByID_.at(group.id)->showSelection(CleanupRowValues::groupSelectionState(viewModel_, group), selected);
    }
    showHeader();
}

CleanupGroupRow* CleanupSectionView::rowForGroup(const QString& groupID) const
{
    const auto found = rowsByID_.find(groupID);
    return found == rowsByID_.end() ? nullptr : found->second;
}

std::vector<QWidget*> CleanupSectionView::orderedChildren() const
{
    std::vector<QWidget*> children;
    // Dividers are included, in layout order, between the group rows.
    for (int i = 0; i < rows_->count(); ++i) children.push_back(rows_->itemAt(i)->widget());
    return children;
}

void CleanupSectionView::toggleGroup(const QString& groupID)
{
    const CleanupGroup* group = groupWithID(groupID);
    if (!group) return;
    const auto plan = SelectionToggle::plan(CleanupRowValues::selectionRows(group->items, viewModel_.selectedItemIDs()));
    // Copied first: each change may re-list the groups.
    const auto items = itemsWithIDs(group->items, plan.ids);
    // Every planned item gets the same choice, plan.select.
    for (const auto& item : items) viewModel_.setSelected(plan.select, item);
}

void CleanupSectionView::toggleSection()
{
    // Only what the section shows: groups without bytes and whatever a search hides stay as they are.
    const auto all = Presentation::shownItems(entry());
    const auto plan = SelectionToggle::plan(CleanupRowValues::selectionRows(all, viewModel_.selectedItemIDs()));
    // The same copy-then-apply order as for a group, over all the items the section shows.
    const auto items = itemsWithIDs(all, plan.ids);
    for (const auto& item : items) viewModel_.setSelected(plan.select, item);
}

}  // namespace vessa
