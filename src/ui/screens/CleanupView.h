#pragma once

#include "model/CleanupGroup.h"

#include <QWidget>
#include <map>
#include <memory>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vessa {

class CleanupActionBar;
class CleanupEmptyState;
class CleanupGroupRow;
class CleanupHeroView;
class CleanupSectionView;
class CleanupStatusBanner;
class CleanupToolbar;
class CleanupViewModel;
class FileRevealing;
class PreparingScanBanner;
class ScanProgressBanner;
class TimerHandle;
class Timers;

// The cleanup screen: the scan banners while a scan runs, the status banners, and one main
// area picked from the scan state: the invitation to scan, a skeleton while the first results
// are awaited, the state that nothing was found, or the results (hero, sections, action bar).
// It also carries out the requests to scroll the list to a group that others post on the view
// model.
class CleanupView : public QWidget {
    Q_OBJECT

public:
    enum class Page { awaitingScan, skeleton, noResults, noMatches, results };
    // isSearching: a search text is entered; with groups listed and no section shown, the
    // search is what hides them.
    static Page pageFor(bool isScanning, bool hasLastScanDate, bool hasGroups, bool hasSections, bool isSearching);

    CleanupView(CleanupViewModel& viewModel, std::shared_ptr<Timers> timers, std::shared_ptr<FileRevealing> revealer,
                QWidget* parent = nullptr);

    Page page() const;
    // Applies every change the view model announced since the last one; changes are otherwise
    // gathered and shown once per turn of the event loop.
    void refreshNow();

    // The screen's own header: search and scan.
    CleanupToolbar* toolbar() const { return toolbar_; }
    QScrollArea* listScrollArea() const { return scroll_; }
    CleanupActionBar* actionBar() const { return actionBar_; }
    CleanupHeroView* hero() const { return hero_; }
    CleanupGroupRow* rowForGroup(const QString& groupID) const;
    std::vector<CleanupSectionView*> sectionViews() const;

    // How long a posted scroll request waits before it moves the list.
    static constexpr int scrollDelayMs = 150;
    // While a delete runs, the figures and checkboxes follow its batches at most this often:
    // a delete of many small items sends a batch every few milliseconds.
    static constexpr int deleteRefreshMs = 50;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Part : unsigned { banners = 1, mainArea = 2, list = 4, selection = 8, summary = 16 };
    void schedule(unsigned parts);
    void refreshBanners();
    void refreshPage();
    void refreshList();
    void refreshSelection();
    void refreshSummary(bool listChanged);
    void resultsListAppeared();
    void scrollToLargestGroup();
    void scrollToConsultantCategory();
    void scrollToGroupLater(const QString& groupID);
    void scrollToGroup(const QString& groupID);

    CleanupViewModel& viewModel_;
    std::shared_ptr<Timers> timers_;
    std::shared_ptr<TimerHandle> scrollTimer_;  // the posted scroll, while it waits
    std::shared_ptr<TimerHandle> deleteRefreshTimer_;  // the next refresh of a delete's batches
    std::shared_ptr<FileRevealing> revealer_;
    unsigned pending_ = 0;
    quint64 selectionRevision_ = 0;
    bool refreshQueued_ = false;

    CleanupToolbar* toolbar_;
    PreparingScanBanner* preparing_;
    ScanProgressBanner* progress_;
    CleanupStatusBanner* status_;
    QStackedWidget* stack_;
    CleanupEmptyState* awaiting_;
    QScrollArea* skeleton_;
    CleanupEmptyState* noResults_;
    CleanupEmptyState* noMatches_;
    QWidget* results_;
    CleanupHeroView* hero_;
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* sections_;
    CleanupActionBar* actionBar_;
    std::map<QString, CleanupSectionView*> sectionsByID_;
    // The sections the list shows, which hold a copy of every shown group.
    std::shared_ptr<const void> shownSections_;
};

}  // namespace vessa
