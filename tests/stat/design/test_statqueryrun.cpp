// The holder's part of a run on the stand-in: the checks of the table tree
// and the select list with and without window, the SQL page and its error,
// the designer's own result with its row-limit question, the labels of the
// result's fields, and the hidden designer that document lists use.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/stat/design/statquerydesigner.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/params/filterrows.h"
#include "tests/stat/design/build_fixture.h"
#include "tests/support/recording_dialog.h"

#include <gtest/gtest.h>

namespace test_statqueryrun_cpp {

class TFakeWindow : public IStatDesignerWindow
{
public:
    bool IsShowing() const override { return showing; }
    void ShowWindow() override { showing = true; }
    void HideWindow() override { showing = false; }
    void ShowPage(TStatDesignerPage Page) override { pages << int(Page); }
    void SQLTextChanged() override { ++sqlChanges; }
    void ResultTextChanged() override { ++resultChanges; }
    bool showing = true;
    QList<int> pages;
    int sqlChanges = 0, resultChanges = 0;
};

class StatQueryRun : public build_fixture::BuildTest
{
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        dialogs = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        Holder().Header->Folder = Root() + QStringLiteral("Stat/");
    }
    void TearDown() override
    {
        TfStatQuery::RowLimitQuestion() = nullptr;
        KrnEnv().MaxDisplayWidth = 0;
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        BuildTest::TearDown();
    }
    // CLIENTS with its name and code.
    int Clients()
    {
        const int clients = Root(QStringLiteral("CLIENTS"));
        Field(clients, QStringLiteral("NAME"), {{"TITLE", QStringLiteral("Client")}});
        Field(clients, QStringLiteral("CODE"), {{"TITLE", QStringLiteral("Code")}});
        return clients;
    }
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    TFakeWindow window;
};

TEST_F(StatQueryRun, TheChecksRefuseAnEmptyTreeOrSelectListUnlessHeadlessOrStored)
{
    const QString tree = QStringLiteral("No tables selected...");
    const QString fields = QStringLiteral("Query fields are not defined\n\rФайл: REP");
    const QString prefix = Root() + QStringLiteral("Stat/REP.ini. ");
    const int fieldsPage = int(TStatDesignerPage::Fields);
    const struct {
        const char *Name;
        bool Tables;       // the tree has a table
        int Mode;          // 0 no window, 1 window showing, 2 headless, 3 stored copy
        bool TablesOk, FieldsOk;
        QString Message;   // of the first failing check
        QList<int> Pages;
    } cases[] = {
        {"no tables, no window", false, 0, false, false, prefix + tree, {}},
        {"no tables, window showing", false, 1, false, false, tree, {fieldsPage}},
        {"no tables, headless", false, 2, true, true, QString(), {}},
        {"no tables, stored copy", false, 3, true, true, QString(), {}},
        {"no fields, window showing", true, 1, true, false, fields, {fieldsPage}},
        {"no fields, headless", true, 2, true, true, QString(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TfStatQuery &h = Holder();
        h.ClearDefinition();
        if (c.Tables)
            Root(QStringLiteral("CLIENTS"));
        window.pages.clear();
        dialogs->messages.clear();
        h.Window = c.Mode == 1 ? &window : nullptr;
        h.Headless = c.Mode == 2;
        h.Header->FromStorage = c.Mode == 3;
        EXPECT_EQ(h.ValidateTables(), c.TablesOk);
        EXPECT_EQ(h.ValidateFields(), c.FieldsOk);
        QStringList expected;
        if (!c.TablesOk)
            expected << c.Message;
        if (!c.FieldsOk)
            expected << (c.TablesOk ? c.Message : fields);
        EXPECT_EQ(dialogs->messages, expected);
        EXPECT_EQ(window.pages, c.Pages);
    }
    // A main query saved in binary needs no select field; a subquery does.
    TfStatQuery &h = Holder();
    h.Headless = false;
    h.Header->FromStorage = false;
    h.SaveBinary = true;
    EXPECT_TRUE(h.ValidateFields());
    h.SetSubqueryMode(true);
    EXPECT_FALSE(h.ValidateFields());
}

TEST_F(StatQueryRun, TheSqlPageShowsTheCompiledTextOrKeepsTheErrorMessage)
{
    Clients();
    TfStatQuery &h = Holder();
    h.Window = &window;
    h.GenerateSQL(false);
    EXPECT_TRUE(h.Request->Compiled());
    EXPECT_TRUE(h.SQLText.simplified().endsWith(QStringLiteral("SELECT CLIENTS.NAME, CLIENTS.CODE FROM CLIENTS CLIENTS")))
        << h.SQLText.toStdString();
    EXPECT_EQ(window.sqlChanges, 1);
    EXPECT_TRUE(dialogs->messages.isEmpty());

    // An alias the compiler refuses: the message is shown and stays on the
    // page, and the result is not opened.
    h.TSelect->First();
    Set(h.TSelect, {{"ALIAS", QStringLiteral("A_VERY_LONG_ALIAS_OF_THIRTY_TWO_")}});
    h.OpenResult();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages[0].contains(QStringLiteral("A_VERY_LONG_ALIAS_OF_THIRTY_TWO_")));
    EXPECT_EQ(h.SQLText, dialogs->messages[0]);
    EXPECT_EQ(window.sqlChanges, 2);
    EXPECT_FALSE(h.Cache->Active());
    EXPECT_TRUE(h.ResultText.isEmpty());
}

TEST_F(StatQueryRun, TheDesignersResultCountsItsRowsAndTakesTheTitles)
{
    Clients();
    TfStatQuery &h = Holder();
    h.Window = &window;
    KrnEnv().MaxDisplayWidth = 4;
    QStringList calls;
    const TfStatQuery::TResultOpenProc before = [&calls](void *data, TDBRequest *) {
        calls << QStringLiteral("before ") + *static_cast<QString *>(data);
    };
    const TfStatQuery::TResultOpenProc after = [&calls](void *data, TDBRequest *r) {
        calls << QStringLiteral("after ") + *static_cast<QString *>(data) + QStringLiteral(" ") +
                     QString::number(r->Select().Count());
    };
    QString a = QStringLiteral("A"), b = QStringLiteral("B");
    h.OpenResult(after, &a, before, &b);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("before B"), QStringLiteral("after A 2")}));
    ASSERT_TRUE(h.Cache->Active());
    EXPECT_EQ(h.Cache->RecordCount(), 3);
    EXPECT_EQ(h.ResultText, QStringLiteral(" 3 row(s) affected"));
    EXPECT_EQ(window.resultChanges, 1);
    EXPECT_EQ(window.pages, (QList<int>{int(TStatDesignerPage::Result)}));
    EXPECT_EQ(h.Cache->Fields()[0]->DisplayLabel(), QStringLiteral("Client"));
    EXPECT_EQ(h.Cache->Fields()[1]->DisplayLabel(), QStringLiteral("Code"));
    EXPECT_EQ(h.Cache->Fields()[0]->DisplayWidth(), 4);

    // The table gone: the Query page, and the error reaches the caller.
    access.ExecSQL("drop table CLIENTS");
    window.pages.clear();
    EXPECT_ANY_THROW(h.OpenResult());
    EXPECT_EQ(window.pages, (QList<int>{int(TStatDesignerPage::Query)}));
}

TEST_F(StatQueryRun, AReportEmptyWithoutFilterAsksForARowLimitFirst)
{
    Clients();
    TfStatQuery &h = Holder();
    h.Header->RunOptions.EmptyOnVoidFilter = true;
    const struct {
        const char *Name;
        bool Ok, Limit;
        int Rows;
    } cases[] = {{"OK with a limit of 2", true, true, 2}, {"OK without limit", true, false, 3}, {"Cancel", false, true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QList<TStatRunOptions> asked;
        TfStatQuery::RowLimitQuestion() = [&](TStatRunOptions &o) {
            asked << o;
            o.TopRows = c.Limit;
            o.RowCount = c.Limit ? 2 : -1;
            return c.Ok;
        };
        h.OpenResult();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].TopRows);
        EXPECT_EQ(asked[0].RowCount, 500);
        EXPECT_TRUE(asked[0].ShowNoFilterWarning);
        EXPECT_EQ(h.Cache->RecordCount(), c.Rows);
        EXPECT_EQ(h.ResultText, QStringLiteral(" %1 row(s) affected").arg(c.Rows));
    }
}

TEST_F(StatQueryRun, TheHiddenDesignerOfDocumentListsReadsASavedReport)
{
    Clients();
    TfStatQuery &h = Holder();
    h.Header->RunOptions.NoLock = 1;
    const QString file = GetFullFileName(*h.Header);
    ASSERT_TRUE(h.SaveDefinition(file));

    TStatQueryDesigner designer;
    designer.SetDBAccess(&access);
    designer.ClearDefinition();
    designer.LoadDefinition(file);
    EXPECT_TRUE(designer.ValidateTables());
    EXPECT_TRUE(designer.ValidateFields());
    ASSERT_NE(designer.Report(), nullptr);
    EXPECT_EQ(designer.Report()->LockMode, 1);
    TDBRequest request;
    request.SetDBAccess(&access);
    designer.BuildRequest(&request, designer.Filters(), false);
    EXPECT_EQ(Rows(request), (QStringList{"Ann|A1", "Bob|B2", "Cid|C3"}));

    // A document list loads the report through it.
    RegisterStatQueryDesigner([] { return std::make_unique<TStatQueryDesigner>(); });
    TDBAccess::RegisterDefaultDBAccess(&access);
    KrnEnv().SharedDocsPath = Root() + QStringLiteral("Stat/");
    {
        std::unique_ptr<TDBData> data(CreateDataModule<TDBData>());
        data->LoadDocument(QStringLiteral("REP.ini"));
        EXPECT_EQ(data->Report->LockMode, 1);
        data->MainCache->Open();
        EXPECT_EQ(data->MainCache->RecordCount(), 3);
    }
    KrnEnv().SharedDocsPath.clear();
    TDBAccess::UnregisterDefaultDBAccess(&access);
    RegisterStatQueryDesigner({});
}

} // namespace test_statqueryrun_cpp
