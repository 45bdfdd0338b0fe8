/*
 * Builds small workbooks in memory, turns them into tabbed text, HTML and files, and checks the
 * bytes or reads them back. One sample sheet serves most tests; its cells hold what each format
 * has to escape, namely tabs, line breaks, quotes and markup, next to a formatted number and a
 * formula. The tests start with direct encoding and decoding and end with Write and Read on real
 * files, including what must be refused.
 */
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/numberformat.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void sample(TF1BookNew &b)
{
    b.SetEntry(1, 1, QStringLiteral("Имя"));
    b.SetEntry(1, 2, QStringLiteral("tab\there"));
    b.SetEntry(1, 3, QStringLiteral("two\nlines \"quoted\""));
    b.SetNumber(2, 1, 1234.5);
    // The number format goes to the selected cells, so the selection has to be set first.
    b.SetSelection(2, 1, 2, 1);
    b.SetNumberFormat(QStringLiteral("0.00"));
    // The formula is given without "="; tabbed text with values shows it as "=A2*2".
    b.SetFormula(2, 3, QStringLiteral("A2*2"));
    b.SetEntry(3, 2, QStringLiteral("<b>&amp;</b>"));
}

QString textOf(const QByteArray &bytes)
{
    return Cp1251::decode(bytes);
}

} // namespace

TEST(BookFile, TabTextShowsTextsOrValues)
{
    TF1BookNew b;
    sample(b);
    // Cells with a tab, a line break or quotes are put in quotes, with inner quotes doubled. In
    // this form the formula cell comes out empty. The expected number is taken from
    // FormatF1Number, so its separator fits the settings in force.
    EXPECT_EQ(textOf(BookFile::TabText(b, false)),
              QStringLiteral("Имя\t\"tab\there\"\t\"two\nlines \"\"quoted\"\"\"\r\n1234.50\t\t\r\n\t<b>&amp;</b>\r\n")
                  .replace(QLatin1String("1234.50"), FormatF1Number(1234.5, QStringLiteral("0.00"))));
    EXPECT_EQ(textOf(BookFile::TabText(b, true)),
              QStringLiteral("Имя\t\"tab\there\"\t\"two\nlines \"\"quoted\"\"\"\r\n1234.5\t\t=A2*2\r\n\t<b>&amp;</b>\r\n"));
    // The bytes are Windows-1251.
    EXPECT_TRUE(BookFile::TabText(b, true).startsWith(Cp1251::encode(QStringLiteral("Имя"))));
}

TEST(BookFile, TabTextReadsBack)
{
    TF1BookNew b;
    sample(b);
    TF1BookNew r;
    // Lies outside the sample, so it shows that Decode replaces the old contents instead of adding
    // to them.
    r.SetEntry(9, 9, QStringLiteral("gone"));
    EXPECT_EQ(BookFile::Decode(BookFile::TabText(b, true), QStringLiteral("x.txt"), r), F1FileTabbedText);
    EXPECT_EQ(r.Entry(1, 1), QStringLiteral("Имя"));
    EXPECT_EQ(r.Entry(1, 2), QStringLiteral("tab\there"));
    EXPECT_EQ(r.Entry(1, 3), QStringLiteral("two\nlines \"quoted\""));
    EXPECT_EQ(r.CellType(2, 1), F1TypeNumber);
    EXPECT_EQ(r.Number(2, 1), 1234.5);
    EXPECT_EQ(r.Entry(2, 3), QStringLiteral("=A2*2")); // read as a text
    EXPECT_EQ(r.Entry(3, 2), QStringLiteral("<b>&amp;</b>"));
    EXPECT_EQ(r.LastRow(), 3);
    EXPECT_TRUE(r.Entry(9, 9).isEmpty());
}

TEST(BookFile, HtmlHasATablePerSheetWithStyles)
{
    TF1BookNew b;
    sample(b);
    b.SetSelection(4, 1, 4, 1);
    b.SetFontBold(true);
    // Colours hold red in the lowest byte: 0x0000FF is red and appears as #ff0000, and the
    // border's 0xFF0000 appears as #0000ff.
    b.SetFontColor(0x0000FF);
    b.SetBorder(-1, -1, -1, -1, 2, -1, -1, -1, -1, -1, 0xFF0000);
    b.SetPattern(1, 0x00FFFF, kF1White);
    // Alignment across the selection is set on three cells, and the title then spans them with
    // colspan 3.
    b.SetSelection(4, 1, 4, 3);
    b.SetHAlign(F1HAlignCenterAcrossSelection);
    b.SetEntry(4, 1, QStringLiteral("title"));
    b.SetRowHidden(3, true);
    b.InsertSheets(2, 1);
    // The %1 and %2 in the name must come through unchanged; filling a page template with chained
    // QString::arg calls would replace them.
    b.SetSheetName(1, QStringLiteral("Sales %1 %2"));
    const QString html = QString::fromUtf8(BookFile::Html(b));
    EXPECT_TRUE(html.contains(QLatin1String("<title>Sales %1 %2</title>")));
    EXPECT_TRUE(html.contains(QLatin1String("<h3>Sales %1 %2</h3>\n<table")));
    EXPECT_FALSE(html.contains(QLatin1String("<caption")));
    EXPECT_EQ(html.count(QLatin1String("<table")), 2);
    EXPECT_TRUE(html.contains(QLatin1String("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Имя</td>")));
    EXPECT_TRUE(html.contains(QLatin1String("two<br>lines &quot;quoted&quot;")));
    EXPECT_FALSE(html.contains(QLatin1String("&amp;amp;"))); // row 3 is hidden
    EXPECT_TRUE(html.contains(QLatin1String("colspan=\"3\"")));
    for (const char *style : {"font-weight:bold", "color:#ff0000", "border-bottom:2px solid #0000ff",
                              "background-color:#ffff00", "text-align:center"})
        EXPECT_TRUE(html.contains(QLatin1String(style))) << style;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // Leaves the test here, after the checks on the text itself have already run.
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.html"));
    b.Write(path, F1FileHtml);
    QProcess p;
    p.start(xmllint, {QStringLiteral("--html"), QStringLiteral("--noout"), path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // An exit code of 0 is not enough: xmllint must also report nothing.
    EXPECT_TRUE(p.readAllStandardError().isEmpty());
}

TEST(BookFile, CodesAndFiles)
{
    QTemporaryDir dir;
    TF1BookNew b;
    sample(b);
    struct Case {
        int code;
        const char *file;
        // The code found on reading can differ from the one written: F1FileExcel4 and F1FileBook
        // come back as F1FileExcel5, and tabbed values as plain tabbed text.
        int readAs;
    } cases[] = {
        {F1FileBook, "a.xls", F1FileExcel5},  {F1FileExcel4, "b.xls", F1FileExcel5},
        {F1FileExcel5, "c.xls", F1FileExcel5}, {F1FileBookVts, "d.vts", F1FileBookVts},
        {F1FileTabbedText, "e.txt", F1FileTabbedText}, {F1FileTabbedTextValues, "f.txt", F1FileTabbedText},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QLatin1String(c.file));
        b.Write(path, c.code);
        TF1BookNew r;
        EXPECT_EQ(r.Read(path), c.readAs) << c.file;
        EXPECT_EQ(r.Entry(1, 1), QStringLiteral("Имя")) << c.file;
        EXPECT_EQ(r.Number(2, 1), 1234.5) << c.file;
    }
    // These codes can't be written, and the message has to name the refused number.
    for (int code : {0, 7, 8, 10}) {
        try {
            b.Write(dir.filePath(QStringLiteral("x")), code);
            ADD_FAILURE() << code;
        } catch (const EF1Book &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("format %1 ").arg(code))) << e.Message().toStdString();
        }
    }
    // A workbook of the Windows control's own format.
    const QString vts = dir.filePath(QStringLiteral("old.vts"));
    QFile f(vts);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length 25 includes the zero byte that ends the literal.
    f.write(QByteArray("\x01\x02\x03\x04 not a compound file", 25));
    f.close();
    TF1BookNew r;
    r.SetEntry(1, 1, QStringLiteral("kept"));
    try {
        r.Read(vts);
        ADD_FAILURE() << "read a .vts";
    } catch (const EF1Book &e) {
        EXPECT_TRUE(e.Message().contains(vts)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String(".xls"))) << e.Message().toStdString();
    }
    // A failed read must leave the workbook as it was.
    EXPECT_EQ(r.Entry(1, 1), QStringLiteral("kept"));
    // HTML is not read back; a missing file names itself.
    b.Write(dir.filePath(QStringLiteral("g.html")), F1FileHtml);
    EXPECT_THROW(r.Read(dir.filePath(QStringLiteral("g.html"))), EF1Book);
    EXPECT_THROW(r.Read(dir.filePath(QStringLiteral("missing.xls"))), EF1Book);
}
