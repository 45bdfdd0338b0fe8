// The holder's run: the checks before any generation, the SQL page, the
// designer's own result and the run entry that the window library's run
// forms carry out.
#include "orv_lib/stat/design/statquery.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/inputorder.h"

namespace statquery_run_cpp {

// Both states hold a row not yet posted; a null data set counts as not editing.
bool editing(const TDataSet *ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

} // namespace statquery_run_cpp

// One runner is shared by all holders. It is returned by reference, so registering it is a plain
// assignment, and it stays null until then.
IStatQueryRunner *&TfStatQuery::Runner()
{
    static IStatQueryRunner *runner = nullptr;
    return runner;
}

// Empty until assigned, so callers test it first. The handler changes the options in place, and
// its true result makes OpenResult apply them.
std::function<bool(TStatRunOptions &)> &TfStatQuery::RowLimitQuestion()
{
    static std::function<bool(TStatRunOptions &)> question;
    return question;
}

bool TfStatQuery::ValidateTables()
{
    const TStatReport *report = GetStatReport();
    if (report->FromStorage || Headless)
        return true;
    if (roots_.isEmpty()) {
        QString text = LC1->GetConst(18);
        // Without a visible designer the user cannot tell which report is meant, so the message
        // starts with the report's file name.
        if (!(Window && Window->IsShowing()))
            text = GetFullFileName(*report) + QStringLiteral(". ") + text;
        ShowErrorMessage(text);
        return false;
    }
    if (statquery_run_cpp::editing(TTables)) {
        // A row that cannot be posted becomes a message and a false result, so the exception does
        // not reach the caller.
        try {
            TTables->Post();
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
            return false;
        }
    }
    return true;
}

bool TfStatQuery::ValidateFields()
{
    const TStatReport *report = GetStatReport();
    // SaveBinary skips the check only for a main query; a subquery with it is still checked.
    if (report->FromStorage || Headless || (!IsSubquery && SaveBinary))
        return true;
    QString message;
    if (TSelect->IsEmpty())
        message = LC1->GetConst(47) + QStringLiteral("\n\r") + LC1->GetConst(53) + QLatin1Char(' ') + report->Name;
    else if (statquery_run_cpp::editing(TSelect)) {
        try {
            TSelect->Post();
        } catch (const Exception &e) {
            message = e.Message();
        }
    }
    if (message.isEmpty())
        return true;
    if (Window)
        Window->ShowPage(TStatDesignerPage::Fields);
    ShowErrorMessage(message);
    return false;
}

void TfStatQuery::ValidateAndRun(int Mode, const TOpenReportExtParams *OpenParams)
{
    // The fields are checked only after the tables pass, so one failed attempt shows one message.
    if (ValidateTables() && ValidateFields())
        Run(Mode, OpenParams);
}

void TfStatQuery::Run(int Mode, const TOpenReportExtParams *OpenParams)
{
    // Run does no validation itself; callers that need it go through ValidateAndRun.
    if (!Runner())
        throw Exception(QStringLiteral("statistic run forms not available"));
    Runner()->Run(*this, Mode, OpenParams);
}

void TfStatQuery::OpenEmptyResult()
{
    BuildRequest(Request, TFilters, true);
    Request->EmptyResult = true;
    // The guard also works when Reopen throws, so the empty mode cannot leak into a later open of
    // the same request.
    const auto restore = OnScopeExit([this] {
        Request->EmptyResult = false;
        // The next open compiles the request with its rows.
        Request->SetCompiled(false);
    });
    Cache->SetRequest(Request);
    Cache->Reopen(false);
}

void TfStatQuery::GenerateSQL(bool enableAll)
{
    SQLText.clear();
    QString error;
    try {
        BuildRequest(Request, TFilters, enableAll);
        Request->SetCompiled(true);
    } catch (const Exception &e) {
        // The error is shown and not passed on, so OpenResult has to test Compiled() afterwards.
        error = e.Message();
        ShowErrorMessage(error);
    }
    // After a failed build the page keeps the message: the compiled text
    // is empty then.
    SQLText = error.isEmpty() ? Request->CompiledSQL().Text() : error;
    if (Window)
        Window->SQLTextChanged();
}

void TfStatQuery::OpenResult(const TResultOpenProc &AfterOpen, void *AfterOpenData, const TResultOpenProc &BeforeOpen,
                             void *BeforeOpenData)
{
    if (!ValidateTables() || !ValidateFields())
        return;
    GenerateSQL(false);
    if (!Request->Compiled())
        return;
    Cache->CloseCache();
    // If no question is registered or it is declined, the request keeps its settings and is still
    // opened.
    if (Request->IsVoidFilterEmpty()) {
        TStatRunOptions options = InitRunOptions();
        options.ShowNoFilterWarning = true;
        if (RowLimitQuestion() && RowLimitQuestion()(options)) {
            Request->EmptyOnVoidFilter = false;
            Request->ParentPacketRecords = false;
            // With TopRows and a RowCount of 500 the packet is 500 records; without TopRows it is
            // -1.
            Request->PacketRecords = options.TopRows ? options.RowCount : -1;
            // GenerateSQL compiled the request before these settings changed, so that compilation
            // is dropped.
            Request->SetCompiled(false);
        }
    }
    // Called after the row limit is settled and before the cache takes the request, so the hook
    // sees the final settings and can still adjust them.
    if (BeforeOpen)
        BeforeOpen(BeforeOpenData, Request);
    Cache->SetRequest(Request);
    try {
        Cache->Open();
    } catch (...) {
        // Brings up the page with the generated SQL before the error goes on to the caller;
        // AfterOpen is not called then.
        if (Window)
            Window->ShowPage(TStatDesignerPage::Query);
        throw;
    }
    if (AfterOpen)
        AfterOpen(AfterOpenData, Request);
    ResultText = QLatin1Char(' ') + LC1->FormatConst(43, Cache->RecordCount());
    if (Window) {
        Window->ResultTextChanged();
        Window->ShowPage(TStatDesignerPage::Result);
    }
}

void TfStatQuery::CacheBeforeOpen()
{
    SetupFieldsDisplay(access_, Cache);
    const TSelectSection &select = Request->Select();
    int n = 0;
    // Only enabled items advance n, because a disabled one has no field in the result. With items
    // A, B disabled and C, the titles of A and C go to fields 0 and 1.
    for (int i = 0; i < select.Count() && n < Cache->FieldCount(); ++i) {
        const auto *item = static_cast<const TSelectItem *>(select.Item(i));
        if (!item->Enabled())
            continue;
        Cache->Fields()[n++]->SetDisplayLabel(item->Title);
    }
    // A cap of zero or less means no limit. With a cap of 50 a width of 120 becomes 50 and one of
    // 30 stays. This comes after SetupFieldsDisplay, so widths set there are capped too.
    if (const int cap = KrnEnv().MaxDisplayWidth; cap > 0)
        for (int i = 0; i < Cache->FieldCount(); ++i)
            if (TField *f = Cache->Fields()[i]; f->DisplayWidth() > cap)
                f->SetDisplayWidth(cap);
}
