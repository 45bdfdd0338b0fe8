/*
 * Checks hierarchical numbering such as 1, 1.1, 1.2, 2: how counters advance and restart, how
 * level texts are put together, and how settings are stored. An increment raises one level and
 * sends deeper ones back to just before their start value. A level's text takes the text above it
 * as prefix, subject to its flags. Levels are saved in an INI section as fixed-length hexadecimal
 * records, and one unreadable record turns the whole numbering off.
 */
#include "orv_lib/rgen_lib/numbering/enuminfo.h"

#include "tests/rgen_lib/settings/rgen_test_ini.h"

#include <gtest/gtest.h>

namespace test_enuminfo_cpp {

// The section name contains a single backslash; the INI tests below share it.
const QString kSec = QStringLiteral("Column 3\\Enum");

// Collects the texts of all levels, top first, so that one comparison covers the whole state.
QStringList texts(const TEnumInfo &e)
{
    QStringList out;
    for (int i = 0; i < e.LevelCount(); ++i)
        out << e.LevelText(i);
    return out;
}

} // namespace test_enuminfo_cpp

TEST(RgenEnumInfo, NewNumberingAndLevelDefaults)
{
    TEnumInfo e;
    EXPECT_EQ(e.LevelCount(), 0);
    EXPECT_TRUE(e.Enabled);
    EXPECT_EQ(e.HAlign, 1);
    EXPECT_EQ(e.Column, 0);
    EXPECT_EQ(e.FieldName, QString::fromUtf8("№"));
    // Asking for the text of a level that doesn't exist gives an empty string, while Level()
    // throws for the same index.
    EXPECT_EQ(e.LevelText(0), QString());
    e.Increment(0);  // beyond the count: nothing
    e.SetLevelCount(2);
    const TEnumLevel &l = e.Level(1);
    EXPECT_EQ(l.Counter, 0);
    EXPECT_TRUE(l.Shown && l.Restart && l.Prefixed);
    EXPECT_EQ(l.Start, 1);
    EXPECT_EQ(l.Separator, QStringLiteral("."));
    EXPECT_THROW(e.Level(2), EListError);
    EXPECT_THROW(e.Level(-1), EListError);
}

// Two levels: 1, 1.1, 1.2, then 2 and 2.1 after the restart.
TEST(RgenEnumInfo, TwoLevels)
{
    TEnumInfo e;
    e.SetLevelCount(2);
    // Puts each counter one below its start value, here 0, so the first increment shows 1.
    e.Reset();
    e.Increment(0);
    EXPECT_EQ(e.LevelText(0), QStringLiteral("1"));
    e.Increment(1);
    e.Increment(1);
    EXPECT_EQ(e.LevelText(1), QStringLiteral("1.2"));
    // Also sends level 1 from 2 back to 0, which is why its next increment gives 2.1 and not 2.3.
    e.Increment(0);
    EXPECT_EQ(e.LevelText(0), QStringLiteral("2"));
    e.Increment(1);
    EXPECT_EQ(e.LevelText(1), QStringLiteral("2.1"));
}

// Three levels with their flags: the texts of a sequence of increments.
TEST(RgenEnumInfo, ThreeLevels)
{
    struct Case {
        const char *Name;
        std::function<void(TEnumInfo &)> Setup;
        QList<int> Increments;
        QStringList Texts;
    };
    // Texts are read once, after the last increment. For 0, 1, 2, 1 the second step on level 1
    // restarts level 2 without raising it, hence 1.2.0. With level 1 not restarted, the second
    // step on level 0 stops there: level 2 keeps its 1 and goes on to 2.
    const Case cases[] = {
        {"defaults", [](TEnumInfo &) {}, {0, 0, 1, 2, 2}, {"2", "2.1", "2.1.2"}},
        {"counters 3 1 2",
         [](TEnumInfo &) {},
         {0, 0, 0, 1, 2, 2},
         {"3", "3.1", "3.1.2"}},
        {"a deeper increment keeps the upper levels", [](TEnumInfo &) {}, {0, 1, 2, 1}, {"1", "1.2", "1.2.0"}},
        {"middle level not restarted: the restart stops there",
         [](TEnumInfo &e) { e.Level(1).Restart = false; },
         {0, 1, 2, 0, 2},
         // Not restarted: no prefix either.
         {"2", "1", "1.2"}},
        {"middle level hidden: the deepest takes the top as prefix",
         [](TEnumInfo &e) { e.Level(1).Shown = false; },
         {0, 1, 2, 2},
         {"1", "", "1.2"}},
        {"own separators and start values",
         [](TEnumInfo &e) {
             // A separator stands before its own level's number: "-" leads to 10-1, then "/" to
             // 10-1/5.
             e.Level(1).Separator = QStringLiteral("-");
             e.Level(2).Separator = QStringLiteral("/");
             e.Level(0).Start = 10;
             e.Level(2).Start = 5;
         },
         {0, 1, 2},
         {"10", "10-1", "10-1/5"}},
        {"a restarted level starts again from its start value",
         [](TEnumInfo &e) { e.Level(2).Start = 5; },
         {0, 1, 2, 2, 1, 2},
         {"1", "1.2", "1.2.5"}},
        {"not prefixed", [](TEnumInfo &e) { e.Level(2).Prefixed = false; }, {0, 1, 2}, {"1", "1.1", "1"}},
    };
    for (const Case &c : cases) {
        TEnumInfo e;
        e.SetLevelCount(3);
        // Runs after the levels exist, since Level() throws otherwise, and before Reset, which
        // derives the counters from the start values.
        c.Setup(e);
        e.Reset();
        for (int level : c.Increments)
            e.Increment(level);
        EXPECT_EQ(test_enuminfo_cpp::texts(e), c.Texts) << c.Name;
    }
}

TEST(RgenEnumInfo, ResetAndAssign)
{
    TEnumInfo e;
    e.SetLevelCount(2);
    e.Level(1).Start = 7;
    // No Reset is needed first: this step restarts level 1 at 6, and the next one brings it to 7.
    e.Increment(0);
    e.Increment(1);
    e.CurrentLevel = 1;
    e.Reset();
    EXPECT_EQ(e.Level(0).Counter, 0);
    // One below the start value of 7.
    EXPECT_EQ(e.Level(1).Counter, 6);
    EXPECT_EQ(e.CurrentLevel, 0);

    e.Enabled = false;
    e.HAlign = TEnumInfo::haRight;
    e.Column = 4;
    TEnumInfo copy;
    copy.Assign(e);
    EXPECT_EQ(copy.LevelCount(), 2);
    EXPECT_EQ(copy.Level(1), e.Level(1));
    EXPECT_FALSE(copy.Enabled);
    EXPECT_EQ(copy.HAlign, TEnumInfo::haRight);
    // The source has 4, so a 0 here shows that Assign leaves the target's column alone.
    EXPECT_EQ(copy.Column, 0);  // not assigned
}

// The level record: 15 bytes as 30 upper-case hexadecimal digits.
TEST(RgenEnumInfo, LevelRecord)
{
    TEnumLevel l;
    // Counter in four bytes, three flags, start value in four bytes, then three separator
    // characters and a zero byte. Numbers are stored lowest byte first, so 0x01020304 is written
    // as 04030201.
    EXPECT_EQ(l.ToHex(), QStringLiteral("00000000010101010000002E000000"));
    l.Counter = -1;
    l.Shown = false;
    l.Start = 0x01020304;
    l.Separator = QString::fromUtf8("№-)x");  // cut to three characters, stored in Windows-1251
    EXPECT_EQ(l.ToHex(), QStringLiteral("FFFFFFFF00010104030201B92D2900"));
    TEnumLevel back;
    // Reading accepts lower-case digits, though writing produces upper case.
    ASSERT_TRUE(back.FromHex(l.ToHex().toLower()));
    EXPECT_EQ(back.Separator, QString::fromUtf8("№-)"));
    EXPECT_EQ(back.Counter, -1);
    EXPECT_FALSE(back.Shown);
    EXPECT_EQ(back.Start, 0x01020304);
    // Empty, two digits short, two digits too long, and two of the right length with a character
    // that is no hexadecimal digit.
    for (const char *bad : {"", "00000000010101010000002E0000", "00000000010101010000002E00000000",
                            "00000000010101010000002E0000G0", "00000000010101010000002E0000 0"}) {
        TEnumLevel x;
        EXPECT_FALSE(x.FromHex(QString::fromLatin1(bad))) << bad;
        // A refused record leaves the level at its defaults, not half filled.
        EXPECT_EQ(x, TEnumLevel()) << bad;
    }
}

TEST(RgenEnumInfo, IniRoundTrip)
{
    using test_enuminfo_cpp::kSec;
    rgentest::WithScratchIni([](TIniFileFake *ini) {
        TEnumInfo e;
        e.SetLevelCount(3);
        e.Level(1).Separator = QStringLiteral("-");
        e.Level(2).Shown = false;
        // With a start of 0 the restart by Increment(0) sets this counter to -1, which gives the
        // leading FFFFFFFF in Item2.
        e.Level(2).Start = 0;
        e.Increment(0);
        e.HAlign = TEnumInfo::haLeft;
        e.SaveToIni(ini, kSec);
        EXPECT_EQ(rgentest::SectionLines(ini, kSec),
                  QStringList({"Enabled=1", "LevelCount=3", "Item0=01000000010101010000002E000000",
                               "Item1=00000000010101010000002D000000", "Item2=FFFFFFFF000101000000002E000000",
                               "HAlign=0"}));
        EXPECT_TRUE(TEnumInfo::IsEnabledInIni(ini, kSec));

        TEnumInfo back;
        back.LoadFromIni(ini, kSec);
        ASSERT_EQ(back.LevelCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back.Level(i), e.Level(i)) << i;
        EXPECT_TRUE(back.Enabled);
        EXPECT_EQ(back.HAlign, TEnumInfo::haLeft);

        EXPECT_FALSE(TEnumInfo::IsEnabledInIni(ini, QStringLiteral("none")));
        TEnumInfo empty;
        // A new numbering is enabled, so the section that isn't there must actively switch it off.
        empty.LoadFromIni(ini, QStringLiteral("none"));
        EXPECT_FALSE(empty.Enabled);
        EXPECT_EQ(empty.LevelCount(), 0);
        EXPECT_EQ(empty.HAlign, 1);
    });
}

// A missing, short, long or non-hexadecimal item: no levels, numbering off.
TEST(RgenEnumInfo, BadItemDisablesNumbering)
{
    using test_enuminfo_cpp::kSec;
    const QString good = QStringLiteral("00000000010101010000002E000000");
    // In turn: no item, 28 digits, 32 digits, and 30 digits ending in a letter that isn't
    // hexadecimal.
    const QString bad[] = {QString(), good.left(28), good + QStringLiteral("00"), good.left(29) + QStringLiteral("Z")};
    for (const QString &item1 : bad) {
        rgentest::WithScratchIni([&](TIniFileFake *ini) {
            ini->WriteString(kSec, QStringLiteral("Enabled"), QStringLiteral("1"));
            ini->WriteString(kSec, QStringLiteral("LevelCount"), QStringLiteral("3"));
            ini->WriteString(kSec, QStringLiteral("Item0"), good);
            // The empty case leaves the key out altogether instead of writing an empty value.
            if (!item1.isEmpty())
                ini->WriteString(kSec, QStringLiteral("Item1"), item1);
            ini->WriteString(kSec, QStringLiteral("Item2"), good);
            TEnumInfo e;
            // Gives the object a level beforehand, to show that a failed load drops old levels
            // too. Item0 and Item2 are valid, yet neither is kept.
            e.SetLevelCount(1);
            e.LoadFromIni(ini, kSec);
            EXPECT_EQ(e.LevelCount(), 0) << item1.toStdString();
            EXPECT_FALSE(e.Enabled) << item1.toStdString();
        });
    }
}
