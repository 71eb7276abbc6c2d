/*
 * Checks that SharedText::packTogether rewrites several QStrings so their characters lie in one
 * contiguous block, each followed by a terminator, while every string still equals its original
 * and null stays null. Further cases change one packed string and expect the others untouched, and
 * keep one copy after the rest are destroyed and grow it. The rest check that asTailOf and tail
 * give back the wanted text, pointing into the key's storage only when that text is a suffix of
 * the key.
 */
#include "model/SharedText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vessa;

namespace {

const QString givenTexts[] = {QStringLiteral("url:/home/u/a"), QString(), QStringLiteral(""),
                              QStringLiteral("/home/u/ç/日本"), QStringLiteral("x")};

// Copies givenTexts and packs the copies in place through pointers, so each call yields a fresh
// block.
std::vector<QString> packed()
{
    std::vector<QString> texts(std::begin(givenTexts), std::end(givenTexts));
    std::vector<QString*> pointers;
    for (QString& text : texts) pointers.push_back(&text);
    SharedText::packTogether(pointers);
    return texts;
}

}  // namespace

TEST(SharedText, PackedTextsReadAsGivenEachTerminatedInOneBlock)
{
    const std::vector<QString> texts = packed();
    ASSERT_EQ(texts.size(), std::size(givenTexts));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i], givenTexts[i]);
        EXPECT_EQ(texts[i].isNull(), givenTexts[i].isNull());
        if (!texts[i].isNull()) {
            // Reading one past the last character checks the terminator that packing places after
            // each text.
            EXPECT_EQ(texts[i].utf16()[texts[i].size()], 0u);
        }
    }
    // One block: each text starts right after the previous one's terminator.
    EXPECT_EQ(texts[2].constData(), texts[0].constData() + texts[0].size() + 1);
    // The empty text occupies just its terminator, while the null text at index 1 takes no space,
    // which is why texts[2] follows texts[0] directly.
    EXPECT_EQ(texts[3].constData(), texts[2].constData() + 1);
    EXPECT_EQ(texts[4].constData(), texts[3].constData() + texts[3].size() + 1);
}

TEST(SharedText, AChangeToOnePackedTextLeavesTheOthers)
{
    const std::function<void(QString&)> changes[] = {
        [](QString& text) { text.append(QStringLiteral("-longer")); },
        [](QString& text) { text.prepend(QStringLiteral("pre-")); },
        [](QString& text) { text[0] = QLatin1Char('Z'); },
        [](QString& text) { text.chop(1); },
        [](QString& text) { text.clear(); },
        [](QString& text) { text.squeeze(); },
    };
    for (std::size_t change = 0; change < std::size(changes); ++change) {
        // Only the non-empty texts are changed, since one change writes index 0 and another chops
        // a character.
        for (const std::size_t changed : {std::size_t(0), std::size_t(3), std::size_t(4)}) {
            SCOPED_TRACE(testing::Message() << "change " << change << " of text " << changed);
            std::vector<QString> texts = packed();
            QString expected = givenTexts[changed];
            changes[change](expected);
            changes[change](texts[changed]);
            EXPECT_EQ(texts[changed], expected);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (i != changed) {
                    EXPECT_EQ(texts[i], givenTexts[i]);
                }
            }
        }
    }
}

TEST(SharedText, ThePackedTextLeftAloneKeepsTheBlockAndMayGrowInIt)
{
    for (const std::size_t kept : {std::size_t(0), std::size_t(3), std::size_t(4)}) {
        SCOPED_TRACE(kept);
        QString survivor;
        {
            std::vector<QString> texts = packed();
            // Once the vector goes out of scope this copy is the only holder left, and it must
            // still read correctly and accept an append and a prepend.
            survivor = texts[kept];
        }
        EXPECT_EQ(survivor, givenTexts[kept]);
        survivor.append(QStringLiteral(" and more"));
        survivor.prepend(QStringLiteral("then "));
        EXPECT_EQ(survivor, QStringLiteral("then ") + givenTexts[kept] + QStringLiteral(" and more"));
    }
}

TEST(SharedText, ATailReadsAsTheTextAndStaysApart)
{
    const QString key = QString::fromUtf8("url:/home/u/projects/app");  // text of its own, not static
    struct Case {
        QString text;
        bool shares;
    };
    const Case cases[] = {{"/home/u/projects/app", true}, {"app", true}, {"url:/home/u/projects/app", true},
                          {"/elsewhere", false},          {"", false},   {"longer url:/home/u/projects/app", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString tail = SharedText::asTailOf(key, c.text);
        EXPECT_EQ(tail, c.text);
        // A tail counts as shared when its data pointer lies inside the key's characters or at its
        // terminator; the empty text and texts that do not end the key get their own storage.
        EXPECT_EQ(tail.constData() >= key.constData() && tail.constData() <= key.constData() + key.size(), c.shares);
        // Growing the tail must not write into the key's characters.
        tail.append(QLatin1Char('!'));
        EXPECT_EQ(key, QStringLiteral("url:/home/u/projects/app"));
    }
    // The offset counts characters from the start: 4 skips "url:", a negative offset clamps to the
    // whole key, one past the end gives an empty text, and 7 skips "static " in a literal.
    EXPECT_EQ(SharedText::tail(key, 4), "/home/u/projects/app");
    EXPECT_EQ(SharedText::tail(key, -3), key);
    EXPECT_EQ(SharedText::tail(key, 99), "");
    EXPECT_EQ(SharedText::tail(QStringLiteral("static text"), 7), "text");
}
