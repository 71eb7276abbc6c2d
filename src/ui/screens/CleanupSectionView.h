#pragma once

#include "model/CleanupGroup.h"
#include "viewmodels/Presentation.h"

#include <QWidget>
#include <map>
#include <memory>

class QVBoxLayout;

namespace vessa {

class CleanupGroupRow;
class CleanupSectionHeader;
class CleanupViewModel;

// One section of the cleanup list: its header, then its groups with a divider between rows.
// Group rows are kept by group id across refreshes, so an open group stays open.
class CleanupSectionView : public QWidget {
    Q_OBJECT

public:
    CleanupSectionView(CleanupViewModel& viewModel, QWidget* parent = nullptr);

    // Shows the entry at index of the view model's shared sections; nothing is copied.
    void setEntry(std::shared_ptr<const std::vector<Presentation::SectionEntry>> sections, std::size_t index);
    const CleanupSection& section() const { return entry().section; }
    // Re-reads the selection only: the checkboxes and the open item rows.
    void refreshSelection();

    CleanupGroupRow* rowForGroup(const QString& groupID) const;
    std::vector<QWidget*> orderedChildren() const;

signals:
    void revealRequested(const FileUrl& url);

private:
    CleanupGroupRow* makeRow(const CleanupGroup& group);
    void toggleGroup(const QString& groupID);
    void toggleSection();
    const CleanupGroup* groupWithID(const QString& groupID) const;
    const Presentation::SectionEntry& entry() const;
    void showHeader();

    CleanupViewModel& viewModel_;
    std::shared_ptr<const std::vector<Presentation::SectionEntry>> sections_;
    std::size_t index_ = 0;
    qint64 subtotal_ = 0;
    CleanupSectionHeader* header_;
    QVBoxLayout* rows_;
    std::map<QString, CleanupGroupRow*> rowsByID_;
    std::vector<QWidget*> dividers_;
};

}  // namespace vessa
