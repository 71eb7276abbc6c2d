/*
 * Creates at path one of the five Impostor kinds with plain system calls. Each call is checked by
 * a gtest assertion, which fails the test and returns at once when the call fails.
 */
#include "support/Impostor.h"

#include "platform/AppSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::test {

void plantImpostor(Impostor impostor, const QString& path, TempHome& home)
{
    const QByteArray p = QFile::encodeName(path);
    switch (impostor) {
        case Impostor::linkToDevZero: ASSERT_EQ(::symlink("/dev/zero", p.constData()), 0); break;
        case Impostor::fifo: ASSERT_EQ(::mkfifo(p.constData(), 0600), 0); break;
        case Impostor::folder: ASSERT_EQ(::mkdir(p.constData(), 0700), 0); break;
        case Impostor::oversized: {
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            // One byte over AppSupport::largestOwnFile, the smallest size that exceeds it.
            ASSERT_EQ(::ftruncate(fd, AppSupport::largestOwnFile + 1), 0);  // sparse: costs no space
            ::close(fd);
            break;
        }
        case Impostor::linkToRealFile: {
            // The link points at a real two-byte file created in home, so following it yields
            // readable content rather than a missing target.
            const QString real = home.makeFile("elsewhere.json", QByteArray("{}"));
            ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), p.constData()), 0);
            break;
        }
    }
}

}  // namespace vessa::test
