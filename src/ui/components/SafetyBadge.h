#pragma once

#include "model/NamedColor.h"
#include "model/Safety.h"

#include <QWidget>

class QLabel;

namespace vessa {

class CapsuleLabel;
class SkeletonBar;

// The safety rating of a group on a tinted capsule, or, while the on-device model is still
// analysing it, a shimmering dot with "analysing".
class SafetyBadge : public QWidget {
    Q_OBJECT
public:
    explicit SafetyBadge(QWidget* parent = nullptr);
    SafetyBadge(Safety safety, bool isAnalyzing, QWidget* parent = nullptr);

    void setSafety(Safety safety, bool isAnalyzing);
    Safety safety() const { return safety_; }
    bool isAnalyzing() const { return analyzing_; }

    static QString labelKey(Safety safety);
    static NamedColor colorName(Safety safety);

    // What is shown, for the views that place the badge and for tests.
    CapsuleLabel* ratingLabel() const { return rating_; }
    SkeletonBar* analyzingDot() const { return dot_; }
    QLabel* analyzingLabel() const { return analyzingText_; }

private:
    Safety safety_ = Safety::seguro;
    bool analyzing_ = false;
    CapsuleLabel* rating_;
    QWidget* analyzingRow_;
    SkeletonBar* dot_;
    QLabel* analyzingText_;
};

}  // namespace vessa
