// A report run from its holder with the real forms, offscreen, on the
// stand-in: the run flags (run at once or not, run form shown or not, the
// flags handed to the parameter form), the forms registered and freed with
// a run-only holder, a drill-down run that closes its run form, a grid
// report handed to the host's handler, a failed run, and a report read
// from its file and run end to end.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/ui/design/statsqlhighlighter.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/run/rpropform.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/stat/ui/runform_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

namespace test_statqueryrun_ui_cpp {

// Runs a report holder with its real run and parameter forms and checks what is shown, what is
// freed and what the registry still knows afterwards. A test registers a holder, sets its flags or
// hooks, calls Run and finds the forms through the holder's registry item. A holder with a window
// belongs to the fixture and outlives its run form; a run-only one belongs to the registry and
// goes when that form closes. Forms are deleted late, so deferred deletions must be delivered
// before a test looks at what is gone. The last test checks the SQL highlighter alone.
class TFakeWindow : public IStatDesignerWindow
{
public:
    bool IsShowing() const override { return showing; }
    void ShowWindow() override { showing = true; }
    void HideWindow() override { showing = false; }
    void ShowPage(TStatDesignerPage) override {}
    void SQLTextChanged() override {}
    void ResultTextChanged() override {}
    bool showing = true;
};

class StatQueryRunForms : public runform_fixture::RunFormOnStandin
{
protected:
    void SetUp() override
    {
        RunFormOnStandin::SetUp();
        RegisterStatServices();
        // Counts finished runs. A test that sets its own OnRunReady replaces this counter and has
        // to count for itself.
        Holder().OnRunReady = [this](TDBRequest *, const QString &) { ++runs; };
    }
    void TearDown() override
    {
        // The fixture's holder is its own: the registry forgets it.
        if (holder && ReportsListExists())
            GetReportsList()->RemoveForm(holder.get());
        UnregisterStatServices();
        // No event loop runs here, so objects waiting for deferred deletion go only when these
        // events are sent by hand. It is done before the holder and the base fixture go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        holder.reset();
        // The handler may hold references to a test's local variables, so it must not stay set for
        // the next test.
        SetDrilldownHandler(nullptr, {});
        RunFormOnStandin::TearDown();
    }
    // The holder registered; a run-only one is the registry's.
    TfStatQuery *Registered(bool runOnly)
    {
        // release() gives up the fixture's ownership and leaves holder null, so TearDown neither
        // unregisters nor deletes a run-only holder. Whatever a test needs from Holder() has to be
        // set before this.
        TfStatQuery *h = runOnly ? holder.release() : holder.get();
        h->Headless = runOnly;
        h->Window = runOnly ? nullptr : &window;
        GetReportsList()->AddQuery(h);
        return h;
    }
    static TCustomStatReportItem *ItemOf(TfStatQuery *h) { return GetReportsList()->FindByForm(h); }
    static TRPropForm *RunFormOf(TfStatQuery *h)
    {
        // Null both when the holder is no longer registered and when its item has no run form, so
        // callers can use it to test for either.
        TCustomStatReportItem *item = ItemOf(h);
        return item ? dynamic_cast<TRPropForm *>(item->RunForm) : nullptr;
    }
    static TfStatPrm *ParamFormOf(TfStatQuery *h)
    {
        TCustomStatReportItem *item = ItemOf(h);
        return item ? qobject_cast<TfStatPrm *>(item->ParamForm) : nullptr;
    }
    // Closes the holder's run form (shown or not) and lets it go.
    static void CloseRun(TfStatQuery *h)
    {
        // Without a run form, as after a grid run, only the pending deletions are delivered.
        if (TRPropForm *run = RunFormOf(h))
            run->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A saved parameter set of the report named Name.
    void SaveSet(const QString &Name)
    {
        TfStatQuery *h = Registered(false);
        // With no flags the report does not run, but the parameter form is still created, and that
        // is all that is needed to save a set.
        h->RunFlags = 0;
        h->Run(0, nullptr);
        TfStatPrm *params = ParamFormOf(h);
        ASSERT_NE(params, nullptr);
        TStatSaveAsResult result;
        result.Name = Name;
        params->ParamSets().SaveParamSetAs(result);
        CloseRun(h);
        GetReportsList()->RemoveForm(h);
    }

    TFakeWindow window;
    int runs = 0;
};

TEST_F(StatQueryRunForms, TheRunFlagsDecideWhetherItRunsAtOnceAndWhetherTheRunFormShows)
{
    SaveSet(QStringLiteral("Mine"));
    // Flags are bits that add up: 10 is 2 and 8, 24 is 16 and 8. Flag 1 depends on the set: "Mine"
    // was saved above and runs, "Other" does not exist and leaves the form waiting.
    const struct {
        const char *Name;
        int Flags;
        const char *Set;
        bool Runs, Shown;
    } cases[] = {
        {"no flag", 0, "Mine", false, true},
        {"16 runs whatever the sets", 16, "", true, true},
        {"1 with a set that loads", 1, "Mine", true, true},
        {"1 with a set that does not", 1, "Other", false, true},
        {"2 runs and does not show", 2, "Mine", true, false},
        {"2 and 8: the flags go to the parameter form", 10, "Mine", true, false},
        {"16 and 8", 24, "", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases share one holder, counter and window, so each starts from a known state and
        // unregisters the holder at its end.
        runs = 0;
        window.showing = true;
        TfStatQuery *h = Registered(false);
        h->RunFlags = c.Flags;
        h->ParamSetName = QString::fromLatin1(c.Set);
        h->Run(0, nullptr);
        EXPECT_EQ(runs, c.Runs ? 1 : 0);
        TRPropForm *run = RunFormOf(h);
        TfStatPrm *params = ParamFormOf(h);
        ASSERT_NE(run, nullptr);
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(run->isVisible(), c.Shown);
        EXPECT_EQ(run->ParamForm(), params);
        // The designer hides while its run form is up; the run texts are
        // the formula messages'.
        EXPECT_FALSE(window.showing);
        EXPECT_EQ(GetReportsList()->CurrentTexts(), run->LC1);
        EXPECT_EQ(params->GetStatReport()->RunContext, 1);
        // With 8 the flags arrive unchanged, so 10 stays 10 and 24 stays 24. Without it only bit 2
        // of a report that ran is left: 2 gives 2, while 16 and 1 give 0.
        EXPECT_EQ(params->GetStatReport()->RunFlags, (c.Flags & 8) ? c.Flags : c.Runs ? (c.Flags & 2) : 0);
        EXPECT_EQ(h->InsertTarget.data(), params->fManFlt);
        if (c.Runs) {
            EXPECT_EQ(params->ReportCache->RecordCount(), 3);
        }
        CloseRun(h);
        EXPECT_TRUE(window.showing);
        // The holder has a window, so its item stays registered after the run; only the two form
        // pointers are cleared, which lets the next run create new forms.
        ASSERT_NE(ItemOf(h), nullptr);
        EXPECT_EQ(ItemOf(h)->RunForm, nullptr);
        EXPECT_EQ(ItemOf(h)->ParamForm, nullptr);
        GetReportsList()->RemoveForm(h);
    }
}

TEST_F(StatQueryRunForms, ARunOnlyHolderGoesWithItsRunForm)
{
    // A QPointer turns null when its object is destroyed, which is how the test can look at the
    // holder after the registry has freed it.
    QPointer<TfStatQuery> h = Registered(true);
    // Taken now because the holder no longer exists when the name is needed again after the close.
    const QString file = GetFullFileName(*h->Report());
    h->Run(0, nullptr);
    TRPropForm *run = RunFormOf(h);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isVisible());
    // Asked in upper case here and as written below: the letter case of the file name must not
    // matter.
    EXPECT_TRUE(StatReports()->IsReportOpen(file.toUpper()));
    // Activating the report brings the run form back.
    run->hide();
    StatReports()->ActivateReport(file);
    EXPECT_TRUE(run->isVisible());
    QPointer<TfStatPrm> params = ParamFormOf(h);
    CloseRun(h);
    EXPECT_TRUE(h.isNull());
    EXPECT_TRUE(params.isNull());
    EXPECT_FALSE(StatReports()->IsReportOpen(file));
    EXPECT_EQ(GetReportsList()->Count(), 0);
}

TEST_F(StatQueryRunForms, ADrillDownRunAppliesItsParametersAndClosesTheRunForm)
{
    auto params = std::make_shared<TDrilldownReportRunParams>();
    int fills = 0;
    params->OnFillParams = [&fills](const TActiveFilterAdd &, QObject *ParamForm) {
        EXPECT_NE(qobject_cast<TfStatPrm *>(ParamForm), nullptr);
        ++fills;
    };
    // Set while the fixture still owns the holder; Registered(true) takes it away.
    Holder().Header->DrilldownRun.Set(params);
    QPointer<TfStatQuery> h = Registered(true);
    QPointer<TRPropForm> run;
    h->OnRunReady = [&](TDBRequest *, const QString &) {
        ++runs;
        // The run form is caught here because it still exists when the result is ready, and is
        // gone by the time Run has returned and the deletions are delivered.
        run = RunFormOf(h);
        // The test sets no flags itself; bit 4 comes from the drill-down parameters during Run.
        EXPECT_TRUE(h->RunFlags & 4);
    };
    h->Run(0, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(runs, 1);
    EXPECT_GE(fills, 1);
    // The run form closed after the result: it went with the holder.
    EXPECT_TRUE(run.isNull());
    EXPECT_TRUE(h.isNull());
    EXPECT_EQ(GetReportsList()->Count(), 0);
}

TEST_F(StatQueryRunForms, AGridReportGoesToTheHostsHandlerWithoutRunForm)
{
    QStringList handled;
    QObject host;
    SetDrilldownHandler(&host, [&handled](const QString &Name, const QString &BaseTable, const QString &Title,
                                          bool Shared, const TDocumentOpenParams *) {
        handled << QStringLiteral("%1|%2|%3|%4").arg(Name, BaseTable, Title).arg(Shared);
    });
    TStatReport &report = *Holder().Header;
    // A forced kind other than 0 wins over the report's own: 2 with 0 stays a grid, 1 forced to 2
    // becomes one, and 2 forced to 1 opens the run form.
    const struct {
        const char *Name;
        int Kind, Forced;
        bool Host;
    } cases[] = {{"grid", 2, 0, true}, {"forced grid", 1, 2, true}, {"forced report", 2, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        handled.clear();
        report.RunOptions.ResultKind = quint8(c.Kind);
        report.RunOptions.ForcedResultKind = quint8(c.Forced);
        TfStatQuery *h = Registered(false);
        h->Run(0, nullptr);
        EXPECT_EQ(handled.size(), c.Host ? 1 : 0);
        EXPECT_EQ(RunFormOf(h) != nullptr, !c.Host);
        if (c.Host) {
            EXPECT_EQ(handled[0], QStringLiteral("REP|CLIENTS|Report|1"));
            // The request handed over must already be built, although no form took part.
            EXPECT_GT(h->Request->Select().Count(), 0);
        }
        CloseRun(h);
        GetReportsList()->RemoveForm(h);
    }
}

TEST_F(StatQueryRunForms, AFailedRunFreesItsHiddenFormsAndKeepsTheHolder)
{
    QPointer<TfStatQuery> h = Registered(true);
    // Flag 16 makes the report run at once, so this exception is thrown inside Run and has to come
    // out of it unchanged.
    h->OnRunReady = [](TDBRequest *, const QString &) { throw Exception(QStringLiteral("no result today")); };
    h->RunFlags = 16;
    try {
        h->Run(0, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("no result today"));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A run-only holder normally goes with its run form; after a failure it must survive, since
    // the caller still has it in hand.
    ASSERT_FALSE(h.isNull());
    EXPECT_TRUE(h->Headless);
    ASSERT_NE(ItemOf(h), nullptr);
    EXPECT_EQ(ItemOf(h)->RunForm, nullptr);
    EXPECT_EQ(ItemOf(h)->ParamForm, nullptr);
    // The current texts belonged to the run form, so they must be let go along with it.
    EXPECT_EQ(GetReportsList()->CurrentTexts(), nullptr);
}

TEST_F(StatQueryRunForms, AReportReadFromItsFileRunsEndToEnd)
{
    const QString file = ReportFile();
    ASSERT_TRUE(Holder().SaveDefinition(file));
    // With the first holder gone, everything the run uses has to come from the file.
    holder.reset();
    // As an opener does: a holder without window reads the file, is
    // registered and runs.
    QPointer<TfStatQuery> h = new TfStatQuery;
    // The new holder gets its connection before it reads the definition, and its flags before Run
    // looks at them.
    h->SetDBAccess(&access);
    h->Headless = true;
    h->LoadDefinition(file);
    h->RunFlags = 16;
    GetReportsList()->AddQuery(h);
    h->Run(0, nullptr);
    TRPropForm *run = RunFormOf(h);
    TfStatPrm *params = ParamFormOf(h);
    ASSERT_NE(run, nullptr);
    ASSERT_NE(params, nullptr);
    EXPECT_TRUE(run->isVisible());
    ASSERT_TRUE(params->ReportCache->Active());
    EXPECT_EQ(params->ReportCache->RecordCount(), 3);
    // The result's fields are titled as the run form's columns, which came
    // from the result's structure.
    EXPECT_EQ(params->ReportCache->Fields()[0]->DisplayLabel(), QStringLiteral("Client"));
    ASSERT_EQ(h->Cache->FieldCount(), 2);
    EXPECT_EQ(h->Cache->Fields()[0]->DisplayLabel(), QStringLiteral("Client"));
    EXPECT_EQ(run->RSrc->Columns().GetItem(0)->Name(), QStringLiteral("Client"));
    // Formula messages come from the run form's texts while it is open.
    run->LC1->SetConsts(QStringList{QStringLiteral("10=Champ %s absent du rapport.")});
    EXPECT_EQ(GetExprMessage(10), QStringLiteral("Champ %s absent du rapport."));
    CloseRun(h);
    EXPECT_TRUE(h.isNull());
    EXPECT_EQ(GetExprMessage(10), DefaultExprMessage(10));
}

TEST(StatSqlHighlighter, TheKeywordsAreBoldNavyAsWholeWordsInAnyCase)
{
    // FROMAGE and Selected only begin with keywords and stay plain. With the row count set to 5,
    // "TOP 5" is marked and "top 6" is not.
    QTextDocument doc(QStringLiteral("select Distinct TOP 5 FROMAGE from T where A union all SELECT B "
                                     "group by C having top 6 Selected"));
    TStatSqlHighlighter highlighter(&doc);
    highlighter.SetTopRows(5);
    QStringList marked;
    // A syntax highlighter keeps its formats in the block's layout, not in the document's own
    // character formats. The text has no line break, so the first block holds all of it, and
    // two-word keywords come back as one range.
    for (const QTextLayout::FormatRange &r : doc.firstBlock().layout()->formats()) {
        EXPECT_EQ(r.format.fontWeight(), QFont::Bold);
        EXPECT_EQ(r.format.foreground().color(), QColor(0, 0, 128));
        marked << doc.toPlainText().mid(r.start, r.length);
    }
    EXPECT_EQ(marked, (QStringList{"select", "Distinct", "TOP 5", "from", "where", "union all", "SELECT", "group by",
                                   "having"}));
}

} // namespace test_statqueryrun_ui_cpp
