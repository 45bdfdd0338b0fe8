/*
 * Describes the tables and the view behind the user rights as component trees and executes them on
 * a database. Each data module makes its versions first and then the table descriptions or
 * requests bound to them. The Run functions create a module, adjust it where needed, set the
 * access, execute one version and let the module go. TdmRTEXTSetup only fills in its two versions;
 * no Run function here executes them.
 */
#include "tools/vx_setup/modules/rtsetup.h"

#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/rights/rtprofile.h"
#include "tools/vx_setup/modules/tablebuilder.h"

#include <memory>

namespace rtsetup_cpp {

// The version belongs to `owner`, so callers keep a plain pointer that is good only while the
// owner lives. It comes back without an access, which has to be set before Execute.
TDBVersion *newVersion(TComponent *owner, const char *name, int number, const QString &module)
{
    auto *v = new TDBVersion(owner);
    v->SetName(QLatin1String(name));
    v->Version = number;
    v->ModuleName = module;
    return v;
}

// The request of MED_GROUP_VIEW in form `step` (1 to 3).
TDBRequest *groupViewRequest(TComponent *owner, const char *name, int step, TDBVersion *version)
{
    // The forms are cumulative: form 1 has seven select items, form 2 appends an eighth and form 3
    // a ninth.
    auto *r = new TDBRequest(owner);
    r->SetName(QLatin1String(name));
    r->SetDBVersion(version);
    r->ViewName = QStringLiteral("MED_GROUP_VIEW");
    r->ViewTitle = QStringLiteral("Группы пациентов");
    TFromItem *from = r->From().Add();
    from->SetTableName(QStringLiteral("MEDECINS"));
    from->SetUpdates(true);
    // Returns the new item so that the caller can set what the helper leaves alone, as the
    // expression column below does. With `shown` false the column is still selected and only its
    // display mode is hidden.
    auto column = [r](const QString &text, const QString &alias, bool shown) {
        TSelectItem *s = r->Select().Add();
        s->SetText(text);
        // A leading bracket marks an expression, which gets no table of origin: "NOM" gets
        // MEDECINS, "(MEDECINS_ID)" gets none. A new expression given to this helper has to start
        // with "(" as well.
        if (!text.startsWith(QLatin1Char('(')))
            s->SetOrigin(QStringLiteral("MEDECINS"));
        s->SetAlias(alias);
        s->DisplayMode = shown ? dmDefault : dmHide;
        return s;
    };
    column(QStringLiteral("MEDECINS_ID"), QStringLiteral("MEDECINS_ID"), true);
    column(QStringLiteral("NOM"), QStringLiteral("NOM"), true);
    column(QStringLiteral("PRENOM"), QStringLiteral("PRENOM"), true);
    column(QStringLiteral("SYSTEM_FLAGS"), QStringLiteral("SYSTEM_FLAGS"), false);
    column(QStringLiteral("ACCESS_CODE"), QStringLiteral("ACCESS_CODE"), false);
    column(QStringLiteral("LOGIN"), QStringLiteral("LOGIN"), false);
    // The users' key is selected a second time, in brackets, under the view's name plus _ID. The
    // expression flag, title and type are set by hand because the helper does not set them.
    TSelectItem *id = column(QStringLiteral("(MEDECINS_ID)"), QStringLiteral("MED_GROUP_VIEW_ID"), false);
    id->IsExpr = true;
    id->Title = QStringLiteral("MED_GROUP_VIEW_ID");
    id->DataType = dtInteger;
    if (step >= 2)
        column(QStringLiteral("RM_DATABASES_ID"), QStringLiteral("RM_DATABASES_ID"), false);
    if (step >= 3)
        column(QStringLiteral("ARCHIVE"), QStringLiteral("ARCHIVE"), true);
    // Leaves out the users whose flags contain "US" anywhere. In SQL a null SYSTEM_FLAGS makes the
    // condition unknown, so such a row is left out too.
    TWhereItem *w = r->Where().Add();
    w->SetText(QStringLiteral("not (SYSTEM_FLAGS like '%US%')"));
    return r;
}

void runUpgradeStep(TDBAccess *access, int step)
{
    // The module builds all three versions and requests, though only the pair chosen by `step` is
    // used. The unique_ptr deletes the module on return and also when Execute throws.
    std::unique_ptr<TdmRTUpgrade> dm(CreateDataModule<TdmRTUpgrade>());
    // The two arrays run in parallel: step 2 takes index 1 in both, DBVer2 and Request2, which the
    // constructor has bound together. `step` must be 1 to 3, since it indexes them directly.
    TDBVersion *versions[] = {dm->DBVer, dm->DBVer2, dm->DBVer3};
    TDBRequest *requests[] = {dm->Request, dm->Request2, dm->Request3};
    // Request and version each hold an access of their own, so both are set before Execute.
    requests[step - 1]->SetDBAccess(access);
    versions[step - 1]->SetAccess(access);
    versions[step - 1]->Execute();
}

} // namespace rtsetup_cpp

TdmRTStruct::TdmRTStruct(QObject *owner) : TDataModule(owner)
{
    // The builder is only a local helper. The descriptions it makes are owned by this module, so
    // the pointers taken from Table() below outlive it.
    TTableBuilder b(this);
    SetName(QStringLiteral("dmRTStruct"));
    // The version has to exist before the first table: the builder raises EDBKernelError for a
    // table declared without one.
    dbVer = rtsetup_cpp::newVersion(this, "dbVer", 0, QStringLiteral("DBKernel"));

    // Named replaces the generated component name, here tsRT_ROLE_v0. The custom text starts with
    // the "Label" line made from the caption, and the MultiLabel line follows it.
    tsRtRole = &b.ForVersion(dbVer).CreateTable("RT_ROLE", "Роли пользователей")
                   .Named("tsRtRole")
                   .Custom("MultiLabel=Роли пользователей")
                   .AddField("RT_ROLE_ID", st::Integer, "RH")
                   .AddField("CODE", st::String(30), "R", "Роль")
                   .AddField("DATA", st::Blob, "H")
                   .Pk("RT_ROLE_ID")
                   .Idx("RT_ROLE_CODE", "CODE", "U")
                   .Table();

    // AdaptUserTable finds its targets by position, so USER_ID must stay the second field,
    // idxRT_USER_ID the second index (after the primary key) and the link to USER the first link.
    // The unique index allows one row per user. Deleting a user takes the row along, while a role
    // still in use cannot be deleted.
    tsRtUser = &b.ForVersion(dbVer).CreateTable("RT_USER", "Права пользователей")
                   .Named("tsRtUser")
                   .Custom("StatHidden=1")
                   .AddField("RT_USER_ID", st::Integer, "RH")
                   .AddField("USER_ID", st::Integer, "R")
                   .AddField("RT_ROLE_ID", st::Integer, "R", "", {" "})
                   .AddField("DATA", st::Blob, "H")
                   .Pk("RT_USER_ID")
                   .Idx("idxRT_USER_ID", "USER_ID", "U")
                   .Link("USER_ID", "USER", daCascade)
                   .Link("RT_ROLE_ID", "RT_ROLE", daRestrict)
                   .Table();

    tsRtGlob = &b.ForVersion(dbVer).CreateTable("RT_GLOB", "Глобальные права")
                   .Named("tsRtGlob")
                   .AddField("RT_GLOB_ID", st::Integer, "RH", "Роли пользователей")
                   .AddField("DATA", st::Blob, "H")
                   .Pk("RT_GLOB_ID")
                   .Table();
}

void TdmRTStruct::AdaptUserTable(const QString &userTable)
{
    // With "MEDECINS" the key becomes MEDECINS_ID, and the field, the link and the index all
    // change to it together; changing only some would leave them naming a column that RT_USER does
    // not have. The index keeps its own name.
    const QString key = userTable + QStringLiteral("_ID");
    tsRtUser->Fields->GetItem(1)->FieldName = key;
    TLinkItem *link = tsRtUser->Links->GetItem(0);
    link->MasterTable = userTable;
    link->MasterFields = key;
    tsRtUser->Indexes->GetItem(1)->IndexFields = key;
}

TdmRTEXTSetup::TdmRTEXTSetup(QObject *owner) : TModuleSetup(owner)
{
    TTableBuilder b(this);
    SetName(QStringLiteral("dmRTEXTSetup"));
    // Both versions are made before any table, and each chain below names its version again, so a
    // table's version does not depend on where its chain stands.
    V1 = rtsetup_cpp::newVersion(this, "V1", 1, QStringLiteral("RT_EXT"));
    V2 = rtsetup_cpp::newVersion(this, "V2", 2, QStringLiteral("RT_EXT"));

    // No caption is passed, so the builder adds no "Label" line; the label comes from the custom
    // line instead. PARENT_NODE_ID is not required, so a node can stand without a parent.
    b.ForVersion(V1).CreateTable("RT_NODE")
        .Named("tsRtNode")
        .Custom("label=Перечень прав")
        .AddField("RT_NODE_ID", st::Autoinc, "R")
        .AddField("RIGHT_CODE", st::String(100), "R", "", {"label=Код права"})
        .AddField("PARENT_NODE_ID", st::Integer)
        .AddField("NODE_LEVEL", st::Integer, "R", "", {"label=Уровень"})
        .AddField("SHORT_NAME", st::String(255), "R", "", {"label=Название"})
        .AddField("LONG_NAME", st::Memo, "R", "", {"label=Полное название"})
        .AddField("FOLDER", st::Logical, "R", "", {"label=Папка"})
        .AddField("NODE_INDEX", st::Integer, "", "", {"label=Индекс"})
        .Pk("RT_NODE_ID");

    // Pairs two nodes with a level. The unique index allows each pair once, and deleting a node
    // removes the pairs that name it on either side.
    b.ForVersion(V1).CreateTable("RT_TREE")
        .Named("tsRtTree")
        .Custom("label=Дерево прав")
        .AddField("RT_TREE_ID", st::Autoinc, "R")
        .AddField("MAIN_NODE_ID", st::Integer, "R")
        .AddField("CHILD_NODE_ID", st::Integer, "R")
        .AddField("CHILD_LEVEL", st::Integer, "R")
        .Pk("RT_TREE_ID")
        .Idx("uidxRtTree1", "MAIN_NODE_ID,CHILD_NODE_ID", "U")
        .Link("MAIN_NODE_ID", "RT_NODE", daCascade)
        .Link("CHILD_NODE_ID", "RT_NODE", daCascade);

    b.ForVersion(V1).CreateTable("RT_VALUE")
        .Named("tsRtValue")
        .Custom("label=Значения прав")
        .AddField("RT_VALUE_ID", st::Autoinc, "R")
        .AddField("RTVALUE_CLASS", st::String(50), "R", "", {"label=Имя класса"})
        .AddField("VALUE", st::Integer, "R", "", {"label=Индекс"})
        .AddField("LABEL", st::String(50), "R", "", {"label=Значение"})
        .Pk("RT_VALUE_ID");

    // The unique index gives a role at most one row, and so at most one value, per node. RT_ROLE
    // is not declared in this module but in TdmRTStruct.
    b.ForVersion(V1).CreateTable("RT_ROLE_EXT")
        .Named("tsRtRoleExt")
        .Custom("label=Выгруженные права роли")
        .AddField("RT_ROLE_EXT_ID", st::Autoinc, "R")
        .AddField("RT_ROLE_ID", st::Integer, "R")
        .AddField("RT_NODE_ID", st::Integer, "R")
        .AddField("RT_VALUE_ID", st::Integer)
        .Pk("RT_ROLE_EXT_ID")
        .Idx("uidxRtRole1", "RT_ROLE_ID,RT_NODE_ID", "U")
        .Link("RT_NODE_ID", "RT_NODE", daCascade)
        .Link("RT_VALUE_ID", "RT_VALUE", daCascade)
        .Link("RT_ROLE_ID", "RT_ROLE", daCascade, "R");

    // RT_USER_ID is the key of a row in RT_USER, not the key of the users' table itself.
    b.ForVersion(V1).CreateTable("RT_USER_EXT")
        .Named("tsRtUserExt")
        .Custom("label=Выгруженные права пользователя")
        .AddField("RT_USER_EXT_ID", st::Autoinc, "R")
        .AddField("RT_USER_ID", st::Integer, "R")
        .AddField("RT_NODE_ID", st::Integer, "R")
        .AddField("RT_VALUE_ID", st::Integer)
        .Pk("RT_USER_EXT_ID")
        .Idx("uidxRtUser1", "RT_USER_ID,RT_NODE_ID", "U")
        .Link("RT_NODE_ID", "RT_NODE", daCascade, "R")
        .Link("RT_VALUE_ID", "RT_VALUE", daCascade, "R")
        .Link("RT_USER_ID", "RT_USER", daCascade, "R");

    b.ForVersion(V2).CreateTable("RT_REPORT")
        .Named("tsRtReport")
        .Custom("label=Отчёты")
        .AddField("RT_REPORT_ID", st::Autoinc, "R")
        .AddField("REPORT_FILE", st::String(255), "R", "Файл отчёта")
        .AddField("REPORT_CAPTION", st::String(255), "R", "Название отчёта")
        .AddField("BATCH_REPORT", st::Logical, "R", "Пакетный отчёт")
        .Pk("RT_REPORT_ID");

    // Links back to RT_VALUE of version 1 and to RT_USER of the profile tables, so it relies on
    // both being there. User and role are both optional columns, so a row can name just one of
    // them.
    b.ForVersion(V2).CreateTable("RT_REPORT_RIGHTS")
        .Named("tsRtReportRights")
        .Custom("label=Права на отчёты")
        .AddField("RT_REPORT_RIGHTS_ID", st::Autoinc, "R")
        .AddField("RT_REPORT_ID", st::Integer, "R")
        .AddField("RT_VALUE_ID", st::Integer, "R")
        .AddField("RT_USER_ID", st::Integer)
        .AddField("RT_ROLE_ID", st::Integer)
        .Pk("RT_REPORT_RIGHTS_ID")
        .Link("RT_VALUE_ID", "RT_VALUE", daCascade)
        .Link("RT_REPORT_ID", "RT_REPORT", daCascade)
        .Link("RT_USER_ID", "RT_USER", daCascade);
}

TdmRTUpgrade::TdmRTUpgrade(QObject *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("dmRTUpgrade"));
    DBVer = rtsetup_cpp::newVersion(this, "DBVer", 0, QString());
    DBVer2 = rtsetup_cpp::newVersion(this, "DBVer2", 0, QString());
    DBVer3 = rtsetup_cpp::newVersion(this, "DBVer3", 0, QString());
    // Each request is bound to a version of its own, so executing one version brings only that
    // form of the view.
    Request = rtsetup_cpp::groupViewRequest(this, "Request", 1, DBVer);
    Request2 = rtsetup_cpp::groupViewRequest(this, "Request2", 2, DBVer2);
    Request3 = rtsetup_cpp::groupViewRequest(this, "Request3", 3, DBVer3);
}

void RunRightsStructStep(TDBAccess *access)
{
    // The order matters: until AdaptUserTable has run, RT_USER refers to the placeholder table
    // USER, so the description must be adjusted before Execute uses it.
    std::unique_ptr<TdmRTStruct> dm(CreateDataModule<TdmRTStruct>());
    dm->AdaptUserTable(TRTUserProfile::GetUserTableName());
    dm->dbVer->SetAccess(access);
    dm->dbVer->Execute();
}

void RunRightsUpgradeStep1(TDBAccess *access)
{
    rtsetup_cpp::runUpgradeStep(access, 1);
}

// This form also selects RM_DATABASES_ID, so MEDECINS must have that column by now.
void RunRightsUpgradeStep2(TDBAccess *access)
{
    rtsetup_cpp::runUpgradeStep(access, 2);
}

// Includes the column of the second form and adds ARCHIVE, so MEDECINS needs both.
void RunRightsUpgradeStep3(TDBAccess *access)
{
    rtsetup_cpp::runUpgradeStep(access, 3);
}
