/*
 * Tests SessionBus against addresses that accept and never answer, that lead nowhere, that are
 * empty or malformed, and against a real dbus-daemon. The caller must never wait on
 * connectInBackground. The result arrives later through the settled signal, delivered while the
 * event loop is pumped. Helpers settle and askAuthorization pump events until their callback
 * fires. Notification authorization is expected to come back denied, either at once on a silent
 * bus or after the call timeout when the service never replies.
 */
#include "platform/services/FreedesktopNotificationCenter.h"
#include "platform/services/SessionBus.h"

#include "support/BusFixtures.h"
#include "support/EventPump.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace vessa {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits for the bus to settle and says how it did.
std::optional<bool> settle(SessionBus& bus)
{
    std::optional<bool> result;
    // The handler is attached before the attempt begins, so an early settled signal still reaches
    // it.
    QObject::connect(&bus, &SessionBus::settled, &bus, [&result](bool connected) { result = connected; });
    bus.connectInBackground();
    // If the bus never settles within the pump's limit, result stays empty and the caller gets
    // nullopt.
    test::pumpEventsUntil([&] { return result.has_value(); });
    return result;
}

// Asks a notification center on bus whether alerts are allowed: the answer (nothing when
// none came) and how long it took.
std::pair<std::optional<NotificationAuthorizationStatus>, Clock::duration> askAuthorization(
    SessionBus& bus, std::chrono::milliseconds callTimeout)
{
    FreedesktopNotificationCenter center([&bus] { return bus.connection(); }, callTimeout);
    std::optional<NotificationAuthorizationStatus> status;
    const auto start = Clock::now();
    center.authorizationStatus([&status](NotificationAuthorizationStatus answered) { status = answered; });
    // At most 10s of pumping; the returned duration spans the whole wait, so callers can bound how
    // long a denial took.
    test::pumpEventsUntil([&] { return status.has_value(); }, 10s);
    return {status, Clock::now() - start};
}

TEST(SessionBus, ABusThatNeverAnswersCountsAsNoBusWithinTheTimeout)
{
    test::TempHome home;
    test::SilentBus silent(home.at("silent-bus"));
    ASSERT_TRUE(silent.isListening());
    struct Case {
        const char* name;
        QString address;
    };
    const Case cases[] = {
        {"accepts, never answers", silent.address()},
        {"a second entry after the silent one", silent.address() + ";unix:path=" + home.at("absent")},
        {"no such socket", "unix:path=" + home.at("absent")},
        {"no such abstract socket", "unix:abstract=vessa-test-absent-" + home.path().section('/', -1)},
        {"no address", QString()},
        {"not an address", "nonsense"},
    };
    // Short enough that every case finishes quickly, yet well above the 100ms limit placed on the
    // caller below.
    constexpr auto timeout = 200ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionBus bus(c.address, timeout);
        const auto start = Clock::now();
        bus.connectInBackground();
        // 100ms is half the 200ms timeout, so a caller that blocked for the attempt would fail
        // here.
        EXPECT_LT(Clock::now() - start, 100ms) << "the caller waited for the bus";
        EXPECT_FALSE(bus.connection().isConnected());
        std::optional<bool> connected;
        // Attached only after connectInBackground returned: the test expects settled to arrive
        // through the event loop, not during that call.
        QObject::connect(&bus, &SessionBus::settled, &bus, [&connected](bool made) { connected = made; });
        ASSERT_TRUE(test::pumpEventsUntil([&] { return connected.has_value(); }, 5s));
        EXPECT_FALSE(*connected);
        // One second of slack over the timeout covers scheduling and event pumping.
        EXPECT_LT(Clock::now() - start, timeout + 1s);
        EXPECT_FALSE(bus.connection().isConnected());
    }
}

TEST(SessionBus, NotificationsOnASilentBusAreDeniedAtOnce)
{
    test::TempHome home;
    test::SilentBus silent(home.at("silent-bus"));
    ASSERT_TRUE(silent.isListening());
    SessionBus bus(silent.address(), 200ms);
    bus.connectInBackground();
    // Asked while the bus is still settling; the answer must be denied without waiting for a late
    // connection.
    const auto [status, took] = askAuthorization(bus, bus.timeout());
    EXPECT_EQ(status, NotificationAuthorizationStatus::denied);
    EXPECT_LT(took, 1s);
}

TEST(SessionBus, TheToolkitIsSteeredAwayOnlyFromASilentBus)
{
    test::TempHome home;
    test::SilentBus silent(home.at("silent-bus"));
    ASSERT_TRUE(silent.isListening());
    test::BusDaemon daemon(home.path());
    struct Case {
        const char* name;
        QString address;
        bool answers;
        QString afterwards;  // DBUS_SESSION_BUS_ADDRESS after the call
    };
    std::vector<Case> cases = {
        {"silent", silent.address(), false, SessionBus::nowhereAddress},
        {"no such socket", "unix:path=" + home.at("absent"), false, SessionBus::nowhereAddress},
        {"no address", QString(), false, "as it was"},
    };
    // The answering case runs only when a dbus-daemon could be started; its address must be left
    // in place.
    if (daemon.isRunning()) cases.push_back({"answering", daemon.address(), true, daemon.address()});
    test::ScopedEnvironment environment;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "as it was" marks the variable before the call, so the empty-address case can prove the
        // call left it untouched.
        environment.set("DBUS_SESSION_BUS_ADDRESS", c.address.isEmpty() ? "as it was" : c.address.toStdString());
        const auto start = Clock::now();
        EXPECT_EQ(SessionBus::steerToolkitAwayFromSilentBus(c.address, 200ms), c.answers);
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_EQ(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), c.afterwards);
    }
}

// A notification server that takes every call and never replies.
class MuteServer final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        // Claiming the message while marking the reply delayed means no reply is ever sent, so the
        // caller waits out its own timeout.
        message.setDelayedReply(true);
        return true;
    }
};

TEST(SessionBus, ConnectsToAnAnsweringBusAndCallsGiveUpOnAMuteService)
{
    test::TempHome home;
    test::BusDaemon daemon(home.path());
    if (!daemon.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    SessionBus bus(daemon.address(), 2s);
    ASSERT_EQ(settle(bus), std::optional<bool>(true));
    ASSERT_TRUE(bus.connection().isConnected());

    // The notification server owns its name but never replies: the call ends at its timeout.
    QDBusConnection serverSide = QDBusConnection::connectToBus(daemon.address(), QStringLiteral("mute-server"));
    MuteServer server;
    ASSERT_TRUE(serverSide.registerVirtualObject(QLatin1String(FreedesktopNotificationCenter::objectPath), &server));
    ASSERT_TRUE(serverSide.registerService(QLatin1String(FreedesktopNotificationCenter::serviceName)));
    const auto [status, took] = askAuthorization(bus, 300ms);
    EXPECT_EQ(status, NotificationAuthorizationStatus::denied);
    // At least 250ms shows the call waited near its 300ms timeout instead of failing early; under
    // 3s shows it did give up.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 3s);
    // Undo the registration and drop the named connection, so no registered connection is left in
    // the process after the test.
    serverSide.unregisterObject(QLatin1String(FreedesktopNotificationCenter::objectPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("mute-server"));
}

}  // namespace
}  // namespace vessa
