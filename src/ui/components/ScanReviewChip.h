#pragma once

#include "ui/components/GradientBorder.h"

class QLabel;

namespace vessa {

// Shown while the review pass runs: sparkles and "reviewing" in purple inside a gradient outline.
class ScanReviewChip : public GradientBorder {
    Q_OBJECT
public:
    explicit ScanReviewChip(QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_;
};

}  // namespace vessa
