/*
 * Checks that RealLocations::of resolves links in the folders on the way to a path but keeps a
 * last component that is itself a link, keeps missing components as written, and keeps the
 * spelling of a home that was itself reached through a link. Each case is asked twice, so the
 * answer computed the first time and the one remembered for the second must both match.
 */
#include "platform/RealLocations.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace vessa;
using vessa::test::TempHome;

TEST(RealLocations, ResolvesLinksOnTheWayButNeverTheEntryItself)
{
    TempHome root;
    const QString home = root.makeFolder("home");
    root.makeFolder("home/real/inner");
    root.makeFolder("outside/data");
    root.makeLink("home/sl", home + "/real");
    root.makeLink("home/out", root.at("outside"));
    root.makeLink("home/real/inner/link", root.at("outside"));
    // linked-home is a link to home, used as the home of the last case so that its name must
    // survive resolution.
    root.makeLink("linked-home", home);
    struct Case {
        const char* name;
        QString home;
        QString path;
        QString expected;
    };
    // In the last case, linked-home/sl resolves to real inside the same home, but the result is
    // still spelled with linked-home, not with the folder it points to.
    const Case cases[] = {
        {"plain", home, home + "/real/inner", home + "/real/inner"},
        {"link on the way inside home", home, home + "/sl/inner/x", home + "/real/inner/x"},
        {"link on the way leads out", home, home + "/out/data", root.at("outside/data")},
        {"the entry itself is a link", home, home + "/sl", home + "/sl"},
        {"a last link below a link", home, home + "/sl/inner/link", home + "/real/inner/link"},
        {"nothing there", home, home + "/missing/deeper/x", home + "/missing/deeper/x"},
        {"home reached through a link keeps its name", root.at("linked-home"), root.at("linked-home/sl/inner"),
         root.at("linked-home/real/inner")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealLocations locations(c.home);
        EXPECT_EQ(locations.of(c.path), c.expected);
        EXPECT_EQ(locations.of(c.path), c.expected) << "the second answer comes from what was remembered";
    }
}
