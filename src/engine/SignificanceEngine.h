#pragma once

#include "model/CleanupGroup.h"
#include "model/ScanEvents.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace vessa {

class Clock;

// Shapes a scan's raw groups into the report the user sees: discover items a dedicated group
// covers go, project artifacts are pooled, empty groups go, the rest is ordered by size.
class SignificanceEngine {
public:
    // The clock dates the report; none means the system clock.
    explicit SignificanceEngine(std::shared_ptr<const Clock> clock = nullptr);

    ScanReport makeReport(std::vector<CleanupGroup> groups, std::vector<QString> messages) const;
    // The same, dated by the caller (a scan dates its report by its own clock).
    ScanReport makeReport(std::vector<CleanupGroup> groups, std::vector<QString> messages, QDateTime date) const;

private:
    std::shared_ptr<const Clock> clock_;
};

}  // namespace vessa
