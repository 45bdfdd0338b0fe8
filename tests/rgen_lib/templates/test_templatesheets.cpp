/*
 * Tests how several template workbooks are merged into one report sheet. The cases that need files
 * write small workbooks into a temporary folder, call BeginTemplateBuild and then BuildSheets, and
 * read the result from BuildBook. FinishTemplateBuild hands the built sheet over to TemplateBook,
 * after which BuildBook is null. Column 1 of a template holds band names, with "End" closing the
 * template; in the built sheet a band name carries the item's name in front, as in LA.DET. The
 * current folder, the book pool and the shared template book outlive a test, so the tests that
 * touch them restore or release them.
 */
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"
#include "orv_lib/rgen_lib/templates/templatesheets.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_templatesheets_cpp {

// Row and Col count from 1. Column 1 takes the band name or "End". Text is not copied here, so it
// has to outlive the Cell; the tests pass string literals.
struct Cell {
    int Row, Col;
    const char *Text; // UTF-8
    bool Wrap = false;
};

// A template workbook file of one sheet: column widths in twips from column
// 1 and cells.
QString writeTemplate(const QString &folder, const QString &file, const QString &sheet, std::vector<int> widths,
                      const std::vector<Cell> &cells)
{
    TF1BookNew book;
    book.SetSheetName(1, sheet);
    // The unit has to be set before the widths below, or they would not be taken as twips.
    book.SetColWidthUnits(F1ColWidthTwips);
    for (size_t c = 0; c < widths.size(); ++c)
        book.SetColWidth(int(c) + 1, widths[c]);
    for (const Cell &c : cells) {
        book.SetEntry(c.Row, c.Col, QString::fromUtf8(c.Text));
        if (c.Wrap) {
            // SetWordWrap has no cell argument and works on the selection, so the cell is selected
            // first.
            book.SetSelection(c.Row, c.Col, c.Row, c.Col);
            book.SetWordWrap(true);
        }
    }
    // A second call with the same folder and file replaces the workbook, which ColumnGridTolerance
    // relies on in its loop. The return value is the bare file name, not the full path.
    book.Write(QDir(folder).filePath(file), F1FileBookVts);
    return file;
}

// Reads the widths of columns 1 to count. The caller chooses count, so it can also look at a
// column beyond the last template edge.
std::vector<int> gridWidths(TF1BookNew &book, int count)
{
    std::vector<int> w;
    for (int c = 1; c <= count; ++c)
        w.push_back(book.ColWidthTwips(c));
    return w;
}

} // namespace test_templatesheets_cpp

TEST(RgenTemplateSheets, StampIniFileNames)
{
    // An extension is replaced by .INI, even the empty one of "rep.". A dot in a folder name is no
    // extension: C:\Rep.d\Merged has a folder but no extension and gives an empty name, while the
    // bare MergedFile comes back unchanged.
    const struct {
        const char *Name, *Stamp;
    } cases[] = {
        {"C:\\Rep\\MergedFile.vts", "C:\\Rep\\MergedFile.INI"}, {"C:\\Rep.d\\Merged", ""},
        {"MergedFile", "MergedFile"},                          {"/tmp/a.b/x.y.vts", "/tmp/a.b/x.y.INI"},
        {"/tmp/a.b/x", ""},                                    {"rep.", "rep.INI"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StampIniFileName(QLatin1String(c.Name)), QLatin1String(c.Stamp)) << c.Name;
}

TEST(RgenTemplateSheets, EndColumns)
{
    TF1BookNew book;
    // Makes five sheets of the new book's one, so the result below has five entries.
    book.InsertSheets(2, 4);
    const auto set = [&](int sheet, int row, int col, const char *text) {
        book.SetSheet(sheet);
        book.SetEntry(row, col, QString::fromLatin1(text));
    };
    set(1, 1, 1, "HEAD"), set(1, 2, 1, "End"), set(1, 2, 5, "End"), set(1, 3, 2, "below");
    set(2, 1, 1, "HEAD"), set(2, 1, 6, "x"), set(2, 4, 1, "end"), set(2, 4, 3, "End"), set(2, 4, 6, "y");
    set(3, 1, 1, "HEAD"), set(3, 1, 4, "no end row");
    // sheet 4 is empty: it and sheet 5 get no end column
    set(5, 1, 1, "End"), set(5, 1, 2, "End");
    // The end column is that of the next "End" in the row whose column 1 says "End", in either
    // case. Sheet 1 gives 5 from row 2. Sheet 2 gives 3 from row 4, though x and y stand further
    // right in column 6. Sheet 3 has no such row and gives -1. Sheet 5 has both marks but gives -1
    // too, because it comes after the empty sheet 4.
    EXPECT_EQ(ComputeTemplateLimits(book), std::vector<int>({5, 3, -1, -1, -1}));
    // The last set call left sheet 5 selected, and it has to be the current sheet after the call
    // as well.
    EXPECT_EQ(book.Sheet(), 5);
}

// Column edges within the tolerance share a grid column; the first listed
// template is laid first; the grid's widths go to the build sheet.
TEST(RgenTemplateSheets, ColumnGridTolerance)
{
    using namespace test_templatesheets_cpp;
    QTemporaryDir dir;
    // Template a has edges at 1000 and 2000, b at 1000 and 1000 + SecondWidth. With the tolerance
    // of 25 passed to BuildSheets, a distance of 25 still shares an edge and 26 does not. The last
    // width of a row lies beyond the templates' edges; where a column of 26 is split off, 26 + 934
    // makes up the 960 of the other rows.
    const struct {
        int SecondWidth;
        std::vector<int> Grid;
    } cases[] = {
        {1025, {1000, 1000, 960}},     // 2025 shares the edge at 2000
        {1026, {1000, 1000, 26, 934}}, // 2026 opens a grid column of 26
        {975, {1000, 1000, 960}},      // 1975 shares it too
        {974, {1000, 974, 26, 934}},   // 1974 comes first, 2000 is 26 beyond
    };
    for (const auto &c : cases) {
        writeTemplate(dir.path(), QStringLiteral("a.vts"), QStringLiteral("A"), {1000, 1000},
                      {{1, 1, "DET"}, {1, 2, "a"}});
        writeTemplate(dir.path(), QStringLiteral("b.vts"), QStringLiteral("B"), {1000, c.SecondWidth},
                      {{1, 1, "DET"}, {1, 2, "b"}});
        TTemplateSheets t;
        t.BeginTemplateBuild();
        // The second item asks for sheet "b" while the workbook has "B", so the sheet must be
        // found without regard to case.
        t.BuildSheets(dir.filePath(QStringLiteral("MergedFile")), 25, {}, dir.path(),
                      {{QStringLiteral("a.vts"), QStringLiteral("A"), QStringLiteral("LA")},
                       {QStringLiteral("b.vts"), QStringLiteral("b"), QStringLiteral("LB")}},
                      QStringLiteral("RPT"));
        TF1BookNew &build = *t.BuildBook();
        EXPECT_EQ(gridWidths(build, int(c.Grid.size())), c.Grid) << c.SecondWidth;
        EXPECT_EQ(build.SheetName(1), QStringLiteral("RPT"));
        EXPECT_EQ(build.Entry(1, 1), QStringLiteral("LA.DET"));
        EXPECT_EQ(build.Entry(2, 1), QStringLiteral("LB.DET"));
        EXPECT_EQ(build.Entry(1, 2), QStringLiteral("a"));
        EXPECT_EQ(build.Entry(2, 2), QStringLiteral("b"));
        // Neither template has an "End" row of its own; the build adds one below the last band.
        EXPECT_EQ(build.Entry(3, 1), QStringLiteral("End"));
    }
}

// A template's rows up to its "End" row; a span of three grid columns with a
// long text; build rows below the end deleted.
TEST(RgenTemplateSheets, EndRowSpansAndLongTexts)
{
    using namespace test_templatesheets_cpp;
    QTemporaryDir dir;
    // a's column 2 (3000) spans the grid columns b's columns 2..4 make.
    std::vector<Cell> aCells = {{1, 1, "HEAD"},
                                {1, 2, "Длинный текст заголовка", true},
                                {2, 1, "DET"},
                                {2, 2, "[DS.NAME]", true},
                                {3, 1, "DET2"},
                                {3, 2, "ww#!>"}};
    for (int r = 4; r <= 9; ++r)
        aCells.push_back({r, 1, "R"});
    aCells.push_back({10, 1, "End"});
    aCells.push_back({11, 2, "after the end"});
    // Row 10 ends the template, so the text in row 11 must not reach the build sheet.
    writeTemplate(dir.path(), QStringLiteral("a.vts"), QStringLiteral("A"), {1000, 3000}, aCells);
    writeTemplate(dir.path(), QStringLiteral("b.vts"), QStringLiteral("B"), {1000, 1000, 1000, 1000},
                  {{1, 1, "DET"}, {1, 2, "1"}, {1, 3, "2"}, {1, 4, "3"}});
    TTemplateSheets t;
    t.BeginTemplateBuild();
    int staticTexts = 0;
    std::vector<std::vector<int>> progress;
    // The last argument swaps a fixed long text for a macro. The counter shows which cells went
    // through it: the heading becomes STATIC_TEXT.1, while [DS.NAME], already a macro, stays as it
    // is.
    t.BuildSheets(
        dir.filePath(QStringLiteral("MergedFile")), 25,
        [&](int position, int sheet, int phase, int sheets, int total) {
            progress.push_back({position, sheet, phase, sheets, total});
        },
        dir.path(),
        {{QStringLiteral("a.vts"), QStringLiteral("A"), QStringLiteral("LA")},
         {QStringLiteral("b.vts"), QStringLiteral("B"), QStringLiteral("LB")}},
        QStringLiteral("RPT"), [&](const QString &) { return QStringLiteral("[STATIC_TEXT.%1]").arg(++staticTexts); });
    TF1BookNew &build = *t.BuildBook();
    EXPECT_EQ(gridWidths(build, 4), std::vector<int>({1000, 1000, 1000, 1000}));
    // A long text is bracketed across its span: the opening mark and the text go into the first
    // grid column, 2, and the closing mark into the last, 4.
    EXPECT_EQ(build.Entry(1, 2), QStringLiteral("<!#ww[STATIC_TEXT.1]"));
    EXPECT_EQ(build.Entry(1, 4), QStringLiteral("ww#!>"));
    // The marks take the place of the cell's own word wrap, which is switched off; WrapCells keeps
    // the position as "row;column".
    EXPECT_FALSE(build.CellFormat(1, 2).WordWrap);
    EXPECT_EQ(build.Entry(2, 2), QStringLiteral("<!#ww[DS.NAME]"));
    EXPECT_EQ(build.Entry(2, 4), QStringLiteral("ww#!>"));
    // A closing mark already present in the template moves to the end of the span, from a's column
    // 2 to grid column 4, and leaves column 2 empty.
    EXPECT_EQ(build.Entry(3, 2), QString());
    EXPECT_EQ(build.Entry(3, 4), QStringLiteral("ww#!>"));
    EXPECT_EQ(t.WrapCells, QStringList({QStringLiteral("1;2"), QStringLiteral("2;2")}));
    EXPECT_EQ(build.Entry(9, 1), QStringLiteral("LA.R"));
    // Rows 10 on of a were deleted; b follows at row 10.
    EXPECT_EQ(build.Entry(10, 1), QStringLiteral("LB.DET"));
    EXPECT_EQ(build.Entry(10, 2), QStringLiteral("1"));
    EXPECT_EQ(build.Entry(10, 4), QStringLiteral("3"));
    EXPECT_EQ(build.Entry(11, 1), QStringLiteral("End"));
    // Nine rows of a, one of b and the "End" row make 11.
    EXPECT_EQ(build.LastRow(), 11);
    ASSERT_FALSE(progress.empty());
    // In the lambda's order: position 0, sheet 1, phase 2, sheets 2, total 1.
    EXPECT_EQ(progress.front(), std::vector<int>({0, 1, 2, 2, 1}));

    // The built sheet becomes the template.
    t.FinishTemplateBuild(QStringLiteral("RPTGEN"));
    EXPECT_EQ(t.BuildBook(), nullptr);
    EXPECT_EQ(t.TemplateBook().Entry(10, 1), QStringLiteral("LB.DET"));

    // The same names as a batch report's merged template.
    // The merged build keeps its stamp file "MergedFile" in the current folder.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The current folder belongs to the whole process. The guard restores it on a failed assertion
    // too, and being declared after dir it runs before the temporary folder is removed.
    const auto back = OnScopeExit([&] { QDir::setCurrent(cwd); });
    TTemplateSheets merged;
    // This one call does the work of begin, build and finish, so the result is read from
    // TemplateBook straight away.
    merged.BuildMergedReport({{QStringLiteral("a.vts"), QStringLiteral("A"), QStringLiteral("LA")},
                              {QStringLiteral("b.vts"), QStringLiteral("B"), QStringLiteral("LB")}},
                             QStringLiteral("RPTGEN"), dir.path());
    EXPECT_EQ(merged.TemplateBook().SheetName(1), QStringLiteral("RPTGEN"));
    EXPECT_EQ(merged.TemplateBook().Entry(10, 1), QStringLiteral("LB.DET"));
}

TEST(RgenTemplateSheets, TranslatedTemplate)
{
    using namespace test_templatesheets_cpp;
    QTemporaryDir dir;
    writeTemplate(dir.path(), QStringLiteral("t.vts"), QStringLiteral("T"), {1000, 1000, 1000, 1000, 1000},
                  {{1, 1, "HEAD"}, {1, 2, "Titre"}, {1, 3, "'quoted"}, {1, 4, "keep"}, {1, 5, "vide"}});
    TTemplateSheets t;
    QStringList seen;
    // Has to be set before BuildSheets, which calls it for the cells. The hook changes text in
    // place and returns true to have the change used; false keeps the template's text.
    t.TranslateHook = [&](const TReportName &item, const QString &band, QString &text) {
        seen << item.Name + QLatin1Char('|') + band + QLatin1Char('|') + text;
        if (text == QStringLiteral("Titre"))
            text = QStringLiteral("Заголовок");
        else if (text == QStringLiteral("''quoted"))
            text = QStringLiteral("'=SUM(A1)");
        else if (text == QStringLiteral("vide"))
            text = QString();
        else
            return false;
        return true;
    };
    t.BeginTemplateBuild();
    t.BuildSheets(dir.filePath(QStringLiteral("M")), 25, {}, dir.path(),
                  {{QStringLiteral("t.vts"), QStringLiteral("T"), QStringLiteral("L")}}, QStringLiteral("R"));
    // The band column is not offered for translation, and the band arrives with the item's name
    // already in front. A text starting with an apostrophe arrives with that apostrophe doubled.
    EXPECT_EQ(seen, QStringList({QStringLiteral("L|L.HEAD|Titre"), QStringLiteral("L|L.HEAD|''quoted"),
                                 QStringLiteral("L|L.HEAD|keep"), QStringLiteral("L|L.HEAD|vide")}));
    TF1BookNew &build = *t.BuildBook();
    EXPECT_EQ(build.Entry(1, 2), QStringLiteral("Заголовок"));
    // The leading apostrophe marks the translation as text and is taken off again, so the cell
    // holds the characters =SUM(A1).
    EXPECT_EQ(build.Entry(1, 3), QStringLiteral("=SUM(A1)"));
    EXPECT_EQ(build.Entry(1, 4), QStringLiteral("keep"));
    // An empty translation is stored as one space, not as an empty cell.
    EXPECT_EQ(build.Entry(1, 5), QStringLiteral(" "));
}

// Band template files and stamps from a small template book; a template that
// cannot be read is an error naming it.
TEST(RgenTemplateSheets, BandTemplateFilesAndStamps)
{
    using namespace test_templatesheets_cpp;
    QTemporaryDir dir;
    writeTemplate(dir.path(), QStringLiteral("t.vts"), QStringLiteral("T"), {1000, 1000},
                  {{1, 1, "HEAD"}, {1, 2, "Title"}, {2, 1, "DET"}, {2, 2, "[DS.F]"}});
    TTemplateSheets t;
    t.BeginTemplateBuild();
    const QString merged = dir.filePath(QStringLiteral("MergedFile.vts"));
    t.BuildSheets(merged, 25, {}, dir.path(), {{QStringLiteral("t.vts"), QStringLiteral("T"), QStringLiteral("L")}},
                  QStringLiteral("a/b:c"));
    t.FinishTemplateBuild(merged);
    // Works on the finished template, so it has to follow FinishTemplateBuild.
    t.ExtractBandTemplates(dir.path(), merged);
    // The slash and colon of the sheet name cannot stand in a file name and are percent-encoded:
    // a/b:c becomes a%2Fb%3Ac.
    const QString rep = dir.filePath(QStringLiteral("a%2Fb%3Ac.rep"));
    ASSERT_TRUE(QFile::exists(rep));
    QFile f(rep);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("L.HEAD")) << text.constData();
    EXPECT_TRUE(text.contains("[DS.F]")) << text.constData();
    {
        TIniFileFake ini(dir.filePath(QStringLiteral("MergedFile.INI")));
        // The encoded name and the plain sheet name are two separate sections. The defaults here
        // are the opposite of the expected values, so a missing key fails the test: Imported must
        // be stored as true in the first and as false in the second.
        EXPECT_TRUE(ini.ReadBool(QStringLiteral("a%2Fb%3Ac"), QStringLiteral("Imported"), false));
        const QString path = dir.path() + QStringLiteral("/t.vts");
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("a/b:c"), path + QStringLiteral(":SIZE"), -1),
                  int(QFileInfo(path).size()));
        EXPECT_FALSE(ini.ReadString(QStringLiteral("a/b:c"), path + QStringLiteral(":DATE"), QString()).isEmpty());
        EXPECT_FALSE(ini.ReadBool(QStringLiteral("a/b:c"), QStringLiteral("Imported"), true));
    }

    TTemplateSheets missing;
    missing.BeginTemplateBuild();
    try {
        missing.BuildSheets(merged, 25, {}, dir.path(),
                            {{QStringLiteral("none.vts"), QStringLiteral("T"), QStringLiteral("L")}},
                            QStringLiteral("R"));
        // Reached when BuildSheets returns normally, which would otherwise let the test pass
        // without checking the message.
        ADD_FAILURE() << "no error";
    } catch (const EReportException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Impossible d'ouvrir le fichier \"%1\"")
                                   .arg(dir.path() + QStringLiteral("/none.vts")));
    }
}

// While the generator runs, templates come from memory: the pool's book for
// the path, else the shared template book; their colours go into the build
// book's palette.
TEST(RgenTemplateSheets, TemplatesFromMemoryWhileGenerating)
{
    // Answers for one full path and returns null for others, which sends the builder on to the
    // shared template book.
    struct Pool : IF1BookPool {
        QString Key;
        TF1BookNew Book;
        TF1BookNew *AddBook(TObject *) override { return nullptr; }
        TF1BookNew *FindBook(const QString &key) override { return key == Key ? &Book : nullptr; }
    } pool;
    QTemporaryDir dir;
    pool.Key = dir.filePath(QStringLiteral("pooled.vts"));
    pool.Book.SetSheetName(1, QStringLiteral("P"));
    pool.Book.SetEntry(1, 1, QStringLiteral("DET"));
    pool.Book.SetEntry(1, 2, QStringLiteral("from the pool"));
    pool.Book.SetSelection(1, 2, 1, 2);
    pool.Book.SetFontColor(0x0000C0);
    pool.Book.SetPrintFooterMargin(0.3);
    TF1BookNew &shared = SharedTemplateBook();
    shared.ResetToOneSheet();
    shared.SetSheetName(1, QStringLiteral("S"));
    shared.SetEntry(1, 1, QStringLiteral("DET"));
    shared.SetEntry(1, 2, QStringLiteral("shared"));
    SetF1BookPool(&pool);

    TTemplateSheets t;
    // Selects the lookup in memory. Neither .vts file exists in the temporary folder, so the texts
    // checked below cannot have come from disk.
    t.GeneratorIdle = false;
    t.BeginTemplateBuild();
    t.BuildSheets(QString(), 25, {}, dir.path(),
                  {{QStringLiteral("pooled.vts"), QStringLiteral("P"), QStringLiteral("LP")},
                   {QStringLiteral("other.vts"), QStringLiteral("S"), QStringLiteral("LS")}},
                  QStringLiteral("R"));
    // The pool is a local object, so it must be unregistered before the test returns. The
    // reference shared must not be used once the shared book is freed; the build book is read
    // after both steps and so has to hold its own contents.
    SetF1BookPool(nullptr);
    FreeSharedTemplateBook();
    TF1BookNew &build = *t.BuildBook();
    EXPECT_EQ(build.Entry(1, 2), QStringLiteral("from the pool"));
    EXPECT_EQ(build.Entry(2, 2), QStringLiteral("shared"));
    // The font colour of the pooled cell has to turn up in entry 3 of the build book's palette.
    EXPECT_EQ(build.PaletteEntry(3), 0x0000C0);
    EXPECT_EQ(build.PrintFooterMargin(), 0.3); // the first template's print setup
}
