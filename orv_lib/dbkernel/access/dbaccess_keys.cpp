// New keys from the server's counters (up_get_id) through the access's key
// pool, and the nested transactions of the access.
#include "orv_lib/common/data/idpool.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/permissions.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/cleanup.h"

int TDBAccess::GetID(const QString &keyName, const QString &ignored, int count)
{
    (void)ignored;
    return IDPool->GetID(keyName, count);
}

int TDBAccess::FetchIDs(const QString &keyName, int count)
{
    if (GetServerType() == 2)
        RaiseDBKernelUserAbort(QStringLiteral("GetID for Oracle now not supports."));
    const auto fetch = [&]() {
        // The key routine writes its counters alone, nothing a run keeps.
        const TRunCache::TOwnWrite own(RunCache());
        TLightQuery q;
        q.SetAccess(this);
        q.ParamCheck = false;
        q.MacroCheck = false;
        q.SetSQL(QStringLiteral("declare @P1 int\r\n"
                                "exec up_get_id  @KeyName = %1, @Shift = %2, @ID = @P1 output\r\n"
                                "select @P1 Result")
                     .arg(SqlStr(keyName), QString::number(qMax(count, 1))));
        q.Open();
        return q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("Result"))->AsInteger();
    };
    int result = fetch();
    if (result == 1 && InitKeyValue(keyName) > 0)
        result = fetch();
    if (result == 0)
        RaiseDBKernelError(QStringLiteral("GetID for key %1 failed.").arg(keyName));
    return result;
}

QString TDBAccess::GetKeyField(const QString &keyName)
{
    if (const TTableProps *t = FindTableProps(keyName)) {
        if (t->KeyFields.contains(QLatin1Char(',')))
            RaiseDBKernelError(QStringLiteral("GetID capability not supported for complex keys"));
        const TFieldProps *f = t->FindField(t->KeyFields.trimmed());
        if (!f || (f->DataType != dtInteger && f->DataType != dtAutoinc))
            RaiseDBKernelError(QStringLiteral("GetID supports only integer datatypes."));
        return f->FieldName;
    }
    if (keyName.compare(QLatin1String("DBUSER"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DBUSER_ID");
    return QString();
}

int TDBAccess::InitKeyValue(const QString &keyName)
{
    const QString key = GetKeyField(keyName);
    if (key.isEmpty())
        return 0;
    if (GetServerType() == 2) {
        try {
            TLightQuery q;
            q.SetAccess(this);
            q.ParamCheck = false;
            q.MacroCheck = false;
            q.SetSQL(QStringLiteral("select * from ID_VALUES where KEY_NAME = Upper(%1)").arg(SqlStr(keyName)));
            q.Open();
            if (!q.IsEmpty())
                return 0;
            q.Close();
            q.SetSQL(QStringLiteral("select max(%1) id from %2").arg(SqlName(key), SqlQualifiedName(keyName)));
            q.Open();
            const int id = q.FieldByName(QStringLiteral("id"))->AsInteger();
            q.Close();
            q.SetSQL(QStringLiteral("insert into ID_VALUES(KEY_NAME,LAST_VALUE) values(%1,%2)")
                         .arg(SqlStr(keyName), QString::number(id)));
            return int(q.ExecSQL());
        } catch (const std::exception &) {
            return 0;
        }
    }
    TLightQuery *q = InternalQuery();
    q->Close();
    q->MacroCheck = false;
    q->SetSQL(QStringLiteral("declare @id int\r\n"
                             "if exists(select * from dbo.sysobjects where id = object_id(%1) and sysstat & 0xf = 3)\r\n"
                             "begin\r\n"
                             "  select @id = IsNull(max(%2),0) + 1 from %3\r\n"
                             "  exec ids_set_value :KEY_NAME, @id\r\n"
                             "  select 1\r\n"
                             "end\r\n"
                             "else\r\n"
                             "  select 0")
                  .arg(SqlStr(keyName), SqlName(key), SqlQualifiedName(keyName)));
    q->ParamByName(QStringLiteral("KEY_NAME"))->SetAsString(keyName);
    int result = 0;
    {
        const auto cleanUp = OnScopeExit([&] {
            q->Close();
            q->MacroCheck = true;
            q->SetSQL(QString());
        });
        q->Open();
        result = q->IsEmpty() ? 0 : q->GetField(0)->AsInteger();
    }
    return result;
}

void TDBAccess::StartTransaction(int ignored)
{
    (void)ignored;
    Connection()->StartTransaction();
}

void TDBAccess::Commit() { Connection()->Commit(); }

void TDBAccess::Rollback()
{
    // Keys fetched inside the transaction go back with it: never reuse them.
    IDPool->ResetPool(QString());
    Connection()->Rollback();
}
