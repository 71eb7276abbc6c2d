/*
 * Assembles the cleanup screen and turns the view model's many change signals into batched
 * refreshes. Each signal marks parts (banners, main area, list, selection, summary) in pending_
 * through schedule, which posts one refreshNow to the event loop. During a delete, marks that
 * touch only the selection and the summary wait for a short timer instead. refreshNow clears the
 * marks and runs each marked part's refresh once, in a fixed order. Section views are kept per
 * section id across list refreshes, and scroll requests posted on the view model run once the
 * results page is visible, after a short delay.
 */
#include "ui/screens/CleanupView.h"

#include "ai/EnrichmentStore.h"
#include "platform/Clock.h"
#include "platform/gui/FileRevealing.h"
#include "ui/components/CleanupActionBar.h"
#include "ui/components/CleanupEmptyState.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupStatusBanner.h"
#include "ui/components/DeleteConfirmationSheet.h"
#include "ui/components/Motion.h"
#include "ui/components/PreparingScanBanner.h"
#include "ui/components/ScanProgressBanner.h"
#include "ui/components/Skeletons.h"
#include "ui/screens/CleanupHeroView.h"
#include "ui/screens/CleanupSectionView.h"
#include "ui/screens/CleanupToolbar.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/ReleaseAside.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vessa {

// The rules are checked in order and the first that holds wins. For example, scanning with groups
// but no sections and no search gives results, not noResults, because the noResults rule needs the
// scan to be over. A screen that has never scanned and is not scanning gets awaitingScan whatever
// else is true.
CleanupView::Page CleanupView::pageFor(bool isScanning, bool hasLastScanDate, bool hasGroups, bool hasSections,
                                       bool isSearching)
{
    if (!hasLastScanDate && !isScanning) return Page::awaitingScan;
    if (isScanning && !hasGroups) return Page::skeleton;
    if (!hasSections && hasGroups && isSearching) return Page::noMatches;
    if (!isScanning && !hasSections) return Page::noResults;
    return Page::results;
}

CleanupView::CleanupView(CleanupViewModel& viewModel, std::shared_ptr<Timers> timers,
                         std::shared_ptr<FileRevealing> revealer, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), timers_(std::move(timers)), revealer_(std::move(revealer))
{
    setObjectName(QStringLiteral("cleanupView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolbar_ = new CleanupToolbar(viewModel_, this);
    layout->addWidget(toolbar_);
    preparing_ = new PreparingScanBanner(this);
    progress_ = new ScanProgressBanner(this);
    status_ = new CleanupStatusBanner(this);
    layout->addWidget(preparing_);
    layout->addWidget(progress_);
    layout->addWidget(status_);

    // The five pages share one stack; refreshPage maps a Page to its widget and page() maps the
    // current widget back.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("mainArea"));
    awaiting_ = new CleanupEmptyState(CleanupEmptyState::Variant::awaitingScan, stack_);
    skeleton_ = new QScrollArea(stack_);
    skeleton_->setObjectName(QStringLiteral("skeleton"));
    skeleton_->setFrameShape(QFrame::NoFrame);
    skeleton_->setWidgetResizable(true);
    // The skeleton's content has a stretch beneath it, so the placeholder list stays at the top of
    // the scroll area at its own height.
    auto* skeletonContent = new QWidget;
    auto* skeletonLayout = new QVBoxLayout(skeletonContent);
    skeletonLayout->setContentsMargins(0, 0, 0, 12);
    skeletonLayout->addWidget(new CleanupListSkeleton(skeletonContent));
    skeletonLayout->addStretch(1);
    skeleton_->setWidget(skeletonContent);
    noResults_ = new CleanupEmptyState(CleanupEmptyState::Variant::noResults, stack_);
    noMatches_ = new CleanupEmptyState(CleanupEmptyState::Variant::noMatches, stack_);

    results_ = new QWidget(stack_);
    results_->setObjectName(QStringLiteral("results"));
    auto* resultsLayout = new QVBoxLayout(results_);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    hero_ = new CleanupHeroView(viewModel_, results_);
    resultsLayout->addWidget(hero_);
    scroll_ = new QScrollArea(results_);
    scroll_->setObjectName(QStringLiteral("list"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // content_ is created without a parent; setWidget below gives it to the scroll area. Section
    // views are parented to content_ and placed in sections_, the nested layout that sits above
    // the trailing stretch.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("listContent"));
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 12);
    contentLayout->setSpacing(0);
    sections_ = new QVBoxLayout;
    sections_->setSpacing(0);
    contentLayout->addLayout(sections_);
    contentLayout->addStretch(1);
    scroll_->setWidget(content_);
    resultsLayout->addWidget(scroll_, 1);
    actionBar_ = new CleanupActionBar(results_);
    resultsLayout->addWidget(actionBar_);

    stack_->addWidget(awaiting_);
    stack_->addWidget(skeleton_);
    stack_->addWidget(noResults_);
    stack_->addWidget(noMatches_);
    stack_->addWidget(results_);
    layout->addWidget(stack_, 1);

    // Escape, wherever the keyboard is on this screen: an open sheet closes first, otherwise the
    // search empties.
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("escapeAction"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    // With WidgetWithChildrenShortcut the key acts only while focus is inside this view or one of
    // its children.
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(escape);
    connect(escape, &QAction::triggered, this, [this] {
        if (actionBar_->sheet()->isVisible()) {
            actionBar_->sheet()->reject();
            return;
        }
        toolbar_->clearSearch();
    });

    connect(progress_, &ScanProgressBanner::cancelRequested, this, [this] { viewModel_.cancelScan(); });
    connect(status_, &CleanupStatusBanner::reviewDismissed, this, [this] { viewModel_.dismissReviewMessage(); });
    connect(awaiting_, &CleanupEmptyState::scanRequested, this, [this] { CleanupToolbar::runFullScan(viewModel_); });
    connect(hero_, &CleanupHeroView::scrollToGroupRequested, this, &CleanupView::scrollToGroup);
    // The action bar asks for the selected ids whenever it needs them, through this callback,
    // instead of holding a copy.
    actionBar_->setSelectionSource([this] { return viewModel_.selectionSnapshot().ids; });
    connect(actionBar_, &CleanupActionBar::deleteConfirmed, this,
            [this](const QSet<FileUrl>& ids) { viewModel_.deleteSelected(ids); });
    // Switching to the results page while the screen is shown runs any pending scroll; showEvent
    // covers the page that was already current while the screen was hidden.
    connect(stack_, &QStackedWidget::currentChanged, this, [this] {
        if (stack_->currentWidget() == results_ && isVisible()) resultsListAppeared();
    });

    auto& vm = viewModel_;
    // A selection refresh is left out of these marks because a list refresh already hands every
    // section its new entry.
    const unsigned everything = list | mainArea | summary;
    // A new list may list other selected ids.
    connect(&vm, &CleanupViewModel::groupsChanged, this, [this, everything] {
        ++selectionRevision_;
        schedule(everything);
    });
    connect(&vm, &CleanupViewModel::searchTextChanged, this, [this, everything] { schedule(everything); });
    connect(&vm, &CleanupViewModel::analyzingKeysChanged, this, [this, everything] { schedule(everything); });
    connect(&vm, &CleanupViewModel::aiDiscoveredURLsChanged, this, [this, everything] { schedule(everything); });
    connect(vm.enrichmentStore().get(), &EnrichmentStore::entriesChanged, this,
            [this, everything] { schedule(everything); });
    connect(&vm, &CleanupViewModel::selectedItemIDsChanged, this, [this] {
        ++selectionRevision_;
        schedule(selection | summary);
    });
    connect(&vm, &CleanupViewModel::phaseChanged, this, [this] { schedule(banners | mainArea | summary); });
    connect(&vm, &CleanupViewModel::scanProgressChanged, this, [this] { schedule(banners | mainArea); });
    connect(&vm, &CleanupViewModel::lastScanDateChanged, this, [this] { schedule(mainArea); });
    connect(&vm, &CleanupViewModel::cleanupMessageChanged, this, [this] { schedule(banners); });
    connect(&vm, &CleanupViewModel::deletionProgressChanged, this,
            [this] { actionBar_->setBusyText(viewModel_.deletionStatusText()); });
    connect(&vm, &CleanupViewModel::scanWasPartialChanged, this, [this] { schedule(banners); });
    connect(&vm, &CleanupViewModel::skippedNameCountChanged, this, [this] { schedule(banners); });
    connect(&vm, &CleanupViewModel::reviewMessageChanged, this, [this] { schedule(banners); });
    connect(&vm, &CleanupViewModel::foundTotalBytesChanged, this, [this] { schedule(summary); });
    connect(&vm, &CleanupViewModel::indexedBytesChanged, this, [this] { schedule(summary); });
    connect(&vm, &CleanupViewModel::isReviewingChanged, this, [this] { schedule(summary); });
    connect(&vm, &CleanupViewModel::isEnrichingChanged, this, [this] { schedule(summary); });
    // The immediate refresh makes sure the target row exists. If the results page is not showing
    // yet, the pending flag stays set and resultsListAppeared carries out the scroll later.
    connect(&vm, &CleanupViewModel::scrollToLargestGroupTriggerChanged, this, [this] {
        refreshNow();
        if (stack_->currentWidget() == results_ && isVisible() && viewModel_.scrollToLargestGroupPending()) {
            scrollToLargestGroup();
        }
    });
    connect(&vm, &CleanupViewModel::scrollToConsultantCategoryTriggerChanged, this, [this] {
        refreshNow();
        if (stack_->currentWidget() == results_ && isVisible() && viewModel_.scrollToConsultantCategoryPending()) {
            scrollToConsultantCategory();
        }
    });

    // The first refresh builds every part. The selection mark is not needed, since the list
    // refresh takes its place.
    pending_ = banners | mainArea | list | summary;
    refreshNow();
}

CleanupView::Page CleanupView::page() const
{
    const QWidget* current = stack_->currentWidget();
    if (current == awaiting_) return Page::awaitingScan;
    if (current == skeleton_) return Page::skeleton;
    if (current == noResults_) return Page::noResults;
    if (current == noMatches_) return Page::noMatches;
    return Page::results;
}

void CleanupView::schedule(unsigned parts)
{
    pending_ |= parts;
    // Further marks only add to pending_ while a refresh is queued, because that refresh reads
    // pending_ when it runs.
    if (refreshQueued_) return;
    // A delete's batches change only the selection: gathered and shown together a few times a
    // second. Every other change is shown on the next turn, and with it whatever waits.
    if ((pending_ & ~(selection | summary)) == 0 && viewModel_.phase().kind == CleanupPhase::Kind::cleaning) {
        // Only one timer runs at a time; marks that arrive meanwhile are taken up when it fires.
        if (deleteRefreshTimer_) return;
        // The QPointer lets the callback see that the view was destroyed before the timer fired.
        QPointer<CleanupView> self(this);
        deleteRefreshTimer_ = timers_->after(std::chrono::milliseconds(deleteRefreshMs), [self] {
            if (!self) return;
            self->deleteRefreshTimer_.reset();
            // If a queued refresh has already used the marks, pending_ is zero and nothing is done
            // again.
            if (self->pending_) self->refreshNow();
        });
        return;
    }
    refreshQueued_ = true;
    QMetaObject::invokeMethod(this, &CleanupView::refreshNow, Qt::QueuedConnection);
}

void CleanupView::refreshNow()
{
    // The flag and the marks are cleared before any work, so a schedule call made during this
    // refresh posts a new one instead of being lost.
    refreshQueued_ = false;
    const unsigned parts = pending_;
    pending_ = 0;
    // A list refresh gives every section a fresh entry, so the lighter selection refresh runs only
    // when the list is not rebuilt.
    if (parts & list) {
        refreshList();
    } else if (parts & selection) {
        refreshSelection();
    }
    // The summary follows any list or selection change, and is told whether the list itself was
    // rebuilt.
    if (parts & (list | selection | summary)) refreshSummary(parts & list);
    if (parts & banners) refreshBanners();
    // The page is chosen last because it reads sectionsByID_, which refreshList may just have
    // changed.
    if (parts & mainArea) refreshPage();
}

void CleanupView::refreshBanners()
{
    const bool scanning = viewModel_.phase().kind == CleanupPhase::Kind::scanning;
    const auto& progress = viewModel_.scanProgress();
    // Before the first progress report a scan shows the preparing banner; once progress arrives
    // the progress banner replaces it. Outside a scan both are hidden.
    preparing_->setVisible(scanning && !progress);
    progress_->setVisible(scanning && progress.has_value());
    if (scanning && progress) progress_->setProgress(*progress);

    CleanupStatus status;
    // The error text is set only in the error phase, so it goes away when the phase changes.
    if (viewModel_.phase().kind == CleanupPhase::Kind::error) status.errorText = viewModel_.phase().message;
    status.cleanupMessage = viewModel_.cleanupMessage();
    status.scanWasPartial = viewModel_.scanWasPartial();
    status.skippedNames = viewModel_.skippedNameCount();
    status.reviewMessage = viewModel_.reviewMessage();
    status_->setStatus(status);
}

void CleanupView::refreshPage()
{
    const bool scanning = viewModel_.phase().kind == CleanupPhase::Kind::scanning;
    // A search counts only if it has a non-blank character, and noMatches shows the trimmed text.
    const QString search = viewModel_.searchText().trimmed();
    const Page next = pageFor(scanning, viewModel_.lastScanDate().has_value(), !viewModel_.groups().empty(),
                              !sectionsByID_.empty(), !search.isEmpty());
    QWidget* widget = results_;
    if (next == Page::awaitingScan) widget = awaiting_;
    if (next == Page::skeleton) widget = skeleton_;
    if (next == Page::noResults) widget = noResults_;
    if (next == Page::noMatches) {
        noMatches_->setSearchText(search);
        widget = noMatches_;
    }
    stack_->setCurrentWidget(widget);
}

// Each section id still present keeps its view: a found view is moved from sectionsByID_ into
// kept. After the loop, sectionsByID_ holds exactly the sections that are gone, and those are
// deleted.
void CleanupView::refreshList()
{
    const auto entries = viewModel_.sharedSections();
    hero_->setSegments(viewModel_.storageSegments());
    std::vector<QString> order;
    std::map<QString, CleanupSectionView*> kept;
    for (size_t index = 0; index < entries->size(); ++index) {
        const Presentation::SectionEntry& entry = (*entries)[index];
        order.push_back(entry.section.id);
        auto found = sectionsByID_.find(entry.section.id);
        CleanupSectionView* view = nullptr;
        if (found != sectionsByID_.end()) {
            view = found->second;
            sectionsByID_.erase(found);
        } else {
            view = new CleanupSectionView(viewModel_, content_);
            connect(view, &CleanupSectionView::revealRequested, this, [this](const FileUrl& url) {
                if (revealer_) revealer_->reveal(url);
            });
        }
        // Reused and new views alike get the new shared vector and their index in it, and read
        // their entry from there.
        view->setEntry(entries, index);
        kept.emplace(entry.section.id, view);
    }
    for (auto& [id, gone] : sectionsByID_) delete gone;
    sectionsByID_ = std::move(kept);
    while (auto* item = sections_->takeAt(0)) delete item;
    for (const auto& id : order) sections_->addWidget(sectionsByID_.at(id));
    // The sections shown before are freed off the main thread: after a delete of a large list
    // that alone would take longer than a frame.
    if (auto previous = std::exchange(shownSections_, entries); previous != entries) releaseAside(std::move(previous));
}

void CleanupView::refreshSelection()
{
    for (auto& [id, view] : sectionsByID_) view->refreshSelection();
}

void CleanupView::refreshSummary(bool listChanged)
{
    // One snapshot supplies every figure, so the hero and the action bar show the same selection.
    const auto snapshot = viewModel_.selectionSnapshot();
    hero_->refresh(snapshot.bytes, listChanged);
    ActionBarState state;
    // The revision is the count that groupsChanged and selectedItemIDsChanged raise, passed on
    // with the figures.
    state.selectionRevision = selectionRevision_;
    state.selectedBytes = snapshot.bytes;
    state.freedBytes = snapshot.freedBytes;
    state.stayingBytes = snapshot.stayingBytes();
    state.selectedGroupCount = snapshot.groupCount;
    state.selectedItemCount = snapshot.itemCount;
    state.isAIRefining = viewModel_.isAIRefining();
    state.isScanning = viewModel_.phase().kind == CleanupPhase::Kind::scanning;
    state.isCleaning = viewModel_.phase().kind == CleanupPhase::Kind::cleaning;
    actionBar_->setState(state);
}

CleanupGroupRow* CleanupView::rowForGroup(const QString& groupID) const
{
    // Each section is asked in turn, in id order rather than shown order, and the first row found
    // is returned.
    for (const auto& [id, view] : sectionsByID_) {
        if (auto* row = view->rowForGroup(groupID)) return row;
    }
    return nullptr;
}

std::vector<CleanupSectionView*> CleanupView::sectionViews() const
{
    std::vector<CleanupSectionView*> views;
    // The views are read from the layout in shown order. Every item refreshList puts in sections_
    // is a section view, which the cast relies on.
    for (int i = 0; i < sections_->count(); ++i) views.push_back(static_cast<CleanupSectionView*>(sections_->itemAt(i)->widget()));
    return views;
}

void CleanupView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Changes gathered while the screen was hidden are applied before it shows; then any pending
    // scroll runs if the results page is current.
    refreshNow();
    if (stack_->currentWidget() == results_) resultsListAppeared();
}

void CleanupView::resultsListAppeared()
{
    if (viewModel_.scrollToLargestGroupPending()) scrollToLargestGroup();
    if (viewModel_.scrollToConsultantCategoryPending()) scrollToConsultantCategory();
}

void CleanupView::scrollToLargestGroup()
{
    const auto target = viewModel_.largestGroupID();
    if (!target) return;
    // The pending flag is cleared only once a largest group exists, so a request made before there
    // are any groups stays pending.
    viewModel_.setScrollToLargestGroupPending(false);
    scrollToGroupLater(*target);
}

void CleanupView::scrollToConsultantCategory()
{
    std::optional<QString> target;
    if (const auto category = viewModel_.pendingConsultantCategoryID()) {
        target = viewModel_.groupIDForConsultantCategory(*category);
    }
    // Unlike the largest-group scroll, this request is used up even when no group matches the
    // category.
    viewModel_.setScrollToConsultantCategoryPending(false);
    viewModel_.setPendingConsultantCategoryID(std::nullopt);
    if (target) scrollToGroupLater(*target);
}

void CleanupView::scrollToGroupLater(const QString& groupID)
{
    QPointer<CleanupView> self(this);
    // The handle is kept: dropping it would cancel the scroll. A newer request replaces this one.
    scrollTimer_ = timers_->after(std::chrono::milliseconds(scrollDelayMs), [self, groupID] {
        // The group id is copied into the callback, and nothing happens if the view is gone by the
        // time it fires.
        if (self) self->scrollToGroup(groupID);
    });
}

void CleanupView::scrollToGroup(const QString& groupID)
{
    // Refreshing first makes sure that the row for a group added since the last turn exists.
    refreshNow();
    CleanupGroupRow* row = rowForGroup(groupID);
    if (!row) return;
    // The list may not have been laid out since it last changed.
    content_->layout()->activate();
    QCoreApplication::sendPostedEvents(scroll_, QEvent::LayoutRequest);
    QScrollBar* bar = scroll_->verticalScrollBar();
    // For example, a row at y 900 that is 60 high has its centre at 930. In a 400-high viewport
    // the target is 930 − 200 = 730, which is then clamped to the bar's range.
    const int centre = row->mapTo(content_, QPoint(0, 0)).y() + row->height() / 2;
    const int target = qBound(bar->minimum(), centre - scroll_->viewport()->height() / 2, bar->maximum());
    const int duration = Motion::duration(Motion::springMs);
    // A zero duration from Motion::duration sets the position at once, without an animation.
    if (duration == 0) {
        bar->setValue(target);
        return;
    }
    // The animation is parented to this view and deletes itself when it stops.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(duration);
    animation->setEasingCurve(Motion::springCurve);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace vessa
