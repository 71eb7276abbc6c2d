#pragma once

#include "model/ScanEvents.h"
#include "ui/components/StripFrame.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vessa {

class OneLineLabel;

// Where the running scan is and what it has found so far, with a determinate bar and a cancel
// button. It keeps nothing but what it was last given.
class ScanProgressBanner : public StripFrame {
    Q_OBJECT

public:
    explicit ScanProgressBanner(QWidget* parent = nullptr);

    void setProgress(const ScanProgress& progress);

signals:
    void cancelRequested();

private:
    OneLineLabel* path_;
    QLabel* counts_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

}  // namespace vessa
