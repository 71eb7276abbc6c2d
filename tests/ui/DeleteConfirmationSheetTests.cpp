/*
 * Tests the delete sheet, which stays disabled until the localized confirmation word is typed. The
 * word comes from the catalog chosen by LANGUAGE, or from an override set through CatalogWord.
 * Matching is exact and case-sensitive, with no trimming, but canonically equivalent spellings
 * match. Return with a wrong word does nothing, Escape and Cancel close and clear the field, and
 * the right word emits confirmed once and accepts. A disallowed delete stays disabled, even with
 * the right word.
 */
#include "model/Localization.h"
#include "ui/components/DeleteConfirmationSheet.h"

#include "support/ScopedEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace vessa;

namespace {

// A catalog word other than the shipped ones, for the cases the shipped catalogs cannot show.
class CatalogWord {
public:
    // Installs an override catalog holding only the confirmation word, or an empty catalog when no
    // word is given. The destructor removes the override, so the shipped catalogs apply again
    // after each case.
    explicit CatalogWord(std::optional<QString> word)
    {
        std::map<QString, QString> catalog;
        if (word) catalog[QStringLiteral("delete.confirm.word")] = *word;
        Localization::setCatalogOverride(std::move(catalog));
    }
    ~CatalogWord() { Localization::setCatalogOverride(std::nullopt); }
};

// Both lookups go by object name and return null if the sheet stops using these names.
QLineEdit* field(DeleteConfirmationSheet& sheet)
{
    return sheet.findChild<QLineEdit*>(QStringLiteral("confirmationField"));
}

QPushButton* button(DeleteConfirmationSheet& sheet, const char* name)
{
    return sheet.findChild<QPushButton*>(QLatin1String(name));
}

}  // namespace

TEST(DeleteConfirmationWord, EnablesDeleteOnlyForTheExactWordUpToCanonicalEquivalence)
{
    const QString precomposed = QStringLiteral("EXCLU\u00CDR");
    const QString decomposed = QStringLiteral("EXCLUI\u0301R");
    struct Case {
        const char* language;              // shipped catalog used, when no word is set
        // The outer optional empty means no override at all. When it is set, the inner value is
        // passed to CatalogWord as the word, or as no entry.
        std::optional<std::optional<QString>> catalogWord;  // set: a catalog with this word (or none)
        QString typed;
        bool enabled;
    };
    const Case cases[] = {
        {"en", {}, QStringLiteral("DELETE"), true},
        {"pt_BR", {}, QStringLiteral("APAGAR"), true},
        {"pt_BR", {}, QStringLiteral("DELETE"), false},
        {"en", {}, QStringLiteral("delete"), false},
        {"en", {}, QStringLiteral(" DELETE"), false},
        {"en", {}, QStringLiteral("DELETE "), false},
        {"en", {}, QStringLiteral("DELETE\n"), false},
        {"en", {}, QStringLiteral("DELET\u00CB"), false},
        {"en", {}, QStringLiteral(""), false},
        {"en", std::optional<QString>(precomposed), decomposed, true},
        {"en", std::optional<QString>(decomposed), precomposed, true},
        {"en", std::optional<QString>(QString()), QString(), false},
        {"en", std::optional<QString>(QString()), QStringLiteral("DELETE"), true},
        {"en", std::optional<QString>(std::nullopt), QStringLiteral("delete.confirm.word"), false},
        {"en", std::optional<QString>(std::nullopt), QStringLiteral("DELETE"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " typed '" + c.typed.toStdString() + "'");
        // The environment change is undone at the end of each iteration, before the next case sets
        // LANGUAGE.
        test::ScopedEnvironment environment;
        environment.set("LANGUAGE", c.language);
        std::optional<CatalogWord> word;
        // The override is installed before the sheet is built, so the sheet reads the case's word.
        if (c.catalogWord) word.emplace(*c.catalogWord);
        DeleteConfirmationSheet sheet;
        sheet.setFigures(1000, 1, 1);
        // Typed keys cannot carry a line break or a combining mark, so the text is inserted.
        field(sheet)->insert(c.typed);
        EXPECT_EQ(button(sheet, "deleteButton")->isEnabled(), c.enabled);
    }
}

TEST(DeleteConfirmationSheet, ConfirmsOnceWithTheRightWordAndEmptiesTheFieldOnEveryClose)
{
    // The parent window is shown so that open() shows the sheet over a visible window.
    QWidget window;
    window.resize(600, 400);
    window.show();
    DeleteConfirmationSheet sheet(&window);
    sheet.setFigures(2'500'000, 2, 3);
    QSignalSpy confirmed(&sheet, &DeleteConfirmationSheet::confirmed);

    // A wrong word and Return: nothing happens, the text stays.
    sheet.open();
    QTest::keyClicks(field(sheet), QStringLiteral("DELET"));
    QTest::keyClick(field(sheet), Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.typedText(), QStringLiteral("DELET"));
    EXPECT_EQ(confirmed.count(), 0);

    // Escape closes and empties.
    QTest::keyClick(field(sheet), Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.typedText(), QString());

    // Cancel closes and empties.
    sheet.open();
    QTest::keyClicks(field(sheet), QStringLiteral("DELETE"));
    QTest::mouseClick(button(sheet, "cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.typedText(), QString());
    EXPECT_EQ(confirmed.count(), 0);

    // The right word and Return: one confirmation, the sheet closed and empty.
    sheet.open();
    QTest::keyClicks(field(sheet), QStringLiteral("DELETE"));
    QTest::keyClick(field(sheet), Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.typedText(), QString());
    EXPECT_EQ(confirmed.count(), 1);
    // A confirmed delete closes the dialog as accepted.
    EXPECT_EQ(sheet.result(), QDialog::Accepted);

    // A delete that would be refused is not offered, even with the right word.
    sheet.open();
    // Disallowing after opening must still disable the button and make Return do nothing.
    sheet.setDeleteAllowed(false);
    QTest::keyClicks(field(sheet), QStringLiteral("DELETE"));
    EXPECT_FALSE(button(sheet, "deleteButton")->isEnabled());
    QTest::keyClick(field(sheet), Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(confirmed.count(), 1);
    // Closes the sheet that is still open.
    sheet.reject();
}

// 2,500,000 bytes must read as "2.5 MB", in units of one million bytes. A count of one must take
// the singular "group".
TEST(DeleteConfirmationSheet, ShowsTheFiguresItIsGiven)
{
    DeleteConfirmationSheet sheet;
    sheet.setFigures(2'500'000, 1, 3);
    const QString summary = sheet.findChild<QLabel*>(QStringLiteral("summary"))->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("2.5 MB"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("3 items"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("1 group"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("1 groups"))) << summary.toStdString();
}
