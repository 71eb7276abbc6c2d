#include "platform/StoredJson.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace vessa {
namespace {

// One huge text used to be copied whole several times over before any reader could look at
// it: a scan cache whose one path was 512 MiB long peaked at seven times its size. A token
// (a text, a key, a number, a run of spaces) is refused as soon as it outgrows the limit.
TEST(StoredJson, ATokenPastTheLimitIsRefusedAsItIsRead)
{
    constexpr qsizetype limit = 1024;
    const QByteArray full(limit, 'a');
    struct Case {
        const char* name;
        QByteArray text;
        bool read;
    };
    const Case cases[] = {
        {"text at the limit", "{\"k\":\"" + full + "\"}", true},
        {"text past the limit", "{\"k\":\"" + full + "a\"}", false},
        {"escapes count as written", "{\"k\":\"" + QByteArray("\\/").repeated(limit / 2 + 1) + "\"}", false},
        {"an escaped quote does not end a text", "[\"" + QByteArray("\\\"").repeated(limit) + "\"]", false},
        {"an escaped backslash ends before the quote", "{\"k\":\"\\\\\",\"m\":\"" + full + "\"}", true},
        {"key past the limit", "{\"" + full + "k\":1}", false},
        {"number past the limit", "[" + QByteArray(limit + 1, '1') + "]", false},
        {"spaces past the limit", "[1," + QByteArray(limit + 1, ' ') + "2]", false},
        {"spaces between structure", "[" + QByteArray(limit - 1, ' ') + "1," + QByteArray(limit - 1, '\n') + "2]",
         true},
        {"many texts, each at the limit", "[" + ("\"" + full + "\",").repeated(8) + "1]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredJson::parse(c.text, {.longestToken = limit}).has_value(), c.read);
        StoredJson::Handler handler;
        EXPECT_EQ(StoredJson::parse(c.text, handler, {.longestToken = limit}).has_value(), c.read);
    }
    // The limit our files are read with leaves room for any text we write.
    EXPECT_TRUE(StoredJson::parse("[\"" + QByteArray("\\u0001").repeated(4096) + "\"]").has_value());
    EXPECT_FALSE(StoredJson::parse("[\"" + QByteArray(StoredJson::largestToken + 1, 'a') + "\"]").has_value());
}

}  // namespace
}  // namespace vessa
