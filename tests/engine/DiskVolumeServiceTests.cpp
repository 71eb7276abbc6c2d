/*
 * Tests how DiskVolumeService picks an available-space figure and metric from a set of readings,
 * fills total and name, and reads afresh on every call. It also tests the metric names and the
 * statvfs-based readings source. ScriptedReadings replays fixed readings in a cycle, so the
 * service is driven without touching a disk. The statvfs tests compare against statvfs itself and
 * against df on a temporary home. They also check that label links not pointing at the home device
 * give no name, and how udev label escapes decode.
 */
#include "engine/DiskVolumeService.h"

#include "support/TempHome.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <atomic>

using namespace vessa;

namespace {

// Hands out the next reading on every call.
class ScriptedReadings final : public DiskVolumeReadingsSource {
public:
    explicit ScriptedReadings(std::vector<DiskVolumeReadings> script) : script_(std::move(script)) {}
    // The script needs at least one reading, since the index is taken modulo its size. The counter
    // is a mutable atomic, so const calls still advance it: with two readings, the third call
    // returns the first again.
    DiskVolumeReadings readings() const override { return script_.at(next_++ % script_.size()); }

private:
    std::vector<DiskVolumeReadings> script_;
    mutable std::atomic<std::size_t> next_{0};
};

using Reading = std::optional<qint64>;
constexpr auto none = std::nullopt;

}  // namespace

// Preference order is important-usage, standard, opportunistic, then file-system free, and the
// first figure above zero wins. For example, -5, -1, absent and 7 give 7 with fileSystemFree. When
// nothing is positive, the result is 0 with standard.
TEST(DiskVolumeService, ChoosesTheFirstPositiveReadingInPreferenceOrder)
{
    struct Case {
        const char* name;
        Reading important, standard, opportunistic, fileSystemFree;
        qint64 bytes;
        AvailableSpaceMetric metric;
    };
    using M = AvailableSpaceMetric;
    const Case cases[] = {
        {"all present", 40, 30, 20, 10, 40, M::importantUsage},
        {"important zero", 0, 30, 20, 10, 30, M::standard},
        {"important absent", none, 30, 20, 10, 30, M::standard},
        {"only opportunistic", none, none, 20, 10, 20, M::opportunisticUsage},
        {"only file-system free", none, none, none, 10, 10, M::fileSystemFree},
        {"negatives skipped", -5, -1, none, 7, 7, M::fileSystemFree},
        {"nothing usable", 0, -3, 0, 0, 0, M::standard},
        {"nothing at all", none, none, none, none, 0, M::standard},
        {"large figures", 9'000'000'000'000'000, 1, 1, 1, 9'000'000'000'000'000, M::importantUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskVolumeReadings readings;
        readings.availableCapacityForImportantUsage = c.important;
        readings.availableCapacity = c.standard;
        readings.availableCapacityForOpportunisticUsage = c.opportunistic;
        readings.fileSystemFree = c.fileSystemFree;
        EXPECT_EQ(DiskVolumeService::chooseAvailableCapacity(readings), std::make_pair(c.bytes, c.metric));
    }
}

TEST(DiskVolumeService, FillsTotalAndNameFromWhatIsReported)
{
    struct Case {
        const char* name;
        DiskVolumeReadings readings;
        DiskVolumeInfo info;
    };
    // The readings are positional: total, standard available, important-usage, another figure that
    // loses to it, name, then file-system free. In "everything", 200 wins over 300 because
    // important-usage comes first. An absent name becomes "your home disk", while an empty one is
    // kept, and an absent total becomes 0.
    const Case cases[] = {
        {"everything",
         {1000, 300, 200, 100, QString("Data"), 50},
         {1000, 200, "Data", AvailableSpaceMetric::importantUsage}},
        {"no total", {none, 300, none, none, QString("Data"), none}, {0, 300, "Data", AvailableSpaceMetric::standard}},
        {"empty name kept", {10, 5, none, none, QString(""), none}, {10, 5, "", AvailableSpaceMetric::standard}},
        {"no name", {10, 5, none, none, std::nullopt, none}, {10, 5, "your home disk", AvailableSpaceMetric::standard}},
        {"failed reads", {}, {0, 0, "your home disk", AvailableSpaceMetric::standard}},
        {"only file-system free",
         {none, none, none, none, std::nullopt, 9},
         {0, 9, "your home disk", AvailableSpaceMetric::fileSystemFree}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DiskVolumeService service(std::make_shared<ScriptedReadings>(std::vector{c.readings}));
        EXPECT_EQ(service.read(), c.info);
    }
}

TEST(DiskVolumeService, ReadsAfreshEveryTime)
{
    DiskVolumeReadings first;
    first.totalCapacity = 100;
    first.availableCapacity = 60;
    DiskVolumeReadings second = first;
    second.availableCapacity = 10;
    // The two-reading script returns 60 and then 10, so the second read() must ask the source
    // again rather than reuse the first answer.
    const DiskVolumeService service(std::make_shared<ScriptedReadings>(std::vector{first, second}));
    EXPECT_EQ(service.read().availableBytes, 60);
    EXPECT_EQ(service.read().availableBytes, 10);
}

TEST(DiskVolumeService, MetricRawValuesAreTheCaseNames)
{
    struct Case {
        const char* raw;
        std::optional<AvailableSpaceMetric> metric;
    };
    // Matching is exact and case-sensitive: "Standard" is rejected. Only the four known names are
    // checked to round-trip back to the same text.
    const Case cases[] = {
        {"importantUsage", AvailableSpaceMetric::importantUsage},
        {"standard", AvailableSpaceMetric::standard},
        {"opportunisticUsage", AvailableSpaceMetric::opportunisticUsage},
        {"fileSystemFree", AvailableSpaceMetric::fileSystemFree},
        {"Standard", std::nullopt},
        {"", std::nullopt},
        {"free", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(availableSpaceMetricFromRawValue(c.raw), c.metric);
        if (c.metric) {
            EXPECT_EQ(availableSpaceMetricRawValue(*c.metric), c.raw);
        }
    }
}

TEST(StatvfsVolumeReadings, ReportsTheUsersAvailableSpaceAndNoAppleOnlyFigures)
{
    test::TempHome home;
    struct statvfs figures {};
    ASSERT_EQ(::statvfs(QFile::encodeName(home.path()).constData(), &figures), 0);

    // "no-labels" is never created, so there is no label to read, which is why the name is
    // expected to be absent.
    const DiskVolumeReadings readings = StatvfsVolumeReadings(home.path(), home.at("no-labels")).readings();
    ASSERT_TRUE(readings.totalCapacity.has_value());
    // The root-only reserve is free blocks minus blocks available to users. The total leaves it
    // out, so total is (blocks minus reserve) times fragment size.
    const auto reserved = figures.f_bfree - figures.f_bavail;
    EXPECT_EQ(*readings.totalCapacity, static_cast<qint64>((figures.f_blocks - reserved) * figures.f_frsize));
    ASSERT_TRUE(readings.availableCapacity.has_value());
    EXPECT_EQ(readings.availableCapacity, readings.fileSystemFree);
    EXPECT_LE(*readings.availableCapacity, *readings.totalCapacity);
    EXPECT_FALSE(readings.availableCapacityForImportantUsage.has_value());
    EXPECT_FALSE(readings.availableCapacityForOpportunisticUsage.has_value());
    EXPECT_FALSE(readings.localizedName.has_value());
}

TEST(StatvfsVolumeReadings, UsedAndAvailableAreWhatDfShows)
{
    // The superuser's reserve (5 % of a standard ext4 volume) is neither: counting it as used
    // grows the system bucket by it.
    test::TempHome home;
    const DiskVolumeReadings readings = StatvfsVolumeReadings(home.path(), home.at("no-labels")).readings();
    QProcess df;
    // With -B1 and these columns, df prints a header line and one line of used and available
    // bytes. The figures are compared against total minus available and against available.
    df.start(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=used,avail"), home.path()});
    ASSERT_TRUE(df.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(df.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QStringList figures = lines[1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(figures.size(), 2);
    ASSERT_TRUE(readings.totalCapacity && readings.availableCapacity);
    // Other programs write meanwhile; the reserve, when there is one, is far larger than this.
    const qint64 slack = 64LL * 1024 * 1024;
    EXPECT_NEAR(double(*readings.totalCapacity - *readings.availableCapacity), figures[0].toDouble(), double(slack));
    EXPECT_NEAR(double(*readings.availableCapacity), figures[1].toDouble(), double(slack));
}

TEST(StatvfsVolumeReadings, AMissingHomeReadsAsNothing)
{
    test::TempHome home;
    // The home path given does not exist, so every reading is absent. info() then falls back to
    // zeros, the default name and standard.
    const DiskVolumeReadings readings = StatvfsVolumeReadings(home.at("gone"), home.path()).readings();
    EXPECT_EQ(readings, DiskVolumeReadings{});
    const DiskVolumeInfo info = DiskVolumeService::info(readings);
    EXPECT_EQ(info, (DiskVolumeInfo{0, 0, "your home disk", AvailableSpaceMetric::standard}));
}

TEST(StatvfsVolumeReadings, LabelsThatAreNotTheHomeDeviceNameNothing)
{
    test::TempHome home;
    // The folder holds a link to /dev/null, a dangling link, a plain file and a link to a folder.
    // None of them names the home device, so no name is found, while the capacity figures are
    // still read.
    const QString labels = home.makeFolder("by-label");
    home.makeLink("by-label/null", "/dev/null");
    home.makeLink("by-label/dangling", home.at("nowhere"));
    home.makeFile("by-label/plain", 10);
    home.makeLink("by-label/folder", home.path());
    const DiskVolumeReadings readings = StatvfsVolumeReadings(home.path(), labels).readings();
    EXPECT_TRUE(readings.totalCapacity.has_value());
    EXPECT_FALSE(readings.localizedName.has_value());
}

TEST(StatvfsVolumeReadings, DecodesUdevLabelEscapes)
{
    struct Case {
        QByteArray entry;
        QString label;
    };
    // Each complete \x escape decodes as one byte, and the bytes are read as UTF-8, so
    // "caf\xc3\xa9" gives "café". An escape with too few or non-hex digits stays as written.
    // "\x5c" yields a backslash that is not decoded again, leaving "\x41".
    const Case cases[] = {
        {"DATA", "DATA"},       {"My\\x20Disk", "My Disk"}, {"a\\x2fb", "a/b"},    {"caf\\xc3\\xa9", "caf\u00e9"},
        {"odd\\x2", "odd\\x2"}, {"odd\\xzz", "odd\\xzz"},   {"\\x5cx41", "\\x41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(StatvfsVolumeReadings::decodeLabel(c.entry), c.label);
    }
}
