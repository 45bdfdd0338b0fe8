// Applying the filter rows to a report's request on the stand-in: the
// request rebuilt from the definition with its parameters bound or left
// out, the manual filter, current selections, the initialisation procedure
// and the parameter queries.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "tests/stat/params/filters_fixture.h"

#include <QtCore/QTemporaryDir>

namespace test_applyfilters_cpp {

using filters_fixture::TValues;

// Adds the definition, the request from which ApplyFilters rebuilds the one that runs.
class ApplyFiltersTest : public filters_fixture::FiltersTest
{
protected:
    void SetUp() override
    {
        FiltersTest::SetUp();
        definition = new TDBRequest(owner.get());
        definition->SetDBAccess(&access);
        definition->Assign(*request);
        // The definition has no order of its own, so an order found in the request after an apply
        // is the one that was set there.
        definition->Order().Clear();
        rows->Definition = definition;
    }
    // A parameter row named LIMIT (an integer).
    int Limit()
    {
        // The entries override Field's defaults and turn the KINDS row into a parameter row; its
        // ALIAS is what :LIMIT in a text refers to.
        return Field("P", "I", {{"TYPE", "P"}, {"IN_TYPE", "P"}, {"FTYPE", "I"}, {"ALIAS", "LIMIT"}, {"SHOW", false}});
    }
    TDBRequest *definition = nullptr;
};

TEST_F(ApplyFiltersTest, ParametersAreBoundOrTheirConditionLeftOut)
{
    struct Case {
        QVariant Limit;
        bool AcceptNull;
        QStringList Ids;
        bool WhereLeftOut;
    };
    // With 10 the condition keeps rows 2 and 4. In the last case K.NUM >= NULL is true for no row,
    // so the result is empty rather than complete.
    const Case cases[] = {
        {10, false, {"2", "4"}, false},
        // Without a value the condition disappears; the select item keeps
        // its place with NULL.
        {QVariant(), false, {"1", "2", "3", "4"}, true},
        // A condition that accepts NULL stays, with NULL.
        {QVariant(), true, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Limit.toString().toStdString() + (c.AcceptNull ? " accept null" : ""));
        Reset();
        // Reset has freed the earlier definition along with its owner, and the new rows know none,
        // so both are set up again.
        definition = new TDBRequest(owner.get());
        definition->SetDBAccess(&access);
        definition->Assign(*request);
        rows->Definition = definition;
        TSelectItem *shown = definition->Select().Add();
        shown->SetText(QStringLiteral("convert(int, :LIMIT)"));
        shown->SetAlias(QStringLiteral("LIM"));
        TWhereItem *w = definition->Where().Add();
        w->SetText(QStringLiteral("K.NUM >= :LIMIT"));
        w->AcceptNullParams = c.AcceptNull;
        const int limit = Limit();
        rows->CreateValueRecord();
        if (c.Limit.isValid())
            Set(limit, c.Limit);
        rows->ApplyFilters(request, false);
        // An item left out is marked Excluded and keeps its index, so item 0 can be read in each
        // case.
        EXPECT_EQ(request->Where().GetItem(0)->Excluded, c.WhereLeftOut);
        EXPECT_EQ(request->Select().GetItem(1)->Params.FindParam(QStringLiteral("LIMIT"))->IsNull(), !c.Limit.isValid());
        EXPECT_EQ(Ids(), c.Ids);
    }
}

TEST_F(ApplyFiltersTest, EveryApplyStartsFromTheDefinitionAndKeepsTheOrder)
{
    const int num = Field("NUM", "I");
    rows->CreateValueRecord();
    Set(num, 5, 15);
    int closed = 0;
    // Counts how often an apply closes the result: once for the two applies below, which differ in
    // their second argument.
    rows->CloseResult = [&] { ++closed; };
    request->Order().Clear();
    TOrderItem *o = request->Order().Add();
    o->SetText(QStringLiteral("K.KINDS_ID"));
    o->Desc = true;
    rows->ApplyFilters(request, false);
    rows->ApplyFilters(request, true);
    // One condition, not one per apply; the order chosen for the result.
    EXPECT_EQ(request->Where().Count(), 1);
    // NUM from 5 to 15 takes rows 1, 2 and 4; the descending order set on the request survives
    // both applies although the definition has none.
    EXPECT_EQ(Ids(), (QStringList{"4", "2", "1"}));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(request->FilterDescription, QStringLiteral("num  от 5 до 15"));
}

TEST_F(ApplyFiltersTest, TheManualFilterIsOneConditionOfAReportThatOffersIt)
{
    const int limit = Limit();
    rows->CreateValueRecord();
    Set(limit, 10);
    struct Case {
        bool Offered;
        const char *Text;
        QStringList Ids; // empty: refused
    };
    // Brackets and semicolons inside a quoted text or a comment do not count, so the second text
    // passes and finds Иванов. Outside them a closing bracket without its opening one is refused
    // even when the totals match, as in K.NUM > 5) or (1=1, and so are a semicolon, an open quote
    // and an open comment. A blank text adds no condition.
    const Case cases[] = {
        {true, "K.NUM > :LIMIT", {"4"}},
        {true, "K.S = 'a;b)' or /* a ; comment ( */ K.S like N'Ив%'", {"2"}},
        {true, "   ", {"1", "2", "3", "4"}},
        {false, "K.NUM > :LIMIT", {"1", "2", "3", "4"}},
        // Not offered: not even a refused text gets in.
        {false, "1=1) or (1=1", {"1", "2", "3", "4"}},
        {true, "K.NUM > 5) or (1=1", {}},
        {true, "K.NUM > 5; delete from KINDS", {}},
        {true, "K.S = 'open", {}},
        {true, "K.NUM > 5 /* (", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        header->RunOptions.CustomWhere = c.Offered;
        rows->ManualFilter = QString::fromUtf8(c.Text);
        if (c.Ids.isEmpty()) {
            try {
                rows->ApplyFilters(request, false);
                ADD_FAILURE() << "not refused";
            } catch (const EStatFilterError &e) {
                EXPECT_TRUE(e.Message().contains(rows->ManualFilter.trimmed())) << e.Message().toStdString();
            }
            continue;
        }
        rows->ApplyFilters(request, false);
        EXPECT_EQ(Ids(), c.Ids);
    }
    // Four rows are left, so the delete in one of the refused texts was not run.
    EXPECT_EQ(access.SelectValue("select count(*) from KINDS").toInt(), 4);
}

TEST_F(ApplyFiltersTest, SelectionsReplaceTheirReferencesWithIntegerKeys)
{
    const int lookup = Field("REF", "V", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"},
                                          {"REFERENCE", "REF"}, {"PRM_NAME", "CHOSEN"}});
    rows->CreateValueRecord();
    // These keys answer to CHOSEN, the PRM_NAME of the row. The blank before 3 is dropped on the
    // way into the text, which gives 1,3.
    rows->State(lookup)->LookupKeys = {QStringLiteral("1"), QStringLiteral(" 3")};
    QString selection = QStringLiteral("2,4");
    // Fills in keys for whatever table is asked but returns true for KINDS alone; for OTHER the
    // answer false must keep the keys out of the text. selection is captured by reference, so the
    // change further down takes effect.
    rows->CurrentSelection = [&](const QString &table, QString &keys) {
        keys = selection;
        return table.compare(QStringLiteral("KINDS"), Qt::CaseInsensitive) == 0;
    };
    struct Case {
        const char *Param, *Text, *Result;
    };
    // A null Result means that false is returned and the text stays as it is. True means that the
    // parameter is known, even if nothing was replaced: :CHOSENX is a longer name and stays. A
    // bracket, comma, semicolon, line end or the end of the text ends a name.
    const Case cases[] = {
        {"CHOSEN", "x in (:CHOSEN) or y = :CHOSEN,:CHOSEN;:CHOSEN\n:CHOSEN", "x in (1,3) or y = 1,3,1,3;1,3\n1,3"},
        {"CHOSEN", "x = :CHOSENX", "x = :CHOSENX"},
        {"KINDS.$CURRENT_SELECTION$", "id in (:KINDS.$CURRENT_SELECTION$)", "id in (2,4)"},
        {"OTHER.$CURRENT_SELECTION$", "id in (:OTHER.$CURRENT_SELECTION$)", nullptr},
        {"NOBODY", "x = :NOBODY", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        QString text = QString::fromLatin1(c.Text);
        EXPECT_EQ(rows->ReplaceSelectionParam(text, QString::fromLatin1(c.Param), nullptr), c.Result != nullptr);
        EXPECT_EQ(text, QString::fromLatin1(c.Result ? c.Result : c.Text));
    }
    // A select item that stands for a lookup takes the list as a text.
    TSelectItem *item = request->Select().Add();
    item->LookupTable = QStringLiteral("CLIENTS");
    QString text = QStringLiteral("(:CHOSEN)");
    EXPECT_TRUE(rows->ReplaceSelectionParam(text, QStringLiteral("CHOSEN"), item));
    EXPECT_EQ(text, QStringLiteral("('1,3')"));
    // Keys that are not numbers never reach the text.
    selection = QStringLiteral("2, 4) or (1=1");
    text = QStringLiteral("id in (:KINDS.$CURRENT_SELECTION$)");
    try {
        rows->ReplaceSelectionParam(text, QStringLiteral("KINDS.$CURRENT_SELECTION$"), nullptr);
        ADD_FAILURE() << "not refused";
    } catch (const EStatFilterError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("KINDS.$CURRENT_SELECTION$"))) << e.Message().toStdString();
    }
    EXPECT_EQ(text, QStringLiteral("id in (:KINDS.$CURRENT_SELECTION$)"));
}

TEST_F(ApplyFiltersTest, ParameterQueriesOnlyReadAndUndoTheRest)
{
    const int limit = Limit();
    rows->CreateValueRecord();
    Set(limit, 10);
    struct Case {
        const char *Text;
        bool Opened;
        int Value;
    };
    // The first word decides, after comments and in any case: update and delete are not opened,
    // nor is selection, which merely starts with the same letters. A query that fails, like the
    // one on NOPE, gives false instead of an error. With 10 as LIMIT the first case counts rows 2
    // and 4.
    const Case cases[] = {
        {"select count(*) from KINDS where NUM >= :LIMIT", true, 2},
        {"/* the count */ -- of all\n  SELECT count(*) from KINDS", true, 4},
        {"update KINDS set NUM = 0", false, 0},
        {"delete from KINDS where KINDS_ID in (select KINDS_ID from KINDS)", false, 0},
        {"selection", false, 0},
        // A select followed by a change: the change is rolled back.
        {"select count(*) from KINDS delete from KINDS", true, 4},
        {"select count(*) from NOPE", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        TLightQuery query;
        query.SetAccess(&access);
        EXPECT_EQ(rows->PrepareParamQuery(query, QString::fromLatin1(c.Text)), c.Opened);
        if (c.Opened) {
            ASSERT_TRUE(query.Active());
            EXPECT_EQ(query.GetField(0)->AsInteger(), c.Value);
        }
        // Three rows have a NUM. The update would have made the count 4 and a delete of all rows
        // 0, so 3 shows that neither left a trace.
        EXPECT_EQ(access.SelectValue("select count(*) from KINDS where NUM is not null").toInt(), 3);
    }
}

// Counts the windows alive in an int of the test, up when made and down when destroyed, so 0 at
// the end means that each was released. That int must outlive them.
struct FakeWait : IProgressBarIndicator {
    int *Open;
    explicit FakeWait(int *open) : Open(open) { ++*Open; }
    ~FakeWait() override { --*Open; }
    bool GetHidden() const override { return false; }
    void SetHidden(bool) override {}
    int GetPosition() const override { return 0; }
    void SetPosition(int) override {}
    void SetText(const QString &) override {}
    void GetText(QString &) const override {}
    int GetMin() const override { return 0; }
    int GetMax() const override { return 0; }
    void StepBy(int) override {}
};

TEST_F(ApplyFiltersTest, TheInitialisationProcedureRunsItsBatches)
{
    access.ExecSQL("create table INIT_LOG(N int null, STEP int null)");
    int open = 0, shown = 0;
    // The maker is static and this one captures locals of the test by reference, so it is cleared
    // at the end of the test.
    TStatFilterRows::WaitWindowMaker() = [&](const QString &) {
        ++shown;
        return std::make_shared<FakeWait>(&open);
    };
    const int num = Field("NUM", "I");
    const int limit = Limit();
    rows->CreateValueRecord();
    Set(num, 10);
    Set(limit, 5);
    TInitProcInfo &proc = header->InitProc;
    // The variable written in two cases is one; the result table holds the
    // filtered rows; blank batches and "go" in any case split.
    proc.ResolvedScript = QStringLiteral("declare @Count int\r\nselect @count = count(*) from KINDS where NUM >= :LIMIT\r\n"
                                         "insert INIT_LOG values(@COUNT, 1)\r\n  go  \r\n\r\nGO\r\n"
                                         "insert INIT_LOG select count(*), 2 from %TempStatResult()\r\ngo\r\n"
                                         "insert INIT_LOG values(0, 3)");
    proc.UseProcTempTableResult = true;
    struct Case {
        bool AutoRun, Ticked, TempTables;
        int Runs;
    };
    // Either AutoRun or RunInit is enough to run the script, once per apply; with HasTempTables
    // set it does not run, even with both.
    const Case cases[] = {{false, false, false, 0}, {true, false, false, 1}, {false, true, false, 1},
                          {true, true, true, 0}};
    int runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(runs);
        proc.AutoRun = c.AutoRun;
        rows->RunInit = c.Ticked;
        proc.HasTempTables = c.TempTables;
        access.ExecSQL("delete from INIT_LOG");
        rows->ApplyFilters(request, false);
        QStringList log;
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("select N, STEP from INIT_LOG order by STEP"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            log << q.GetField(0)->AsString() + QLatin1Char('/') + q.GetField(1)->AsString();
        EXPECT_EQ(log, c.Runs ? (QStringList{"3/1", "2/2", "0/3"}) : QStringList());
        runs += c.Runs;
    }
    EXPECT_EQ(shown, runs);
    EXPECT_EQ(open, 0);

    // An error of a later batch reaches the caller; the window is closed.
    proc.AutoRun = true;
    proc.HasTempTables = false;
    proc.ResolvedScript = QStringLiteral("insert INIT_LOG values(1, 1)\r\nGO\r\ninsert NOPE values(1)");
    // The first batch is valid and the second fails, so the error comes up while the script is
    // already under way.
    EXPECT_THROW(rows->ApplyFilters(request, false), Exception);
    EXPECT_EQ(open, 0);
    TStatFilterRows::WaitWindowMaker() = nullptr;
}

TEST_F(ApplyFiltersTest, SavedManualFiltersKeepTheirTextAndNumbers)
{
    QTemporaryDir dir;
    TIniFileFake cfg(dir.filePath(QStringLiteral("REP.cfg")));
    cfg.WriteString(QStringLiteral("MANUAL_FILTERS"), QStringLiteral("1"), QStringLiteral("One"));
    cfg.WriteString(QStringLiteral("MANUAL_FILTERS"), QStringLiteral("3"), QStringLiteral("Three"));
    // Blanks at a line's ends, a quote first and an empty middle line.
    rows->ManualFilter = QStringLiteral("'x' = 'x' and K.NUM > 5\r\n\r\n  or K.S = N'Иванов '  ");
    // Numbers 1 and 3 are in use, so Two gets the gap at 2. Saving as one finds One regardless of
    // case, takes over its number 1 and replaces its spelling.
    EXPECT_EQ(rows->SaveManualFilter(cfg, QStringLiteral("Two")), 2);
    EXPECT_EQ(rows->SaveManualFilter(cfg, QStringLiteral("one")), 1);
    EXPECT_EQ(rows->LastManualFilter, QStringLiteral("one"));
    rows->DeleteSavedFilter(cfg, false, 3);
    EXPECT_EQ(rows->SavedFilters(cfg, false),
              (QList<std::pair<int, QString>>{{1, QStringLiteral("one")}, {2, QStringLiteral("Two")}}));
    TIniFileFake again(dir.filePath(QStringLiteral("REP.cfg")), true);
    rows->ManualFilter.clear();
    rows->LoadManualFilter(again, 2);
    EXPECT_EQ(rows->ManualFilter, QStringLiteral("'x' = 'x' and K.NUM > 5\r\n  or K.S = N'Иванов '  "));
    EXPECT_EQ(rows->LastManualFilter, QStringLiteral("Two"));
    header->RunOptions.CustomWhere = true;
    rows->ApplyFilters(request, false);
    // In SQL, and binds before or: NUM > 5 gives rows 2 and 4, and the part after or could add row
    // 2 at most, which is already there.
    EXPECT_EQ(Ids(), (QStringList{"2", "4"}));
    EXPECT_EQ(rows->LastManualFilter, QString());
}

TEST_F(ApplyFiltersTest, ComposedLinesAreSavedLoadedAndFilter)
{
    const int num = Field("NUM", "V", {{"GROUP_TITLE", "Kinds"}});
    rows->CreateValueRecord();
    EXPECT_TRUE(rows->AddComposedLine(num, 2, 1, false, false, QString(), QStringLiteral("5"), false, false));
    // The two ends are given as 12 and 1 but shown as 1 to 12. The line shows no table or field,
    // as they are those of the line above.
    EXPECT_TRUE(rows->AddComposedLine(num, 0, -1, false, false, QStringLiteral("12"), QStringLiteral("1"), false, true));
    EXPECT_FALSE(rows->AddComposedLine(99, 2, 1, false, false, QString(), QStringLiteral("5"), false, false));
    TOrvClientDataSet *comp = rows->ComposedFilter();
    auto lines = [&] {
        QStringList out;
        for (comp->First(); !comp->Eof(); comp->Next())
            out << comp->FieldByName(QStringLiteral("TABLE"))->AsString() + QLatin1Char('|') +
                       comp->FieldByName(QStringLiteral("FIELD"))->AsString() + QLatin1Char('|') +
                       comp->FieldByName(QStringLiteral("OPER"))->AsString() + QLatin1Char('|') +
                       comp->FieldByName(QStringLiteral("SVAL"))->AsString() + QLatin1Char('|') +
                       comp->FieldByName(QStringLiteral("OP"))->AsString();
        return out;
    };
    const QStringList shown{"Kinds|num|equal|5|1", "||in a range|от 1 до 12|-1"};
    EXPECT_EQ(lines(), shown);

    QTemporaryDir dir;
    TIniFileFake cfg(dir.filePath(QStringLiteral("REP.cfg")));
    EXPECT_EQ(rows->SaveComposedFilter(cfg, QStringLiteral("Both")), 1);
    // A third line is added so that loading has something to replace: the two saved lines must
    // come back alone.
    EXPECT_TRUE(rows->AddComposedLine(num, 2, 1, false, false, QString(), QStringLiteral("7"), false, false));
    rows->LoadComposedFilter(cfg, 1);
    EXPECT_EQ(lines(), shown);
    rows->ApplyFilters(request, false);
    // Each line gets its own parameters, numbered by line, with F2 for the upper end. Both
    // conditions must hold: row 2 with NUM 10 is in the range but not equal to 5, so row 1 is
    // left.
    EXPECT_EQ(Where(), QStringLiteral("K.NUM = :F1C1 | K.NUM between :F1C2 and :F2C2"));
    EXPECT_EQ(Ids(), QStringList{"1"});
    // A saved line of a row the report no longer has is dropped.
    cfg.WriteInteger(QStringLiteral("COMPOSED_FILTER1"), QStringLiteral("FILTER_ID_1"), 99);
    rows->LoadComposedFilter(cfg, 1);
    EXPECT_EQ(comp->RecordCount(), 1);
}

TEST_F(ApplyFiltersTest, PreparingARunAsksForTheRowLimitOnlyWhenItMust)
{
    auto *cache = new TDBCache(owner.get());
    cache->SetRequest(request);
    TRptGen generator(owner.get());
    TRptSource source(owner.get());
    source.SetDataSet(cache);
    source.SetGenerator(&generator);
    const int num = Field("NUM", "I");
    const int limit = Limit();
    rows->CreateValueRecord();
    QList<TStatRunOptions> asked;
    bool accept = true;
    // The options are recorded before they are changed, so asked shows the limit offered, 3 from
    // TopRowsReport, while the run uses the 2 chosen here.
    rows->AskRunOptions = [&](TStatRunOptions &o) {
        asked << o;
        o.RowCount = 2;
        return accept;
    };
    header->RunOptions.TopRowsReport = 3;
    // A filter given and no row limit asked for: all rows, no question.
    Set(num, 10);
    rows->PrepareData(&source, false);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(request->PacketRecords, -1);
    EXPECT_EQ(cache->RecordCount(), 2);
    // Without any value: the question with the warning, the limit chosen.
    cache->CloseCache();
    rows->ClearFilterRows(false);
    rows->PrepareData(&source, false);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].ShowNoFilterWarning);
    EXPECT_EQ(asked[0].RowCount, 3);
    EXPECT_EQ(request->PacketRecords, 2);
    // Two of the four rows, cut off by the limit; the first run also gave two, but through the
    // filter.
    EXPECT_EQ(cache->RecordCount(), 2);
    // Cancel ends the run silently; the result stays closed.
    cache->CloseCache();
    accept = false;
    EXPECT_THROW(rows->PrepareData(&source, false), EAbort);
    EXPECT_FALSE(cache->Active());
    // A parameter row with a value counts as a filter; the generator's
    // function "parameter" gives its value.
    Set(limit, 7);
    accept = true;
    asked.clear();
    rows->PrepareData(&source, false);
    EXPECT_TRUE(asked.isEmpty());
    double value = 0;
    generator.OnGetFunctionValue(cache, QStringLiteral("Parameter"), QStringLiteral("LIMIT"), value);
    EXPECT_EQ(value, 7);
    // value still holds 7 from the call before, so 0 shows that an unknown parameter is answered
    // too and not passed over.
    generator.OnGetFunctionValue(cache, QStringLiteral("PARAMETER"), QStringLiteral("NOBODY"), value);
    EXPECT_EQ(value, 0);
}

TEST_F(ApplyFiltersTest, SqlScriptLinesRunAsBatches)
{
    // A line that is go in any case ends a batch and is not run itself. Both inserts run once,
    // which gives the sum 1 + 2 = 3.
    RunSqlScriptLines(&access, {QStringLiteral("create table SCRIPTED(N int null)"), QStringLiteral("go"),
                                QStringLiteral("insert SCRIPTED values(1)"), QStringLiteral("GO"),
                                QStringLiteral("insert SCRIPTED values(2)")});
    EXPECT_EQ(access.SelectValue(QStringLiteral("select sum(N) from SCRIPTED")).toInt(), 3);
    EXPECT_THROW(RunSqlScriptLines(&access, {QStringLiteral("insert NOPE values(1)")}), Exception);
}

} // namespace test_applyfilters_cpp
