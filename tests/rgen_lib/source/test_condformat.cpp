// Conditional formats (evaluation over rows, the editor's blank rows, their
// INI section), cell styles and the custom colours file.
#include "orv_lib/rgen_lib/source/cellstyle.h"
#include "orv_lib/rgen_lib/source/condformat.h"

#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include "tests/rgen_lib/settings/rgen_test_ini.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// Checks that conditions are tried in order and the first one met supplies both colours, and that
// the incoming colours stay when none is met.
TEST(RgenConditionFormats, FirstMetConditionGivesTheColours)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("S"), ftString, 10);
    ds.CreateDataSet();
    for (int n : {5, 50, 500})
        ds.AppendRecord({n, QStringLiteral("r%1").arg(n)});
    TConditionFormatList list;
    // Each row is formula, cell colour, font colour. Of the four rows the blank one is dropped,
    // which leaves three, and the spaces around the first formula are trimmed.
    list.SetRows({{QStringLiteral(" N > 100 "), 1, 11},
                  {QStringLiteral("   "), 2, 22}, // blank: left out
                  {QStringLiteral("N > 10"), 3, 33},
                  {QStringLiteral("N + 1"), 4, 44}}); // a number is never True
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(0)->Expression, QStringLiteral("N > 100"));
    // Ties the formulas to the data set before they are evaluated. They read the current record,
    // so moving to another record is enough to get another result.
    list.CompileAll(&ds);
    struct Case {
        int row;
        TRptColor cell, font;
    };
    // Record 1 has N = 5: no comparison holds and N + 1 = 6 does not count as met, so 99 and 98
    // survive. Record 2 has 50, which fails N > 100 but meets N > 10. Record 3 has 500 and meets
    // both, and the earlier condition wins.
    const Case cases[] = {{1, 99, 98}, {2, 3, 33}, {3, 1, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        ds.SetRecNo(c.row);
        // Two different values that no condition uses, so an untouched or swapped colour shows up
        // in the comparison.
        TRptColor cell = 99, font = 98;
        list.GetColors(cell, font);
        EXPECT_EQ(cell, c.cell);
        EXPECT_EQ(font, c.font);
    }
    // A new condition (empty formula) is never met; a formula in error
    // raises when the cell is written.
    TConditionFormat fresh;
    // Asked without being compiled first: an empty formula answers false and does not raise. The
    // default colours are black text on a white cell.
    EXPECT_FALSE(fresh.IsMet());
    EXPECT_EQ(fresh.FontColor, 0);
    EXPECT_EQ(fresh.CellColor, 0xFFFFFF);
    TConditionFormat bad;
    bad.Expression = QStringLiteral("N >");
    EXPECT_THROW(bad.Compile(&ds), EParseException);
    // The failed compilation is not remembered as "not met"; asking again raises again.
    EXPECT_THROW(bad.IsMet(), EParseException);
}

TEST(RgenConditionFormats, IniSectionWithBlankRows)
{
    rgentest::WithScratchIni([](TIniFileFake *ini) {
        TConditionFormatList list;
        list.Section = QStringLiteral("C");
        // The blank row is skipped, so this save writes three conditions and the next one two.
        // Leftover keys of the third would show in the section's lines.
        list.SetRows({{QStringLiteral("A"), 1, 2}, {QString(), 3, 4}, {QStringLiteral("B "), 5, 6}, {QStringLiteral("X"), 7, 8}});
        list.SaveToIni(ini);
        list.SetRows({{QStringLiteral("A"), 1, 2}, {QStringLiteral(" "), 3, 4}, {QStringLiteral("B "), 5, 6}});
        list.SaveToIni(ini); // the third condition of the first save goes
        // Numbering closes the gap left by the blank row: "B " stood third and is stored trimmed
        // as Expression1. Its cell colour 5 and font colour 6 appear in the file with the font
        // first.
        EXPECT_EQ(rgentest::SectionLines(ini, QStringLiteral("C")),
                  QStringList({"ConditionCount=2", "Expression0=A", "FontColor0=2", "CellColor0=1", "Expression1=B",
                               "FontColor1=6", "CellColor1=5"}));
        TConditionFormatList back;
        back.Section = QStringLiteral("C");
        // A row already in the list, to show that loading replaces the contents: the count must be
        // 2 and not 3.
        back.Add();
        back.LoadFromIni(ini);
        ASSERT_EQ(back.Count(), 2);
        EXPECT_EQ(back.GetItem(1)->Expression, QStringLiteral("B"));
        EXPECT_EQ(back.GetItem(1)->CellColor, 5);
        // Colours absent read as 0; a huge count with few keys is cut.
        ini->EraseSection(QStringLiteral("C"));
        // The section now has one formula key but claims a billion conditions. The list must be
        // limited by what is there and not grow to the stated count.
        ini->WriteString(QStringLiteral("C"), QStringLiteral("ConditionCount"), QStringLiteral("1000000000"));
        ini->WriteString(QStringLiteral("C"), QStringLiteral("Expression0"), QStringLiteral("Z"));
        back.LoadFromIni(ini);
        ASSERT_LE(back.Count(), 2);
        EXPECT_EQ(back.GetItem(0)->Expression, QStringLiteral("Z"));
        // The earlier load left cell colour 1 in this place, so 0 shows that the old value is not
        // carried over.
        EXPECT_EQ(back.GetItem(0)->CellColor, 0);
    });
}

// Follows one style through saving, loading and saving again, to check which keys are written and
// which are removed.
TEST(RgenCellStyle, KeysOnlyWhenNotDefault)
{
    TRptFont base;
    base.Name = QStringLiteral("Arial");
    rgentest::WithScratchIni([&](TIniFileFake *ini) {
        TCellStyleInfo style(&base);
        // A new style starts with colour 0, yet the colour treated as default when saving is
        // white, 0xFFFFFF; that is why the test sets white before expecting no keys.
        EXPECT_EQ(style.Color, 0);
        style.Section = QStringLiteral("S");
        style.Color = 0xFFFFFF;
        style.Font.Size = 12;
        style.SaveToIni(ini);
        EXPECT_TRUE(rgentest::SectionLines(ini, QStringLiteral("S")).isEmpty());
        // The font goes to a section of its own, and only what differs from the base font is
        // written, here the size alone.
        EXPECT_EQ(rgentest::SectionLines(ini, QStringLiteral("S\\Font")), QStringList({"Size=12"}));
        // The text keeps its outer spaces, unlike the condition formulas. The colour is stored in
        // decimal: 0x102030 is 1048576 + 8192 + 48 = 1056816.
        style.Text = QStringLiteral(" Title ");
        style.Color = 0x102030;
        style.HorAlignment = 2;
        style.SaveToIni(ini);
        EXPECT_EQ(rgentest::SectionLines(ini, QStringLiteral("S")),
                  QStringList({"Text= Title ", "Color=1056816", "HorAlignment=2"}));
        // Given the same base font, because the file holds only the size; the name has to come
        // from the base for the two fonts to be equal.
        TCellStyleInfo back(&base);
        back.Section = QStringLiteral("S");
        back.LoadFromIni(ini);
        EXPECT_EQ(back.Text, style.Text);
        EXPECT_EQ(back.Color, style.Color);
        EXPECT_EQ(back.HorAlignment, 2);
        EXPECT_EQ(back.Font, style.Font);
        // Back at the defaults: the keys go.
        style.Text.clear();
        style.Color = 0xFFFFFF;
        style.HorAlignment = 0;
        style.SaveToIni(ini);
        EXPECT_TRUE(rgentest::SectionLines(ini, QStringLiteral("S")).isEmpty());
    });
}

TEST(RgenCustomColors, LoadAndSave)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString file = CustomColorsFileName(folder);
    EXPECT_EQ(file, folder + QStringLiteral("ColorsSchema.ini"));
    // Without a closing slash the folder is joined with a backslash. The rest of the test uses the
    // folder that ends in a slash.
    EXPECT_EQ(CustomColorsFileName(dir.path()), dir.path() + QStringLiteral("\\ColorsSchema.ini"));
    EXPECT_EQ(CustomColorsFileName(folder, QString()), QString());
    // Declared after the temporary folder, so it runs before the folder is removed, also if the
    // test is left early.
    const auto forget = OnScopeExit([&] { IniFileForget(file); });
    rgentest::WriteFileBytes(file, "[Other]\r\nKeep=1\r\n[CustomColors]\r\nColorA=FFFFFF\r\nColorB=00FF00\r\n");
    TStringList colors;
    // An entry that is not in the file; it must be gone after loading, since the list is replaced
    // and not extended.
    colors.Add(QStringLiteral("old=1"));
    LoadCustomColors(file, colors);
    EXPECT_EQ(colors.ToStringList(), QStringList({"ColorA=FFFFFF", "ColorB=00FF00"}));
    colors.Clear();
    colors.Add(QStringLiteral("ColorC=123456"));
    SaveCustomColors(file, colors);
    IniFileForget(file);
    // Saving replaces the whole section, so ColorA and ColorB disappear, while the foreign section
    // keeps its key. The colours section now stands first, though it was second in the file
    // written above.
    EXPECT_EQ(rgentest::FileBytes(file), QByteArray("[CustomColors]\r\nColorC=123456\r\n[Other]\r\nKeep=1\r\n"));
    // A missing file or an empty name: no colours, no error.
    LoadCustomColors(folder + QStringLiteral("none/x.ini"), colors);
    // The list still held ColorC from the save, so a count of 0 shows that loading empties it even
    // when there is no file.
    EXPECT_EQ(colors.Count(), 0);
    SaveCustomColors(QString(), colors);
}
