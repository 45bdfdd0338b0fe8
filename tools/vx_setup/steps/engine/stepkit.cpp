// The step kit: the routines that step sources share.
#include "tools/vx_setup/steps/engine/stepkit.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "tools/vx_setup/modules/webplan.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/support/resloader.h"

// Runs SQL, reads rows and rewrites stored data for the setup steps, on the step access or the
// requests reached through dm. The text builders return a statement without running it; the caller
// passes it to one of the runners. RunProcedures, RunMssqlProcedureResource, RebuildWebPlan and
// RewriteEveryRightsProfile end by invalidating the metadata cache, which an exception on the way
// skips. The runners on a request or a light query leave that cache alone, so a step that changes
// tables through them must see to it itself.
void RunThroughRequest(TDBRequest *Request, const QString &Text)
{
    Request->SQL().SetText(Text);
    Request->ExecSQL();
    Request->SQL().Clear();
}

void RunThroughRequest(TDBRequest *Request, const QStringList &Lines)
{
    // Add appends, so text left by a statement that threw would otherwise run again ahead of these
    // lines.
    Request->SQL().Clear();
    for (const QString &line : Lines)
        Request->SQL().Add(line);
    Request->ExecSQL();
    Request->SQL().Clear();
}

void RunThroughRIns(TdmMedicine &dm, const QString &Text) { RunThroughRequest(dm.RIns, Text); }

void RunThroughRIns(TdmMedicine &dm, const QStringList &Lines) { RunThroughRequest(dm.RIns, Lines); }

void RunOnLightQuery(TdmMedicine &dm, const QString &Sql)
{
    TLightQuery query;
    query.SetAccess(dm.StepAccess());
    // Set before the SQL goes in. ParamCheck keeps its default here, while OpenQuery turns it off
    // too.
    query.MacroCheck = false;
    query.SetSQL(Sql);
    query.ExecSQL();
}

QStringList LookupLines(const char *Keys, const char *Values)
{
    // Keys are read as Latin-1 but captions as UTF-8, so letters outside Latin-1 belong in Values
    // alone.
    return {QStringLiteral("LookupKeys=") + QLatin1String(Keys),
            QStringLiteral("LookupValues=") + QString::fromUtf8(Values)};
}

bool OnMssql(TdmMedicine &dm) { return dm.StepAccess()->GetServerType() == 1; }

QString DropProcedureText(const QString &Name)
{
    // The bracketed name serves twice: as a quoted literal for object_id and as the identifier
    // after drop. Both go in through one arg call, which replaces in a single pass, so a "%2"
    // inside a name stays as it is.
    const QString object = QStringLiteral("[dbo].") + SqlBracketedName(Name);
    return QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(%1) and "
                          "OBJECTPROPERTY(id, N'IsProcedure') = 1)\r\n  drop procedure %2")
        .arg(SqlNStr(object), object);
}

void RunProcedures(TdmMedicine &dm, const QStringList &Texts)
{
    dm.RunMssqlInTransaction(Texts, TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

QVariant TStepRows::Value(int Row, const QString &Name) const
{
    // OpenRows stores the names upper-cased, so raising the sought name makes the search ignore
    // letter case. Of two columns with the same name the first is found. Row is not checked and
    // must lie between 0 and Count() - 1.
    const int at = int(Names.indexOf(Name.toUpper()));
    return at < 0 ? QVariant() : Values[Row][at];
}

TStepRows OpenRows(TdmMedicine &dm, const QString &Sql)
{
    const std::unique_ptr<TLightQuery> q = OpenQuery(dm.StepAccess(), Sql);
    TStepRows rows;
    // Names and the values of each row are filled in the same field order; Value relies on this
    // when it uses a position in Names as the index into a row.
    for (int f = 0; f < q->GetFieldCount(); ++f)
        rows.Names << q->GetField(f)->FieldName().toUpper();
    for (q->First(); !q->Eof(); q->Next()) {
        QVariantList values;
        for (int f = 0; f < q->GetFieldCount(); ++f)
            values << q->GetField(f)->Value();
        rows.Values << values;
    }
    q->Close();
    return rows;
}

std::unique_ptr<TLightQuery> OpenQuery(TDBAccess *Access, const QString &Sql)
{
    auto q = std::make_unique<TLightQuery>();
    q->SetAccess(Access);
    // Both checks go off before the text is set, so a colon or a macro sign in a literal such as
    // '12:30' reaches the server unchanged.
    q->MacroCheck = false;
    q->ParamCheck = false;
    q->SetSQL(Sql);
    q->Open();
    return q;
}

QStringList TextLines(const QString &Text)
{
    TStringList l;
    l.SetText(Text);
    return l.ToStringList();
}

std::unique_ptr<TDBCache> NewCache(TdmMedicine &dm) { return TStepHelpers::NewWriteThroughCache(dm.DBR()); }

std::unique_ptr<TDBCache> LoadAll(TdmMedicine &dm, const QString &Table, const QString &Fields)
{
    return TStepHelpers::LoadWholeTable(dm.DBR(), Table, Fields);
}

void RunActViewVersion(TdmMedicine &dm, TDBRequest *Request, int Number, void (TdmMedicine::*After)(TObject *, bool &))
{
    // The view is described from the metadata of the tables it shows.  The
    // act table comes with the accounting of these installations, not from
    // a step: without it there is no view to make, and a new database goes
    // on with the later steps.
    dm.StepAccess()->LoadMetadata();
    if (!dm.StepAccess()->FindTableProps(QStringLiteral("CPMAIN"))) {
        if (dm.Log)
            dm.Log(Request->ViewName + QStringLiteral(" not created: the database has no table CPMAIN."));
        return;
    }
    auto version = std::make_unique<TDBVersion>(&dm);
    version->SetAccess(dm.StepAccess());
    version->Version = Number;
    // After is a member pointer, called on dm itself. The lambda holds dm by reference, which
    // holds good because the version ends with this function.
    version->AfterExecute = [&dm, After](TObject *sender, bool &cont) { (dm.*After)(sender, cont); };
    Request->SetDBVersion(version.get());
    Request->SetDBAccess(dm.StepAccess());
    // Declared after version and so run before version is destroyed, also when Execute throws: the
    // request is not left pointing at a freed version. The access set on the request stays.
    const auto unbind = OnScopeExit([Request] { Request->SetDBVersion(nullptr); });
    version->Execute();
}

QList<const TTableProps *> OwnTables(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    QList<const TTableProps *> tables;
    // A missing list gives an empty result. The pointers returned are the access's own objects,
    // not copies, and the caller must not delete them.
    for (int i = 0; access->TablePropsList && i < access->TablePropsList->Count(); ++i) {
        const TTableProps *t = access->TablePropsList->GetItem(i);
        if (t && t->BaseTable.trimmed().isEmpty() && !t->IsView)
            tables << t;
    }
    return tables;
}

TProfilesRewritten RewriteEveryRightsProfile(TdmMedicine &dm,
                                             const std::function<void(TRTProfile &Profile, bool User)> &Change)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    // Needed before the first LoadFromText, so that the profiles are read against a schema that
    // holds the domain rights.
    RegisterDomainRightsSchema();
    // The row's new DATA posted; the data set then stands on that row again.
    const auto store = [](TDBCache &rows, const char *keyField, TRTProfile &profile) {
        // Read before the edit, as the key is needed to find the row again after Post.
        const int id = rows.FieldByName(QLatin1String(keyField))->AsInteger();
        rows.Edit();
        rows.FieldByName(QStringLiteral("DATA"))->SetValue(profile.SaveToText());
        rows.Post();
        // The loops call Next from here, so the stored row must be the current one. FindKey
        // searches by the index, which is why both data sets are indexed on their key field.
        rows.FindKey({id});
    };
    TProfilesRewritten done;
    std::unique_ptr<TDBCache> roles = LoadAll(dm, QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,DATA"));
    roles->SetIndexFieldNames(QStringLiteral("RT_ROLE_ID"));
    access->InTransaction([&] {
        std::unique_ptr<TDBCache> users =
            LoadAll(dm, QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,RT_ROLE_ID,DATA"));
        users->SetIndexFieldNames(QStringLiteral("RT_USER_ID"));
        // Users go before roles while the roles data set still holds the old texts. In the other
        // order a user's profile would be loaded over a role already changed.
        for (users->First(); !users->Eof(); users->Next()) {
            const int roleId = users->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger();
            if (!roles->FindKey({roleId})) {
                const QString message = QStringLiteral("Роль [") + QString::number(roleId) +
                                        QStringLiteral("] пользователя не найдена");
                ShowInfoMessage(message);
                if (dm.Log)
                    dm.Log(message);
                continue;
            }
            TRTUserProfile profile(QStringLiteral("RT_ROLE"));
            profile.SetUserId(users->FieldByName(QStringLiteral("RT_USER_ID"))->AsInteger());
            profile.SetRoleId(roleId);
            // The role's text comes from the row that FindKey above made current, so nothing may
            // move roles in between.
            profile.LoadFromText(users->FieldByName(QStringLiteral("DATA"))->AsBytes(),
                                 roles->FieldByName(QStringLiteral("DATA"))->AsBytes());
            Change(profile, true);
            store(*users, "RT_USER_ID", profile);
            ++done.Users;
        }
        for (roles->First(); !roles->Eof(); roles->Next()) {
            TRTProfile profile(QStringLiteral("RT_ROLE"));
            profile.SetId(roles->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger());
            profile.LoadFromText(roles->FieldByName(QStringLiteral("DATA"))->AsBytes());
            Change(profile, false);
            store(*roles, "RT_ROLE_ID", profile);
            // Counts profiles stored, even where Change altered nothing: three users, one without
            // a role row, and two roles give Users 2 and Roles 2.
            ++done.Roles;
        }
    });
    dm.InvalidateMetadataCache();
    return done;
}

TProfilesRewritten RaiseRightInEveryProfile(TdmMedicine &dm, const QString &Right,
                                            const std::function<int(int Level, int Highest)> &Raise)
{
    return RewriteEveryRightsProfile(dm, [&](TRTProfile &profile, bool user) {
        const IRTValuePtr value = profile.GetValue(Right);
        // A value the user takes from the role is left alone here; the role pass changes it where
        // it is stored.
        if (!value || value->IsNull() || (user && !value->IsOwn()))
            return;
        const int level = value->AsEnum();
        const int raised = Raise(level, value->ValueClass()->MaxValue());
        // With a highest level of 3, a Raise that adds one up to the highest turns 2 into 3 and
        // leaves 3 unset. The result is narrowed to 8 bits, so Raise must stay within 0 to 255:
        // 256 would be set as 0.
        if (raised != level)
            value->SetAsEnum(quint8(raised));
    });
}

QString DropFunctionText(const QString &Name)
{
    // One xtype list covers the three kinds, where OBJECTPROPERTY has a separate property for
    // each.
    const QString object = QStringLiteral("[dbo].") + SqlBracketedName(Name);
    return QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(%1) and xtype in (N'FN', "
                          "N'IF', N'TF'))\r\n  drop function %2")
        .arg(SqlNStr(object), object);
}

QString DropTriggerText(const QString &Name)
{
    const QString object = QStringLiteral("[dbo].") + SqlBracketedName(Name);
    return QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(%1) and "
                          "OBJECTPROPERTY(id, N'IsTrigger') = 1)\r\n  drop trigger %2")
        .arg(SqlNStr(object), object);
}

QString GrantToPublicText(const QString &Name)
{
    // Dropping a routine removes its grants, so this runs after each re-creation. EXECUTE suits
    // procedures and scalar functions; SQL Server grants SELECT on table-valued ones.
    return QStringLiteral("GRANT EXECUTE ON [dbo].%1 TO [public]").arg(SqlBracketedName(Name));
}

void RegisterBarCodeTable(TdmMedicine &dm, const QString &Code, const QString &Table, const QString &Remark,
                          int DefaultAction)
{
    // The test and the insert travel as one T-SQL batch, since @ID lives no longer than its batch.
    // The code is matched by like, so "_" and "%" in it act as wildcards. DefaultAction is turned
    // into a string because the arg call that fills all places in one pass takes strings.
    RunOnLightQuery(dm, QStringLiteral("if not exists(select * from BC_REGISTER_TABLES where TABLE_CODE like %1)\n"
                                       "begin\n"
                                       "  declare @ID int\n"
                                       "  exec up_Get_ID %2, 1, @ID output\n"
                                       "  insert into BC_REGISTER_TABLES (BC_REGISTER_TABLES_ID, TABLE_NAME, "
                                       "TABLE_CODE, BAR_CODE_TYPE, TABLE_CODE_TYPE, REMARK, IS_SYSTEM, DEF_ACTION) "
                                       "values (@ID, %3, %1, 0, 0, %4, 1, %5)\n"
                                       "end")
                            .arg(SqlStr(Code), SqlStr(QStringLiteral("BC_REGISTER_TABLES")), SqlStr(Table),
                                 SqlStr(Remark), QString::number(DefaultAction)));
}

void RunBatchedResource(TdmMedicine &dm, const char *Table, const char *Resource, const char *Suffix)
{
    // The key column follows from the table name: RT_ROLE gives RT_ROLE_ID. A table with a
    // differently named key cannot go through here.
    const QString name = QLatin1String(Table);
    dm.RunBatchedUpdate(name, name + QStringLiteral("_ID"), ResourceText(QLatin1String(Resource)),
                        QLatin1String(Suffix));
}

void RunMssqlProcedureResource(TdmMedicine &dm, const char *Resource)
{
    dm.RunMssqlInTransaction({ResourceProcedureText(QLatin1String(Resource))}, TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

void AppendSysActions(TdmMedicine &dm, std::initializer_list<std::pair<const char *, const char *>> Actions)
{
    dm.StepAccess()->LoadMetadata();
    std::unique_ptr<TDBCache> actions = NewCache(dm);
    // The range takes in the whole table, up to the largest 32-bit integer, so that the search
    // below sees the codes already stored.
    TStepHelpers::LoadWholeRange(actions.get(), QStringLiteral("KRN_SYS_ACTION"), QStringLiteral("ACTION_ID"), {0},
                                 {2147483647});
    // FindKey below searches by this index, so it has to be set before the loop.
    actions->SetIndexFieldNames(QStringLiteral("ACTION_CODE"));
    for (const auto &[code, name] : Actions) {
        // An existing action keeps its stored name, even when the name given here differs.
        if (actions->FindKey({QString::fromLatin1(code)}))
            continue;
        actions->Append();
        actions->FieldByName(QStringLiteral("ACTION_CODE"))->SetValue(QString::fromLatin1(code));
        actions->FieldByName(QStringLiteral("ACTION_NAME"))->SetValue(QString::fromUtf8(name));
        actions->Post();
    }
}

QStringList WebPlanCreateComponents(int Last)
{
    QStringList names{QStringLiteral("lqWebPlanDrop")};
    // Last 3 gives four names, the drop and then 1 to 3; Last 0 gives the drop alone.
    for (int i = 1; i <= Last; ++i)
        names << QStringLiteral("lqWebPlanCreate%1").arg(i);
    return names;
}

void RebuildWebPlan(TdmMedicine &dm, const QStringList &Names)
{
    QStringList components;
    for (const QString &name : Names) {
        // A name with no routine behind it is taken as a component itself, so both kinds can be
        // mixed in Names. Each routine is expanded in its place, which keeps the order: a drop
        // listed first still runs first.
        const QStringList routine = TdmWebPlan::RoutineComponents(name);
        components << (routine.isEmpty() ? QStringList{name} : routine);
    }
    if (OnMssql(dm)) {
        TDBAccess *access = dm.StepAccess();
        access->InTransaction([&] {
            TdmWebPlan *web = dmWebPlan();
            // The module gets its access before it runs anything: its statements must go through
            // the access whose transaction is open here, or a rollback would not undo them.
            web->Access = access;
            web->RunComponents(components);
        });
    }
    dm.InvalidateMetadataCache();
}
