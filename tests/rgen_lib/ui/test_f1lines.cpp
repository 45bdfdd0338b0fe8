// Output lines written into sheet rows: the fields of a line, the commands,
// bands copied from a template sheet with their cell records, long texts
// spread over added rows, writing beside a marker, and export blocks.
#include "orv_lib/rgen_lib/ui/book/f1lines.h"

#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/bands/propertybag.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"

#include "tests/rgen_lib/export/export_fixture.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_f1lines_cpp {

// The band properties as the band processor writes them.
QString band(int tsr, int ter, const std::vector<double> &heights = {})
{
    TPropertyBag bag;
    bag.SetValue(QStringLiteral("TSR"), TPropertyBag::pkNumber, tsr, {});
    bag.SetValue(QStringLiteral("TER"), TPropertyBag::pkNumber, ter, {});
    for (size_t i = 0; i < heights.size(); ++i)
        bag.SetValue(QStringLiteral("H"), TPropertyBag::pkArrayElement, heights[i], {}, int(i));
    QString text = bag.AsText();
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QStringLiteral("\" ;");
}

// A cell record: line, cell (0-based column), fill, font colour, style,
// indent, quoted text.
QString cell(int line, int col, const QString &text, int style = 0, int fill = 0, int font = 0)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("%1;%2;%3;%4;%5;0,00;\"%6\";")
        .arg(QString::number(line), QString::number(col), QString::number(fill), QString::number(font),
             QStringLiteral("%1").arg(style, 2, 16, QLatin1Char('0')), escaped);
}

// The template sheet: 1 a header row, 2 a data row with a bottom border in
// column 2, 3 and 4 a two-row band (column 1 of row 4 empty), 5 a row with
// a word-wrapped cell in column 2 and the wrap marker in column 4, 6 a
// spare row.
struct Template {
    TF1BookNew book;
    Template()
    {
        book.SetSheetName(1, QStringLiteral("Rep"));
        book.SetColWidth(1, 5 * 256);
        for (int c = 2; c <= 4; ++c)
            book.SetColWidth(c, 10 * 256);
        book.SetEntry(1, 1, QStringLiteral("RepHEADER"));
        book.SetEntry(1, 2, QStringLiteral("Titre"));
        book.SetRowHeight(1, 400);
        book.SetEntry(2, 1, QStringLiteral("RepDATA"));
        book.SetSelection(2, 2, 2, 3);
        book.SetBorder(-1, 1, 1, 1, 1, 0, -1, 0, 0, 0, 0);
        book.SetRowHeight(2, 300);
        book.SetEntry(3, 1, QStringLiteral("RepTWO"));
        book.SetEntry(3, 2, QStringLiteral("haut"));
        book.SetEntry(4, 2, QStringLiteral("bas"));
        book.SetRowHeight(3, 260);
        book.SetRowHeight(4, 280);
        book.SetEntry(5, 1, QStringLiteral("RepWRAP"));
        book.SetEntry(5, 4, QStringLiteral("ww#!>"));
        book.SetSelection(5, 2, 5, 3);
        book.SetBorder(-1, 1, 1, 1, 1, 0, -1, 0, 0, 0, 0);
        book.SetEntry(6, 1, QStringLiteral("RepSPARE"));
        book.SetEntry(7, 1, QStringLiteral("RepRIGHT"));
        book.SetEntry(7, 3, QStringLiteral("droite"));
        book.SetRowHeight(7, 320);
        book.SetEntry(8, 1, QStringLiteral("RepGROUPS.1"));
        book.SetActiveCell(1, 1);
    }
};

class F1Lines : public ::testing::Test
{
protected:
    void SetUp() override { state.HideRows = &hidden; }
    void run(const QStringList &lines)
    {
        TF1LineProcessor p(out, tpl.book, state);
        p.Sources.Param = [](const QString &name) {
            return name == QLatin1String("TITLE") ? QStringLiteral("Bilan") : QString();
        };
        p.Sources.PageNumber = [](int page) { return QStringLiteral("%1/3").arg(page); };
        for (const QString &l : lines)
            p.ProcessLine(l);
    }
    Template tpl;
    TF1BookNew out;
    TF1OutputState state;
    QList<int> hidden;
};

TEST(F1LineFields, NextFieldAndCellRecords)
{
    struct Case {
        const char *line;
        QStringList fields;
    };
    const Case cases[] = {
        {"SPACE;12,5;", {"SPACE", "12,5"}},
        {"  \tPAGEBREAK;", {"PAGEBREAK"}},
        {"\"a;b \\\" c\" junk;next", {"a;b \" c", "next"}},
        {"\"q\"\"r\";", {"q", "r\""}}, // the quote after a quoted field is dropped
        {"last", {"last"}},
    };
    for (const Case &c : cases) {
        QStringView rest(QString::fromUtf8(c.line));
        const QString line = QString::fromUtf8(c.line);
        rest = QStringView(line);
        QStringList got;
        while (!rest.trimmed().isEmpty())
            got << NextField(rest);
        EXPECT_EQ(got, c.fields) << c.line;
    }

    TF1TextSources sources;
    sources.Param = [](const QString &name) { return name == QLatin1String("TITLE") ? QStringLiteral("Bilan") : QString(); };
    sources.PageNumber = [](int page) { return QStringLiteral("%1/5").arg(page); };
    sources.Page = 2;
    const QString records = QStringLiteral("0;1;255;16711680;0B;1,50;\"Vu: \" PARAMS.TITLE \" p.\" PAGENUMBER ;"
                                           "1;3;0;0;00;0,00;\"a || b\";"
                                           "0;2;0;0;00;0,00;\"\";"
                                           "2;4;0;0;01;0,00;plain;");
    QStringView rest(records);
    TF1CellSpec s;
    ASSERT_TRUE(ParseCellSpec(rest, s, sources));
    EXPECT_EQ(s.RowOffset, 0);
    EXPECT_EQ(s.Column, 1);
    EXPECT_EQ(s.BackColor, 255);
    EXPECT_EQ(s.FontColor, 16711680);
    EXPECT_EQ(s.Style, 0x0B);
    EXPECT_DOUBLE_EQ(s.Indent, 1.5);
    EXPECT_EQ(s.Text, QStringLiteral("Vu: Bilan p.2/5"));
    ASSERT_TRUE(ParseCellSpec(rest, s, sources));
    EXPECT_EQ(s.Text, QStringLiteral("a\"b"));
    ASSERT_TRUE(ParseCellSpec(rest, s, sources));
    EXPECT_EQ(s.Text, QStringLiteral(" "));
    ASSERT_TRUE(ParseCellSpec(rest, s, sources));
    EXPECT_EQ(s.Text, QStringLiteral("plain"));
    EXPECT_EQ(s.Style, 1);
    EXPECT_FALSE(ParseCellSpec(rest, s, sources));

    // The processor's string parameters and page numbers.
    TReportProcessor processor;
    processor.SetParam(QStringLiteral("TITLE"), QStringLiteral("Bilan"));
    processor.SetParam(QStringLiteral("COUNT"), 3);
    const TF1TextSources own = F1TextSourcesOf(processor);
    EXPECT_EQ(own.Param(QStringLiteral("TITLE")), QStringLiteral("Bilan"));
    EXPECT_EQ(own.Param(QStringLiteral("COUNT")), QString());
    EXPECT_EQ(own.Param(QStringLiteral("NONE")), QString());
    EXPECT_EQ(own.PageNumber(2), QStringLiteral("2/1"));
}

TEST_F(F1Lines, SpacesPageBreaksAndTheSplit)
{
    run({QStringLiteral("SPACE;30;"), QStringLiteral("HIDEBEGIN"), QStringLiteral("SPACE;5;"),
         QStringLiteral("HIDEEND"), QStringLiteral("PAGEBREAK;")});
    EXPECT_EQ(out.RowHeight(1), 250);
    EXPECT_EQ(out.RowHeight(2), 250);
    EXPECT_EQ(out.RowHeight(3), 100);
    EXPECT_EQ(out.RowHeight(4), 100);
    EXPECT_EQ(hidden, (QList<int>{1, 2, 3}));
    EXPECT_EQ(state.Row, 5);
    EXPECT_EQ(out.RowPageBreaks(), std::vector<int>{5});
    EXPECT_EQ(state.PageCount, 1);
    EXPECT_FALSE(state.SplitPending);

    struct Case {
        int row;
        const char *line;
        bool split;
    };
    const Case cases[] = {
        {15999, "PAGEBREAK;", false}, {16000, "PAGEBREAK;", true},   {16099, "SETMARKER;", false},
        {16100, "SETMARKER;", true},  {16100, "HIDEBEGIN", true},    {100, "CLEARMARKER;", false},
    };
    for (const Case &c : cases) {
        state.Row = c.row;
        run({QString::fromUtf8(c.line)});
        EXPECT_EQ(state.SplitPending, c.split) << c.row << " " << c.line;
    }
}

TEST_F(F1Lines, MarkersMoveTheRow)
{
    state.Row = 7;
    run({QStringLiteral("GOTOMARKER;"), QStringLiteral("CLEARMARKER;")});
    EXPECT_EQ(state.Row, 7);
    EXPECT_FALSE(state.MarkerSet);
    run({QStringLiteral("SETMARKER;"), QStringLiteral("SPACE;10;"), QStringLiteral("SPACE;10;"),
         QStringLiteral("GOTOMARKER;")});
    EXPECT_EQ(state.Row, 7);
    EXPECT_TRUE(state.Overlay);
    EXPECT_EQ(state.OverlayRows, 2);
    run({QStringLiteral("SETMARKER;")}); // a second marker is not set
    EXPECT_EQ(state.MarkerRow, 7);
    run({QStringLiteral("CLEARMARKER;")});
    EXPECT_EQ(state.Row, 9);
    EXPECT_FALSE(state.MarkerSet);
    EXPECT_FALSE(state.Overlay);
}

TEST_F(F1Lines, BandsCopyTemplateRowsAndWriteTheirCells)
{
    run({band(1, 1) + cell(0, 1, QStringLiteral("Bilan"), 0x01, 0xFF, 0xFF0000),
         band(2, 2, {20}) + cell(0, 1, QStringLiteral("a || b"), 0x06) + cell(0, 2, QStringLiteral("<!ClearCell!>")),
         band(3, 4) + cell(1, 1, QStringLiteral("bas 2")), QStringLiteral("PAGEBREAK;"),
         band(6, 6) + QStringLiteral("0;1;0;0;00;0,00;\"p.\" PAGENUMBER \" \" PARAMS.TITLE;")});
    EXPECT_EQ(out.Entry(5, 2), QStringLiteral("p.2/3 Bilan"));
    // The header band: the template row and its height, the cell's record.
    EXPECT_EQ(out.Entry(1, 1), QStringLiteral("RepHEADER"));
    EXPECT_EQ(out.RowHeight(1), 400);
    EXPECT_EQ(out.Entry(1, 2), QStringLiteral("Bilan"));
    const TF1Format title = out.CellFormat(1, 2);
    EXPECT_TRUE(title.FontBold);
    EXPECT_FALSE(title.FontItalic);
    EXPECT_EQ(title.FontColor, 0xFF0000);
    EXPECT_EQ(title.Pattern, 1);
    EXPECT_EQ(title.PatternFG, 0xFF);
    // The data band: H sets the height in twips; " || " is a quote; the
    // template's borders stay; the cleared cell is empty.
    EXPECT_EQ(out.RowHeight(2), 400);
    EXPECT_EQ(out.Entry(2, 2), QStringLiteral("a\"b"));
    const TF1Format data = out.CellFormat(2, 2);
    EXPECT_TRUE(data.FontItalic && data.FontUnderline && !data.FontBold);
    EXPECT_EQ(data.Border[F1SideBottom].Style, 1);
    EXPECT_EQ(out.CellType(2, 3), F1TypeEmpty);
    EXPECT_EQ(out.CellFormat(2, 3).Border[F1SideBottom].Style, 1);
    // The two-row band: both rows with their heights, the record on the
    // second.
    EXPECT_EQ(out.Entry(3, 2), QStringLiteral("haut"));
    EXPECT_EQ(out.Entry(4, 2), QStringLiteral("bas 2"));
    EXPECT_EQ(out.RowHeight(3), 260);
    EXPECT_EQ(out.RowHeight(4), 280);
    // Row 4 of the template has no band name: the row under the band is
    // copied too, and the next band writes over it.
    EXPECT_EQ(out.Entry(5, 1), QStringLiteral("RepSPARE"));
    EXPECT_EQ(state.Row, 6);
    EXPECT_TRUE(hidden.isEmpty());
}

// With the processor's numbering, the cell of the level's column in a
// group row is aligned by the numbering's alignment (none at level 0).
TEST_F(F1Lines, GroupRowsOfTheNumbering)
{
    struct Case {
        int level, alignment, column, halign;
    };
    const Case cases[] = {{1, 0, 2, F1HAlignLeft}, {1, 2, 2, F1HAlignRight}, {2, 1, 3, F1HAlignCenter},
                          {1, 2, 1, F1HAlignGeneral}, {0, 2, 1, F1HAlignGeneral}};
    for (const Case &c : cases) {
        TF1BookNew book;
        TF1OutputState s;
        TF1LineProcessor p(book, tpl.book, s);
        p.Enumeration = [&](int &level, int &alignment) {
            level = c.level;
            alignment = c.alignment;
            return true;
        };
        p.ProcessLine(band(8, 8) + cell(0, c.column, QStringLiteral("1.2  Groupe")));
        EXPECT_EQ(book.Entry(1, c.column + 1), QStringLiteral("1.2  Groupe"));
        EXPECT_EQ(book.CellFormat(1, c.column + 1).HAlign, c.halign) << c.level << " " << c.column;
    }
}

TEST_F(F1Lines, WrappedTextsAddRowsAndMoveWhatFollows)
{
    QStringList words;
    for (int i = 0; i < 30; ++i)
        words << QStringLiteral("mot%1").arg(i);
    const QString text = words.join(QLatin1Char(' '));
    run({band(5, 5) + cell(0, 1, QStringLiteral("<!#ww") + text), band(1, 1)});
    int lines = 0;
    QStringList got;
    while (out.Entry(1 + lines, 1) != QStringLiteral("RepHEADER") && lines < 50)
        got << out.Entry(1 + lines++, 2);
    ASSERT_GT(lines, 2);
    EXPECT_EQ(got.join(QLatin1Char(' ')), text);
    EXPECT_EQ(state.Row, lines + 2);
    EXPECT_EQ(out.Entry(lines + 1, 2), QStringLiteral("Titre"));
    // The marker is gone; the added rows have the first row's height.
    EXPECT_EQ(out.CellType(1, 4), F1TypeEmpty);
    for (int r = 2; r <= lines; ++r)
        EXPECT_EQ(out.RowHeight(r), out.RowHeight(1)) << r;
    // Borders: the box goes round all the rows.
    EXPECT_EQ(out.CellFormat(1, 2).Border[F1SideTop].Style, 1);
    EXPECT_EQ(out.CellFormat(1, 2).Border[F1SideBottom].Style, 0);
    EXPECT_EQ(out.CellFormat(2, 2).Border[F1SideTop].Style, 0);
    EXPECT_EQ(out.CellFormat(2, 2).Border[F1SideLeft].Style, 1);
    EXPECT_EQ(out.CellFormat(2, 2).Border[F1SideBottom].Style, 0);
    EXPECT_EQ(out.CellFormat(lines, 2).Border[F1SideBottom].Style, 1);
    EXPECT_EQ(out.CellFormat(lines, 2).Border[F1SideTop].Style, 0);

    // Without the marker column the text is written as it is.
    TF1BookNew other;
    TF1OutputState s2;
    TF1LineProcessor p(other, tpl.book, s2);
    p.ProcessLine(band(2, 2) + cell(0, 1, QStringLiteral("<!#wwcourt")));
    EXPECT_EQ(other.Entry(1, 2), QStringLiteral("<!#wwcourt"));
    EXPECT_EQ(s2.Row, 2);
}

TEST_F(F1Lines, BandsBesideTheMarker)
{
    run({QStringLiteral("SETMARKER;"), band(2, 2) + cell(0, 1, QStringLiteral("gauche 1")),
         band(2, 2) + cell(0, 1, QStringLiteral("gauche 2")), QStringLiteral("GOTOMARKER;"),
         band(7, 7) + cell(0, 3, QStringLiteral("droite 1")), band(7, 7) + cell(0, 3, QStringLiteral("droite 2")),
         band(7, 7) + cell(0, 3, QStringLiteral("droite 3")), QStringLiteral("CLEARMARKER;")});
    // Beside the rows written since the marker: the template's cells and
    // the records, the rows keep their band, their height and their cells.
    for (int r : {1, 2}) {
        EXPECT_EQ(out.Entry(r, 1), QStringLiteral("RepDATA")) << r;
        EXPECT_EQ(out.Entry(r, 2), QStringLiteral("gauche %1").arg(r)) << r;
        EXPECT_EQ(out.Entry(r, 3), QStringLiteral("droite")) << r;
        EXPECT_EQ(out.Entry(r, 4), QStringLiteral("droite %1").arg(r)) << r;
        EXPECT_EQ(out.RowHeight(r), 300) << r;
        EXPECT_EQ(out.CellFormat(r, 2).Border[F1SideBottom].Style, 1) << r;
    }
    // Past them: whole rows again.
    EXPECT_EQ(out.Entry(3, 1), QStringLiteral("RepRIGHT"));
    EXPECT_EQ(out.Entry(3, 4), QStringLiteral("droite 3"));
    EXPECT_EQ(out.RowHeight(3), 320);
    EXPECT_EQ(state.Row, 4);
    EXPECT_FALSE(state.MarkerSet);
}

// Export blocks and hidden ranges through the window's run: a block with
// its end writes the rows between its markers into a workbook; one without
// an end, or with an end not after its start, writes nothing.
TEST(F1ExportBlocks, BlocksWriteTheirRowsToFiles)
{
    QTemporaryDir dir;
    // Any character may be part of a file name.
    const QString done = dir.filePath(QStringLiteral("block|1.xls"));
    const QString open = dir.filePath(QStringLiteral("open.xls"));
    const QString empty = dir.filePath(QStringLiteral("empty.xls"));
    Template tpl;
    auto *w = EnsureF1Processor();
    w->TemplateBook = &tpl.book;
    w->NewViewer();
    const QString begin = QStringLiteral("BEGIN_EXCEL_BLOCK"), end = QStringLiteral("END_EXCEL_BLOCK");
    w->ExcelBlockLines = {{1, {true, done, true}},
                          {2, {true, open, false}},
                          {6, {false, done, false}},
                          {7, {true, empty, true}},
                          {9, {false, empty, false}}};
    w->OutputLines(QStringLiteral("Rep"), QStringLiteral("REP"),
                   {band(1, 1), begin, begin, band(2, 2) + cell(0, 1, QStringLiteral("1 234")), QStringLiteral("PAGEBREAK;"),
                    band(2, 2, {30}) + cell(0, 1, QStringLiteral("texte")), end, begin, band(1, 1), end,
                    QStringLiteral("SPACE;10;"),
                    QStringLiteral("HIDEBEGIN"), band(2, 2) + cell(0, 1, QStringLiteral("caché")),
                    QStringLiteral("HIDEEND"), band(2, 2)});
    // Spaces and the rows written while hiding may be hidden on screen.
    EXPECT_EQ(w->HideRowLists.last(), (QList<int>{5, 6}));
    EXPECT_FALSE(w->Hiding);
    EXPECT_FALSE(QFile::exists(open));
    EXPECT_FALSE(QFile::exists(empty));
    ASSERT_TRUE(QFile::exists(done));
    TF1BookNew book;
    ASSERT_EQ(book.Read(done), F1FileExcel5);
    EXPECT_EQ(book.LastRow(), 2);
    EXPECT_EQ(book.CellType(1, 2), F1TypeNumber); // numbers on
    EXPECT_EQ(book.Number(1, 2), 1234);
    EXPECT_EQ(book.Entry(2, 2), QStringLiteral("texte"));
    EXPECT_EQ(book.RowHeight(2), 600);
    EXPECT_EQ(book.RowPageBreaks(), std::vector<int>{2});
    // The window's sheet keeps its rows; column 1 is cleared there.
    EXPECT_EQ(w->Book()->Entry(2, 2), QStringLiteral("1 234"));
    EXPECT_EQ(w->Book()->Entry(2, 1), QString());

    const QString python = export_fixture::pythonWith(QStringLiteral("xlrd"));
    if (!python.isEmpty()) {
        QProcess p;
        p.start(python, {QStringLiteral(ORV_TEST_FIXTURES "/sheet/xlrd_dump.py"), done});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QJsonObject dump = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        QStringList cells;
        for (const QJsonValue &v : dump.value(QLatin1String("cells")).toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value(QLatin1String("type")).toInt() != 1 && o.value(QLatin1String("type")).toInt() != 2)
                continue;
            cells << QStringLiteral("%1,%2=%3")
                         .arg(QString::number(o.value(QLatin1String("row")).toInt()),
                              QString::number(o.value(QLatin1String("col")).toInt()),
                              o.value(QLatin1String("value")).toVariant().toString());
        }
        EXPECT_EQ(cells, (QStringList{"0,1=1234", "1,1=texte"}));
    }
    delete w;
}

} // namespace test_f1lines_cpp

namespace test_f1lines_cpp {

// A picture of the window with lines written by the real line writer, for
// a look by eye: ORV_F1LINES_SHOT=<file.png>.
TEST(F1LinesShot, WindowWithBandsAndAWrappedText)
{
    const QByteArray file = qgetenv("ORV_F1LINES_SHOT");
    if (file.isEmpty())
        GTEST_SKIP();
    Template tpl;
    tpl.book.SetSheet(1);
    tpl.book.SetColWidth(2, 30 * 256);
    tpl.book.SetColWidth(3, 14 * 256);
    tpl.book.SetSelection(1, 2, 1, 3);
    tpl.book.SetFontBold(true);
    tpl.book.SetSelection(5, 2, 5, 2);
    tpl.book.SetVAlign(F1VAlignTop);
    TfF1Processor *w = EnsureF1Processor();
    w->TemplateBook = &tpl.book;
    w->NewViewer();
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("observation%1").arg(i);
    w->OutputLines(QStringLiteral("Journal"), QStringLiteral("REP"),
                   {band(1, 1) + cell(0, 1, QStringLiteral("Journal des consultations"), 0x01),
                    QStringLiteral("SPACE;6;"),
                    band(2, 2) + cell(0, 1, QStringLiteral("Dupont Jean")) + cell(0, 2, QStringLiteral("120,00")),
                    band(2, 2) + cell(0, 1, QStringLiteral("Martin Anne"), 0x02, 0xCCFFFF)
                        + cell(0, 2, QStringLiteral("75,50"), 0, 0, 0x0000FF),
                    band(5, 5) + cell(0, 1, QStringLiteral("<!#ww") + words.join(QLatin1Char(' '))),
                    band(2, 2) + cell(0, 1, QStringLiteral("Bernard Luc")) + cell(0, 2, QStringLiteral("30,00"))});
    w->ShowReportTabs();
    w->showNormal();
    w->resize(700, 450);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->grab().save(QString::fromLocal8Bit(file));
    delete w;
}

} // namespace test_f1lines_cpp
