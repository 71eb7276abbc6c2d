#include "probes/ByteCountFormatter.h"

#include <gtest/gtest.h>

#include <limits>

namespace vessa {
namespace {

TEST(ByteCountFormatter, WritesFileSizesInThousands)
{
    struct Case {
        qint64 bytes;
        const char* english;
        const char* portuguese;
    };
    const Case cases[] = {
        {0, "Zero KB", "0 KB"},
        {1, "0 KB", "0 KB"},
        {499, "0 KB", "0 KB"},
        {500, "0 KB", "0 KB"},  // halves go to the even neighbour
        {550, "1 KB", "1 KB"},
        {999, "1 KB", "1 KB"},
        {1000, "1 KB", "1 KB"},
        {1500, "2 KB", "2 KB"},
        {2500, "2 KB", "2 KB"},
        {11999, "12 KB", "12 KB"},
        {900000, "900 KB", "900 KB"},
        {999999, "1,000 KB", "1.000 KB"},
        {1000000, "1 MB", "1 MB"},
        {1250000, "1.2 MB", "1,2 MB"},
        {5500000, "5.5 MB", "5,5 MB"},
        {12345678, "12.3 MB", "12,3 MB"},
        {123456789, "123.5 MB", "123,5 MB"},
        {999900000, "999.9 MB", "999,9 MB"},
        {1000000000, "1 GB", "1 GB"},
        {1234567898, "1.23 GB", "1,23 GB"},
        {1500000000, "1.5 GB", "1,5 GB"},
        {12345678987, "12.35 GB", "12,35 GB"},
        {1000000000000, "1 TB", "1 TB"},
        {2340000000000, "2.34 TB", "2,34 TB"},
        {1500000000000000, "1,500 TB", "1.500 TB"},
        {std::numeric_limits<qint64>::max(), "9,223,372.04 TB", "9.223.372,04 TB"},
        {-1500, "-2 KB", "-2 KB"},
        {std::numeric_limits<qint64>::min(), "-9,223,372.04 TB", "-9.223.372,04 TB"},
    };
    const ByteCountFormatter english(QLocale(QLocale::English, QLocale::UnitedStates));
    const ByteCountFormatter portuguese(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(english.string(c.bytes), QString::fromUtf8(c.english));
        EXPECT_EQ(portuguese.string(c.bytes), QString::fromUtf8(c.portuguese));
    }
}

TEST(ByteCountFormatter, SharedFormatterIsOneObjectWithGroupedNumbers)
{
    EXPECT_EQ(&sharedByteCountFormatter(), &sharedByteCountFormatter());
    // The tests run in the C locale, which still groups thousands here.
    EXPECT_EQ(sharedByteCountFormatter().string(1234567898), "1.23 GB");
    EXPECT_EQ(sharedByteCountFormatter().string(999999), "1,000 KB");
}

}  // namespace
}  // namespace vessa
