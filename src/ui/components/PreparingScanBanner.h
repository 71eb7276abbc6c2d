#pragma once

#include "ui/components/StripFrame.h"

namespace vessa {

// Shown while a scan runs and has not reported any progress yet.
class PreparingScanBanner : public StripFrame {
    Q_OBJECT

public:
    explicit PreparingScanBanner(QWidget* parent = nullptr);
};

}  // namespace vessa
