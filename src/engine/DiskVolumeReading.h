#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vessa {

// Which reading the available space came from, in the order of preference.
enum class AvailableSpaceMetric { importantUsage, standard, opportunisticUsage, fileSystemFree };

// The raw value equals the case name.
QString availableSpaceMetricRawValue(AvailableSpaceMetric metric);
// Exactly the four case names; any other text gives none.
std::optional<AvailableSpaceMetric> availableSpaceMetricFromRawValue(const QString& raw);

struct DiskVolumeInfo {
    qint64 totalBytes = 0;      // 0 when the platform does not report it
    qint64 availableBytes = 0;  // the first usable reading; 0 when none is
    QString volumeName;         // the volume's name, else the localized default
    AvailableSpaceMetric availableSpaceMetric = AvailableSpaceMetric::standard;

    friend bool operator==(const DiskVolumeInfo&, const DiskVolumeInfo&) = default;
};

// Capacity and name of the volume holding the home folder, read afresh at every call.
class DiskVolumeReading {
public:
    virtual ~DiskVolumeReading() = default;
    virtual DiskVolumeInfo read() const = 0;
};

}  // namespace vessa
