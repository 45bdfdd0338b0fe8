/*
 * Declares in code the tables and view requests of user rights, and runs part of them against a
 * database. The constructors create version components first and then bind each table description
 * or request to one of them, so executing a version has its bound items to work on. Table
 * descriptions pass through a small chained builder into the setupdecl functions, while the view
 * requests are filled in directly. Each Run function creates a fresh module, sets the database
 * access, executes one version and lets the module be destroyed on return.
 */
#include "tools/vx_setup/rtsetup.h"

#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/tablestruct.h"
#include "orv_lib/rights/rtprofile.h"
#include "tools/vx_setup/setupdecl.h"

#include <memory>

namespace rtsetup_cpp {

// A small builder of the descriptions below: every table is a system table
// without replication, created when missing.
struct TTableBuilder
{
    // Created with the owner given to the constructor and never deleted here, so the builder can
    // be a temporary that ends with its statement while the description stays.
    TTableStruct *ts;

    TTableBuilder(TComponent *owner, const char *component, const char *table, TDBVersion *version,
                  const QString &custom)
    {
        ts = new TTableStruct(owner);
        ts->SetName(QLatin1String(component));
        ts->TableName = QLatin1String(table);
        ts->System = true;
        ts->Replication = false;
        ts->UpgradeAction = uaCreate;
        ts->SetDBVersion(version);
        // Sets the whole custom text at once; a CR LF inside it separates entries, so
        // "Label=...\r\nMultiLabel=..." gives two lines.
        ts->Custom->SetText(custom);
    }
    // The option letters of the setup builder, written in capitals here.
    static QByteArray lowered(const char *options) { return QByteArray(options).toLower(); }
    // options: 'R' required, 'H' hidden.
    TTableBuilder &field(const char *name, TDataType type, int size, const char *options,
                         const QString &custom = QString())
    {
        // setupdecl::Field recognises only lower-case letters and ignores others, so "RH" has to
        // arrive as "rh" to set both options. The lowered copy lives until the call ends, which is
        // long enough because Field only reads it.
        TFieldItem *f = setupdecl::Field(ts, QLatin1String(name), type, size, lowered(options).constData());
        // Tests for null rather than empty: the default argument adds nothing, but a given text,
        // even the single space of RT_ROLE_ID in RT_USER, is added as a line.
        if (!custom.isNull())
            f->Custom->Add(custom);
        return *this;
    }
    // options: 'P' primary, 'U' unique, 'C' clustered.
    TTableBuilder &index(const char *name, const char *fields, const char *options)
    {
        // "PUC" arrives as "puc" and sets primary, unique and clustered together. Several key
        // columns go in one string separated by commas.
        setupdecl::Index(ts, QLatin1String(name), QLatin1String(fields), lowered(options).constData());
        return *this;
    }
    TTableBuilder &link(const char *master, const char *fields, TDeleteAction action, bool required)
    {
        // The master table comes first in link() but second in setupdecl::Link. Both are strings,
        // so the compiler would not notice a swap.
        setupdecl::Link(ts, QLatin1String(fields), QLatin1String(master), action, required);
        return *this;
    }
};

// Unlike setupdecl::Version, it takes the component name and module name from the caller. No
// access is set here; the Run functions set it before Execute.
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
    auto *r = new TDBRequest(owner);
    r->SetName(QLatin1String(name));
    r->SetDBVersion(version);
    r->ViewName = QStringLiteral("MED_GROUP_VIEW");
    r->ViewTitle = QStringLiteral("Группы пациентов");
    TFromItem *from = r->From().Add();
    from->SetTableName(QStringLiteral("MEDECINS"));
    from->SetUpdates(true);
    // Appends one column to the request, so the order of the calls is the order of the select
    // list. It returns the item so that the caller can set further properties.
    auto column = [r](const QString &text, const QString &alias, bool shown) {
        TSelectItem *s = r->Select().Add();
        s->SetText(text);
        // A text that opens with a parenthesis counts as an expression and gets no origin table:
        // NOM is given MEDECINS, (MEDECINS_ID) is not.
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
    // Selects the key a second time under the view's own ID name. The parentheses make the helper
    // skip the origin, and the expression flag, title and type are then set by hand.
    TSelectItem *id = column(QStringLiteral("(MEDECINS_ID)"), QStringLiteral("MED_GROUP_VIEW_ID"), false);
    id->IsExpr = true;
    id->Title = QStringLiteral("MED_GROUP_VIEW_ID");
    id->DataType = dtInteger;
    // The forms are cumulative: form 1 has seven columns, form 2 adds RM_DATABASES_ID for eight,
    // and form 3 adds ARCHIVE as well for nine.
    if (step >= 2)
        column(QStringLiteral("RM_DATABASES_ID"), QStringLiteral("RM_DATABASES_ID"), false);
    if (step >= 3)
        column(QStringLiteral("ARCHIVE"), QStringLiteral("ARCHIVE"), true);
    // Leaves out rows whose flags contain US at any position: XUSY is dropped, XU stays. Under
    // SQL's null logic a row with null flags is left out too, since the negated comparison is not
    // true.
    TWhereItem *w = r->Where().Add();
    w->SetText(QStringLiteral("not (SYSTEM_FLAGS like '%US%')"));
    return r;
}

// Builds all three forms but executes only the chosen one. step is used as an index without a
// check, so it must be 1 to 3; step 2 picks Request2 and DBVer2.
void runUpgradeStep(TDBAccess *access, int step)
{
    std::unique_ptr<TdmRTUpgrade> dm(CreateDataModule<TdmRTUpgrade>());
    // The two arrays run in parallel: entries at the same position must be the pair that the
    // TdmRTUpgrade constructor bound together.
    TDBVersion *versions[] = {dm->DBVer, dm->DBVer2, dm->DBVer3};
    TDBRequest *requests[] = {dm->Request, dm->Request2, dm->Request3};
    requests[step - 1]->SetDBAccess(access);
    versions[step - 1]->SetAccess(access);
    versions[step - 1]->Execute();
}

} // namespace rtsetup_cpp

// Creates the version before the tables, because each builder binds its table to it. The table
// pointers are kept in members so that AdaptUserTable can still change RT_USER before the version
// is executed.
TdmRTStruct::TdmRTStruct(QObject *owner) : TDataModule(owner)
{
    using rtsetup_cpp::TTableBuilder;
    SetName(QStringLiteral("dmRTStruct"));
    dbVer = rtsetup_cpp::newVersion(this, "dbVer", 0, QStringLiteral("DBKernel"));

    tsRtRole = TTableBuilder(this, "tsRtRole", "RT_ROLE", dbVer,
                             QStringLiteral("Label=Роли пользователей\r\nMultiLabel=Роли пользователей"))
                   .field("RT_ROLE_ID", dtInteger, 0, "RH")
                   .field("CODE", dtString, 30, "R", QStringLiteral("Label=Роль"))
                   .field("DATA", dtBlob, 0, "H")
                   .index("PRIMARY KEY", "RT_ROLE_ID", "PUC")
                   .index("RT_ROLE_CODE", "CODE", "U")
                   .ts;

    // AdaptUserTable finds items here by position, so USER_ID must stay the second field, its
    // index the second index and the USER link the first link. The unique index allows one row per
    // user. Deleting a user cascades to that row, while a role still referenced is restricted from
    // deletion.
    tsRtUser = TTableBuilder(this, "tsRtUser", "RT_USER", dbVer,
                             QStringLiteral("Label=Права пользователей\r\nStatHidden=1"))
                   .field("RT_USER_ID", dtInteger, 0, "RH")
                   .field("USER_ID", dtInteger, 0, "R")
                   .field("RT_ROLE_ID", dtInteger, 0, "R", QStringLiteral(" "))
                   .field("DATA", dtBlob, 0, "H")
                   .index("PRIMARY KEY", "RT_USER_ID", "PUC")
                   .index("idxRT_USER_ID", "USER_ID", "U")
                   .link("USER", "USER_ID", daCascade, false)
                   .link("RT_ROLE", "RT_ROLE_ID", daRestrict, false)
                   .ts;

    tsRtGlob = TTableBuilder(this, "tsRtGlob", "RT_GLOB", dbVer, QStringLiteral("Label=Глобальные права"))
                   .field("RT_GLOB_ID", dtInteger, 0, "RH", QStringLiteral("Label=Роли пользователей"))
                   .field("DATA", dtBlob, 0, "H")
                   .index("PRIMARY KEY", "RT_GLOB_ID", "PUC")
                   .ts;
}

// Replaces the placeholder USER with the real user table: for MEDECINS the field, index and link
// all use MEDECINS_ID. It has to run before dbVer is executed. Since it goes by position and not
// by name, a repeated call simply overwrites the earlier result.
void TdmRTStruct::AdaptUserTable(const QString &userTable)
{
    const QString key = userTable + QStringLiteral("_ID");
    tsRtUser->Fields->GetItem(1)->FieldName = key;
    TLinkItem *link = tsRtUser->Links->GetItem(0);
    link->MasterTable = userTable;
    link->MasterFields = key;
    tsRtUser->Indexes->GetItem(1)->IndexFields = key;
}

// Splits the extended rights schema over two versions: V1 holds five tables, V2 the two report
// tables. The builders' results are not kept, as the descriptions belong to this module. Links
// also name RT_ROLE and RT_USER, which TdmRTStruct describes.
TdmRTEXTSetup::TdmRTEXTSetup(QObject *owner) : TModuleSetup(owner)
{
    using rtsetup_cpp::TTableBuilder;
    SetName(QStringLiteral("dmRTEXTSetup"));
    V1 = rtsetup_cpp::newVersion(this, "V1", 1, QStringLiteral("RT_EXT"));
    V2 = rtsetup_cpp::newVersion(this, "V2", 2, QStringLiteral("RT_EXT"));

    TTableBuilder(this, "tsRtNode", "RT_NODE", V1, QStringLiteral("label=Перечень прав"))
        .field("RT_NODE_ID", dtAutoinc, 0, "R")
        .field("RIGHT_CODE", dtString, 100, "R", QStringLiteral("label=Код права"))
        .field("PARENT_NODE_ID", dtInteger, 0, "")
        .field("NODE_LEVEL", dtInteger, 0, "R", QStringLiteral("label=Уровень"))
        .field("SHORT_NAME", dtString, 255, "R", QStringLiteral("label=Название"))
        .field("LONG_NAME", dtMemo, 0, "R", QStringLiteral("label=Полное название"))
        .field("FOLDER", dtBoolean, 0, "R", QStringLiteral("label=Папка"))
        .field("NODE_INDEX", dtInteger, 0, "", QStringLiteral("label=Индекс"))
        .index("PRIMARY KEY", "RT_NODE_ID", "PUC");

    // Each pair of nodes may occur once: (1,3) and (2,3) can coexist, a second (1,3) cannot. Both
    // links cascade, so deleting a node removes the rows that name it on either side.
    TTableBuilder(this, "tsRtTree", "RT_TREE", V1, QStringLiteral("label=Дерево прав"))
        .field("RT_TREE_ID", dtAutoinc, 0, "R")
        .field("MAIN_NODE_ID", dtInteger, 0, "R")
        .field("CHILD_NODE_ID", dtInteger, 0, "R")
        .field("CHILD_LEVEL", dtInteger, 0, "R")
        .index("PRIMARY KEY", "RT_TREE_ID", "PUC")
        .index("uidxRtTree1", "MAIN_NODE_ID,CHILD_NODE_ID", "U")
        .link("RT_NODE", "MAIN_NODE_ID", daCascade, false)
        .link("RT_NODE", "CHILD_NODE_ID", daCascade, false);

    TTableBuilder(this, "tsRtValue", "RT_VALUE", V1, QStringLiteral("label=Значения прав"))
        .field("RT_VALUE_ID", dtAutoinc, 0, "R")
        .field("RTVALUE_CLASS", dtString, 50, "R", QStringLiteral("label=Имя класса"))
        .field("VALUE", dtInteger, 0, "R", QStringLiteral("label=Индекс"))
        .field("LABEL", dtString, 50, "R", QStringLiteral("label=Значение"))
        .index("PRIMARY KEY", "RT_VALUE_ID", "PUC");

    // A role has at most one row per node, and that row may leave RT_VALUE_ID empty.
    TTableBuilder(this, "tsRtRoleExt", "RT_ROLE_EXT", V1, QStringLiteral("label=Выгруженные права роли"))
        .field("RT_ROLE_EXT_ID", dtAutoinc, 0, "R")
        .field("RT_ROLE_ID", dtInteger, 0, "R")
        .field("RT_NODE_ID", dtInteger, 0, "R")
        .field("RT_VALUE_ID", dtInteger, 0, "")
        .index("PRIMARY KEY", "RT_ROLE_EXT_ID", "PUC")
        .index("uidxRtRole1", "RT_ROLE_ID,RT_NODE_ID", "U")
        .link("RT_NODE", "RT_NODE_ID", daCascade, false)
        .link("RT_VALUE", "RT_VALUE_ID", daCascade, false)
        .link("RT_ROLE", "RT_ROLE_ID", daCascade, true);

    TTableBuilder(this, "tsRtUserExt", "RT_USER_EXT", V1, QStringLiteral("label=Выгруженные права пользователя"))
        .field("RT_USER_EXT_ID", dtAutoinc, 0, "R")
        .field("RT_USER_ID", dtInteger, 0, "R")
        .field("RT_NODE_ID", dtInteger, 0, "R")
        .field("RT_VALUE_ID", dtInteger, 0, "")
        .index("PRIMARY KEY", "RT_USER_EXT_ID", "PUC")
        .index("uidxRtUser1", "RT_USER_ID,RT_NODE_ID", "U")
        .link("RT_NODE", "RT_NODE_ID", daCascade, true)
        .link("RT_VALUE", "RT_VALUE_ID", daCascade, true)
        .link("RT_USER", "RT_USER_ID", daCascade, true);

    TTableBuilder(this, "tsRtReport", "RT_REPORT", V2, QStringLiteral("label=Отчёты"))
        .field("RT_REPORT_ID", dtAutoinc, 0, "R")
        .field("REPORT_FILE", dtString, 255, "R", QStringLiteral("Label=Файл отчёта"))
        .field("REPORT_CAPTION", dtString, 255, "R", QStringLiteral("Label=Название отчёта"))
        .field("BATCH_REPORT", dtBoolean, 0, "R", QStringLiteral("Label=Пакетный отчёт"))
        .index("PRIMARY KEY", "RT_REPORT_ID", "PUC");

    // Report and value are required, while the user and role columns may be empty.
    TTableBuilder(this, "tsRtReportRights", "RT_REPORT_RIGHTS", V2, QStringLiteral("label=Права на отчёты"))
        .field("RT_REPORT_RIGHTS_ID", dtAutoinc, 0, "R")
        .field("RT_REPORT_ID", dtInteger, 0, "R")
        .field("RT_VALUE_ID", dtInteger, 0, "R")
        .field("RT_USER_ID", dtInteger, 0, "")
        .field("RT_ROLE_ID", dtInteger, 0, "")
        .index("PRIMARY KEY", "RT_REPORT_RIGHTS_ID", "PUC")
        .link("RT_VALUE", "RT_VALUE_ID", daCascade, false)
        .link("RT_REPORT", "RT_REPORT_ID", daCascade, false)
        .link("RT_USER", "RT_USER_ID", daCascade, false);
}

// Gives each form of the view a version component of its own, so that runUpgradeStep can execute
// one without the others. Versions come first because the requests bind to them.
TdmRTUpgrade::TdmRTUpgrade(QObject *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("dmRTUpgrade"));
    DBVer = rtsetup_cpp::newVersion(this, "DBVer", 0, QString());
    DBVer2 = rtsetup_cpp::newVersion(this, "DBVer2", 0, QString());
    DBVer3 = rtsetup_cpp::newVersion(this, "DBVer3", 0, QString());
    Request = rtsetup_cpp::groupViewRequest(this, "Request", 1, DBVer);
    Request2 = rtsetup_cpp::groupViewRequest(this, "Request2", 2, DBVer2);
    Request3 = rtsetup_cpp::groupViewRequest(this, "Request3", 3, DBVer3);
}

// The user table's name is known only at run time, so the description is adapted first; executing
// earlier would use the placeholder USER.
void RunRightsStructStep(TDBAccess *access)
{
    std::unique_ptr<TdmRTStruct> dm(CreateDataModule<TdmRTStruct>());
    dm->AdaptUserTable(TRTUserProfile::GetUserTableName());
    dm->dbVer->SetAccess(access);
    dm->dbVer->Execute();
}

void RunRightsUpgradeStep1(TDBAccess *access)
{
    rtsetup_cpp::runUpgradeStep(access, 1);
}

void RunRightsUpgradeStep2(TDBAccess *access)
{
    rtsetup_cpp::runUpgradeStep(access, 2);
}

void RunRightsUpgradeStep3(TDBAccess *access)
{
    rtsetup_cpp::runUpgradeStep(access, 3);
}
