/*
 * Fills workbooks in memory and checks the band template text made from them, first row by row
 * through FormatTemplateRow, then as .rep files that ExtractBandTemplates writes and TBandTemplate
 * reads back. Entries go to the workbook's current sheet and formats to its active cell, so the
 * selecting calls must come before the setters they serve. The decimal separator is shared by the
 * whole program, so a TLocaleGuard is taken before a test changes it.
 */
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/bands/bandtemplate.h"
#include "orv_lib/rgen_lib/bands/templatewriter.h"
#include "tests/rgen_lib/settings/rgen_test_ini.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives the bytes as stored, so that line ends and the Cyrillic encoding can be checked. A file
// that does not open gives an empty array, which then fails the count of line ends.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A row as the band reader expects it, in both locales.
TEST(RgenTemplateWriter, RowLines)
{
    rgentest::TLocaleGuard guard;
    TF1BookNew book;
    book.SetEntry(5, 1, QStringLiteral("RPT.RepDETAIL!DS"));
    book.SetEntry(5, 2, QStringLiteral("Total: [DS.PRICE] EUR"));
    book.SetActiveCell(5, 2);
    book.SetFontBold(true);
    // With two dots the part before the first one is dropped, leaving RepGROUPS.1;
    // RPT.RepDETAIL!DS with one dot and a.b.c.d with three come out whole.
    book.SetEntry(6, 1, QStringLiteral("Book.RepGROUPS.1"));
    book.SetEntry(7, 1, QStringLiteral("a.b.c.d"));
    book.SetEntry(7, 3, QStringLiteral("x"));
    book.SetActiveCell(7, 3);
    book.SetWordWrap(true);
    book.SetFontItalic(true);
    book.SetFontUnderline(true);
    // Size and height are both divided by 20 on the way out: 240 gives 12.00 and 400 gives 20.00.
    // The hidden row 6 gets the height 0.00.
    book.SetFontSize(240);
    book.SetRowHeight(7, 400);
    book.SetRowHidden(6, true);
    book.AddRowPageBreak(7);

    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(FormatTemplateRow(book, 5),
              QStringLiteral("\"\"RN : 5,00;RH : 12,75;TEXT : \\\"RPT.RepDETAIL!DS\\\"\";\"CW : 48,00;FONTSIZE : "
                             "10,00;FONTNAME : \\\"Arial\\\";FONTSTYLE : [65535 , 0 , 0];TEXT : \\\"Total: "
                             "[DS.PRICE] EUR\\\"\"\""));
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatTemplateRow(book, 4), QStringLiteral("\"\"RN : 4.00;RH : 12.75;TEXT : \\\"\\\"\"\""));
    EXPECT_EQ(FormatTemplateRow(book, 6), QStringLiteral("\"\"RN : 6.00;RH : 0.00;TEXT : \\\"RepGROUPS.1\\\"\"\""));
    // Column 2 was never filled but still gets a field with an empty TEXT, which keeps "x" in
    // third place.
    EXPECT_EQ(FormatTemplateRow(book, 7),
              QStringLiteral("\"\"RN : 7.00;RH : 20.00;TEXT : \\\"a.b.c.d\\\";PB : \\\"1\\\"\";"
                             "\"CW : 48.00;FONTSIZE : 10.00;FONTNAME : \\\"Arial\\\";FONTSTYLE : [0 , 0 , 0];TEXT : "
                             "\\\"\\\"\";"
                             "\"CW : 48.00;WW : 1.00;FONTSIZE : 12.00;FONTNAME : \\\"Arial\\\";FONTSTYLE : [0 , "
                             "65535 , 65535];TEXT : \\\"x\\\"\"\""));
}

// Sheets written to files and read back by the band reader: every row a
// line (empty ones too), names encoded, and cell texts with quotes, line
// breaks, backslashes and Cyrillic come back as they were.
TEST(RgenTemplateWriter, RoundTrip)
{
    rgentest::TLocaleGuard guard;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    TF1BookNew book;
    book.SetSheetName(1, QStringLiteral("A/B"));
    book.InsertSheets(2, 1);
    book.SetSheetName(2, QStringLiteral("Отчёт?"));

    const QString texts[] = {
        QStringLiteral("He said \"[DS.X]\" twice"),
        QStringLiteral("line one\r\nline two [DS.Y]"),
        QStringLiteral("C:\\temp\\[DS.Z]\\0"),
        QStringLiteral("Сумма: SUM[DS.P] руб."),
        QStringLiteral("[\"][DS.Q][\"]"),
        QStringLiteral("tab\there;semi:colon [DS.R]"),
    };
    book.SetSheet(1);
    book.SetEntry(1, 1, QStringLiteral("TOP"));
    book.SetEntry(3, 1, QStringLiteral("DATA!DS!0,6"));
    for (int i = 0; i < int(std::size(texts)); ++i)
        book.SetEntry(3, 2 + i, texts[i]);
    // Same text as in row 3; the reader tells the two bands apart by row number, as DATA3 and
    // DATA4.
    book.SetEntry(4, 1, QStringLiteral("DATA!DS!0,6"));
    book.AddRowPageBreak(4);
    book.SetEntry(4, 2, QStringLiteral("[DS.LAST]"));
    book.SetActiveCell(4, 2);
    book.SetWordWrap(true);
    book.SetSheet(2);
    book.SetEntry(2, 1, QStringLiteral("Q\"uote"));
    book.SetSheet(2);

    ExtractBandTemplates(book, dir.path());
    // The writer goes through both sheets and must leave the current one as it found it.
    EXPECT_EQ(book.Sheet(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("A%2FB.rep"), QStringLiteral("Отчёт%3F.rep")}));

    const QByteArray bytes = readBytes(dir.filePath(QStringLiteral("A%2FB.rep")));
    // One line end for each of rows 1 to 4, the empty row 2 included. The line break inside a cell
    // text is escaped and adds none.
    EXPECT_EQ(bytes.count("\r\n"), 4);
    EXPECT_FALSE(bytes.contains("\r\n\r\n"));
    EXPECT_TRUE(bytes.endsWith("\"\r\n"));
    EXPECT_TRUE(bytes.contains(Cp1251::encode(QStringLiteral("Сумма"))));
    EXPECT_TRUE(bytes.contains("TEXT : \\\"[\"][DS.Q][\"]\\\""));

    TBandTemplate t;
    ASSERT_TRUE(t.LoadFromFolder(dir.path(), QStringLiteral("a/b")));
    const TBand *data3 = t.Find(QStringLiteral("DATA3"));
    ASSERT_NE(data3, nullptr);
    ASSERT_EQ(data3->Fields.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) {
        const TFieldSum &f = data3->Fields[i];
        // Text i stands in column 2 + i, so CellIndex counts columns from zero.
        EXPECT_EQ(f.CellIndex, int(i) + 1);
        QString text = f.Prefix + QLatin1Char('[') + f.Name + QLatin1Char(']') + f.Suffix;
        QString expected = texts[i];
        // The reader turns each ["] into " || ", the one change a text does not come back from.
        expected.replace(QLatin1String("[\"]"), QLatin1String(" || "));
        // For a sum, Name has four characters ahead of the field, so they are cut and SUM[ is put
        // back by hand.
        if (f.Sum)
            text = f.Prefix + QStringLiteral("SUM[") + f.Name.mid(4) + QLatin1Char(']') + f.Suffix;
        EXPECT_EQ(text, expected) << i;
    }
    const TBand *data4 = t.Find(QStringLiteral("DATA4"));
    ASSERT_NE(data4, nullptr);
    ASSERT_EQ(data4->Fields.size(), 1u);
    EXPECT_TRUE(data4->Fields[0].WordWrap);
    EXPECT_EQ(data4->Alias, QStringLiteral("DS"));
    EXPECT_DOUBLE_EQ(data4->Lines[0].Height, 0.6);
    ASSERT_NE(t.Find(QStringLiteral("TOP")), nullptr);

    // Loading again replaces the bands of the first sheet, so data3 and data4 must not be used
    // from here on.
    ASSERT_TRUE(t.LoadFromFolder(dir.path(), QStringLiteral("ОТЧЁТ?")));
    QStringList names;
    for (const auto &b : t.Bands)
        names << b->Name;
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("Q\"uote")}));
}

// The folder lies inside the temporary one but is never created, and the writer raises instead of
// making it.
TEST(RgenTemplateWriter, UnwritableFolderRaises)
{
    QTemporaryDir dir;
    TF1BookNew book;
    book.SetEntry(1, 1, QStringLiteral("X"));
    EXPECT_THROW(ExtractBandTemplates(book, dir.filePath(QStringLiteral("missing/folder"))), EFileStreamError);
    EXPECT_EQ(book.Sheet(), 1);
}
