#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Widgets are driven offscreen and see the English catalog unless a test chooses another.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("XCTestConfigurationFilePath");
    unsetenv("XCODE_RUNNING_FOR_PLAYGROUNDS");
    unsetenv("VESSA_DEMO_DATA");
    QApplication app(argc, argv);
    // The font the screenshots use too; fontconfig would otherwise pick whichever sans it prefers.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
