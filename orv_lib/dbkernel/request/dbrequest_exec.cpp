// Running requests: the literal SQL text or the compiled sections, the
// parameters turned into server variables on demand, a transaction level
// around each execution, the compiled UPDATE and SELECT ... INTO forms, and
// the node switch after writes.

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/trace/baselog.h"
#include "orv_lib/platform/rtl/cleanup.h"

namespace dbrequest_exec_cpp {

// The declared type of a parameter's variable: the dialect's type name,
// with the length of the current value for strings.  A memo becomes
// varchar(max) on servers after version 8 (older ones stop at 8000).  Types
// the dialect has no name of its own for (it answers a bare varchar, which
// would declare one character and cut the value) keep their own type.
QString variableType(const TDBAccess *access, const TParam *p)
{
    switch (p->DataType) {
    case ftMemo: case ftFmtMemo: case ftWideMemo:
        return access->GetServerMajorVersion() > 8 ? QStringLiteral("varchar(max)") : QStringLiteral("varchar(8000)");
    case ftString: case ftFixedChar: case ftWideString:
        return access->SqlTypeName(ftString, int(p->Value().toString().size()));
    case ftInteger: case ftBoolean: case ftFloat: case ftCurrency: case ftDate: case ftTime: case ftDateTime:
        return access->SqlTypeName(p->DataType, p->Size);
    case ftSmallint: case ftWord: return QStringLiteral("smallint");
    case ftAutoInc: return access->SqlTypeName(ftInteger, 0);
    case ftLargeint: return QStringLiteral("bigint");
    // A precision of 0 falls back to 18 digits, so Precision 0 with NumericScale 4 declares
    // numeric(18,4).
    case ftBCD: return QStringLiteral("numeric(%1,%2)").arg(QString::number(p->Precision ? p->Precision : 18), QString::number(p->NumericScale));
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: return QStringLiteral("varbinary(max)");
    default: return QStringLiteral("sql_variant");
    }
}

QString variableName(const TParam *p)
{
    return QStringLiteral("@DBK_SYS_VAR_") + TransliterateToIdentifier(p->Name);
}

} // namespace dbrequest_exec_cpp

// Loads the query either with the lines as they are or with each parameter replaced by a server
// variable that is declared and set at the top. The values, types and sizes in params_ are handed
// over last, once the final text is in place.
void TDBRequest::PrepareQuery(const QStringList &lines)
{
    // gfsOn converts whatever the default says, gfsGlobal follows the default, and gfsOff leaves
    // the text alone.
    bool convert = ConvertParamsIntoVarsState == gfsOn ||
                   (ConvertParamsIntoVarsState == gfsGlobal && ConvertParamsIntoVarsDefault());
    TStringList *sql = query_->SQL();
    if (!convert) {
        sql->Assign(lines);
    } else {
        sql->BeginUpdate();
        QString text = lines.join(QStringLiteral("\r\n"));
        // This must come before the set lines are added: run afterwards, it would replace their
        // :name markers too and leave no parameter to bind.
        for (int i = 0; i < params_.Count(); ++i)
            text = ReplaceSqlParam(text, params_.Items(i)->Name, dbrequest_exec_cpp::variableName(params_.Items(i)));
        sql->SetText(text);
        for (int i = params_.Count() - 1; i >= 0; --i) {
            TParam *p = params_.Items(i);
            const QString type = dbrequest_exec_cpp::variableType(dbAccess_, p);
            // The type text is already taken above, so the memo is still declared as a long
            // varchar while its value is bound as a string.
            if (p->DataType == ftMemo)
                p->DataType = ftString;
            const QString var = dbrequest_exec_cpp::variableName(p);
            sql->Insert(0, QStringLiteral("set %1 = :%2").arg(var, p->Name));
            sql->Insert(0, QStringLiteral("declare %1 %2").arg(var, type));
        }
        sql->EndUpdate();
    }
    query_->Params().AssignValues(params_);
    for (int i = 0; i < query_->Params().Count(); ++i) {
        TParam *qp = query_->Params().Items(i);
        if (TParam *p = params_.FindParam(qp->Name)) {
            qp->DataType = p->DataType;
            qp->Size = p->Size;
        }
    }
}

void TDBRequest::CompileAndPrepare()
{
    Compile();
    compiled_ = true;
    PrepareQuery(compiledSQL_.ToStringList());
}

qint64 TDBRequest::Execute()
{
    return RunInTransaction(*dbAccess_->Connection(), [&] { return query_->ExecSQL(); });
}

qint64 TDBRequest::ExecSQL()
{
    CheckDBAccess();
    if (sql_.Count() == 0 || sql_.Text().trimmed().isEmpty())
        RaiseDBKernelError(QStringLiteral("No SQL statement available."));
    PrepareQuery(sql_.ToStringList());
    return Execute();
}

// Compiles with UpdateTarget set and runs the result. The inner block ends before Execute, so the
// target is cleared and compiled_ reset even when compiling throws; by then the query holds its
// text, and the target form is not taken for the request's ordinary compiled text.
qint64 TDBRequest::ExecuteWithText(const QString &target)
{
    CheckDBAccess();
    UpdateTarget = target;
    {
        const auto cleanUp = OnScopeExit([&] {
            UpdateTarget.clear();
            compiled_ = false;
        });
        CompileAndPrepare();
    }
    return Execute();
}

void TDBRequest::ExecIntoTempTable(const QString &tempTable)
{
    CheckDBAccess();
    if (dbAccess_->GetServerType() == 2)
        return;
    // Items not meant for the temp table are left out of this compile only. The clean-up sets
    // Excluded to false on all items, whatever it was before the call.
    for (int i = 0; i < select_->Count(); ++i)
        select_->GetItem(i)->Excluded = !select_->GetItem(i)->UseInTempTableResult;
    {
        const auto cleanUp = OnScopeExit([&] {
            for (int i = 0; i < select_->Count(); ++i)
                select_->GetItem(i)->Excluded = false;
            compiled_ = false;
        });
        Compile(ParamNames, tempTable, false, ParamCounter);
    }
    PrepareQuery(compiledSQL_.ToStringList());
    // Runs the query directly rather than through Execute, so this method opens no transaction
    // level of its own.
    query_->ExecSQL();
}

bool TDBRequest::SetAsyncExecute(bool value)
{
    query_->SetAsyncExecute(value);
    return query_->GetAsyncExecute();
}

// One value shared by all requests and writable through the reference; zero or less means
// NodeSwitch has nothing to do.
double &TDBRequest::StayOnMainUntil()
{
    static double until = 0;
    return until;
}

double &TDBRequest::SwitchBackDelaySeconds()
{
    static double delay = 10;
    return delay;
}

// Moves a secondary-node request to the main node while the shared time lies ahead, and back once
// it has passed. With the time at 12:00:10, a call at 12:00:05 moves it to main and one at
// 12:00:11 returns it. TemporarilyOnMain marks the moved requests, so one that was on main anyway
// is never sent to the secondary.
void TDBRequest::NodeSwitch()
{
    if (StayOnMainUntil() <= 0 || !(runOnSecondary_ || TemporarilyOnMain))
        return;
    const TDateTime now = Now();
    if (now > StayOnMainUntil()) {
        if (TemporarilyOnMain) {
            SetRunOnSecondary(true);
            TemporarilyOnMain = false;
            if (TraceEnabled)
                GetBaseLog().WriteText(QStringLiteral("request ") + Title + QStringLiteral(" switched back to secondary node ") +
                                       FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), now));
        }
    } else if (runOnSecondary_) {
        SetRunOnSecondary(false);
        TemporarilyOnMain = true;
        if (TraceEnabled)
            GetBaseLog().WriteText(QStringLiteral("request ") + Title + QStringLiteral(" switched to main node at ") +
                                   FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), now));
    }
}
