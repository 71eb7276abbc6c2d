#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace vessa::test {

// Tests that talk to a D-Bus service run again in a copy of the test program on a session bus
// of its own, so they never meet the desktop's real services. The copy finds this variable set.
inline constexpr const char* privateBusMarker = "VESSA_TEST_ON_PRIVATE_SESSION_BUS";

inline bool onPrivateSessionBus()
{
    return qEnvironmentVariableIsSet(privateBusMarker);
}

// Runs the current test in such a copy (busArguments go to dbus-run-session) and expects it to
// pass. False when dbus-run-session is missing: the caller skips and says so.
inline bool rerunOnPrivateSessionBus(const QStringList& busArguments = {})
{
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runner.isEmpty()) return false;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(privateBusMarker), QStringLiteral("1"));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = busArguments;
    arguments << QStringLiteral("--") << QCoreApplication::applicationFilePath()
              << QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
    copy.start(runner, arguments);
    EXPECT_TRUE(copy.waitForStarted(30'000));
    const bool finished = copy.waitForFinished(180'000);
    const std::string output = copy.readAll().toStdString();
    EXPECT_TRUE(finished) << output;
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(copy.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return true;
}

}  // namespace vessa::test
