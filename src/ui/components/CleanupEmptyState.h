#pragma once

#include <QWidget>

namespace vessa {

// Fills the list area before the first scan (with the scan button) or when nothing was found.
class CleanupEmptyState : public QWidget {
    Q_OBJECT

public:
    enum class Variant { awaitingScan, noResults };

    explicit CleanupEmptyState(Variant variant, QWidget* parent = nullptr);

    Variant variant() const { return variant_; }

signals:
    void scanRequested();

private:
    Variant variant_;
};

}  // namespace vessa
