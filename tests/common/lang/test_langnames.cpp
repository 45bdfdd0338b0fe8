// The languages' names per interface language and the names a session in
// each data language reads.
#include "orv_lib/common/lang/langnames.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

// The lists start with an empty entry so that a language's number is its index: 3 is Spanish.
// Numbers outside the list, such as 5 or -1, give an empty string instead of an error.
TEST(LanguageNames, PerInterfaceLanguageAndSession)
{
    const QStringList french{"", "Francais", "Russe", "Espagnol", "Anglais"};
    const QStringList russian{"", "Французский", "Русский", "Испанский", "Английский"};
    const QStringList english{"", "French", "Russian", "Spanish", "English"};
    EXPECT_EQ(LanguageNames(lang_FRA), french);
    EXPECT_EQ(LanguageNames(lang_RUS), russian);
    for (TInternationalLang l : {lang_ENG, lang_Default, Lang_ANY})
        EXPECT_EQ(LanguageNames(l), english);
    EXPECT_EQ(LanguageName(lang_RUS, 3), QStringLiteral("Испанский"));
    EXPECT_EQ(LanguageName(lang_FRA, 5), QString());
    EXPECT_EQ(LanguageName(lang_FRA, -1), QString());

    struct TCase {
        int Session;
        TInternationalLang Names;
    };
    // There is no list of names in Spanish, so a session in language 3 reads the English ones.
    for (const TCase &c : {TCase{1, lang_FRA}, TCase{2, lang_RUS}, TCase{3, lang_ENG}, TCase{4, lang_ENG}})
        EXPECT_EQ(NamesLanguageOfSession(c.Session), c.Names) << c.Session;
}
