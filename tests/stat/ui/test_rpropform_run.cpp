// The report run of the run form on the stand-in: the automatic result
// names beside existing files, folders, names without extension and the
// replace question, the save dialog, the run-time folder, the report
// column rules, the empty-result texts, and each result kind producing its
// output (workbook, grid window, dBase and Paradox tables, the engine's
// refusal of a FastReport layout).
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/report/reportengine.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/rgen_lib/engine/frserver.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/export/xmlexport.h"
#include "orv_lib/stat/ui/dialogs/statres.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/params/filterrows.h"
#include "tests/stat/ui/programmodule.h"
#include "tests/stat/ui/runform_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace test_rpropform_run_cpp {

using runform_fixture::RunFormOnStandin;

// A run form whose results are recorded, not made.
class TProducingForm : public TRPropForm
{
    ORV_COMPONENT_CLASS(TProducingForm, TRPropForm)
public:
    using TRPropForm::TRPropForm;
    // The call is written down before During runs, so a During that throws still leaves its entry
    // in Produced and Extra, but none in Published. Published is filled last, from the filter set
    // as it stands inside the run.
    void ProduceReport(int Mode, TExtendedParam &Params) override
    {
        Produced << QStringLiteral("%1 %2").arg(Mode).arg(Params.ExportFile);
        Extra << QStringLiteral("%1 %2").arg(Params.Extra).arg(Params.ExtraValue);
        if (During)
            During();
        // The run's model as the formulas see it.
        TCustomConstAF *filters = GetConstActiveFilters();
        // Each step may find nothing: no filter set, no cache of that name, a closed cache or no
        // such field. All of these publish an empty string, so a call that returns normally adds
        // exactly one entry to Published.
        TOrvClientDataSet *model = filters ? filters->GetCache(QStringLiteral("StRepPresAF")) : nullptr;
        TField *name = model && model->Active() ? model->FindField(QStringLiteral("AF_CURRENT_SQ_VName")) : nullptr;
        Published << (name ? name->AsString() : QString());
    }
    // One entry per call, two values joined by a blank. An empty Extra text with the value 0
    // therefore reads " 0".
    QStringList Produced, Published, Extra;
    // Runs inside ProduceReport, while the run is still under way, so a test can look at windows
    // and cache at that moment or throw to play a failed output. Left unset, it is skipped.
    std::function<void()> During;
};

// The run-time parameter ST_REP_SAVE_PATH.
class TSavePathLoader : public TPrmDataLoader
{
public:
    explicit TSavePathLoader(const QString &Path) : path(Path) {}
    // Answers a single parameter; any other code gets nullptr, which leaves it without a value
    // from this loader.
    TCustomRtVal *LoadValue(const QString &Code, const QString &) override
    {
        if (Code != QLatin1String("ST_REP_SAVE_PATH"))
            return nullptr;
        auto *e = new TRtExpr;
        // The path goes in as it is, without quotes around it.
        e->Text = path;
        return e;
    }
    int GetLevelId(const QString &) override { return 0; }
    // Nothing is stored, so a value handed in here does not change what LoadValue returns later.
    int SaveValue(const QString &, const QString &, int, bool, const QVariant &, int, const QString &) override
    {
        return 0;
    }
    void SetExpressionText(int, const QString &) override {}
    QString path;
};

class StatRunReport : public RunFormOnStandin
{
protected:
    void TearDown() override
    {
        // Comes before the base class takes the fixture down: the loader factory set by a test
        // captures this and would otherwise outlive the object it points to.
        SetRtParamLoader({}, nullptr);
        RunFormOnStandin::TearDown();
    }
    // Without a name the result is the folder with its closing slash, and tests compare folders in
    // that exact form.
    QString Out(const QString &Name = QString()) const { return Root() + QStringLiteral("out/") + Name; }
    // Makes the folder when needed and cuts an existing file down to the three bytes "old". These
    // bytes are the mark by which tests tell an untouched file from one that a run has written.
    void Touch(const QString &Name) const
    {
        QDir().mkpath(Out());
        QFile f(Out(Name));
        f.open(QIODevice::WriteOnly);
        f.write("old");
    }
    // A file that cannot be opened gives an empty array, the same as an empty file, so a caller
    // that indexes into the bytes has to check the size first.
    QByteArray Bytes(const QString &Name) const
    {
        QFile f(Out(Name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The number is the lowest free one, not the highest plus one: RESULT1.CSV and RESULT3.CSV give
// RESULT2.CSV. Letter case does not matter, so result1.dbf takes number 1. The extension must
// match in full, so RESULT1.DBF does not take number 1 from .DB.
TEST_F(StatRunReport, ResultNamesTakeTheNextFreeNumberForEachExtension)
{
    const struct {
        const char *Ext;
        QStringList Existing;
        const char *Name;
    } cases[] = {
        {".XLS", {}, "RESULT1.XLS"},
        {".XLS", {"RESULT1.XLS", "RESULT2.XLS"}, "RESULT3.XLS"},
        {".DBF", {"result1.dbf"}, "RESULT2.DBF"},
        {".DB", {"RESULT1.DBF", "RESULT2.DB"}, "RESULT1.DB"},
        {".CSV", {"RESULT1.CSV", "RESULT3.CSV"}, "RESULT2.CSV"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Ext);
        // Every case starts from an empty folder, so the number found depends on its own Existing
        // list and not on files of the case before.
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        for (const QString &name : c.Existing)
            Touch(name);
        EXPECT_EQ(StatResultFileName(Out(), QString::fromLatin1(c.Ext)), QString::fromLatin1(c.Name));
    }
}

TEST_F(StatRunReport, ADBaseRunWritesTheFileItNamesAndAParadoxRunItsTable)
{
    Holder().Header->RunOptions.FileName = Out();
    Touch(QStringLiteral("RESULT1.DBF"));
    TRPropForm &f = Open(StatResultKind::DBase);
    f.RunReport(0, nullptr);
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("RESULT2.DBF"))));
    EXPECT_EQ(Bytes(QStringLiteral("RESULT1.DBF")), QByteArray("old"));
    // The last dot ends the sentence and is no part of the file name. Reading the messages also
    // empties them, so the next check sees only what came after this one.
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Query result was saved to file ") + Out() +
                                       QStringLiteral("RESULT2.DBF.")}));

    // The kind changes on the open form, without opening it again. Numbering starts afresh with
    // the new extension: two .DBF files lie in the folder, yet the table becomes RESULT1.DB.
    f.SetResultKind(StatResultKind::Paradox);
    f.RunReport(0, nullptr);
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("RESULT1.DB"))));
    EXPECT_EQ(Messages().size(), 1);
}

TEST_F(StatRunReport, OutputNamesFromAQueryAFolderOrANameWithoutExtension)
{
    const struct {
        const char *Name;
        QString FileName;
        QString Written;
    } cases[] = {
        // A name without extension is a folder.
        {"name without extension", Out(QStringLiteral("week")), Out(QStringLiteral("week/RESULT1.DBF"))},
        {"folder", Out(), Out(QStringLiteral("RESULT1.DBF"))},
        // A query of the parameter form gives the name.
        {"query", QStringLiteral("select '") + Out(QStringLiteral("byquery.dbf")) + QStringLiteral("'"),
         Out(QStringLiteral("byquery.dbf"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Out()).removeRecursively();
        // Only the out folder is made here. The first case names out/week, which does not exist
        // yet, so the run has to create it before it can write week/RESULT1.DBF.
        QDir().mkpath(Out());
        Holder().Header->RunOptions.FileName = c.FileName;
        TRPropForm &f = Open(StatResultKind::DBase);
        f.RunReport(0, nullptr);
        EXPECT_TRUE(QFileInfo::exists(c.Written));
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Query result was saved to file ") + c.Written +
                                          QStringLiteral(".")});
    }
}

TEST_F(StatRunReport, ASpreadsheetRunWritesTheNextFreeResultFile)
{
    Touch(QStringLiteral("RESULT1.XLS"));
    Holder().Header->RunOptions.FileName = Out();
    TRPropForm &f = Open(StatResultKind::Excel);
    f.RunReport(0, nullptr);
    // Only the size is looked at, which proves that the workbook was written but says nothing of
    // its cells. The bytes of RESULT1.XLS show that the taken number was left alone.
    EXPECT_GT(QFileInfo(Out(QStringLiteral("RESULT2.XLS"))).size(), 0);
    EXPECT_EQ(Bytes(QStringLiteral("RESULT1.XLS")), QByteArray("old"));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Query result was saved to file ") +
                                      Out(QStringLiteral("RESULT2.XLS")) + QStringLiteral(".")});
}

TEST_F(StatRunReport, AnExportWritesEveryRowNotOnlyTheConnectionsPacket)
{
    // The test means something only while the packet is smaller than the number of rows. Should
    // the default grow to 40 or more, a single packet would hold them all and the checks below
    // would prove nothing.
    ASSERT_EQ(access.DefaultPacket, 30);
    QString batch;
    // Ids 4 to 40 are 37 new rows; with the three clients already in the table that makes 40, ten
    // more than one packet of 30.
    for (int id = 4; id <= 40; ++id)
        batch += QStringLiteral("insert CLIENTS values(%1, 'X%1', 'Name %1', null, null) ").arg(id);
    access.ExecSQL(batch);
    Holder().Header->RunOptions.FileName = Out();
    TRPropForm &f = Open(StatResultKind::DBase);
    f.RunReport(0, nullptr);
    EXPECT_EQ(params->ReportCache->RecordCount(), 40);
    // The table's header counts its records (bytes 4 to 7).
    const QByteArray table = Bytes(QStringLiteral("RESULT1.DBF"));
    // Stops the test before the next line reads four bytes from offset 4, which needs at least
    // eight bytes in the file.
    ASSERT_GE(table.size(), 8);
    // The count is stored with its low byte first, so it is read that way whatever the byte order
    // of the machine.
    EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 4), 40u);
}

TEST_F(StatRunReport, AnExistingFileIsReplacedAfterTheQuestionWhenTheReportAsksIt)
{
    const struct {
        const char *Name;
        bool Prompt;
        QList<bool> Answers;
        bool Replaced;
        int Questions;
    } cases[] = {
        {"without question", false, {}, true, 0},
        {"question answered Yes", true, {true}, true, 1},
        {"question answered No", true, {false}, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Written again for every case, because a case that replaces the file would leave the next
        // one without the "old" mark.
        Touch(QStringLiteral("LIST.DBF"));
        // A name without extension gets the kind's.
        Holder().Header->RunOptions.FileName = Out(QStringLiteral("LIST.DBF"));
        Holder().Header->RunOptions.PromptOnReplaceFile = c.Prompt;
        TRPropForm &f = Open(StatResultKind::DBase);
        dialogs->answers = c.Answers;
        f.RunReport(0, nullptr);
        // Kept in a variable because Messages() empties the list and the texts are needed twice
        // below.
        const QStringList shown = Messages();
        EXPECT_EQ(Bytes(QStringLiteral("LIST.DBF")) != QByteArray("old"), c.Replaced);
        // A replaced file adds the saved message to the questions: without a question 0 + 1, after
        // Yes 1 + 1, after No 1 + 0. A wrong count ends the test here, before shown[0] is read
        // from a list that may be empty.
        ASSERT_EQ(shown.size(), c.Questions + (c.Replaced ? 1 : 0));
        if (c.Questions) {
            EXPECT_EQ(shown[0], QStringLiteral("File ") + Out(QStringLiteral("LIST.DBF")) +
                                    QStringLiteral(" already exists. Replace existing file?"));
        }
    }
}

TEST_F(StatRunReport, TheSaveDialogChoosesTheFileAndRemembersItsFolder)
{
    Holder().Header->RunOptions.FileName = Out();
    Holder().Header->RunOptions.SelectFile = true;
    QList<TRPropForm::TSaveFileRequest> asked;
    // Chosen without an extension on purpose: the run has to add the one of the result kind, which
    // makes it chosen.DBF.
    QString answer = Out(QStringLiteral("chosen"));
    // Stands in for the dialog on the screen. It keeps each request for the checks and returns
    // false for an empty answer, which the run takes as Cancel. The answer is captured by
    // reference, so clearing it later turns the second run into a cancelled one.
    TRPropForm::SaveDialogRunner() = [&](const TRPropForm::TSaveFileRequest &r, QString &chosen) {
        asked << r;
        chosen = answer;
        return !answer.isEmpty();
    };
    TRPropForm &f = Open(StatResultKind::DBase);
    f.RunReport(0, nullptr);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Title, QStringLiteral("Save query results to file."));
    EXPECT_EQ(asked[0].Filter, QStringLiteral("DBase files|*.DBF"));
    EXPECT_EQ(asked[0].Folder, Out());
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("chosen.DBF"))));
    EXPECT_EQ(GetSavedPath(), Out());
    // Cancelled: nothing written, nothing said.
    Messages();
    answer.clear();
    f.RunReport(0, nullptr);
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files), QStringList{QStringLiteral("chosen.DBF")});
    // The remembered folder outlasts the form, so it is cleared here to keep it from the tests
    // that follow.
    SetSavedPath(QString());
}

TEST_F(StatRunReport, TheRunTimeFolderTakesAReportWithoutFileName)
{
    QDir().mkpath(Out());
    // The factory makes a new loader on each call and captures the fixture; TearDown takes it out
    // again.
    SetRtParamLoader([this] { return new TSavePathLoader(Out()); }, nullptr);
    TRPropForm &f = Open(StatResultKind::DBase);
    EXPECT_EQ(f.ResolveOutputFileName(), Out());
    // Resolving the name also writes it into the report's options. The run below then finds a
    // folder there and picks RESULT1.DBF in it.
    EXPECT_EQ(Report().RunOptions.FileName, Out());
    f.RunReport(0, nullptr);
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("RESULT1.DBF"))));
    // A name of its own is kept.
    Report().RunOptions.FileName = Out(QStringLiteral("mine.dbf"));
    EXPECT_EQ(f.ResolveOutputFileName(), Out(QStringLiteral("mine.dbf")));
}

// The limit lies between 253, which passes, and 254, which is refused; a FastReport layout lifts
// it. A refusal has to come before any output, so Produced stays empty in that case.
TEST_F(StatRunReport, ReportColumnsAreRequiredAndAtMost253UnlessFastReport)
{
    const struct {
        const char *Name;
        int Columns;
        bool FastReport;
        const char *Error;
    } cases[] = {
        {"none", 0, false, "Not defined report columns..."},
        {"253", 253, false, nullptr},
        {"254", 254, false, "В отчет включено более 253 полей. Запуск запрещен"},
        {"254 with FastReport", 254, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto &f = Open<TProducingForm>(StatResultKind::Report);
        TRptSource *source = f.CurrentSource();
        source->Columns().Clear();
        for (int i = 0; i < c.Columns; ++i)
            source->AddField(QStringLiteral("F%1").arg(i), QString(), int(ftInteger))
                ->SetOrder(TDataFieldInfo::DetailOrder, i);
        // The orders were set on the fields one by one; the lists built from them are brought up
        // to date before the report is generated.
        source->Columns().RebuildOrderLists();
        Report().RunOptions.UseFastReport = c.FastReport;
        TExtendedParam params;
        try {
            f.GenerateReport(0, params);
            // Reached only when nothing was thrown, so a case that names an error fails here.
            EXPECT_EQ(c.Error, nullptr);
            EXPECT_EQ(f.Produced.size(), 1);
        } catch (const Exception &e) {
            // An exception in a case that expects none is compared with "<no error>", which fails
            // with both texts in the output and keeps a null pointer from being converted.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Error ? c.Error : "<no error>"));
            EXPECT_TRUE(f.Produced.isEmpty());
        }
        // Checked after success and refusal alike: an exception must not leave the form disabled.
        EXPECT_TRUE(f.isEnabled());
    }
}

// An empty result produces nothing, shows one text and leaves the cache closed; a result with rows
// is produced without a text and its cache stays open. The second case has rows in the table, but
// EmptyOnVoidFilter without a filter value makes the result empty all the same, and its text asks
// for filter values.
TEST_F(StatRunReport, AnEmptyResultSaysWhyAndClosesTheCache)
{
    const struct {
        const char *Name;
        bool EmptyOnVoidFilter;
        bool Rows;
        const char *Text;
    } cases[] = {
        {"no rows", false, false, "La sélection est vide"},
        {"empty without a filter", true, true, "Задайте значения фильтров"},
        {"rows", false, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Rows)
            access.ExecSQL("delete from CLIENTS");
        Holder().Header->RunOptions.EmptyOnVoidFilter = c.EmptyOnVoidFilter;
        auto &f = Open<TProducingForm>(StatResultKind::Report);
        f.RunReport(0, nullptr);
        EXPECT_EQ(Messages(), c.Text ? QStringList{QString::fromUtf8(c.Text)} : QStringList());
        EXPECT_EQ(f.Produced.size(), c.Text ? 0 : 1);
        EXPECT_EQ(params->ReportCache->Active(), c.Text == nullptr);
        // The first case deletes all clients, so one is put back for the cases that need a row.
        // The condition keeps the insert from adding a second client 1 when rows are still there.
        access.ExecSQL("if not exists(select * from CLIENTS) insert CLIENTS values(1, 'A1', 'Ann', null, null)");
    }
}

TEST_F(StatRunReport, AReportRunShowsItsRowsInTheWorkbookWindow)
{
    TRPropForm &f = Open(StatResultKind::Report);
    f.RunReport(0, nullptr);
    TfF1Processor *book = F1Processor();
    ASSERT_NE(book, nullptr);
    QStringList texts;
    // Rows and columns count from 1, and each row has its own last column. The texts are gathered
    // without their places, so the check holds wherever the layout puts headings and values.
    for (int r = 1; r <= book->Book()->LastRow(); ++r)
        for (int c = 1; c <= book->Book()->LastColForRow(r); ++c)
            if (!book->Book()->Entry(r, c).trimmed().isEmpty())
                texts << book->Book()->Entry(r, c);
    for (const char *text : {"Client", "Code", "Ann", "Bob", "Cid", "C3"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
}

TEST_F(StatRunReport, TheGridKindShowsTheResultGridWithItsSettingsFile)
{
    TRPropForm &f = Open(StatResultKind::Grid);
    QStringList seen;
    // Receives the dialog instead of showing it and waiting for the user, then reports it as
    // accepted with true.
    TRPropForm::DialogRunner() = [&](QDialog *d) {
        auto *grid = qobject_cast<TfStatRes *>(d);
        // An ASSERT cannot stand here: it returns without a value, and this function returns a
        // bool. The null check after it does that job, and the size check after the run catches a
        // dialog that was not the grid.
        EXPECT_NE(grid, nullptr);
        if (grid) {
            seen << grid->windowTitle() << QString::number(grid->DataSet()->RecordCount()) << grid->SettingsFile();
            EXPECT_EQ(grid->RunForm.data(), &f);
        }
        return true;
    };
    f.RunReport(0, nullptr);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].endsWith(QStringLiteral(" - Report"))) << seen[0].toStdString();
    EXPECT_EQ(seen[1], QStringLiteral("3"));
    EXPECT_EQ(seen[2], KrnEnv().SharedTemplatesPath + QStringLiteral("REP.ini.ini"));
}

// The items a host's receiver lists.
class TItems : public IReportParams
{
public:
    // The blanks around the first name are deliberate: the run has to trim them to arrive at the
    // layout a.fr3.
    QStringList ItemNames() override { return {QStringLiteral(" a "), QStringLiteral("b")}; }
    bool NumberOutputFiles() override { return Numbered; }
    bool Numbered = false;
};

TEST_F(StatRunReport, AnExportFormatOfTheMenuExportsTheResultReadAgain)
{
    TRPropForm &f = Open(StatResultKind::Report);
    // Reads the result first, with the three clients of the fixture, so that there is an open and
    // soon outdated cache for the export to deal with.
    params->Rows().PrepareData(f.CurrentSource(), false);
    ASSERT_TRUE(params->ReportCache->Active());
    access.ExecSQL("insert CLIENTS values(4, 'D4', 'Dan', null, null)");
    f.BeforeExportFormat();
    // The order of these checks matters. BeforeExportFormat only closes the old result; once the
    // export subject has been asked for, the result is there again, now with 3 + 1 = 4 rows
    // including the client inserted in between.
    EXPECT_FALSE(params->ReportCache->Active());
    EXPECT_EQ(f.GetExportSubject(), &Report());
    EXPECT_EQ(params->ReportCache->RecordCount(), 4);
    EXPECT_EQ(f.ExportList()->DataSet, params->DataSet());
}

TEST_F(StatRunReport, TheCurrentRunModelIsPublishedWhileTheReportRuns)
{
    auto &f = Open<TProducingForm>(StatResultKind::Report);
    auto *model = new TModelInfo(f.RunModels());
    model->FileName = QStringLiteral("REP1.RPT");
    model->Title = QStringLiteral("By name");
    f.RunModels()->SetDefaultModel(model);
    f.RunReport(0, nullptr);
    // The title was picked up inside ProduceReport. It has to be read there, because the filter
    // set that carries it is gone once RunReport returns, as the next check shows.
    EXPECT_EQ(f.Published, QStringList{QStringLiteral("By name")});
    // The set the run opened went with it.
    EXPECT_LT(GetActiveFiltersSet()->IndexOf(QStringLiteral("AF_CURRENT_SQ_V")), 0);
}

TEST_F(StatRunReport, AFastReportRunGoesToTheReportEngineOneTaskPerReceiverItem)
{
    // The reports read through the program's connection.
    const TTestProgramModule program(access);
    Holder().Header->RunOptions.UseFastReport = true;
    TRPropForm &f = Open(StatResultKind::Report);
    auto *model = new TFastReportModelInfo(f.RunModels());
    model->FileName = QStringLiteral("LAYOUT.fr3");
    f.RunModels()->SetDefaultModel(model);
    // The full local path serves twice: as the text expected in the error, and below as the place
    // where the layouts of the items are put.
    const QString layout = orvwin::LocalPath(model->GetFullFileName());
    TExtendedParam params;
    // No engine in this system: the bridge's error names the layout.
    try {
        f.ProduceReport(1, params);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("report engine not available: ") + layout))
            << e.Message().toStdString();
    }
    // The failed run must not leave its task behind in the server, which is shared and would carry
    // it into the next run.
    EXPECT_EQ(GetFastReportServer()->Tasks.Count(), 0);

    // With an engine, every item of the receiver is a task of its own.
    const QString folder = QFileInfo(layout).path();
    QDir().mkpath(folder);
    for (const char *name : {"a.fr3", "b.fr3"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pages=1\n");
    }
    RegisterReportEngine([] { return std::make_unique<TFakeReportEngine>(); });
    TFakeReportEngine::Calls().clear();
    TItems items;
    f.Receiver = &items;
    f.ProduceReport(0, params);
    // The receiver is a local object of this test, so the form must not keep the pointer. The
    // engine is taken out as well, since its registration is shared by the whole program.
    f.Receiver = nullptr;
    RegisterReportEngine({});
    QStringList loads;
    for (const QString &call : TFakeReportEngine::Calls())
        if (call.startsWith(QStringLiteral("load ")))
            loads << QFileInfo(call.mid(5)).fileName();
    EXPECT_EQ(loads, (QStringList{"a.fr3", "b.fr3"}));
    EXPECT_EQ(GetFastReportServer()->Tasks.Count(), 0);

    // Numbered outputs: every task after the first gets "_" and its number,
    // before the extension.
    const struct {
        bool Numbered;
        QStringList Exports;
    } numbering[] = {
        {false, {"export XLS out.xls", "export XLS out.xls"}},
        {true, {"export XLS out.xls", "export XLS out_2.xls"}},
    };
    RegisterReportEngine([] { return std::make_unique<TFakeReportEngine>(); });
    for (const auto &n : numbering) {
        SCOPED_TRACE(n.Numbered);
        TFakeReportEngine::Calls().clear();
        items.Numbered = n.Numbered;
        f.Receiver = &items;
        params.ExportFile = Out(QStringLiteral("out.xls"));
        QDir().mkpath(Out());
        // Both items export to the same ExportFile. Without numbering the second task gets the
        // same name again; with it, out.xls stays for the first and the second becomes out_2.xls.
        f.ProduceReport(3, params);
        f.Receiver = nullptr;
        QStringList exports;
        for (const QString &call : TFakeReportEngine::Calls())
            if (call.startsWith(QStringLiteral("export ")))
                exports << call;
        EXPECT_EQ(exports, n.Exports);
    }
    RegisterReportEngine({});
}

// A run puts the run form and the catalogue aside: showing them during
// the run runs none of their show handling; they come back at its end
// (also after a failure) unless the run flags or the caller say otherwise.
TEST_F(StatRunReport, TheRunFormAndTheCatalogueArePutAsideAndComeBack)
{
    const struct {
        const char *Name;
        quint8 OpenFlags;     // of the catalogue, read by the run
        int RunFlags;         // of the report
        bool RunAndClose;     // of the caller's open parameters
        bool Fails;           // the output raises
        bool HiddenDuring;    // both out of sight while the result is made
        bool FormAfter, ListAfter;
        // The last two have defaults and stand at the end, so only the row that differs has to
        // spell them out.
        bool NeverShown = false;  // the form was made for a run at once
        int FormShows = 0;        // of the form's own show handling
    } cases[] = {
        {"shown windows", 0, 0, false, false, false, true, true},
        {"hidden for the run", 2, 0, false, false, true, true, true},
        {"hidden, a failure", 2, 0, false, true, true, true, true},
        {"run flag 2 keeps the form hidden", 2, 2, false, false, true, false, true},
        {"run and close", 2, 0, true, false, true, false, false},
        // Shown for the first time at the end: its show handling runs once.
        {"never shown", 0, 0, false, false, false, true, true, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto &f = Open<TProducingForm>(StatResultKind::Report);
        std::unique_ptr<TfStatList> list(CreateForm<TfStatList>());
        // The run has to deal with this very list and not with one left from an earlier case. The
        // unique_ptr destroys it at the end of each round.
        ASSERT_EQ(TfStatList::LastCreated().data(), list.get());
        if (!c.NeverShown)
            f.show();
        list->show();
        Report().RunFlags = c.RunFlags;
        int shown = 0;
        // Counts the form's own show handling, not its showings. The counter is a local variable,
        // so the hook is removed again after the run.
        TRPropForm::RunFormShownHook() = [&shown](TRPropForm *) { ++shown; };
        bool hiddenDuring = false;
        f.During = [&] {
            // Here the form must not be shown during the run: its first showing is to come at the
            // end, where the show handling is counted once.
            if (c.NeverShown)
                return;
            // Read before the hide and show below, which would change the answer.
            hiddenDuring = f.isHidden() && list->isHidden();
            // A showing now runs nothing of the form's own.
            f.hide();
            f.show();
            // Puts the form back out of sight as the run had left it, so that its return at the
            // end is the work of the run and not of this test.
            if (c.OpenFlags)
                f.hide();
            // Thrown only after the windows were checked, so the failing case still tells whether
            // they were hidden, and then whether they come back while the exception passes through
            // RunReport.
            if (c.Fails)
                throw Exception(QStringLiteral("no output"));
        };
        SetStatListOpenFlags(c.OpenFlags);
        TOpenReportExtParams open;
        open.ShowParams = c.RunAndClose;
        try {
            f.RunReport(0, &open);
            EXPECT_FALSE(c.Fails);
        } catch (const Exception &e) {
            EXPECT_TRUE(c.Fails) << e.Message().toStdString();
        }
        // The flags are shared and not tied to the form, so they are reset after success and
        // failure alike; the catch above makes sure that this line is reached.
        SetStatListOpenFlags(0);
        TRPropForm::RunFormShownHook() = nullptr;
        EXPECT_EQ(shown, c.FormShows);
        EXPECT_EQ(hiddenDuring, c.HiddenDuring);
        EXPECT_EQ(f.isVisible(), c.FormAfter);
        EXPECT_EQ(list->isVisible(), c.ListAfter);
        // The show handling is back for later showings.
        EXPECT_FALSE(f.ShowHandlerOff);
        EXPECT_FALSE(list->ShowHandlerOff);
        // One more hide and show after the run, with the handlers switched on again; the form must
        // still have its title afterwards.
        f.hide();
        f.show();
        EXPECT_FALSE(f.windowTitle().isEmpty());
        f.hide();
    }
}

TEST_F(StatRunReport, TheCallersTextAndDoNotActivateFlagReachTheResult)
{
    TRPropForm &f = Open(StatResultKind::Report);
    f.show();
    // The first run makes the workbook window; later runs bring it to the
    // front unless the caller asks not to.
    f.RunReport(0, nullptr);
    TfF1Processor *book = F1Processor();
    ASSERT_NE(book, nullptr);
    book->show();
    for (const bool doNotActivate : {true, false}) {
        SCOPED_TRACE(doNotActivate);
        f.activateWindow();
        // The window system activates a window some time after it was asked to, so the test waits.
        // The run may start only when the form is in front, or the check after it could not tell
        // who moved the focus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &f; }));
        TOpenReportExtParams open;
        open.NoPreview = doNotActivate ? 1 : 0;
        f.RunReport(0, &open);
        // The cast gives both branches one type; the compiler would not join pointers to two
        // different window classes by itself.
        QWidget *front = doNotActivate ? static_cast<QWidget *>(&f) : book;
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == front; }));
    }
    auto &p = Open<TProducingForm>(StatResultKind::Report);
    TOpenReportExtParams open;
    open.Text1 = QStringLiteral("week 12");
    open.NoPreview = 1;
    p.RunReport(0, &open);
    p.RunReport(0, nullptr);
    // Text1 arrives as Extra and NoPreview as ExtraValue, which gives "week 12 1". The second run
    // passes no parameters and must not inherit those of the first, so it records an empty text
    // and 0.
    EXPECT_EQ(p.Extra, (QStringList{QStringLiteral("week 12 1"), QStringLiteral(" 0")}));
}

TEST_F(StatRunReport, AResultFetchedForAnExportOfVisibleFieldsIsReadAgainForAReport)
{
    Holder().Header->RunOptions.FileName = Out();
    Holder().Header->RunOptions.ExportOnlyVisibleFields = true;
    TRPropForm &f = Open(StatResultKind::DBase);
    TDBCache *cache = params->ReportCache;
    f.RunReport(0, nullptr);
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("RESULT1.DBF"))));
    ASSERT_TRUE(cache->Active());
    EXPECT_TRUE(cache->FetchOnlyVisibleFields);
    // A mark in the result that a new reading takes away.
    cache->First();
    cache->Edit();
    cache->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("mark"));
    cache->Post();
    // The order of the runs matters. The dBase run comes first and finds the fetched result good
    // enough, so the mark stays. The report needs all fields and reads again, which brings "Ann"
    // back; run first, it would wipe the mark out.
    const struct {
        int Kind;
        const char *First;
    } runs[] = {{StatResultKind::DBase, "mark"}, {StatResultKind::Report, "Ann"}};
    for (const auto &r : runs) {
        SCOPED_TRACE(r.Kind);
        f.SetResultKind(r.Kind);
        // The kind is set in the report's options as well as on the form, so that both agree when
        // the run starts.
        Report().RunOptions.ResultKind = quint8(r.Kind);
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        f.RunReport(0, nullptr);
        Messages();
        ASSERT_TRUE(cache->Active());
        cache->First();
        EXPECT_EQ(cache->FieldByName(QStringLiteral("NAME"))->AsString(), QString::fromLatin1(r.First));
        EXPECT_EQ(cache->FetchOnlyVisibleFields, r.Kind == StatResultKind::DBase);
    }
}

// With the server-cursor switch on, the result fetches only the fields the
// presentation uses: the report columns, the groups' fields and the fields
// the formulas of calculated columns read.
TEST_F(StatRunReport, WithTheServerCursorSwitchTheResultFetchesOnlyTheUsedNames)
{
    auto &f = Open<TProducingForm>(StatResultKind::Report);
    TRptSource *source = f.CurrentSource();
    // Leaves a single calculated column. Its formula reads Client, so that name counts as used
    // although it is no column itself, while Code is read by nothing.
    source->Columns().Clear();
    source->AddField(QStringLiteral("LABEL"), QStringLiteral("[Client] + '$'"), int(ftString))
        ->SetOrder(TDataFieldInfo::DetailOrder, 0);
    source->Columns().RebuildOrderLists();
    // The names are collected here with the switch off, so this part does not depend on it.
    TStatFilterRows::ServerCursor() = false;
    f.CollectUsedNames();
    EXPECT_TRUE(f.UsedNames().contains(QStringLiteral("Client"), Qt::CaseInsensitive))
        << f.UsedNames().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(f.IsNameUsed(QStringLiteral("label")));
    EXPECT_FALSE(f.IsNameUsed(QStringLiteral("Code")));
    // The run fetches the used fields only, whatever the formulas read.
    TStatFilterRows::ServerCursor() = true;
    // The switch is shared by all forms. It goes back when the test is left by whatever way, an
    // exception or a failed ASSERT included.
    const auto off = OnScopeExit([] { TStatFilterRows::ServerCursor() = false; });
    TDBCache *cache = params->ReportCache;
    QStringList seen;
    f.During = [&] {
        cache->First();
        // A field that was not fetched still exists in the cache but is empty, hence "CODE=" and
        // no failure. It is read during the run, while the result is the one the output would use.
        for (const char *name : {"NAME", "CODE"})
            seen << QString::fromLatin1(name) + QLatin1Char('=') + cache->FieldByName(QString::fromLatin1(name))->AsString();
        EXPECT_FALSE(cache->IsFieldUsed);
    };
    f.RunReport(0, nullptr);
    EXPECT_EQ(seen, (QStringList{"NAME=Ann", "CODE="}));
}

// A report run passes the layout through a model of its own, as a saved
// model gives it to the source, and leaves no model file behind.
TEST_F(StatRunReport, AReportRunPassesTheLayoutThroughAModelThatLeavesNoFile)
{
    auto &f = Open<TProducingForm>(StatResultKind::Report);
    TModelList *models = f.DesignModels();
    ASSERT_NE(models, nullptr);
    ASSERT_TRUE(models->IsEditable());
    // The state before the run, compared after it: the run's own model must neither stay in the
    // list nor take the place of the default one.
    const int count = models->Count();
    const TModelInfo *before = models->Default;
    const QString folder = orvwin::LocalPath(models->GetLocalModelFolder());
    f.RunReport(0, nullptr);
    ASSERT_EQ(f.Produced.size(), 1);
    EXPECT_EQ(models->Count(), count);
    EXPECT_EQ(models->Default, before);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).filter(QStringLiteral(".rpt"), Qt::CaseInsensitive).isEmpty());
    // The columns came back from the model.
    EXPECT_EQ(f.CurrentSource()->Columns().GetOrderList(TDataFieldInfo::DetailOrder).Count(), 2);
}

// The export node of a batch.
class TBatchNode : public QObject, public IExportBatchReport
{
public:
    QString BatchName() override { return QStringLiteral("B"); }
    int GetNodeCount() override { return 0; }
    void PrepareExport() override {}
    QList<IExportBatchNode *> RootNodes() override { return {}; }
};

TEST_F(StatRunReport, TheExportMenuOfABatchExportsThroughItsExportNode)
{
    TBatchNode node;
    // The kind is set before the form opens, and SetReport then hands over the export node, so the
    // form knows both before an export is asked for.
    Holder().Header->Kind = srkBatch;
    TRPropForm &f = Open(StatResultKind::Report);
    f.SetReport(Holder().Header.get(), params, &node);
    f.BeforeExportFormat();
    // A batch has no single report to export. The export list gets the node instead and no data
    // set, the reverse of what an ordinary report gives it.
    EXPECT_EQ(f.GetExportSubject(), nullptr);
    EXPECT_EQ(f.ExportList()->BatchReport, &node);
    EXPECT_EQ(f.ExportList()->DataSet, nullptr);
}

} // namespace test_rpropform_run_cpp
