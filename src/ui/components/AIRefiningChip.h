#pragma once

#include "ui/components/CapsuleLabel.h"

namespace vessa {

// How many groups the on-device model is still analysing, on a thin capsule.
class AIRefiningChip : public CapsuleLabel {
    Q_OBJECT
public:
    explicit AIRefiningChip(qint64 count = 0, QWidget* parent = nullptr);

    void setCount(qint64 count);
    qint64 count() const { return count_; }

private:
    qint64 count_ = 0;
};

}  // namespace vessa
