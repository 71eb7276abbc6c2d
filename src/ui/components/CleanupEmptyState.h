#pragma once

#include <QWidget>

class QLabel;

namespace vessa {

// Fills the list area before the first scan (with the scan button), when nothing was found, or
// when a search shows nothing (naming the search text).
class CleanupEmptyState : public QWidget {
    Q_OBJECT

public:
    enum class Variant { awaitingScan, noResults, noMatches };

    explicit CleanupEmptyState(Variant variant, QWidget* parent = nullptr);

    Variant variant() const { return variant_; }
    // The search the no-matches state names; other variants ignore it.
    void setSearchText(const QString& text);

signals:
    void scanRequested();

private:
    Variant variant_;
    QLabel* title_ = nullptr;
};

}  // namespace vessa
