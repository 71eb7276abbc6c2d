// Every heading and label of Home, the inspector and Settings starts on the leading side of the
// layout, in both directions: a right-to-left screen mirrors its texts with everything else.

#include "AppFixture.h"

#include "app/MainWindow.h"
#include "ui/components/Theme.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/settings/SettingsWindow.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vessa {
namespace {

// The first and last columns of a label where its text leaves ink, or nothing when it leaves none.
std::optional<std::pair<int, int>> inkColumns(QLabel& label)
{
    // Grabs the label as it is drawn and walks the columns from left to right. Each column stops
    // at its first ink pixel, because one hit is enough to mark it. The first such column fixes
    // the pair's start, and each later one moves its end.
    const QImage image = label.grab().toImage();
    const QColor background = label.palette().color(label.backgroundRole());
    std::optional<std::pair<int, int>> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel(image.pixel(x, y));
            // Sums the red, green and blue differences from the background. For example, a pixel
            // of 235,235,235 on a white background is 60 away and counts as ink. Faint
            // anti-aliasing below 60 is ignored.
            const int distance = qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green()) +
                                 qAbs(pixel.blue() - background.blue());
            if (distance < 60) continue;
            if (!columns) columns = std::pair{x, x};
            columns->second = x;
            break;
        }
    }
    return columns;
}

// The texts of root's labels that are drawn away from the leading side of direction, one a line.
std::string labelsOffTheLeadingSide(QWidget& root, Qt::LayoutDirection direction)
{
    QStringList off;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        // Hidden labels, blank texts and labels narrower than 8 pixels have no meaningful
        // placement to judge.
        if (!label->isVisible() || label->text().trimmed().isEmpty() || label->width() < 8) continue;
        // Centred or justified texts have no leading side, so they are not checked.
        if (label->alignment() & (Qt::AlignHCenter | Qt::AlignJustify)) continue;
        const auto ink = inkColumns(*label);
        if (!ink) continue;
        const int before = ink->first;
        // Margins on each side of the ink. For example, a label 200 wide with ink from 10 to 90
        // has 10 before and 109 after. That passes left to right, but is reported right to left,
        // where its leading margin of 109 exceeds 10 + 3.
        const int after = label->width() - 1 - ink->second;
        const int leading = direction == Qt::LeftToRight ? before : after;
        const int trailing = direction == Qt::LeftToRight ? after : before;
        // The 3-pixel slack lets a text that fills its label pass in either direction. Each
        // offending label is named by its first 40 characters.
        if (leading > trailing + 3) off << label->text().left(40);
    }
    // An empty string means no label was off, which is what each test expects.
    return off.join(QLatin1Char('\n')).toStdString();
}

class LayoutDirection : public ::testing::TestWithParam<Qt::LayoutDirection> {
protected:
    void SetUp() override
    {
        // A fixed appearance gives every run the same palette, whose background colour is what ink
        // is measured against.
        Theme::apply(Appearance::light);
        QApplication::setLayoutDirection(GetParam());
    }
    // Puts the application back to left to right so later tests start from the usual direction.
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }
};

TEST_P(LayoutDirection, HomeAndTheInspectorStartTheirTextsOnTheLeadingSide)
{
    test::AppFixture fixture;
    // Seeded figures give Home buckets, and so labels, to measure.
    fixture.seedInventory({{QStringLiteral("applications"), 8'400'000'000},
                           {QStringLiteral("documents"), 23'700'000'000},
                           {QStringLiteral("media"), 61'200'000'000},
                           {QStringLiteral("library"), 48'900'000'000}});
    ApplicationActivation activation;
    MainWindow window(fixture.services(), MainWindow::Options{QStringLiteral("hero"), false, &activation});
    // A fixed size keeps the layout, and so each label's width, the same across runs.
    window.resize(1280, 900);
    window.show();
    // Lets the pending layout and painting settle before labels are grabbed.
    QApplication::processEvents();
    EXPECT_EQ(labelsOffTheLeadingSide(window, GetParam()), "");

    // Selecting a bucket opens the inspector, so its labels are checked in the second pass.
    window.homeModel().setSelectedBucketID(QStringLiteral("library"));
    QApplication::processEvents();
    ASSERT_TRUE(window.isInspectorPresented());
    EXPECT_EQ(labelsOffTheLeadingSide(window, GetParam()), "");
}

TEST_P(LayoutDirection, EverySettingsTabStartsItsTextsOnTheLeadingSide)
{
    test::AppFixture fixture;
    SettingsWindow settings({*fixture.updater, *fixture.notifications, *fixture.defaults, QStringLiteral("0.1"),
                             QStringLiteral("help@example.org")});
    settings.show();
    for (const auto tab : {SettingsWindow::Tab::general, SettingsWindow::Tab::updates, SettingsWindow::Tab::about}) {
        // Marks a failure with the tab's number, since all three tabs share one expectation.
        SCOPED_TRACE(int(tab));
        settings.showTab(tab);
        QApplication::processEvents();
        EXPECT_EQ(labelsOffTheLeadingSide(settings, GetParam()), "");
    }
}

// Names the two instances after their direction, so a failure says which one broke.
INSTANTIATE_TEST_SUITE_P(BothDirections, LayoutDirection, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft),
                         [](const auto& info) {
                             return info.param == Qt::LeftToRight ? std::string("LeftToRight")
                                                                  : std::string("RightToLeft");
                         });

}  // namespace
}  // namespace vessa
