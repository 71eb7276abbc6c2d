/*
 * Tests NotificationService end to end over D-Bus: a fake org.freedesktop.Notifications server is
 * exported on a session bus, the service delivers through FreedesktopNotificationCenter, and each
 * check reads back what the server recorded. await runs the Qt event loop until the asynchronous
 * completion fires, and it also checks that the completion was not called during the call itself.
 * The main test runs its checks only inside a rerun on a private session bus. The second test
 * builds the service on a bus address that cannot be reached. A catalog override fixes the alert
 * texts so that markup escaping can be compared character by character.
 */
#include "engine/NotificationService.h"
#include "model/Localization.h"
#include "platform/services/FreedesktopNotificationCenter.h"
#include "probes/ByteCountFormatter.h"
#include "support/EventPump.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vessa;

namespace {

// Set in the copy of this test that runs on a private session bus.

// A desktop notification server that records what it is asked to show.
class FakeNotificationServer final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The arguments of one Notify call, in D-Bus argument order, so that each one can be asserted
    // separately.
    struct Shown {
        QString applicationName;
        uint replacesID;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    // Starts with body-markup so that the first delivery is escaped; the test later drops it to
    // check plain-text delivery.
    QStringList capabilities{"body", "body-markup"};
    // When set, Notify answers with an AccessDenied error and records nothing.
    bool refuses = false;
    std::vector<Shown> shown;

public slots:
    QStringList GetCapabilities() { return capabilities; }

    // Exported through ExportAllSlots, so this name and signature form the Notify method that
    // callers see. The returned id is the new size of shown, so ids start at 1.
    uint Notify(const QString& applicationName, uint replacesID, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        if (refuses) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
            return 0;
        }
        shown.push_back({applicationName, replacesID, icon, summary, body, actions, hints, timeout});
        return uint(shown.size());
    }
};

// Runs the event loop until the answer arrives; the answer must not come before the call
// has returned.
std::optional<bool> await(const std::function<void(std::function<void(bool)>)>& call)
{
    // Stays empty until the completion runs; an empty result after the wait means the completion
    // never came.
    std::optional<bool> answer;
    call([&](bool value) { answer = value; });
    // Catches a service that completes synchronously inside call, which the caller's contract
    // forbids.
    EXPECT_FALSE(answer.has_value()) << "answered before the call returned";
    // The wait is bounded at 30 seconds; on timeout answer is still empty, and the comparison with
    // true or false then fails visibly.
    test::pumpEventsUntil([&] { return answer.has_value(); }, std::chrono::seconds(30));
    return answer;
}

std::optional<bool> authorize(NotificationService& service)
{
    return await([&](auto done) { service.requestAuthorization(done); });
}

// The default byte counts are the same numbers the bus test formats to build its expected bodies.
std::optional<bool> deliver(NotificationService& service, NotificationAlertKind kind, qint64 lowSpace = 3'000'000'000,
                            qint64 opportunity = 9'000'000'000)
{
    return await([&](auto done) { service.deliver(kind, lowSpace, opportunity, done); });
}

// Installs a catalog for the lifetime of the object and clears the override on destruction, so
// later tests see the shipped catalog again.
class CatalogOverride {
public:
    explicit CatalogOverride(std::map<QString, QString> catalog)
    {
        Localization::setCatalogOverride(std::move(catalog));
    }
    ~CatalogOverride() { Localization::setCatalogOverride(std::nullopt); }
};

void deliverOnPrivateBus()
{
    // The values contain <, & and " so that escaping shows in the body; the title deliberately
    // carries < as well.
    const CatalogOverride catalog({
        {"alert.lowSpace.title", "Low <space>"},
        {"alert.lowSpace.body %@", "<b>%@</b> & \"left\""},
        {"alert.scanCompleted.title", "Done"},
        {"alert.scanCompleted.body %@", "%@ found"},
    });
    // The service uses the default session connection, which in this run is the private bus.
    NotificationService service(std::make_shared<FreedesktopNotificationCenter>(QDBusConnection::sessionBus()));

    // A bus without a notification server: nothing may be shown.
    EXPECT_EQ(authorize(service), false);
    EXPECT_EQ(deliver(service, NotificationAlertKind::lowSpace), false);

    // The server lives on its own named connection, so it owns the well-known name as a bus peer
    // separate from the service's connection.
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "vessa-fake-server");
    ASSERT_TRUE(serverBus.isConnected());
    FakeNotificationServer server;
    ASSERT_TRUE(
        serverBus.registerObject(FreedesktopNotificationCenter::objectPath, &server, QDBusConnection::ExportAllSlots));
    // Only once the name is registered can the service reach a server; before that both calls
    // answered false.
    ASSERT_TRUE(serverBus.registerService(FreedesktopNotificationCenter::serviceName));

    EXPECT_EQ(authorize(service), true);
    // The expected counts come from the same shared formatter the service uses, so the test does
    // not depend on how bytes are formatted.
    const QString low = sharedByteCountFormatter().string(3'000'000'000);
    const QString found = sharedByteCountFormatter().string(9'000'000'000);

    // A server that reads markup gets the body escaped; the title is never markup.
    ASSERT_EQ(deliver(service, NotificationAlertKind::lowSpace), true);
    ASSERT_EQ(server.shown.size(), 1u);
    const auto& first = server.shown[0];
    EXPECT_EQ(first.applicationName.toStdString(), "Vessa");
    EXPECT_EQ(first.replacesID, 0u);
    EXPECT_EQ(first.icon.toStdString(), "");
    EXPECT_EQ(first.summary.toStdString(), "Low <space>");
    // Worked case: "<b>%@</b> & \"left\"" becomes "&lt;b&gt;" + count + "&lt;/b&gt; &amp;
    // &quot;left&quot;", while the summary keeps "<" raw.
    EXPECT_EQ(first.body, "&lt;b&gt;" + low + "&lt;/b&gt; &amp; &quot;left&quot;") << first.body.toStdString();
    EXPECT_TRUE(first.actions.isEmpty());
    EXPECT_TRUE(first.hints.isEmpty());
    EXPECT_EQ(first.timeout, -1);

    // A plain-text server gets the text as it is.
    server.capabilities = {"body"};
    ASSERT_EQ(deliver(service, NotificationAlertKind::lowSpace), true);
    // scanCompleted fills its body with the opportunity count (9,000,000,000), not the low-space
    // count.
    ASSERT_EQ(deliver(service, NotificationAlertKind::scanCompleted), true);
    ASSERT_EQ(server.shown.size(), 3u);
    EXPECT_EQ(server.shown[1].body, "<b>" + low + "</b> & \"left\"") << server.shown[1].body.toStdString();
    EXPECT_EQ(server.shown[2].summary.toStdString(), "Done");
    EXPECT_EQ(server.shown[2].body, found + " found") << server.shown[2].body.toStdString();

    // An alert the server refuses is reported as not delivered.
    server.refuses = true;
    // No record is added, so shown stays at 3.
    EXPECT_EQ(deliver(service, NotificationAlertKind::scanCompleted), false);

    // The server going away takes the permission with it.
    ASSERT_TRUE(serverBus.unregisterService(FreedesktopNotificationCenter::serviceName));
    // Without a name owner, authorization answers false and nothing more reaches the server, as
    // the unchanged count of 3 confirms.
    EXPECT_EQ(authorize(service), false);
    EXPECT_EQ(deliver(service, NotificationAlertKind::lowSpace), false);
    EXPECT_EQ(server.shown.size(), 3u);
    // The object and the named connection are removed so that nothing stays registered after the
    // test.
    serverBus.unregisterObject(FreedesktopNotificationCenter::objectPath);
    QDBusConnection::disconnectFromBus("vessa-fake-server");
}

}  // namespace

TEST(NotificationServiceOnTheBus, DeliversThroughTheDesktopNotificationServer)
{
    // Inside the rerun, the checks run against the private bus.
    if (test::onPrivateSessionBus()) {
        deliverOnPrivateBus();
        return;
    }
    // The checks themselves run only inside the rerun; this branch skips only when no rerun could
    // be started.
    if (!test::rerunOnPrivateSessionBus()) {
        GTEST_SKIP() << "dbus-run-session is not installed (Debian package dbus-daemon), so the test against a "
                        "notification server on a private session bus did not run";
    }
}

TEST(NotificationServiceOnTheBus, NoBusMeansNotAuthorized)
{
    // A socket path that does not exist, so the connection fails; the service must still answer
    // false rather than wait forever.
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vessa-bus"), "vessa-no-bus");
    ASSERT_FALSE(nowhere.isConnected());
    NotificationService service(std::make_shared<FreedesktopNotificationCenter>(nowhere));
    EXPECT_EQ(authorize(service), false);
    EXPECT_EQ(deliver(service, NotificationAlertKind::scanCompleted), false);
    QDBusConnection::disconnectFromBus("vessa-no-bus");
}

#include "NotificationServiceBusTests.moc"
