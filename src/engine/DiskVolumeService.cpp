/*
 * Reads the home folder's volume through statvfs and turns the raw readings into the figures shown
 * to the user. StatvfsVolumeReadings converts block counts to bytes with saturation and finds a
 * label by matching the home folder's device against the block devices in a label folder.
 * DiskVolumeService wraps any readings source: read() fetches readings and info() folds them into
 * a DiskVolumeInfo, with 0 and the default name standing in for what is missing.
 */
#include "engine/DiskVolumeService.h"

#include "model/LocalizedStrings.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace vessa {
namespace {

// Block counts times block size, kept within the signed byte count we hand out.
qint64 bytesOf(unsigned long long blocks, unsigned long long blockSize)
{
    unsigned long long product = 0;
    // Saturates instead of wrapping: 2^40 blocks of 2^30 bytes overflow 64 unsigned bits and give
    // the qint64 maximum.
    if (__builtin_mul_overflow(blocks, blockSize, &product)) return std::numeric_limits<qint64>::max();
    // A product that fits in 64 unsigned bits can still exceed qint64, for example 2^63, which
    // would turn negative on the cast.
    if (product > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())) {
        return std::numeric_limits<qint64>::max();
    }
    return static_cast<qint64>(product);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

StatvfsVolumeReadings::StatvfsVolumeReadings(QString homePath, QString labelFolder)
    : homePath_(std::move(homePath)), labelFolder_(std::move(labelFolder))
{
}

DiskVolumeReadings StatvfsVolumeReadings::readings() const
{
    const QString& home = homePath_;
    const QByteArray path = QFile::encodeName(home);
    struct statvfs figures {};
    // A failing statvfs yields readings with every field absent, which info() turns into zeros and
    // the default name.
    if (::statvfs(path.constData(), &figures) != 0) return {};

    DiskVolumeReadings readings;
    const qint64 userAvailable = bytesOf(figures.f_bavail, figures.f_frsize);
    // The blocks kept back for the superuser are neither used nor available to the user, so
    // they are left out of the total, as df leaves them out: total - available is what df calls
    // Used, and the reserve never shows up as system data.
    const unsigned long long reserved = figures.f_bfree > figures.f_bavail ? figures.f_bfree - figures.f_bavail : 0;
    // Example: 1000 blocks, 100 free and 50 available give a reserve of 50 and a total of 950
    // blocks; the clamps to 0 guard against counts that disagree.
    const unsigned long long usable = figures.f_blocks > reserved ? figures.f_blocks - reserved : 0;
    readings.totalCapacity = bytesOf(usable, figures.f_frsize);
    readings.availableCapacity = userAvailable;
    // Both fields hold the same user figure, so when it is 0 neither passes the above-0 test and
    // the choice ends at 0 with standard.
    readings.fileSystemFree = userAvailable;
    readings.localizedName = labelOf(home);
    return readings;
}

std::optional<QString> StatvfsVolumeReadings::labelOf(const QString& path) const
{
    struct stat home {};
    // The home folder's own device number is what a label entry must point at.
    if (::stat(QFile::encodeName(path).constData(), &home) != 0) return std::nullopt;
    DIR* folder = ::opendir(QFile::encodeName(labelFolder_).constData());
    if (folder == nullptr) return std::nullopt;
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    // Sorted so that a device with two labels is named the same way every time.
    std::sort(names.begin(), names.end());
    const QByteArray prefix = QFile::encodeName(labelFolder_) + '/';
    for (const QByteArray& name : names) {
        struct stat device {};
        // Dangling or unreadable entries are skipped rather than ending the search.
        if (::stat((prefix + name).constData(), &device) != 0) continue;
        // Only block device nodes qualify, and the device a node stands for (st_rdev) must equal
        // the device holding the home folder (st_dev).
        if (S_ISBLK(device.st_mode) && device.st_rdev == home.st_dev) return decodeLabel(name);
    }
    return std::nullopt;
}

QString StatvfsVolumeReadings::decodeLabel(const QByteArray& raw)
{
    QByteArray decoded;
    decoded.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // An escape takes four bytes, a backslash, an x and two hex digits, so i + 3 must still be
        // inside; a short or malformed run is copied byte for byte.
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            const int high = hexValue(raw[i + 2]);
            const int low = hexValue(raw[i + 3]);
            if (high >= 0 && low >= 0) {
                // Example: \x20 gives 2 * 16 + 0 = 32, a space; i += 3 skips the consumed bytes
                // and the loop's ++i moves past the last one.
                decoded.append(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        decoded.append(raw[i]);
    }
    return QString::fromUtf8(decoded);
}

DiskVolumeService::DiskVolumeService(const HomePlaces& places)
    : source_(std::make_shared<StatvfsVolumeReadings>(places.home))
{
}

DiskVolumeService::DiskVolumeService(std::shared_ptr<const DiskVolumeReadingsSource> source)
    : source_(std::move(source))
{
}

DiskVolumeInfo DiskVolumeService::read() const
{
    // Without a source every reading is absent, giving zeros and the default name.
    return info(source_ ? source_->readings() : DiskVolumeReadings{});
}

DiskVolumeInfo DiskVolumeService::info(const DiskVolumeReadings& readings)
{
    DiskVolumeInfo result;
    result.totalBytes = readings.totalCapacity.value_or(0);
    const auto [bytes, metric] = chooseAvailableCapacity(readings);
    result.availableBytes = bytes;
    result.availableSpaceMetric = metric;
    result.volumeName =
        readings.localizedName ? *readings.localizedName : LocalizedStrings::text(LocalizedStrings::volumeDefaultName);
    return result;
}

std::pair<qint64, AvailableSpaceMetric> DiskVolumeService::chooseAvailableCapacity(const DiskVolumeReadings& readings)
{
    const std::pair<std::optional<qint64>, AvailableSpaceMetric> preference[] = {
        {readings.availableCapacityForImportantUsage, AvailableSpaceMetric::importantUsage},
        {readings.availableCapacity, AvailableSpaceMetric::standard},
        {readings.availableCapacityForOpportunisticUsage, AvailableSpaceMetric::opportunisticUsage},
        {readings.fileSystemFree, AvailableSpaceMetric::fileSystemFree},
    };
    for (const auto& [reading, metric] : preference) {
        // A reading of 0 or below counts as unusable and the next one in order is tried.
        if (reading && *reading > 0) return {*reading, metric};
    }
    return {0, AvailableSpaceMetric::standard};
}

}  // namespace vessa
