#include "platform/AppSupport.h"
#include "platform/UserDefaults.h"

#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {
namespace {

using test::TempHome;

// What may stand where one of our files should be: each must read as absent, at once, without
// filling the memory or blocking the start.
enum class Impostor { linkToDevZero, fifo, folder, oversized, linkToRealFile };

void plant(Impostor impostor, const QString& path, TempHome& home)
{
    const QByteArray p = QFile::encodeName(path);
    switch (impostor) {
        case Impostor::linkToDevZero: ASSERT_EQ(::symlink("/dev/zero", p.constData()), 0); break;
        case Impostor::fifo: ASSERT_EQ(::mkfifo(p.constData(), 0600), 0); break;
        case Impostor::folder: ASSERT_EQ(::mkdir(p.constData(), 0700), 0); break;
        case Impostor::oversized: {
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, AppSupport::largestOwnFile + 1), 0);  // sparse: costs no space
            ::close(fd);
            break;
        }
        case Impostor::linkToRealFile: {
            const QString real = home.makeFile("elsewhere.json", QByteArray("{}"));
            ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), p.constData()), 0);
            break;
        }
    }
}

const Impostor everyImpostor[] = {Impostor::linkToDevZero, Impostor::fifo, Impostor::folder, Impostor::oversized,
                                  Impostor::linkToRealFile};

TEST(OwnFiles, AnythingButARegularFileOfSaneSizeReadsAsAbsent)
{
    for (const Impostor impostor : everyImpostor) {
        SCOPED_TRACE(static_cast<int>(impostor));
        TempHome home;
        const QString path = home.at("scan-cache.json");
        plant(impostor, path, home);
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
        plant(impostor, path, home);
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.boolValue(QStringLiteral("vessa.backgroundRefreshEnabled")).has_value());
    }
}

}  // namespace
}  // namespace vessa
