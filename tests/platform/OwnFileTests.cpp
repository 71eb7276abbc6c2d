#include "platform/AppSupport.h"
#include "platform/UserDefaults.h"

#include "support/Impostor.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vessa {
namespace {

using test::Impostor;
using test::TempHome;

const Impostor everyImpostor[] = {Impostor::linkToDevZero, Impostor::fifo, Impostor::folder, Impostor::oversized,
                                  Impostor::linkToRealFile};

TEST(OwnFiles, AnythingButARegularFileOfSaneSizeReadsAsAbsent)
{
    for (const Impostor impostor : everyImpostor) {
        SCOPED_TRACE(static_cast<int>(impostor));
        TempHome home;
        const QString path = home.at("scan-cache.json");
        test::plantImpostor(impostor, path, home);
        EXPECT_FALSE(AppSupport::readOwnFile(path).has_value());
    }
    TempHome home;
    const QString path = home.makeFile("plain.json", QByteArray("{\"a\":1}"));
    EXPECT_EQ(AppSupport::readOwnFile(path), QByteArray("{\"a\":1}"));
}

TEST(OwnFiles, LeftoversOfAnInterruptedSaveGoAtTheNextRead)
{
    TempHome home;
    const QString path = home.makeFile("Vessa/scan-cache.json", QByteArray("{}"));
    const QString leftover = home.makeFile("Vessa/scan-cache.json.aB3xYz", QByteArray("partial"));
    const QString unrelated = home.makeFile("Vessa/scan-cache.json.bak", QByteArray("mine"));
    const QString otherFiles = home.makeFile("Vessa/storage-inventory.json.aB3xYz", QByteArray("partial"));
    EXPECT_EQ(AppSupport::readOwnFile(path), QByteArray("{}"));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(unrelated));
    EXPECT_TRUE(QFile::exists(otherFiles)) << "only the file read has its leftovers removed";
}

TEST(OwnFiles, UserDefaultsInPlaceOfAnImpostorStartEmpty)
{
    for (const Impostor impostor : everyImpostor) {
        SCOPED_TRACE(static_cast<int>(impostor));
        TempHome home;
        const QString path = home.at("defaults.json");
        test::plantImpostor(impostor, path, home);
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.boolValue(QStringLiteral("vessa.backgroundRefreshEnabled")).has_value());
    }
}

}  // namespace
}  // namespace vessa
