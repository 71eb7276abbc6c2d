#include "platform/StoredJson.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The entries of an object as written, so that one nobody changes is written back exactly:
// a number past 64 bits, an escape, the spaces inside a list all survive.
TEST(StoredJson, TheEntriesOfAnObjectKeepTheBytesTheyWereWrittenWith)
{
    struct Entry {
        const char* key;
        const char* keyText;
        const char* valueText;
    };
    struct Case {
        const char* name;
        QByteArray document;
        std::optional<std::vector<Entry>> entries;
    };
    const Case cases[] = {
        {"empty object", " { } ", std::vector<Entry>{}},
        {"every kind of value",
         R"({"n":123456789012345678901234567890,"f":1.50,"e":1E+2,"t":"a\"}\u00e9","l":[ "]", {"x":[]} ],)"
         R"("o":{"}":"{"},"z":null,"b":true})",
         std::vector<Entry>{{"n", R"("n")", "123456789012345678901234567890"},
                            {"f", R"("f")", "1.50"},
                            {"e", R"("e")", "1E+2"},
                            {"t", R"("t")", R"("a\"}\u00e9")"},
                            {"l", R"("l")", R"([ "]", {"x":[]} ])"},
                            {"o", R"("o")", R"({"}":"{"})"},
                            {"z", R"("z")", "null"},
                            {"b", R"("b")", "true"}}},
        {"spaces and a byte order mark", "\xEF\xBB\xBF\n{ \"a\" :\t-0 ,\r\n\"b\":\"\" }\n",
         std::vector<Entry>{{"a", R"("a")", "-0"}, {"b", R"("b")", R"("")"}}},
        {"an escaped key", R"({"\u0061b":1})", std::vector<Entry>{{"ab", R"("\u0061b")", "1"}}},
        {"a key written twice", R"({"a":1,"b":2,"a":3})",
         std::vector<Entry>{{"a", R"("a")", "3"}, {"b", R"("b")", "2"}}},
        {"a list", "[1]", std::nullopt},
        {"a text", R"("a")", std::nullopt},
        {"cut short", R"({"a":1)", std::nullopt},
        {"trailing bytes", R"({"a":1} x)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto members = StoredJson::members(c.document);
        ASSERT_EQ(members.has_value(), c.entries.has_value());
        if (!members) continue;
        ASSERT_EQ(members->size(), c.entries->size());
        for (std::size_t i = 0; i < members->size(); ++i) {
            const StoredJson::Member& member = (*members)[i];
            const Entry& entry = (*c.entries)[i];
            EXPECT_EQ(member.key, entry.key);
            EXPECT_EQ(member.keyText, QByteArray(entry.keyText));
            EXPECT_EQ(member.valueText, QByteArray(entry.valueText));
            EXPECT_EQ(member.value, StoredJson::parse(entry.valueText)) << entry.key;
        }
    }
}

// Any JSON object is split into its entries, however deep or wide a value: nesting all the way
// to the settings cap costs no stack. A value the parser cannot take (nested past the limit, a
// number out of range, a lone surrogate) is carried as its bytes, unread; anything that is not
// JSON is refused whole.
TEST(StoredJson, AnyJsonObjectIsSplitIntoEntriesAndNothingElseIs)
{
    struct Case {
        const char* name;
        QByteArray value;
        bool readAsAValue;
    };
    const Case accepted[] = {
        {"arrays 120,000 deep", QByteArray(120'000, '[') + QByteArray(120'000, ']'), false},
        {"objects 20,000 deep", QByteArray("{\"a\":").repeated(20'000) + "0" + QByteArray(20'000, '}'), false},
        {"nested within the limit", "[[[{\"a\":[]}]]]", true},
        {"empty containers", R"([[],{},[{}],{"":[]}])", true},
        {"a number past any double", "1e400", false},
        {"a number below any double", "-1E-400", true},
        {"an integer past 64 bits", "123456789012345678901234567890", true},
        {"a negative zero with every part", "-0.0e+0", true},
        {"a lone high surrogate", R"("\ud800")", false},
        {"a lone low surrogate", R"("\udc00\ud800")", false},
        {"a surrogate pair", R"("\ud83d\ude00")", true},
        {"every escape", R"("\"\\\/\b\f\n\r\t\u0000\u00e9")", true},
        {"unicode as written", "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\"", true},
        {"the literals", "[true,false,null]", true},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.name);
        const QByteArray document = "{\"k\" : " + c.value + " , \"next\":1}\n";
        const auto members = StoredJson::members(document);
        ASSERT_TRUE(members.has_value());
        ASSERT_EQ(members->size(), 2u);
        EXPECT_EQ((*members)[0].valueText, c.value);
        EXPECT_EQ((*members)[0].value.has_value(), c.readAsAValue);
        EXPECT_EQ((*members)[1].value, StoredJson::Json(1));
    }
    const char* const refused[] = {
        "// a comment\n1",
        "/* a comment */ 1",
        "[1,]",
        "{\"a\":1,}",
        "'text'",
        "01",
        "1.",
        ".5",
        "+1",
        "1e",
        "NaN",
        "Infinity",
        "tru",
        "nul",
        "\"a control \x01 byte\"",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"caf\xE9\"",
        "\"\xC0\x80\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\x80\"",
        "\"\xE2\x82\"",
        "[[[",
        "[}",
        "{\"a\"}",
        "{\"a\" 1}",
        "{1:2}",
        "\"open",
    };
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(StoredJson::members("{\"k\":" + QByteArray(value) + "}").has_value());
    }
    for (const char* document : {"{} x", "{}{}", "{\"a\":1} {", "{\"a\":1", "[]", "1", "", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(document);
        EXPECT_FALSE(StoredJson::members(document).has_value());
    }
    // Keys are told apart as written, lone surrogates included; one written twice counts once.
    const auto keys = StoredJson::members(R"({"\ud800":1,"\ud801":2,"\u0061":3,"a":4})");
    ASSERT_TRUE(keys.has_value());
    ASSERT_EQ(keys->size(), 3u);
    EXPECT_NE((*keys)[0].key, (*keys)[1].key);
    EXPECT_EQ((*keys)[2].key, "a");
    EXPECT_EQ((*keys)[2].keyText, R"("a")");
    EXPECT_EQ((*keys)[2].valueText, "4");
}

// A reader can take a long run of values in one by one, storing none of them, and give up on
// the file at the first one it cannot use.
TEST(StoredJson, EachValueIsSeenAtItsLevelAndMayBeDroppedOrRefused)
{
    const QByteArray text = R"({"a":[1,[2,3]],"skipped":[4],"b":"t"})";
    std::vector<std::pair<std::size_t, std::string>> seen;
    StoredJson::Handler handler;
    handler.keepKey = [](const StoredJson::Position&, std::size_t, const std::string& key) { return key != "skipped"; };
    handler.value = [&](const StoredJson::Position& at, std::size_t level, StoredJson::Json& value) {
        seen.emplace_back(level, value.dump());
        // The numbers inside "a" are taken in and dropped; the text is kept.
        return !(level >= 2 && at.keyAt(0) == "a");
    };
    const auto json = StoredJson::parse(text, handler);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->dump(), R"({"a":[[]],"b":"t"})");
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {2, "1"}, {3, "2"}, {3, "3"}, {2, "4"}, {1, "\"t\""}};
    EXPECT_EQ(seen, expected);

    handler.value = [](const StoredJson::Position&, std::size_t, StoredJson::Json& value) {
        if (value.is_number() && value.get<int>() == 3) throw StoredJson::Refused{};
        return true;
    };
    EXPECT_FALSE(StoredJson::parse(text, handler));
}

}  // namespace
}  // namespace vessa
