#pragma once

#include "engine/DiskVolumeReading.h"
#include "platform/HomePlaces.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <utility>

namespace vessa {

// What the platform says about a volume; any reading may be absent.
struct DiskVolumeReadings {
    std::optional<qint64> totalCapacity;
    std::optional<qint64> availableCapacity;
    std::optional<qint64> availableCapacityForImportantUsage;
    std::optional<qint64> availableCapacityForOpportunisticUsage;
    std::optional<QString> localizedName;
    std::optional<qint64> fileSystemFree;

    friend bool operator==(const DiskVolumeReadings&, const DiskVolumeReadings&) = default;
};

// Where the readings come from; tests hand in their own.
class DiskVolumeReadingsSource {
public:
    virtual ~DiskVolumeReadingsSource() = default;
    virtual DiskVolumeReadings readings() const = 0;
};

// statvfs of the home folder. Linux knows no important or opportunistic figure; both
// available figures are what the user may write (root's reserve left out), as df shows.
// The name is the file system's label from the udev label folder, when it has one.
class StatvfsVolumeReadings final : public DiskVolumeReadingsSource {
public:
    explicit StatvfsVolumeReadings(QString homePath, QString labelFolder = QStringLiteral("/dev/disk/by-label"));
    DiskVolumeReadings readings() const override;

    // A label entry's name with udev's \xHH escapes decoded.
    static QString decodeLabel(const QByteArray& entryName);

private:
    std::optional<QString> labelOf(const QString& path) const;

    QString homePath_;
    QString labelFolder_;
};

class DiskVolumeService final : public DiskVolumeReading {
public:
    // Reads the volume that holds the home folder.
    explicit DiskVolumeService(const HomePlaces& places);
    explicit DiskVolumeService(std::shared_ptr<const DiskVolumeReadingsSource> source);

    // Never fails: what cannot be read shows as 0 or as the default name.
    DiskVolumeInfo read() const override;

    static DiskVolumeInfo info(const DiskVolumeReadings& readings);
    // The first reading above 0 in the order important, standard, opportunistic,
    // file-system free; else 0 with standard.
    static std::pair<qint64, AvailableSpaceMetric> chooseAvailableCapacity(const DiskVolumeReadings& readings);

private:
    std::shared_ptr<const DiskVolumeReadingsSource> source_;
};

}  // namespace vessa
