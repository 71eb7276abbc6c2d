/*
 * Drives both refusal windows through Qt's test helpers and checks how they close, how their text
 * is laid out and what their explanation says. Each window test loops over windowKinds, whose
 * factories build a fresh window per case. It shows the window active with showActive so that keys
 * and focus reach it, and counts Close events through a CloseCounter installed as an event filter.
 * Layout checks walk the body's QTextDocument line by line through
 * expectNoLineWiderThanTheViewport. The InstanceRefusal tests call the static explanation and
 * places helpers directly, or read the body's plain text, and compare it with Localization strings
 * rather than fixed wording.
 */
#include "app/HomeRefusalWindow.h"
#include "app/RefusalWindow.h"
#include "model/Localization.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace vessa {
namespace {

using Kind = LockObstacle::Kind;

// Counts the close events a window gets: closing, not only hiding, is what ends a refused start.
class CloseCounter : public QObject {
public:
    // Raised once per Close event; the tests expect exactly one per key press or click.
    int closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) ++closes;
        // Returning false lets the event go on to the window, so the close still happens and is
        // only counted.
        return false;
    }
};

// name labels the SCOPED_TRACE, objectName is the prefix of the window's child names (its button
// is objectName plus "Close"), and make builds a new window on each call so no case sees another's
// state.
struct WindowKind {
    const char* name;
    const char* objectName;
    std::function<std::unique_ptr<RefusalWindow>()> make;
};

// One factory per window subclass, each with a single short reason, so both kinds run through the
// same tests.
const WindowKind windowKinds[] = {
    {"a refused start", "instanceRefusal",
     [] {
         return std::make_unique<InstanceRefusalWindow>(
             std::vector<LockObstacle>{{"/home/ana/.config/Vessa", Kind::notAFolder, ENOTDIR}});
     }},
    {"a refused home", "homeRefusal",
     [] {
         return std::make_unique<HomeRefusalWindow>(
             HomeFolder::Resolution{"/", HomeFolder::Refusal::rootFolder, false});
     }},
};

// Tests that send keys need the window shown and active, or setFocus may not take and the key may
// land elsewhere.
void showActive(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    // Lets the show and activation events be handled before the test looks at geometry or focus.
    QCoreApplication::processEvents();
}

// Sixteen long lock paths, then one whose folder name is wider than the whole text and holds no
// slash, dash or space to break at.
std::vector<LockObstacle> manyLongObstacles()
{
    // Sixteen paths share this prefix and differ only by their index, so each is long but has
    // slashes to break at.
    const QString deep =
        QStringLiteral("/home/ana-beatriz.carvalho-dos-santos/Documents/projects/2024/clients/archive");
    std::vector<LockObstacle> obstacles;
    for (int i = 0; i < 16; ++i) {
        obstacles.push_back({deep + QStringLiteral("/.config/Vessa.%1/instance.lock").arg(i), Kind::notALockFile, 0});
    }
    // Two hundred 'x's with no break character; with the sixteen above, the list holds seventeen
    // obstacles.
    obstacles.push_back({QStringLiteral("/home/ana/") + QString(200, QLatin1Char('x')) + QStringLiteral("/Vessa"),
                         Kind::notAFolder, ENOTDIR});
    return obstacles;
}

// Every line of the body ends inside what its viewport shows: nothing is cut off at the side.
void expectNoLineWiderThanTheViewport(const QTextEdit& body)
{
    // Widths are measured against the viewport, the area the text is drawn in, not the widget with
    // its frame.
    const qreal width = body.viewport()->width();
    // A horizontal range of zero means the body never offers sideways scrolling.
    EXPECT_EQ(body.horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(body.document()->idealWidth(), width);
    for (QTextBlock block = body.document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int at = 0; at < layout->lineCount(); ++at) {
            const QTextLine line = layout->lineAt(at);
            // A line's right edge is the block's x plus the line's x plus its natural width; half
            // a pixel of slack absorbs fractional text metrics, and the streamed text names the
            // line that failed.
            EXPECT_LE(layout->position().x() + line.x() + line.naturalTextWidth(), width + 0.5)
                << block.text().mid(line.textStart(), line.textLength()).toStdString();
        }
    }
}

TEST(RefusalWindow, EachClosingKeyClosesItWhereverTheFocusIs)
{
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Enter is the keypad key, so it carries KeypadModifier as a real keypad press would.
    const Key keys[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier},   {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier},
    };
    for (const WindowKind& kind : windowKinds) {
        for (const Key& key : keys) {
            // Each key is tried with focus on the body and on the button, since whichever has
            // focus receives the key first.
            for (const bool onBody : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + key.name +
                             (onBody ? ", focus on the text" : ", focus on the button"));
                const auto window = kind.make();
                CloseCounter counter;
                window->installEventFilter(&counter);
                showActive(*window);
                // body() returns a QTextEdit, so it is cast to QWidget to give both branches of
                // the conditional one type.
                QWidget* focus = onBody ? static_cast<QWidget*>(window->body()) : window->closeButton();
                focus->setFocus();
                // If focus could not be set the key would go elsewhere and the result would mean
                // nothing, so the case stops here.
                ASSERT_TRUE(focus->hasFocus());
                QTest::keyClick(focus, key.key, key.modifiers);
                // Exactly one close: a key that closed twice or only hid the window fails here.
                EXPECT_EQ(counter.closes, 1);
                EXPECT_FALSE(window->isVisible());
            }
        }
    }
}

TEST(RefusalWindow, ItsDefaultButtonSaysCloseAndClosesIt)
{
    for (const WindowKind& kind : windowKinds) {
        SCOPED_TRACE(kind.name);
        const auto window = kind.make();
        CloseCounter counter;
        window->installEventFilter(&counter);
        showActive(*window);
        // Finding the button by name and matching it to closeButton() checks that the accessor and
        // the object name agree.
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(kind.objectName) + "Close");
        ASSERT_EQ(button, window->closeButton());
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isDefault());
        EXPECT_EQ(button->text(), Localization::text("refusal.close"));
        // Checks the label is not the lookup key itself, which would still pass the equality above
        // if both fell back to the key.
        EXPECT_NE(button->text(), "refusal.close");
        // Wide enough for its label.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(counter.closes, 1);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST(RefusalWindow, AShortExplanationShowsWholeWithoutScrolling)
{
    for (const WindowKind& kind : windowKinds) {
        SCOPED_TRACE(kind.name);
        const auto window = kind.make();
        showActive(*window);
        // A maximum of zero means the whole text fits without scrolling.
        EXPECT_EQ(window->body()->verticalScrollBar()->maximum(), 0);
        // No taller than its text either: the title, text and button sit together.
        EXPECT_NEAR(window->body()->height(), window->body()->document()->size().height(), 1.0);
        expectNoLineWiderThanTheViewport(*window->body());
    }
}

// Seventeen long places do not fit the window: the text scrolls, the window keeps its size, the
// title and the button stay in sight, the last place can be scrolled to from the keyboard, and
// no path runs off the side.
TEST(RefusalWindow, ManyReasonsScrollWithTheTitleAndButtonInSight)
{
    // Kept in a variable so the last obstacle's path can be looked for after scrolling.
    const std::vector<LockObstacle> obstacles = manyLongObstacles();
    InstanceRefusalWindow window(obstacles);
    showActive(window);
    // The window keeps its fixed 960 by 640 even though the text needs more room.
    EXPECT_EQ(window.size(), QSize(960, 640));

    const auto* title = window.findChild<QLabel*>("instanceRefusalTitle");
    const auto* symbol = window.findChild<QLabel*>("instanceRefusalSymbol");
    ASSERT_TRUE(title && symbol);
    // Each part must be shown, lie inside the window and be at least as tall as its minimum size
    // hint, so a crowded layout that clips or squeezes the title, symbol, body or button fails.
    for (const QWidget* part :
         {static_cast<const QWidget*>(title), static_cast<const QWidget*>(symbol),
          static_cast<const QWidget*>(window.body()), static_cast<const QWidget*>(window.closeButton())}) {
        SCOPED_TRACE(part->objectName().toStdString());
        EXPECT_TRUE(part->isVisible());
        EXPECT_TRUE(window.rect().contains(part->geometry())) << "cut off by the window's edge";
        EXPECT_GE(part->height(), part->minimumSizeHint().height()) << "squeezed";
    }
    // The button gets the stricter check against its full size hint, not only its minimum.
    EXPECT_GE(window.closeButton()->height(), window.closeButton()->sizeHint().height());

    QTextEdit* body = window.body();
    QScrollBar* bar = body->verticalScrollBar();
    // Guards the test itself: if the text fits, nothing below exercises scrolling.
    EXPECT_GT(bar->maximum(), 0) << "the text fits after all: the case tests nothing";
    EXPECT_EQ(bar->value(), 0) << "the text opens at its start, with why and what to do";
    expectNoLineWiderThanTheViewport(*body);

    body->setFocus();
    // End must scroll the read-only body all the way to the bottom.
    QTest::keyClick(body, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    const QTextBlock last = body->document()->lastBlock();
    // Each place is a bullet line, and the last block holds the 200-character name from
    // manyLongObstacles.
    EXPECT_TRUE(last.text().startsWith(QStringLiteral("\u2022 ")));
    EXPECT_TRUE(last.text().contains(obstacles.back().path));
    // The block's rectangle is in document coordinates; shifting it up by the scroll value puts it
    // in viewport coordinates, where it must lie wholly inside.
    const QRectF shown = body->document()->documentLayout()->blockBoundingRect(last).translated(0, -bar->value());
    EXPECT_TRUE(QRectF(body->viewport()->rect()).contains(shown)) << "the last place cannot be scrolled into view";
    QTest::keyClick(body, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
}

// A path breaks after one of its slashes when it can; only a name wider than the whole text is
// broken inside.
TEST(RefusalWindow, ALongPathWrapsAtItsSlashes)
{
    // Fourteen segments of 18 characters each, so the path needs several lines and has a slash
    // every 18 characters to break at.
    QString path = QStringLiteral("/srv");
    for (int i = 0; i < 14; ++i) path += QStringLiteral("/departmentarchive");
    path += QStringLiteral("/instance.lock");
    InstanceRefusalWindow window({{path, Kind::notALockFile, 0}});
    showActive(window);
    const QTextBlock last = window.body()->document()->lastBlock();
    // The path is looked for in the last block, which holds the single place line.
    const qsizetype start = last.text().indexOf(path);
    ASSERT_GE(start, 0);
    const QTextLayout* layout = last.layout();
    int breaksInPath = 0;
    // Stops before the last line, whose end is the end of the block and not a break.
    for (int at = 0; at + 1 < layout->lineCount(); ++at) {
        const QTextLine line = layout->lineAt(at);
        const qsizetype end = line.textStart() + line.textLength();
        // Only line ends strictly inside the path count as breaks in it: with start 2 and a path
        // of 270 characters, an end of 100 counts, while ends at or before 2 or at or past 272 are
        // skipped.
        if (end <= start || end >= start + path.size()) continue;
        ++breaksInPath;
        // The character just before the break must be a slash, so the path broke after it.
        EXPECT_EQ(last.text().at(end - 1), QLatin1Char('/'))
            << last.text().mid(line.textStart(), line.textLength()).toStdString();
    }
    // Guards the test itself: with no break inside the path, the slash check above never ran.
    EXPECT_GT(breaksInPath, 0) << "the path fits on one line: the case tests nothing";
    expectNoLineWiderThanTheViewport(*window.body());
}

TEST(RefusalWindow, AHomePathWiderThanTheTextIsNotCutOff)
{
    // A 240-character name with nothing to break at, so only breaking inside the name keeps it
    // within the viewport.
    HomeRefusalWindow window(
        {QStringLiteral("/home/") + QString(240, QLatin1Char('a')), HomeFolder::Refusal::notAFolder, false});
    showActive(window);
    expectNoLineWiderThanTheViewport(*window.body());
}

// What to do depends on what stood in the way: each cause gets its own advice and no other's.
TEST(InstanceRefusal, AdvisesWhatFitsTheCause)
{
    struct Case {
        const char* name;
        LockObstacle obstacle;
        const char* advice;
    };
    // Each case names the one advice among adviceNames that its cause must draw.
    const Case cases[] = {
        {"a folder on a read-only disk", {"/media/ro/Vessa", Kind::cannotBeMade, EROFS}, "readOnly"},
        {"a place on a read-only disk", {"/media/ro/Vessa", Kind::notAFolder, EROFS}, "readOnly"},
        {"a parent the user cannot write", {"/home/ana/.config/Vessa", Kind::cannotBeMade, EACCES}, "permission"},
        {"a folder the user may not open", {"/home/ana/.config/Vessa", Kind::notAFolder, EPERM}, "permission"},
        {"another user's folder", {"/home/ana/.config/Vessa", Kind::anotherUsers, 0}, "permission"},
        {"a full disk", {"/home/ana/.config/Vessa", Kind::cannotBeMade, ENOSPC}, "diskFull"},
        {"a used-up quota", {"/home/ana/.config/Vessa", Kind::cannotBeMade, EDQUOT}, "diskFull"},
        {"a file where the folder goes", {"/home/ana/.config/Vessa", Kind::notAFolder, ENOTDIR}, "inTheWay"},
        {"a link where the folder goes", {"/home/ana/.config/Vessa", Kind::notAFolder, ELOOP}, "inTheWay"},
        {"a file where a parent goes", {"/home/ana/.config/Vessa", Kind::cannotBeMade, ENOTDIR}, "inTheWay"},
        {"something else under the lock's name",
         {"/home/ana/.config/Vessa/instance.lock", Kind::notALockFile, 0},
         "inTheWay"},
        {"a file system without locks", {"/mnt/share/Vessa/instance.lock", Kind::cannotBeLocked, ENOLCK}, "noLocks"},
        {"a disk that fails", {"/home/ana/.config/Vessa", Kind::cannotBeMade, EIO}, "other"},
    };
    // Every advice is checked for each case, so a cause that draws a second advice fails as well
    // as one that misses its own.
    const QString adviceNames[] = {"readOnly", "permission", "diskFull", "inTheWay", "noLocks", "other"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList explanation = InstanceRefusalWindow::explanation({c.obstacle});
        // Two paragraphs: why it was refused, then the advice ending with the closing line.
        ASSERT_EQ(explanation.size(), 2);
        EXPECT_EQ(explanation[0], Localization::text("instance.refused.why"));
        for (const QString& name : adviceNames) {
            SCOPED_TRACE(name.toStdString());
            const QString advice = Localization::text("instance.refused.advice." + name);
            // A translated advice differs from its key; if they were equal, the contains check
            // below would compare the key and prove nothing.
            ASSERT_NE(advice, "instance.refused.advice." + name);
            // The advice is contained exactly when it is this case's own.
            EXPECT_EQ(explanation[1].contains(advice), name == QLatin1String(c.advice));
        }
        EXPECT_TRUE(explanation[1].endsWith(Localization::text("instance.refused.again")));
    }
}

// Several causes: each advice once, in one order whatever the order of the places, then the
// places themselves, in theirs.
TEST(InstanceRefusal, SaysEachAdviceOnceInAFixedOrderBeforeThePlaces)
{
    const std::vector<LockObstacle> obstacles = {
        {"/home/ana/.config/Vessa/instance.lock", Kind::notALockFile, 0},
        {"/home/ana/.local/share/Vessa", Kind::anotherUsers, 0},
        {"/media/ro/Vessa", Kind::cannotBeMade, EROFS},
        {"/home/ana/.config/Vessa.1", Kind::notAFolder, ENOTDIR},
        {"/home/ana/.config/Vessa.2", Kind::cannotBeMade, EACCES},
    };
    // Expected order is readOnly, permission, inTheWay whatever the order of the obstacles; the
    // two permission causes and the two inTheWay causes each yield one copy, and all parts are
    // joined by single spaces.
    const QString expected = QStringList{Localization::text("instance.refused.advice.readOnly"),
                                         Localization::text("instance.refused.advice.permission"),
                                         Localization::text("instance.refused.advice.inTheWay"),
                                         Localization::text("instance.refused.again")}
                                 .join(' ');
    InstanceRefusalWindow window(obstacles);
    // One line per paragraph: why, then advice, then one line per place.
    const QStringList lines = window.body()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(2 + obstacles.size()));
    EXPECT_EQ(lines[0], Localization::text("instance.refused.why"));
    EXPECT_EQ(lines[1], expected);
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        SCOPED_TRACE(i);
        // Places keep the order of the obstacles given.
        EXPECT_TRUE(lines[qsizetype(2 + i)].startsWith(QStringLiteral("\u2022 ")));
        EXPECT_TRUE(lines[qsizetype(2 + i)].contains(obstacles[i].path));
    }
}

// A place is one line whatever its name holds: a newline in a path is shown, not obeyed.
TEST(InstanceRefusal, APlaceStaysOnOneLine)
{
    // The path holds a real newline character.
    const QStringList places =
        InstanceRefusalWindow::places({{"/home/ana/odd\nname/Vessa", Kind::notAFolder, ENOTDIR}});
    ASSERT_EQ(places.size(), 1);
    EXPECT_FALSE(places[0].contains('\n'));
    // The newline is written as a backslash and an n, so the place stays on one line.
    EXPECT_TRUE(places[0].contains(QStringLiteral("/home/ana/odd\\nname/Vessa")));
}

}  // namespace
}  // namespace vessa
