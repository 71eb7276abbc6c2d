#include "model/Paths.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace vessa;

TEST(Paths, StandardizesLexically)
{
    const QString home = QDir::homePath();
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../a", "/a"},
        {"a/../b", "a/../b"},
        {"~", home},
        {"~/x/./y", home + "/x/y"},
        {"~user/x", "~user/x"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(Paths::standardize(c.in), c.out);
    }
}

TEST(Paths, InsideIsStrictAndComponentWise)
{
    EXPECT_TRUE(Paths::isStrictlyInside("/home/u/a", "/home/u"));
    EXPECT_FALSE(Paths::isStrictlyInside("/home/u", "/home/u"));
    EXPECT_FALSE(Paths::isStrictlyInside("/home/user2/a", "/home/u"));
    EXPECT_FALSE(Paths::isStrictlyInside("/home/u/../v", "/home/u"));
    EXPECT_EQ(Paths::lastComponent("/a/b/"), "b");
    EXPECT_EQ(Paths::parentPath("/a/b/"), "/a");
    EXPECT_EQ(Paths::parentPath("/a"), "/");
    EXPECT_EQ(Paths::parentPath("a"), "");
}
