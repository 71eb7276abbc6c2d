/*
 * Tests how notification preferences, and the time each alert kind last fired, are stored in a
 * UserDefaults store and read back. Preferences are saved as one JSON object under one key.
 * Last-fired times are saved as a JSON array under another key. Each test either builds a stored
 * record by hand or produces one with a save, then loads it. A record that is missing, stored as
 * the wrong kind of value, malformed, oversized or holding any bad field loads as the defaults or
 * as empty, never partly. Dates are stored as seconds counted from the moment referenceSeconds
 * starts at.
 */
#include "model/NotificationPreferences.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>

using namespace vessa;
namespace Storage = vessa::NotificationPreferencesStorage;

namespace {

// Fields in the order the saved JSON shows: low-space alert on with a 10,000,000,000-byte
// threshold, large-opportunity alert on with a 5,000,000,000-byte delta, scan-completed alert off.
const NotificationPreferences defaults{true, 10'000'000'000, true, 5'000'000'000, false};

// 2026-01-01 00:00:00 UTC is 788,918,400 seconds after 2001-01-01 00:00:00 UTC.
QDateTime referenceSeconds(double seconds)
{
    // The seconds become whole milliseconds by truncation, so 788918400.25 gives 788918400250 ms
    // and the quarter second is exact; negative values fall before the reference moment.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
}

}  // namespace

TEST(NotificationAlertKind, RawValuesAreTheCaseNamesAndMatchExactly)
{
    struct Case {
        const char* text;
        std::optional<NotificationAlertKind> kind;
    };
    // Matching is exact and case-sensitive, so a recased name, a near name or empty text gives no
    // kind; for each known kind rawValue must give back the very text that produced it.
    const Case cases[] = {
        {"lowSpace", NotificationAlertKind::lowSpace},
        {"largeNewOpportunity", NotificationAlertKind::largeNewOpportunity},
        {"scanCompleted", NotificationAlertKind::scanCompleted},
        {"LowSpace", std::nullopt},
        {"largeOpportunity", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(notificationAlertKind(c.text), c.kind);
        if (c.kind) {
            EXPECT_EQ(rawValue(*c.kind), c.text);
        }
    }
}

TEST(NotificationPreferencesStorage, NothingStoredReadsAsTheDefaults)
{
    UserDefaults store;
    // An empty store loads as the defaults and an empty last-fired record; the second check pins
    // that a default-constructed value equals those same defaults.
    EXPECT_EQ(Storage::loadPreferences(store), defaults);
    EXPECT_EQ(NotificationPreferences{}, defaults);
    EXPECT_TRUE(Storage::loadLastFired(store).empty());
}

TEST(NotificationPreferencesStorage, SavedPreferencesLoadEqualAndAreWrittenInFieldOrder)
{
    // Zero, negative numbers and both qint64 extremes are included, so both byte fields must
    // round-trip the whole signed 64-bit range.
    const NotificationPreferences cases[] = {
        defaults,
        {false, 0, false, -1, true},
        {true, std::numeric_limits<qint64>::max(), false, std::numeric_limits<qint64>::min(), true},
    };
    for (const auto& preferences : cases) {
        UserDefaults store;
        Storage::savePreferences(preferences, store);
        EXPECT_EQ(Storage::loadPreferences(store), preferences);
    }
    UserDefaults store;
    Storage::savePreferences(defaults, store);
    // Exact bytes pin the key name, compact output with no spaces, and keys written in the
    // struct's field order, so any change to the encoding shows up here.
    EXPECT_EQ(store.data("vessa.notificationPreferences"),
              QByteArray(R"({"lowSpaceEnabled":true,"lowSpaceThresholdBytes":10000000000,)"
                         R"("largeOpportunityEnabled":true,"largeOpportunityDeltaBytes":5000000000,)"
                         R"("scanCompletedEnabled":false})"));
}

TEST(NotificationPreferencesStorage, PreferencesRecordIsReadWholeOrNotAtAll)
{
    // Every field differs from the defaults, so a case that expects custom shows all five fields
    // came from the JSON, and one that expects defaults shows none did.
    const NotificationPreferences custom{false, 20'000'000'000, false, 1'000'000'000, true};
    struct Case {
        const char* name;
        std::string json;
        NotificationPreferences expected;
    };
    // Tolerated: any key order, unknown keys, whole numbers written as 2e10 or with .0, and
    // switches written as 0, 0.0 or 1. Everything else gives all defaults: a missing field, a
    // wrong type, null, a number that is fractional or one past qint64's maximum, 12 × 1024
    // unclosed brackets, a record of about 40 MB, a non-object, malformed text, or a byte that is
    // not UTF-8.
    const Case cases[] = {
        {"complete",
         R"({"lowSpaceEnabled":false,"lowSpaceThresholdBytes":20000000000,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":true})",
         custom},
        {"other key order and unknown keys",
         R"({"x":[1],"scanCompletedEnabled":true,"largeOpportunityDeltaBytes":1000000000,"largeOpportunityEnabled":false,"lowSpaceThresholdBytes":20000000000,"lowSpaceEnabled":false})",
         custom},
        {"whole number written with a fraction",
         R"({"lowSpaceEnabled":false,"lowSpaceThresholdBytes":2e10,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000.0,"scanCompletedEnabled":true})",
         custom},
        {"missing scanCompletedEnabled",
         R"({"lowSpaceEnabled":false,"lowSpaceThresholdBytes":20000000000,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000})",
         defaults},
        {"threshold as a string",
         R"({"lowSpaceEnabled":false,"lowSpaceThresholdBytes":"20000000000","largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":true})",
         defaults},
        // A switch written as 0 or 1 is off or on: 0 used to read as the default, on.
        {"switches as the numbers 0 and 1",
         R"({"lowSpaceEnabled":0,"lowSpaceThresholdBytes":20000000000,"largeOpportunityEnabled":0.0,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":1})",
         custom},
        {"switch as another number",
         R"({"lowSpaceEnabled":2,"lowSpaceThresholdBytes":20000000000,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":true})",
         defaults},
        {"switch as a string",
         R"({"lowSpaceEnabled":"0","lowSpaceThresholdBytes":20000000000,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":true})",
         defaults},
        {"nested without end", std::string(12 * 1024, '['), defaults},
        {"an oversized record",
         (R"({"lowSpaceEnabled":false,"lowSpaceThresholdBytes":20000000000,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":true,"pad":")" +
          std::string(40'000'000, 'p') + "\"}"),
         defaults},
        {"null switch",
         R"({"lowSpaceEnabled":null,"lowSpaceThresholdBytes":20000000000,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":true})",
         defaults},
        {"fractional threshold",
         R"({"lowSpaceEnabled":false,"lowSpaceThresholdBytes":1.5,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":true})",
         defaults},
        {"threshold beyond 64 bits",
         R"({"lowSpaceEnabled":false,"lowSpaceThresholdBytes":9223372036854775808,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1000000000,"scanCompletedEnabled":true})",
         defaults},
        {"an array", "[]", defaults},
        {"malformed", R"({"lowSpaceEnabled":false,)", defaults},
        {"not UTF-8", "{\"lowSpaceEnabled\":\"\xff\"}", defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults store;
        // setData stores raw bytes, the kind of value loadPreferences reads; the next test shows
        // the same JSON stored as a string is ignored.
        store.setData("vessa.notificationPreferences", QByteArray::fromStdString(c.json));
        EXPECT_EQ(Storage::loadPreferences(store), c.expected);
    }
}

TEST(NotificationPreferencesStorage, ValueThatIsNotDataReadsAsNothingStored)
{
    UserDefaults store;
    const QByteArray json =
        R"({"lowSpaceEnabled":false,"lowSpaceThresholdBytes":1,"largeOpportunityEnabled":false,"largeOpportunityDeltaBytes":1,"scanCompletedEnabled":true})";
    // The JSON is valid but stored as a string rather than as data, so what kind of value sits
    // under the key matters as well as its content.
    store.setString("vessa.notificationPreferences", QString::fromUtf8(json));
    store.setString("vessa.notificationLastFired", R"([{"kind":"lowSpace","date":1}])");
    EXPECT_EQ(Storage::loadPreferences(store), defaults);
    EXPECT_TRUE(Storage::loadLastFired(store).empty());
    // A bool under the key also falls back to the defaults instead of failing the load.
    store.setBool("vessa.notificationPreferences", true);
    EXPECT_EQ(Storage::loadPreferences(store), defaults);
}

TEST(NotificationPreferencesStorage, LastFiredEntriesLoadInOrderAndUnknownKindsAreSkipped)
{
    struct Case {
        const char* name;
        const char* json;
        NotificationLastFired expected;
    };
    // An entry needs a known kind and a numeric date that a calendar can hold (1e300 seconds
    // cannot be held). An unknown or miscased kind drops only its own entry, while any other bad
    // entry, a non-array or malformed text empties the whole result. When a kind repeats, the
    // later entry wins even with an earlier date, so each kind appears once.
    const Case cases[] = {
        {"every kind",
         R"([{"kind":"lowSpace","date":788918400},{"kind":"largeNewOpportunity","date":788918400.25},{"kind":"scanCompleted","date":-10}])",
         {{NotificationAlertKind::lowSpace, referenceSeconds(788918400)},
          {NotificationAlertKind::largeNewOpportunity, referenceSeconds(788918400.25)},
          {NotificationAlertKind::scanCompleted, referenceSeconds(-10)}}},
        {"later entry of a kind wins",
         R"([{"kind":"lowSpace","date":100},{"kind":"lowSpace","date":50}])",
         {{NotificationAlertKind::lowSpace, referenceSeconds(50)}}},
        {"unknown and miscased kinds are skipped",
         R"([{"kind":"LOWSPACE","date":1},{"kind":"largeOpportunity","date":2},{"kind":"scanCompleted","date":3,"extra":true}])",
         {{NotificationAlertKind::scanCompleted, referenceSeconds(3)}}},
        {"one entry without a date", R"([{"kind":"lowSpace","date":1},{"kind":"scanCompleted"}])", {}},
        {"a kind that is not text", R"([{"kind":"lowSpace","date":1},{"kind":1,"date":2}])", {}},
        {"a date that is text", R"([{"kind":"lowSpace","date":"1"}])", {}},
        {"a date no calendar holds", R"([{"kind":"lowSpace","date":1e300}])", {}},
        {"an entry that is not an object", R"([{"kind":"lowSpace","date":1},7])", {}},
        {"an object instead of an array", R"({"kind":"lowSpace","date":1})", {}},
        {"malformed", R"([{"kind":"lowSpace","date":1})", {}},
        {"empty array", "[]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults store;
        store.setData("vessa.notificationLastFired", QByteArray(c.json));
        EXPECT_EQ(Storage::loadLastFired(store), c.expected);
    }
}

TEST(NotificationPreferencesStorage, LastFiredSavesInKindOrderAsSecondsSinceTwoThousandOne)
{
    UserDefaults store;
    // Given out of kind order and with one date made from a calendar time: the save must put
    // lowSpace first and write that calendar time as the whole number 788918400, while the other
    // keeps its half second as 788918400.5.
    const NotificationLastFired fired{
        {NotificationAlertKind::scanCompleted, referenceSeconds(788918400.5)},
        {NotificationAlertKind::lowSpace, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)},
    };
    Storage::saveLastFired(fired, store);
    EXPECT_EQ(store.data("vessa.notificationLastFired"),
              QByteArray(R"([{"kind":"lowSpace","date":788918400},{"kind":"scanCompleted","date":788918400.5}])"));
    // Loading what was saved gives back the same entries, so the half second survives the round
    // trip.
    EXPECT_EQ(Storage::loadLastFired(store), fired);

    // Saving nothing writes an empty array instead of removing the key.
    Storage::saveLastFired({}, store);
    EXPECT_EQ(store.data("vessa.notificationLastFired"), QByteArray("[]"));
}

TEST(NotificationPreferencesStorage, DateThatCannotBeEncodedStoresNothing)
{
    UserDefaults store;
    store.setData("vessa.notificationLastFired", "[damaged");
    // An invalid QDateTime has no seconds to write, so the whole save is skipped and the earlier
    // bytes, even damaged ones, stay untouched instead of being replaced by a partial record.
    Storage::saveLastFired({{NotificationAlertKind::lowSpace, QDateTime()}}, store);
    EXPECT_EQ(store.data("vessa.notificationLastFired"), QByteArray("[damaged"));
}

TEST(NotificationPreferencesStorage, DamagedRecordsStayUntilTheNextSave)
{
    UserDefaults store;
    store.setData("vessa.notificationPreferences", "{");
    EXPECT_EQ(Storage::loadPreferences(store), defaults);
    // A failed load falls back to the defaults but neither rewrites nor removes the stored bytes.
    EXPECT_EQ(store.data("vessa.notificationPreferences"), QByteArray("{"));
    NotificationPreferences changed = defaults;
    changed.scanCompletedEnabled = true;
    // Only a save replaces the damaged record, after which the load reads the new values.
    Storage::savePreferences(changed, store);
    EXPECT_EQ(Storage::loadPreferences(store), changed);
}
