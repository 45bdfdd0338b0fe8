// A list grid over a stand-in table written into workbook files: titles,
// widths, long texts over parallel rows, numbers, group and total rows of
// the list engine, the stop button, and the hook the list forms call.
#include "orv_lib/rgen_lib/ui/book/gridexport.h"

#include "orv_lib/common/app/progressint.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/gridoperator/gridexporthook.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listcommands.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/ui/rgenstartupui.h"

#include "tests/rgen_lib/export/export_fixture.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/manual_delay_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <map>

namespace test_gridexport_cpp {

// Steps and stops when asked for the stop flag the StopAt-th time.
class FakeProgress : public IProgress
{
public:
    void SetMessage(const QString &) override {}
    void SetMax(int N) override { Max = N; }
    void SetPosition(int) override {}
    void StepIt() override { ++Steps; }
    void GetBounds(QRect &) const override {}
    void SetBounds(const QRect &) override {}
    // The count rises before the comparison, so StopAt = 3 answers yes to the third question
    // alone. With -1 the answer stays no, and -1 in Max shows that no maximum was set.
    bool IsStopRequested() override { return ++asked == StopAt; }
    void ShowProgress(const QString &Msg, int N) override
    {
        Message = Msg;
        Max = N;
    }
    void Close() override {}
    QString Message;
    int Max = -1, Steps = 0, StopAt = -1;

private:
    int asked = 0;
};

// A list over NOTES (NOTES_ID, NAME, NOTE memo, AMOUNT text, DEPT, PRICE
// money): a grid with a marker column and a column without a field, and
// the list engine.
class GridExport : public kernel_db::StandinAccessTest
{
protected:
    GridExport() : StandinAccessTest(QStringLiteral("gridexport")) {}
    // Builds the chain from the bottom up: metadata and table, then request, cache, data source,
    // grid and list engine, and the columns at the end. Each part is handed to the next, so the
    // order matters.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        RegisterGridOperatorModule();
        // A global switch, turned back on in TearDown so that other tests find it as before.
        InsertRequestDebugInfoEnabled() = false;
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('NOTES', 'NOTES_ID', '', 'T')");
        // The position in this list becomes the field's ORD, starting at 1. Names and types have
        // to agree with the table created below.
        const QList<QPair<QString, int>> fields = {{"NOTES_ID", dtInteger}, {"NAME", dtString},
                                                   {"NOTE", dtMemo},        {"AMOUNT", dtString},
                                                   {"DEPT", dtString},      {"PRICE", dtMoney}};
        int ord = 0;
        for (const auto &f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('NOTES', %1, %2, %3, 'F', 'T', 30, '')")
                               .arg(SqlStr(f.first), QString::number(++ord), QString::number(f.second)));
        access.ExecSQL("create table NOTES(NOTES_ID int not null primary key, NAME varchar(30), NOTE text, "
                       "AMOUNT varchar(20), DEPT varchar(30), PRICE money)");
        QStringList words;
        // Adds numbered words until the text has at least 420 characters, more than the 255 that
        // the tests allow in one cell, so it has to be split. The numbers make a lost or swapped
        // piece visible.
        for (int i = 0; words.join(QLatin1Char(' ')).size() < 420; ++i)
            words << QStringLiteral("observation%1").arg(i);
        longNote = words.join(QLatin1Char(' '));
        // The amounts are texts chosen for the conversion: '1 234' with a blank between the
        // digits, '-5', 'abc' which is no number, and NULL.
        access.ExecSQL(QStringLiteral("insert into NOTES values (1, 'Dupont', %1, '1 234', 'South', 10)")
                           .arg(SqlStr(longNote)));
        access.ExecSQL("insert into NOTES values (2, 'Martin', 'court', '-5', 'North', 5)");
        access.ExecSQL("insert into NOTES values (3, NULL, NULL, 'abc', 'South', 20)");
        access.ExecSQL("insert into NOTES values (4, 'Petit', NULL, NULL, 'North', 7)");
        // Comes after the inserts into METATABLE and METAFIELD, so that NOTES and its fields are
        // among what is loaded.
        access.LoadMetadata();
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName("NOTES");
        TSelectItem *all = request.Select().Add();
        all->SetText("*");
        all->SetOrigin("NOTES");
        // Fixes the record order, on which the row numbers in the tests depend.
        request.Order().Add()->SetText("NOTES_ID");
        cache.SetName("Notes");
        cache.SetRequest(&request);
        cache.Open();
        source.SetDataSet(&cache);
        grid = new TPowerDBGrid(&window);
        grid->SetDataSource(&source);
        op = new TGridOperator(&window, std::make_unique<test_support::ManualDelayClock>());
        op->SetPowerDbGrid(grid);
        op->SetCursor(&cache);
        // The list has no stored settings: its columns are set here (one
        // of them without a field, as a loaded column set may hold).
        grid->Columns()->Clear();
        grid->Columns()->Loading = true;
        // The captions go through fromUtf8 because N° is not plain ASCII. MISSING matches no field
        // of NOTES, and the export has to pass over it.
        const QList<QPair<const char *, const char *>> columns = {
            {"NOTES_ID", "N°"}, {"NAME", "Nom"}, {"MISSING", "Absent"}, {"NOTE", "Note"},
            {"AMOUNT", "Montant"}, {"DEPT", "Service"}, {"PRICE", "Prix"}};
        for (const auto &c : columns) {
            TColumn *column = grid->Columns()->Add();
            column->SetFieldName(QLatin1String(c.first));
            column->Title()->SetCaption(QString::fromUtf8(c.second));
            column->SetWidth(60);
        }
        // Items counts from 0, so this is the NOTE column; its double width is seen again in the
        // written file.
        grid->Columns()->Items(3)->SetWidth(120);
        grid->Columns()->Loading = false;
        // Adds a column that belongs to the grid alone; the exported titles must not contain it.
        grid->EnsureMarkerColumn(QStringLiteral("NOTES_ID"));
    }
    void TearDown() override
    {
        FinalizeDBLookupData();
        // The engine was given the window as its parent and works on the cache, so it is deleted
        // here, while grid and cache still exist.
        delete op;
        // The window, and the grid with it, is destroyed after the source and the cache, so the
        // grid has to let go of them now.
        grid->SetDataSource(nullptr);
        cache.SetRequest(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // The cells of a written workbook, row by row, as the texts they show
    // ("" for an empty cell), and the number cells.
    struct Sheet {
        // Row 0 holds the titles. The keys of numbers are the book's own row and column, both from
        // 1, so the last entry of rows has the row key rows.size().
        QList<QStringList> rows;
        std::map<std::pair<int, int>, double> numbers;
    };
    static Sheet readBack(const QString &path)
    {
        TF1BookNew book;
        EXPECT_EQ(book.Read(path), F1FileExcel5);
        Sheet out;
        for (int r = 1; r <= book.LastRow(); ++r) {
            QStringList row;
            for (int c = 1; c <= book.LastCol(); ++c) {
                // Empty cells are kept as empty strings, so each row has LastCol entries and can
                // be compared as a whole.
                row << book.Entry(r, c);
                if (book.CellType(r, c) == F1TypeNumber)
                    out.numbers[{r, c}] = book.Number(r, c);
            }
            out.rows << row;
        }
        return out;
    }

    QString longNote;
    test_support::FormsFolders forms;
    QWidget window;
    // The order of request, cache and source matters: destruction runs backwards, so each one goes
    // before the one it reads from.
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    TPowerDBGrid *grid = nullptr;
    TGridOperator *op = nullptr;
    QTemporaryDir dir;
};

TEST_F(GridExport, RowsLongTextsAndNumbersReadBackByBothReaders)
{
    // Starts away from the first record, to show that the export puts the cursor back where it
    // was.
    cache.SetRecNo(3);
    const QString path = dir.filePath(QStringLiteral("notes.xls"));
    FakeProgress progress;
    // The result says whether the user stopped the export, so false means that it ran to its end.
    EXPECT_FALSE(ExportGridToBook(grid, op, path, F1FileExcel5, progress));
    EXPECT_EQ(progress.Message, QStringLiteral("Подождите, идет экспорт данных."));
    // Progress counts the four records and not the sheet's rows, of which there are more because
    // of the long note.
    EXPECT_EQ(progress.Max, 4);
    EXPECT_EQ(progress.Steps, 4);
    EXPECT_EQ(cache.RecNo(), 3);
    // The export must leave the cache's controls enabled, or the grid would stay frozen after it.
    EXPECT_FALSE(cache.ControlsDisabled());

    TF1BookNew book;
    ASSERT_EQ(book.Read(path), F1FileExcel5);
    // Titles in bold; the marker column and the column without a field
    // are left out; widths are the grid's pixels as points.
    const QStringList titles = {"N°", "Nom", "Note", "Montant", "Service", "Prix"};
    for (int c = 1; c <= titles.size(); ++c) {
        EXPECT_EQ(book.Entry(1, c), titles.at(c - 1));
        EXPECT_TRUE(book.CellFormat(1, c).FontBold) << c;
        // A twip is a twentieth of a point, so 60 gives 1200 and the 120 of the note column gives
        // 2400.
        EXPECT_EQ(book.ColWidthTwips(c), c == 3 ? 2400 : 1200) << c;
    }
    EXPECT_EQ(book.LastCol(), 6);
    // Record 1 spreads its note over several rows; its other columns are in
    // its first row only.
    QStringList chunks;
    // Declared outside the loop because it is needed afterwards: it then stands on the first row
    // of record 2.
    int row = 2;
    // A continuation row is known by its empty first column. The loop ends at the next record,
    // whose NOTES_ID fills that column.
    for (; row <= book.LastRow() && (row == 2 || book.CellType(row, 1) == F1TypeEmpty); ++row) {
        chunks << book.Entry(row, 3);
        EXPECT_LE(book.Entry(row, 3).size(), 255);
        // In row 2 these columns must be filled, in the rows after it they must be empty; the
        // comparison with row > 2 covers both.
        for (int c : {1, 2, 4, 5, 6})
            EXPECT_EQ(book.CellType(row, c) == F1TypeEmpty, row > 2) << row << "," << c;
    }
    ASSERT_GT(chunks.size(), 1);
    // The text is broken at blanks, between rows and by line breaks within a cell. Putting a blank
    // back at each break must give the original note, with nothing lost or doubled.
    EXPECT_EQ(chunks.join(QLatin1Char(' ')).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), longNote);
    EXPECT_EQ(book.Number(2, 1), 1);
    EXPECT_EQ(book.Entry(2, 2), QStringLiteral("Dupont"));
    EXPECT_EQ(book.CellType(2, 4), F1TypeNumber);
    // The blank in '1 234' is read as a separator of thousands.
    EXPECT_EQ(book.Number(2, 4), 1234);
    EXPECT_EQ(book.Number(2, 6), 10);
    // One row each for the others; texts that read as numbers became numbers.
    const QList<QStringList> rest = {{"2", "Martin", "court", "-5", "North", "5"},
                                     {"3", "", "", "abc", "South", "20"},
                                     {"4", "Petit", "", "", "North", "7"}};
    // Goes on from the row where the loop above stopped, one sheet row per record.
    for (const QStringList &expected : rest) {
        QStringList got;
        for (int c = 1; c <= 6; ++c)
            got << book.Entry(row, c);
        EXPECT_EQ(got, expected) << row;
        // The amount decides the cell type: "-5" is a number, an empty one leaves the cell empty,
        // and "abc" stays text.
        EXPECT_EQ(book.CellType(row, 4), expected.at(3) == "-5" ? F1TypeNumber : expected.at(3).isEmpty() ? F1TypeEmpty : F1TypeText);
        ++row;
    }
    // Nothing may follow the last record.
    EXPECT_EQ(book.LastRow(), row - 1);

    // The independent reader finds the same cells.
    const QString python = export_fixture::pythonWith(QStringLiteral("xlrd"));
    // The skip leaves the test at this point, after the checks through the book class have run.
    if (python.isEmpty())
        GTEST_SKIP() << "python3-xlrd is not installed";
    QProcess p;
    p.start(python, {QStringLiteral(ORV_TEST_FIXTURES "/sheet/xlrd_dump.py"), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    int cells = 0;
    for (const QJsonValue &v : dump.value(QLatin1String("cells")).toArray()) {
        const QJsonObject o = v.toObject();
        // The dump counts rows and columns from 0 and the book from 1.
        const int r = o.value(QLatin1String("row")).toInt() + 1, c = o.value(QLatin1String("col")).toInt() + 1;
        // Numbers are compared as numbers, so a different way of writing them as text does not
        // matter.
        if (book.CellType(r, c) == F1TypeNumber)
            EXPECT_EQ(o.value(QLatin1String("value")).toDouble(), book.Number(r, c)) << r << "," << c;
        else
            EXPECT_EQ(o.value(QLatin1String("value")).toString(), book.Entry(r, c)) << r << "," << c;
        EXPECT_EQ(o.value(QLatin1String("bold")).toBool(), r == 1) << r << "," << c;
        ++cells;
    }
    // The loop above sees just the cells that the dump lists, so a missing one would pass
    // unnoticed. Counting the book's filled cells on its own closes that gap.
    int expectedCells = 0;
    for (int r = 1; r <= book.LastRow(); ++r)
        for (int c = 1; c <= book.LastCol(); ++c)
            expectedCells += book.CellType(r, c) != F1TypeEmpty;
    EXPECT_EQ(cells, expectedCells);
}

TEST_F(GridExport, TabTextAndTheHookOfTheListForms)
{
    // Installs the export hook; FinalizeRgenLibWindows takes it away again, and both states are
    // checked.
    InitRgenLibWindows();
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(ExportGridToBookHook());
    // Through the hook: the wait window of the program (silent here or not,
    // it closes afterwards).
    EXPECT_FALSE(ExportGridToBookThroughHook(grid, op, path, F1FileTabbedText));
    FinalizeRgenLibWindows();
    EXPECT_FALSE(ExportGridToBookHook());
    // Without the hook the call must fail loudly, so that a list form cannot take a missing export
    // for a finished one.
    EXPECT_THROW(ExportGridToBookThroughHook(grid, op, path, F1FileTabbedText), Exception);
    // The text file is in code page 1251 with CRLF line ends, and is the one written by the first
    // call.
    const QStringList lines = Cp1251::decode(export_fixture::readFile(path)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("N°\tNom\tNote\tMontant\tService\tPrix"));
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("1\tDupont\t\"observation0 "))) << lines.value(1).toStdString();
    // Looked up by content and not by position, since the long note of record 1 may take several
    // lines.
    EXPECT_TRUE(lines.contains(QStringLiteral("2\tMartin\tcourt\t-5\tNorth\t5"))) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("4\tPetit\t\t\tNorth\t7")));
}

TEST_F(GridExport, StoppingKeepsTheRowsSoFar)
{
    const QString path = dir.filePath(QStringLiteral("stopped.xls"));
    FakeProgress progress;
    // The first two questions are answered no, so two records are written and stepped; the third
    // answer stops before the third record.
    progress.StopAt = 3;
    EXPECT_TRUE(ExportGridToBook(grid, op, path, F1FileExcel5, progress));
    EXPECT_EQ(progress.Steps, 2);
    EXPECT_EQ(cache.RecNo(), 1);
    EXPECT_FALSE(cache.ControlsDisabled());
    // A stopped export still leaves a complete workbook that can be read back.
    const Sheet sheet = readBack(path);
    ASSERT_FALSE(sheet.rows.isEmpty());
    EXPECT_EQ(sheet.rows.last(), (QStringList{"2", "Martin", "court", "-5", "North", "5"}));
    // The row count includes the titles, so it is also the number of the last row; column 4 is the
    // amount.
    EXPECT_EQ(sheet.numbers.at({int(sheet.rows.size()), 4}), -5); // still converted
}

TEST_F(GridExport, GroupAndTotalRowsAsTheListEngineShowsThem)
{
    // The grouped view loads the list's stored columns.
    SaveGridPropsTo(grid, &cache, op->SaveKey, false, false);
    TGridOperatorGroupOptions o;
    o.HeaderFields = {QStringLiteral("DEPT")};
    o.SumFields = {QStringLiteral("PRICE")};
    // Options, switches and sort field are set first, and RebuildGroups then makes the grouped
    // view out of them.
    op->SetGroupOptions(o);
    op->UseGroup = true;
    op->UseSums = true;
    op->SortFields = QStringLiteral("NOTES_ID");
    op->RebuildGroups();
    // Without the grouped view the export would write plain records, and the comparison below
    // would say little about the cause.
    ASSERT_TRUE(op->ShowsGroupedView());
    const QString path = dir.filePath(QStringLiteral("groups.xls"));
    FakeProgress progress;
    EXPECT_FALSE(ExportGridToBook(grid, op, path, F1FileExcel5, progress));
    const Sheet sheet = readBack(path);
    // The sums follow from the prices: 5 + 7 = 12 for North, 10 + 20 = 30 for South, and 42 in
    // all.
    QStringList rows;
    for (const QStringList &r : sheet.rows.mid(1))
        rows << r.join(QLatin1Char('|'));
    // A group row names the group in column 1; a subtotal row keeps one
    // caption and the sums.
    EXPECT_EQ(rows, (QStringList{"DEPT: North|||||", "2|Martin|court|-5|North|5", "4|Petit|||North|7",
                                 "Подсуммы:|||||12", "DEPT: South|||||", rows.value(5), rows.value(6),
                                 "3|||abc|South|20", "Подсуммы:|||||30", "Итого:|||||42"}))
        << rows.join(QLatin1Char('\n')).toStdString();
    // Entries 5 and 6 are compared with themselves above, which fixes the note at two rows but not
    // its text; these lines check how both begin.
    EXPECT_TRUE(rows.value(5).startsWith(QStringLiteral("1|Dupont|observation0 ")));
    EXPECT_TRUE(rows.value(6).startsWith(QStringLiteral("||observation")));
}

} // namespace test_gridexport_cpp

namespace test_gridexport_cpp {

// A list that names its report.
class TNamedReportList : public TDBListForm, public IReportNameSource
{
public:
    QString GetReportName() const override { return QStringLiteral("Visits by month"); }
};

} // namespace test_gridexport_cpp

// Needs no database, so it is a plain test outside the fixture. It shows that the hook reports an
// export when the form also names its report, and stays silent for any other list form.
TEST(GridExportListHook, AListThatNamesItsReportTellsItsExports)
{
    QList<QStringList> events;
    // The lambda refers to the local list, so the hook is removed below before the test returns.
    SetReportEventHook([&](int kind, const QString &name, const QString &text) {
        events << QStringList{QString::number(kind), name, text};
    });
    InitRgenLibWindows();
    ASSERT_TRUE(ListExportedHook());
    {
        // The inner block destroys both forms before the windows module is shut down.
        test_gridexport_cpp::TNamedReportList named;
        TDBListForm plain;
        ListExportedHook()(&named, QStringLiteral("/tmp/visits.xls"));
        ListExportedHook()(&plain, QStringLiteral("/tmp/plain.xls"));
    }
    FinalizeRgenLibWindows();
    SetReportEventHook(nullptr);
    EXPECT_FALSE(ListExportedHook());
    // Two calls but one event: the plain form gave none. Kind 2 is also what the preview window
    // sends for a saved file.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0], (QStringList{QStringLiteral("2"), QStringLiteral("Visits by month"), QStringLiteral("/tmp/visits.xls")}));
}
