/*
 * Unit tests of NotificationService against a fake NotificationCenter that completes synchronously
 * from its settings, so every answer is known by the time a call returns. They cover when delivery
 * asks for permission and when it delivers, the texts built from the localization catalog, the
 * form of the identifiers and the completeness of the shipped catalogs. Fixture pairs one fake
 * with one service. Its deliver returns an empty optional if the service never calls its
 * completion.
 */
#include "engine/NotificationService.h"

#include "model/Localization.h"
#include "probes/ByteCountFormatter.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vessa;

namespace {

// A notification centre that answers at once from its settings and records what it is asked.
class FakeNotificationCenter final : public NotificationCenter {
public:
    // Starts as authorized so that a plain Fixture delivers without asking for permission.
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::authorized;
    bool grants = true;
    bool requestFails = false;
    bool addFails = false;
    std::vector<unsigned> authorizationRequests;
    std::vector<NotificationRequest> added;

    // Records each set of options. On failure it answers (false, true), and the second argument is
    // true only in that case.
    void requestAuthorization(unsigned options, std::function<void(bool, bool)> completion) override
    {
        authorizationRequests.push_back(options);
        if (requestFails) {
            completion(false, true);
            return;
        }
        // The platform remembers the user's answer.
        status = grants ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
        completion(grants, false);
    }
    void authorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion) override
    {
        completion(status);
    }
    // The flag is passed straight through, and the service reads true as a failed add, so addFails
    // makes the delivery report false.
    void add(const NotificationRequest& request, std::function<void(bool)> completion) override
    {
        added.push_back(request);
        completion(addFails);
    }
};

struct Fixture {
    // Shared so the test can still reach the fake after handing it to the service.
    std::shared_ptr<FakeNotificationCenter> center = std::make_shared<FakeNotificationCenter>();
    NotificationService service{center};

    // This works only because the fake completes synchronously; with a real centre, delivered
    // would still be empty on return.
    std::optional<bool> deliver(NotificationAlertKind kind, qint64 lowSpace = 1'000, qint64 opportunity = 2'000)
    {
        std::optional<bool> delivered;
        service.deliver(kind, lowSpace, opportunity, [&](bool answer) { delivered = answer; });
        return delivered;
    }
};

// A catalog of our own, so the tests do not depend on the wording of the shipped one.
class CatalogOverride {
public:
    explicit CatalogOverride(std::map<QString, QString> catalog)
    {
        Localization::setCatalogOverride(std::move(catalog));
    }
    ~CatalogOverride() { Localization::setCatalogOverride(std::nullopt); }
};

// The option set the service is expected to ask for in every authorization request.
constexpr unsigned alertAndSound = NotificationAuthorizationOption::alert | NotificationAuthorizationOption::sound;

}  // namespace

// Only notDetermined leads to a request. Authorized, provisional and ephemeral deliver without
// asking. Denied and a value outside the named statuses neither ask nor deliver, whatever grants
// says.
TEST(NotificationService, DeliversOnlyWhenThePermissionAllowsIt)
{
    using Status = NotificationAuthorizationStatus;
    struct Case {
        const char* name;
        Status status;
        bool grants, requestFails;
        bool delivered;
        std::vector<unsigned> requests;
    };
    const Case cases[] = {
        {"authorized", Status::authorized, false, false, true, {}},
        {"provisional", Status::provisional, false, false, true, {}},
        {"ephemeral", Status::ephemeral, false, false, true, {}},
        {"not determined, granted", Status::notDetermined, true, false, true, {alertAndSound}},
        {"not determined, refused", Status::notDetermined, false, false, false, {alertAndSound}},
        {"not determined, request failed", Status::notDetermined, true, true, false, {alertAndSound}},
        {"denied", Status::denied, true, false, false, {}},
        {"unknown status", Status(7), true, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.center->status = c.status;
        f.center->grants = c.grants;
        f.center->requestFails = c.requestFails;
        EXPECT_EQ(f.deliver(NotificationAlertKind::lowSpace), c.delivered);
        EXPECT_EQ(f.center->authorizationRequests, c.requests);
        EXPECT_EQ(f.center->added.size(), c.delivered ? 1u : 0u);
    }
}

// The refusal is stored as denied, so the second delivery fails without a second request; one
// request in total.
TEST(NotificationService, RefusedPermissionDropsThisAlertAndEveryLaterOne)
{
    Fixture f;
    f.center->status = NotificationAuthorizationStatus::notDetermined;
    f.center->grants = false;
    EXPECT_EQ(f.deliver(NotificationAlertKind::lowSpace), false);
    EXPECT_EQ(f.deliver(NotificationAlertKind::scanCompleted), false);
    EXPECT_EQ(f.center->authorizationRequests.size(), 1u);
    EXPECT_TRUE(f.center->added.empty());
}

TEST(NotificationService, AlertTheCentreRefusesIsReportedAsNotDelivered)
{
    Fixture f;
    f.center->addFails = true;
    // The add was attempted, since one request was recorded, but its failure is reported as not
    // delivered.
    EXPECT_EQ(f.deliver(NotificationAlertKind::largeNewOpportunity), false);
    EXPECT_EQ(f.center->added.size(), 1u);
    // No completion is fine too.
    f.center->addFails = false;
    // An empty std::function completion; the service must not call it, and the add still goes
    // through.
    f.service.deliver(NotificationAlertKind::lowSpace, 1, 2, {});
    EXPECT_EQ(f.center->added.size(), 2u);
}

// Each kind takes its title and body from its own catalog keys and fills its body with its own
// count: lowSpace uses the low-space bytes, and the other two use the opportunity bytes. The
// catalog key largeOpportunity differs from the identifier prefix largeNewOpportunity.
TEST(NotificationService, EachKindHasItsTextsAndShowsItsOwnCount)
{
    const CatalogOverride catalog({
        {"alert.lowSpace.title", "Low"},
        {"alert.lowSpace.body %@", "Free: %@"},
        {"alert.largeOpportunity.title", "Large"},
        {"alert.largeOpportunity.body %@", "Found %@"},
        {"alert.scanCompleted.title", "Done"},
        {"alert.scanCompleted.body %@", "%@ to free"},
    });
    // Values chosen so that their formatted strings differ, which the ASSERT_NE below guarantees;
    // a swapped count would then be caught.
    const qint64 lowSpace = 7'500'000'000;
    const qint64 opportunity = 12'345'678;
    const QString low = sharedByteCountFormatter().string(lowSpace);
    const QString found = sharedByteCountFormatter().string(opportunity);
    ASSERT_NE(low, found);
    struct Case {
        NotificationAlertKind kind;
        NotificationContent content;
        const char* identifierPrefix;
    };
    const Case cases[] = {
        {NotificationAlertKind::lowSpace, {"Low", "Free: " + low}, "lowSpace-"},
        {NotificationAlertKind::largeNewOpportunity, {"Large", "Found " + found}, "largeNewOpportunity-"},
        {NotificationAlertKind::scanCompleted, {"Done", found + " to free"}, "scanCompleted-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifierPrefix);
        Fixture f;
        ASSERT_EQ(f.deliver(c.kind, lowSpace, opportunity), true);
        ASSERT_EQ(f.center->added.size(), 1u);
        EXPECT_EQ(f.center->added[0].content, c.content);
        EXPECT_TRUE(f.center->added[0].identifier.startsWith(c.identifierPrefix));
    }
}

// With no entry the key itself is used, and its "%@" is still replaced:
// "alert.largeOpportunity.body %@" becomes "alert.largeOpportunity.body " followed by the
// 2,000,000,000 count. content is called directly, without going through a centre.
TEST(NotificationService, TextsWithoutCatalogEntriesFallBackToTheirKeys)
{
    const CatalogOverride catalog({});
    const QString count = sharedByteCountFormatter().string(2'000'000'000);
    EXPECT_EQ(NotificationService::content(NotificationAlertKind::largeNewOpportunity, 1, 2'000'000'000),
              (NotificationContent{"alert.largeOpportunity.title", "alert.largeOpportunity.body " + count}));
}

// Identifiers are the kind name, a dash and an upper-case hexadecimal 8-4-4-4-12 group, and two
// deliveries of the same kind get different ones.
TEST(NotificationService, EveryDeliveryGetsAFreshIdentifier)
{
    Fixture f;
    f.deliver(NotificationAlertKind::scanCompleted);
    f.deliver(NotificationAlertKind::scanCompleted);
    ASSERT_EQ(f.center->added.size(), 2u);
    const QRegularExpression form("^scanCompleted-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    for (const auto& request : f.center->added) {
        EXPECT_TRUE(form.match(request.identifier).hasMatch()) << request.identifier.toStdString();
    }
    EXPECT_NE(f.center->added[0].identifier, f.center->added[1].identifier);
}

// Grant gives true, refusal gives false, and a failed request also gives false instead of an
// error; each case makes exactly one request with alert and sound.
TEST(NotificationService, RequestingPermissionAnswersTheGrantAndNeverFails)
{
    struct Case {
        bool grants, fails, answer;
    };
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        Fixture f;
        f.center->grants = c.grants;
        f.center->requestFails = c.fails;
        std::optional<bool> granted;
        f.service.requestAuthorization([&](bool answer) { granted = answer; });
        EXPECT_EQ(granted, c.answer);
        EXPECT_EQ(f.center->authorizationRequests, std::vector<unsigned>{alertAndSound});
    }
}

// Reads the en and pt-BR catalogs from the resources directory and requires each kind's title to
// be non-empty and each body to hold exactly one "%@".
TEST(NotificationService, ShippedCatalogsHaveEveryAlertText)
{
    for (const char* localization : {"en", "pt-BR"}) {
        SCOPED_TRACE(localization);
        const auto catalog = Localization::readCatalog(Localization::resourcesDirectory() + "/strings/" +
                                                       QString::fromLatin1(localization) + ".json");
        ASSERT_TRUE(catalog.has_value());
        for (const char* kind : {"lowSpace", "largeOpportunity", "scanCompleted"}) {
            const QString title = QStringLiteral("alert.%1.title").arg(kind);
            const QString body = QStringLiteral("alert.%1.body %@").arg(kind);
            ASSERT_TRUE(catalog->count(title)) << title.toStdString();
            ASSERT_TRUE(catalog->count(body)) << body.toStdString();
            EXPECT_FALSE(catalog->at(title).isEmpty());
            EXPECT_EQ(catalog->at(body).count("%@"), 1) << catalog->at(body).toStdString();
        }
    }
}
