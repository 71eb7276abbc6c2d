/*
 * Checks the lexical path helpers in Paths: standardizing, strict containment, last component and
 * parent.
 */
#include "model/Paths.h"

#include <gtest/gtest.h>

using namespace vessa;

TEST(Paths, StandardizesLexically)
{
    struct Case {
        QString in;
        QString home;
        QString out;
    };
    // The cases fix these rules. Repeated slashes, '.' and a trailing slash are dropped. '..'
    // removes the component before it but never climbs past '/' or above a leading '~'. A lone '~'
    // or a leading '~/' expands to the home, whose own trailing slash is dropped. '~user' and a
    // relative '..' are left as written.
    const Case cases[] = {
        {"/a//b/./c/", "", "/a/b/c"},
        {"/a/b/../c", "", "/a/c"},
        {"/../a", "", "/a"},
        {"a/../b", "", "a/../b"},
        {"~", "/home/u", "/home/u"},
        {"~/x/./y", "/home/u/", "/home/u/x/y"},
        {"~/../x", "/home/u", "/home/x"},
        {"~user/x", "/home/u", "~user/x"},
        // Without a home the "~" stays, and ".." does not climb above it.
        {"~/x/./y/", "", "~/x/y"},
        {"~/a/../b", "", "~/b"},
        {"~/../../b", "", "~/b"},
        {"/", "", "/"},
        {"", "", ""},
        // Components that only start or end with dots are names like any other.
        {"/a/.b/..c/d../e.", "", "/a/.b/..c/d../e."},
        {"/.hidden", "", "/.hidden"},
        {"/a/.", "", "/a"},
        {"/a/..", "", "/"},
        {"/.", "", "/"},
        {"//", "", "/"},
        {"/a//", "", "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(Paths::standardize(c.in, c.home), c.out);
    }
}

TEST(Paths, InsideIsStrictAndComponentWise)
{
    EXPECT_TRUE(Paths::isStrictlyInside("/home/u/a", "/home/u"));
    EXPECT_FALSE(Paths::isStrictlyInside("/home/u", "/home/u"));
    // Comparison is by whole components: 'user2' does not lie inside 'u' even though the text
    // shares a prefix.
    EXPECT_FALSE(Paths::isStrictlyInside("/home/user2/a", "/home/u"));
    // The '..' is not taken at face value: this path leads outside '/home/u' even though it begins
    // with it.
    EXPECT_FALSE(Paths::isStrictlyInside("/home/u/../v", "/home/u"));
    EXPECT_EQ(Paths::lastComponent("/a/b/"), "b");
    EXPECT_EQ(Paths::parentPath("/a/b/"), "/a");
    EXPECT_EQ(Paths::parentPath("/a"), "/");
    // A single relative name has no parent and gives empty text, while a top-level absolute path
    // gives '/'.
    EXPECT_EQ(Paths::parentPath("a"), "");
}
