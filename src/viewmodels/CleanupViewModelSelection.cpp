/*
 * Keeps the set of selected item ids and the set of ids the user chose by hand, and works out the
 * figures and sections that the screen reads. Whole-list selections come from the Selection
 * helpers, given the groups, the enrichment store's entries and, for reselection, the hand-chosen
 * ids. The list index, the sections and the group ratings are built on first read into mutable
 * members and reused while they are set. Figures for a listed group are read from the index by
 * position. A group shown under a search, or one that cannot be matched to a listed group, is
 * worked out from its own items.
 */
#include "ai/EnrichmentStore.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/Selection.h"

// Selection and the derived presentation of the cleanup view model. A walk over the list
// changes a set as one change: the screen redraws once per walk, not once per item.
namespace vessa {

void CleanupViewModel::applyDefaultSelection()
{
    // The default selection replaces the whole set and clears every hand choice, so no earlier
    // override survives into it.
    const std::vector<FileUrl> ids = Selection::defaultSelection(groups(), enrichmentStore_->entries());
    selectedItemIDs_ = QSet<FileUrl>(ids.begin(), ids.end());
    emit selectedItemIDsChanged();
    clearUserOverriddenIDs();
}

void CleanupViewModel::applyValidationSelection()
{
    // The validation selection only adds ids. It is given the group ids from before the scan, and
    // an empty result sends no signal.
    const std::vector<FileUrl> ids =
        Selection::validationSelection(groups(), previousGroupIDs_, enrichmentStore_->entries());
    if (ids.empty()) return;
    for (const auto& id : ids) selectedItemIDs_.insert(id);
    emit selectedItemIDsChanged();
}

std::vector<ScannableItem> CleanupViewModel::itemsInSection(const CleanupSection& section) const
{
    // The items come from the sections, which honour the search text, so toggling a section while
    // searching touches only the items that are shown.
    for (const auto& entry : sections()) {
        if (entry.section.id == section.id) return Presentation::shownItems(entry);
    }
    return {};
}

TriState CleanupViewModel::selectionState(const std::vector<ScannableItem>& items) const
{
    return Selection::selectionState(items, selectedItemIDs_.ids());
}

SelectionFigures::Count CleanupViewModel::groupSelectionCount(const QString& groupID) const
{
    const auto& index = listIndex();
    const auto group = index->groupOf(groupID);
    // A group id the index does not know gives an empty count rather than a lookup.
    if (!group) return {};
    return selectionFigures_.groupCounts(index, selectedItemIDs_)[size_t(*group)];
}

SelectionFigures::Count CleanupViewModel::sectionSelectionCount(const QString& sectionID) const
{
    // The counts are indexed by group position, as groups() is. For example, two groups in the
    // section with 3 selectable and 1 selected, and 2 selectable and 2 selected, give 5 selectable
    // and 3 selected.
    const auto& counts = selectionFigures_.groupCounts(listIndex(), selectedItemIDs_);
    SelectionFigures::Count total;
    for (size_t group = 0; group < groups().size(); ++group) {
        if (groups()[group].section.id != sectionID) continue;
        total.selectable += counts[group].selectable;
        total.selected += counts[group].selected;
    }
    return total;
}

bool CleanupViewModel::isSelected(const ScannableItem& item) const
{
    return selectedItemIDs_.contains(item.id);
}

void CleanupViewModel::setSelected(bool selected, const ScannableItem& item)
{
    // The override is recorded before the change, so a later reselection from enrichment leaves
    // this item as the user set it.
    insertUserOverriddenID(item.id);
    if (selected) {
        insertSelectedItemID(item.id);
    } else {
        removeSelectedItemID(item.id);
    }
}

void CleanupViewModel::toggleItems(const std::vector<ScannableItem>& items)
{
    if (items.empty()) return;
    // Every item takes the same direction, decided once from the state of the whole set before any
    // change is made.
    const bool select = Selection::toggleSelects(selectionState(items));
    // Space is reserved up front for a long walk. Only the select direction can grow the selected
    // set.
    userOverriddenIDs_.reserve(userOverriddenIDs_.size() + qsizetype(items.size()));
    if (select) selectedItemIDs_.reserve(selectedItemIDs_.size() + qsizetype(items.size()));
    for (const auto& item : items) {
        userOverriddenIDs_.insert(item.id);
        if (select) {
            selectedItemIDs_.insert(item.id);
        } else {
            selectedItemIDs_.remove(item.id);
        }
    }
    // Each set sends one signal for the whole walk.
    emit userOverriddenIDsChanged();
    emit selectedItemIDsChanged();
}

void CleanupViewModel::toggleSection(const CleanupSection& section)
{
    toggleItems(itemsInSection(section));
}

void CleanupViewModel::reselectEnrichedItems(const std::set<EnrichmentKey>& keys)
{
    // Reselection decides only for items under the given keys. An empty decision list sends no
    // signal.
    const std::vector<Selection::Decision> decisions =
        Selection::reselection(groups(), keys, userOverriddenIDs_, enrichmentStore_->entries());
    if (decisions.empty()) return;
    for (const auto& [id, select] : decisions) {
        if (select) {
            selectedItemIDs_.insert(id);
        } else {
            selectedItemIDs_.remove(id);
        }
    }
    emit selectedItemIDsChanged();
}

void CleanupViewModel::reselectReviewedItem(const ScannableItem& item, const GroupMetadata& metadata)
{
    // The reviewed item is reselected only when the helper judges its target group so, and then
    // only through its own key.
    if (Selection::reviewedItemIsReselected(groups(), metadata)) reselectEnrichedItems({item.enrichmentKey});
}

// ---- Presentation --------------------------------------------------------------------------

Presentation::Inputs CleanupViewModel::presentationInputs() const
{
    return Presentation::Inputs{enrichmentStore_->entries(), analyzingKeys_, aiDiscoveredURLs_, &labelPlaces_};
}

const std::shared_ptr<const ListIndex>& CleanupViewModel::listIndex() const
{
    // The index is built from the current groups on first read and then reused. The totals, counts
    // and group bytes all read it.
    if (!listIndex_) listIndex_ = std::make_shared<const ListIndex>(groups());
    return listIndex_;
}

qint64 CleanupViewModel::totalBytes() const
{
    return listIndex()->distinctBytes();
}

qint64 CleanupViewModel::selectedBytes() const
{
    // An empty selection returns 0 without touching the figures cache.
    if (selectedItemIDs_.isEmpty()) return 0;
    return selectionFigures_.read(listIndex(), selectedItemIDs_).bytes;
}

std::vector<CleanupGroup> CleanupViewModel::filteredGroups() const
{
    return Presentation::filteredGroups(groups(), searchText_, presentationInputs());
}

bool CleanupViewModel::showsWholeList() const
{
    // A search text made only of whitespace counts as blank.
    return searchText_.trimmed().isEmpty();
}

std::shared_ptr<const std::vector<Presentation::SectionEntry>> CleanupViewModel::sharedSections() const
{
    // Sections are built once and shared. The blank-search case reads the stored list and its
    // index without copying groups, while a search builds them from a filtered copy.
    if (!sections_) {
        // A blank search shows the whole list: the sections read its groups where they are.
        sections_ = std::make_shared<const std::vector<Presentation::SectionEntry>>(
            searchText_.trimmed().isEmpty()
                ? Presentation::sections(list_, listIndex().get())
                : Presentation::sections(std::make_shared<const std::vector<CleanupGroup>>(filteredGroups())));
    }
    return sections_;
}

std::vector<Presentation::SectionEntry> CleanupViewModel::sections() const
{
    return *sharedSections();
}

std::vector<StorageSegment> CleanupViewModel::storageSegments() const
{
    return Presentation::storageSegments(*sharedSections());
}

std::optional<int> CleanupViewModel::listedGroupIndex(const CleanupGroup& group) const
{
    // While no search narrows it, every shown group is a group of the list, known by id when
    // ids are unique.
    if (!showsWholeList()) return std::nullopt;
    const auto& index = listIndex();
    const auto found = index->groupOf(group.id);
    // Index figures are used only when the group is found, ids are unique and the item counts
    // agree. A narrowed copy with fewer items falls back to being worked out from its own items.
    if (!found || !index->groupIDsUnique() || groups()[size_t(*found)].items.size() != group.items.size()) {
        return std::nullopt;
    }
    return found;
}

qint64 CleanupViewModel::groupTotal(const CleanupGroup& group) const
{
    // Groups that hold bytes read their listed total from the index. Any other group, or an
    // unmatched one, is worked out by Presentation.
    if (Presentation::holdsBytes(group)) {
        if (const auto listed = listedGroupIndex(group)) return listIndex()->groupBytes(*listed);
    }
    return Presentation::groupTotal(group);
}

std::optional<QString> CleanupViewModel::largestGroupID() const
{
    const auto& index = listIndex();
    // The largest group is judged by the same figure groupTotal gives, read by position.
    return Presentation::largestGroupID(groups(), [&](std::size_t g) {
        const CleanupGroup& group = groups()[g];
        return Presentation::holdsBytes(group) ? index->groupBytes(int(g)) : Presentation::groupTotal(group);
    });
}

std::optional<QString> CleanupViewModel::firstGroupIDInSection(const QString& sectionID) const
{
    return Presentation::firstGroupIDInSection(*sharedSections(), sectionID);
}

std::optional<QString> CleanupViewModel::groupIDForConsultantCategory(const QString& categoryID) const
{
    return Presentation::groupIDForConsultantCategory(groups(), categoryID);
}

ResolvedEnrichment CleanupViewModel::resolvedEnrichmentForItem(const ScannableItem& item,
                                                               const CleanupGroup* group) const
{
    return Presentation::resolvedEnrichmentForItem(item, group, presentationInputs());
}

QString CleanupViewModel::itemDisplayName(const ScannableItem& item, const CleanupGroup& group) const
{
    return Presentation::itemDisplayName(item, group, presentationInputs());
}

std::vector<QString> CleanupViewModel::itemDisplayNames(const CleanupGroup& group) const
{
    return Presentation::itemDisplayNames(group, presentationInputs());
}

ResolvedEnrichment CleanupViewModel::resolvedEnrichmentForGroup(const CleanupGroup& group) const
{
    // A group not matched to the list is rated on its own. Ratings for the whole list are computed
    // once and picked by position, and the friendly name is replaced with the group's current
    // display title.
    const auto listed = listedGroupIndex(group);
    if (!listed) return Presentation::resolvedEnrichmentForGroup(group, presentationInputs());
    if (!groupRatings_) {
        groupRatings_ = std::make_shared<const std::vector<ResolvedEnrichment>>(
            Presentation::groupRatings(groups(), presentationInputs()));
    }
    ResolvedEnrichment resolved = (*groupRatings_)[size_t(*listed)];
    resolved.friendlyName = groupDisplayTitle(group);
    return resolved;
}

QString CleanupViewModel::groupDisplayTitle(const CleanupGroup& group) const
{
    return Presentation::groupDisplayTitle(group, presentationInputs());
}

bool CleanupViewModel::isAIRefining() const
{
    // Refining shows while either pass is running or any key is still being analyzed, as
    // Presentation combines them.
    return Presentation::isAIRefining(isEnriching_, isReviewing_, analyzingKeys_);
}

}  // namespace vessa
