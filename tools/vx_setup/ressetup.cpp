// The modules "RESOURCES", "ActionTrace" and "KRN_CUSTOM_ERR_MSG".
#include "tools/vx_setup/ressetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/resloader.h"
#include "tools/vx_setup/setupdecl.h"

namespace ressetup_cpp {

// The audit columns the first resource tables declare themselves.
void auditFields(TTableStruct *t)
{
    // The order of these calls is the order in which the columns are declared. Each caller invokes
    // the function after its own fields, so the audit columns end up behind them; a column added
    // in a later version would come after the audit block unless the order is set separately.
    setupdecl::Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    setupdecl::Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    setupdecl::Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    setupdecl::Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
}

} // namespace ressetup_cpp

// The constructor describes the schema as a run of numbered versions, each holding tables to
// create or alter. Its one SQL statement sits in a handler that is stored here and not called, so
// constructing the object does not run that statement. Later blocks alter tables that earlier
// blocks create, so a block cannot be moved or renumbered on its own.
TResourcesSetup::TResourcesSetup(QObject *owner) : TModuleSetup(owner)
{
    using namespace setupdecl;
    using ressetup_cpp::auditFields;
    // RES_MODULES_v14BeforeExecute: a minor version for every module row.
    const TExecuteNotifyEvent minorVersions = [this](TObject *, bool &) {
        // NULL and 0 count as the same here: rows holding NULL, 0 and 3 become 1, 1 and 3. A
        // second run leaves those rows alone, which is why several table changes can share this
        // handler. It reads Access through the captured this, so it must not be called after the
        // module object is destroyed.
        Access->ExecSQL(QStringLiteral("update RES_MODULES set VERSION_MINOR = 1 where isnull(VERSION_MINOR, 0) = 0"));
    };
    // Shared name for the key indexes up to version 15. The two tables of version 17 call theirs
    // "PK", so a later change that refers to a key index by name has to use the name given for
    // that table.
    const QString pk = QStringLiteral("PRIMARY KEY");
    TTableStruct *t;
    // Both v and t are reused throughout: Table attaches to the version last assigned to v, and
    // Field, Index and Link act on the table last assigned to t. Moving one of those lines past
    // the next Table call puts the column, index or link on another table.
    TDBVersion *v = Version(this, 1);
    // RES_LIST comes first because the alias, link, module and description tables refer to its
    // RESOURCE_ID.
    t = Table(this, v, QStringLiteral("RES_LIST"), uaCreate, QStringLiteral("Ресурсы"));
    Field(t, QStringLiteral("RESOURCE_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RESOURCE_CODE"), dtString, 64);
    Field(t, QStringLiteral("RESOURCE_TYPE"), dtString, 10);
    Field(t, QStringLiteral("DATE_MODIFY"), dtDateTime);
    auditFields(t);
    Index(t, pk, QStringLiteral("RESOURCE_ID"), "puc");
    Index(t, QStringLiteral("idxTypeCode"), QStringLiteral("RESOURCE_TYPE,RESOURCE_CODE"), "u");
    t = Table(this, v, QStringLiteral("RES_ALIAS"), uaCreate, QStringLiteral("Псевдонимы ресурсов"));
    Field(t, QStringLiteral("RES_ALIAS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("ALIAS_CODE"), dtString, 64);
    Field(t, QStringLiteral("RESOURCE_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("MAIN_ALIAS"), dtBoolean);
    auditFields(t);
    Index(t, pk, QStringLiteral("RES_ALIAS_ID"), "puc");
    Index(t, QStringLiteral("idxAliasCode"), QStringLiteral("ALIAS_CODE"));
    Index(t, QStringLiteral("idxResourceID"), QStringLiteral("RESOURCE_ID"));
    // A resource can have several alias rows, and they go when the resource is deleted. The alias
    // index is declared without the "u" that the type and code index of RES_LIST carries.
    Link(t, QStringLiteral("RESOURCE_ID"), QStringLiteral("RES_LIST"), daCascade);
    t = Table(this, v, QStringLiteral("RES_LINKS"), uaCreate, QStringLiteral("Связи ресурсов"));
    Field(t, QStringLiteral("RES_LINKS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RESOURCE_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("MASTER_RESOURCE_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("GFC_ID"), dtInteger);
    Field(t, QStringLiteral("GFC_ARGUMENT"), dtString, 64);
    Field(t, QStringLiteral("IS_MASTER_OWNER"), dtBoolean);
    auditFields(t);
    Index(t, pk, QStringLiteral("RES_LINKS_ID"), "puc");
    Index(t, QStringLiteral("idxResourceID"), QStringLiteral("RESOURCE_ID"));
    Index(t, QStringLiteral("idxMasterResourceID"), QStringLiteral("MASTER_RESOURCE_ID"));
    // Both ends of a link point to RES_LIST and both cascade. A row with RESOURCE_ID 7 and
    // MASTER_RESOURCE_ID 3 disappears when either resource is deleted, while the other resource
    // stays.
    Link(t, QStringLiteral("MASTER_RESOURCE_ID"), QStringLiteral("RES_LIST"), daCascade);
    Link(t, QStringLiteral("RESOURCE_ID"), QStringLiteral("RES_LIST"), daCascade);

    v = Version(this, 2);
    t = Table(this, v, QStringLiteral("RES_MODULES"), uaCreate, QStringLiteral("Модули ресурсов"));
    Field(t, QStringLiteral("MODULES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CODE"), dtString, 20, "r");
    Field(t, QStringLiteral("LABEL"), dtString, 100);
    Field(t, QStringLiteral("VERSION"), dtInteger, 0, "r");
    Index(t, pk, QStringLiteral("MODULES_ID"), "puc");
    Index(t, QStringLiteral("IdxCode"), QStringLiteral("CODE"), "u");
    t = Table(this, v, QStringLiteral("RES_MODULES_LINKS"), uaCreate, QStringLiteral("Ресурсы модулей"));
    Field(t, QStringLiteral("RES_MODULES_LINKS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RESOURCE_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("MODULES_ID"), dtInteger, 0, "r");
    Index(t, pk, QStringLiteral("RES_MODULES_LINKS_ID"), "puc");
    // This index starts with MODULES_ID, so it serves the search for a module's resources. Finding
    // the modules that hold a given resource needs the separate index on RESOURCE_ID, because that
    // column comes second here.
    Index(t, QStringLiteral("IdxModulesResource"), QStringLiteral("MODULES_ID,RESOURCE_ID"));
    Index(t, QStringLiteral("IdxResource"), QStringLiteral("RESOURCE_ID"));
    // The table joins modules to resources many to many. Deleting a module or a resource removes
    // the joining rows, not the row at the other end.
    Link(t, QStringLiteral("MODULES_ID"), QStringLiteral("RES_MODULES"), daCascade);
    Link(t, QStringLiteral("RESOURCE_ID"), QStringLiteral("RES_LIST"), daCascade);

    v = Version(this, 3);
    t = Table(this, v, QStringLiteral("RES_LIST"), uaAlter);
    Field(t, QStringLiteral("STORED"), dtBoolean);
    // STORED is added after the audit columns already exist, and this list places it fifth,
    // between DATE_MODIFY and KRN_CREATE_DATE. The two literals are joined into one string, so the
    // comma that ends the first must stay, or two column names would run together.
    t->FieldsOrder = QStringLiteral("RESOURCE_ID,RESOURCE_CODE,RESOURCE_TYPE,DATE_MODIFY,STORED,KRN_CREATE_DATE,"
                                    "KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");

    v = Version(this, 4);
    t = Table(this, v, QStringLiteral("RES_MODULES"), uaAlter);
    Field(t, QStringLiteral("OWNER_CODE"), dtString, 5);
    t->FieldsOrder = QStringLiteral("MODULES_ID,CODE,LABEL,VERSION,OWNER_CODE,KRN_CREATE_DATE,KRN_CREATE_USER_ID,"
                                    "KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");
    t = Table(this, v, QStringLiteral("RES_MODULES_USES"), uaCreate, QStringLiteral("Зависимости модулей"));
    Field(t, QStringLiteral("RES_MODULES_USES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("MODULES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("LINK_MODULES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("MIN_VERSION"), dtInteger);
    Index(t, pk, QStringLiteral("RES_MODULES_USES_ID"), "puc");
    // MODULES_ID is the module that depends and LINK_MODULES_ID the one it depends on. Both links
    // cascade, so deleting a module that others use also deletes their dependency rows and leaves
    // no record that they needed it.
    Link(t, QStringLiteral("MODULES_ID"), QStringLiteral("RES_MODULES"), daCascade);
    Link(t, QStringLiteral("LINK_MODULES_ID"), QStringLiteral("RES_MODULES"), daCascade);
    t = Table(this, v, QStringLiteral("RES_MODULES_TABLES"), uaCreate, QStringLiteral("Таблицы модулей"));
    Field(t, QStringLiteral("RES_MODULES_TABLES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("MODULES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("TABLE_ALIAS"), dtString, 60);
    Field(t, QStringLiteral("FIELDS"), dtMemo);
    Index(t, pk, QStringLiteral("RES_MODULES_TABLES_ID"), "puc");
    Link(t, QStringLiteral("MODULES_ID"), QStringLiteral("RES_MODULES"), daCascade);
    t = Table(this, v, QStringLiteral("RES_MODULES_LINKS"), uaAlter);
    Field(t, QStringLiteral("LINK_TYPE"), dtInteger);
    t->FieldsOrder = QStringLiteral("RES_MODULES_LINKS_ID,RESOURCE_ID,MODULES_ID,LINK_TYPE,KRN_CREATE_DATE,"
                                    "KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");

    v = Version(this, 5);
    t = Table(this, v, QStringLiteral("RES_MAPPING_RECORDS"), uaCreate, QStringLiteral("Соответствие записей"));
    Field(t, QStringLiteral("OWNER_CODE"), dtString, 5, "r");
    Field(t, QStringLiteral("TABLE_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("SOURCE_REC_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("REC_ID"), dtInteger, 0, "r");
    // The key maps a record of one owner to a local REC_ID. Owners "A" and "B" can both have
    // record 15 of the same table, mapped to 207 and 208, but "A" cannot map its record 15 twice.
    Index(t, pk, QStringLiteral("OWNER_CODE,TABLE_NAME,SOURCE_REC_ID"), "puc");
    // Serves the reverse search, from a local record back to its source. The owner is left out, so
    // one REC_ID may lead to rows of several owners.
    Index(t, QStringLiteral("IdxRecID"), QStringLiteral("TABLE_NAME,REC_ID"));

    v = Version(this, 6);
    t = Table(this, v, QStringLiteral("RES_MODULES"), uaAlter);
    // The closing uaAlter marks a change to an existing column, here a widening from 5 to 10
    // characters. The mapping table stores the same kind of code and is widened in the same
    // version; otherwise a seven-character owner code would fit one table and not the other.
    Field(t, QStringLiteral("OWNER_CODE"), dtString, 10, "", uaAlter);
    t = Table(this, v, QStringLiteral("RES_MAPPING_RECORDS"), uaAlter);
    // OWNER_CODE is the first column of this table's primary key, so the change affects the key as
    // well. The flag "r" is repeated from version 5, just as the empty flags above match the
    // declaration in version 4.
    Field(t, QStringLiteral("OWNER_CODE"), dtString, 10, "r", uaAlter);

    v = Version(this, 7);
    t = Table(this, v, QStringLiteral("RES_LIST"), uaAlter);
    Field(t, QStringLiteral("SYSTEM"), dtBoolean);

    v = Version(this, 8);
    t = Table(this, v, QStringLiteral("RES_LIST"), uaAlter);
    Field(t, QStringLiteral("STOP_LIST"), dtBoolean);

    v = Version(this, 9);
    t = Table(this, v, QStringLiteral("RES_LIST"), uaAlter);
    Field(t, QStringLiteral("STOP_LIST"), dtBoolean);
    // The dropped name has no underscore and is a different column from STOP_LIST, which stays. A
    // drop needs only the column name, hence dtUnknown and size 0.
    Field(t, QStringLiteral("STOPLIST"), dtUnknown, 0, "", uaDrop);

    v = Version(this, 10);
    t = Table(this, v, QStringLiteral("RES_LIST"), uaAlter);
    Field(t, QStringLiteral("RES_CREATE_OWNER"), dtString, 10);
    Field(t, QStringLiteral("RES_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("RES_MODIFY_OWNER"), dtString, 10);
    Field(t, QStringLiteral("RES_MODIFY_DATE"), dtDateTime);

    v = Version(this, 11);
    t = Table(this, v, QStringLiteral("RES_IMPORT_DELETED_LINKS_LOG"), uaCreate,
              QStringLiteral("Журнал удалённых связей импорта"));
    Field(t, QStringLiteral("TABLE_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("FIELD_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("PARENT_TABLE_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("REC_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("LINK_ID"), dtInteger, 0, "r");
    // LINK_ID is not in the key. For one table, field, parent table and record the log holds a
    // single row, so the same combination with another LINK_ID is a duplicate and cannot be added
    // beside it.
    Index(t, pk, QStringLiteral("TABLE_NAME,FIELD_NAME,PARENT_TABLE_NAME,REC_ID"), "puc");

    v = Version(this, 12);
    t = Table(this, v, QStringLiteral("RES_MODULES"), uaAlter);
    // Both columns keep SQL text as data of the module row; nothing in this constructor executes
    // it.
    Field(t, QStringLiteral("SQL_BEFORE_LOAD"), dtMemo);
    Field(t, QStringLiteral("SQL_AFTER_LOAD"), dtMemo);

    v = Version(this, 13);
    t = Table(this, v, QStringLiteral("RES_MODULES"), uaAlter);
    // The column arrives without the "r" flag, so existing module rows can lack a value until
    // version 14 fills them and declares the column again with the flag.
    Field(t, QStringLiteral("VERSION_MINOR"), dtInteger);

    v = Version(this, 14);
    t = Table(this, v, QStringLiteral("RES_MODULES"), uaAlter);
    // The fill has to come before the column change below, so that rows still at NULL or 0 hold 1
    // when the column is declared with "r". Keep the handler and that declaration together.
    t->BeforeExecute = minorVersions;
    Field(t, QStringLiteral("VERSION_MINOR"), dtInteger, 0, "r", uaAlter);

    v = Version(this, 15);
    t = Table(this, v, QStringLiteral("RES_FOLDERS"), uaCreate, QStringLiteral("Папки ресурсов"));
    // The handler updates RES_MODULES, not the folder table being created. Rows filled in version
    // 14 no longer match its condition, so here it touches only those that have NULL or 0 again.
    t->BeforeExecute = minorVersions;
    Field(t, QStringLiteral("RES_FOLDERS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CODE"), dtString, 60, "r");
    Field(t, QStringLiteral("LABEL"), dtString, 100);
    Field(t, QStringLiteral("PARENT_ID"), dtInteger);
    Index(t, pk, QStringLiteral("RES_FOLDERS_ID"), "p");
    Index(t, QStringLiteral("idxCODE"), QStringLiteral("CODE"), "u");
    Index(t, QStringLiteral("idxPARENT_ID"), QStringLiteral("PARENT_ID"));
    // The table refers to itself, which makes the folders a tree; PARENT_ID has no "r" flag,
    // unlike CODE. Deleting a folder cascades to its subfolders at every depth: with folder 1
    // above 2 and 2 above 3, deleting 1 removes all three.
    Link(t, QStringLiteral("PARENT_ID"), QStringLiteral("RES_FOLDERS"), daCascade);
    t = Table(this, v, QStringLiteral("RES_FOLDERS_LINKS"), uaCreate, QStringLiteral("Модули в папках"));
    t->BeforeExecute = minorVersions;
    Field(t, QStringLiteral("RES_FOLDERS_LINKS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RES_FOLDERS_ID"), dtInteger);
    Field(t, QStringLiteral("MODULES_ID"), dtInteger);
    Field(t, QStringLiteral("ORDER_IDX"), dtAutoinc);
    Index(t, pk, QStringLiteral("RES_FOLDERS_LINKS_ID"), "p");
    Index(t, QStringLiteral("idxRES_FOLDERS_ID"), QStringLiteral("RES_FOLDERS_ID"));
    Index(t, QStringLiteral("idxMODULES_ID"), QStringLiteral("MODULES_ID"));
    Link(t, QStringLiteral("RES_FOLDERS_ID"), QStringLiteral("RES_FOLDERS"), daCascade);
    // Either cascade removes only the placement row. Deleting a folder therefore leaves its
    // modules in RES_MODULES, and deleting a module leaves the folder.
    Link(t, QStringLiteral("MODULES_ID"), QStringLiteral("RES_MODULES"), daCascade);

    v = Version(this, 16);
    t = Table(this, v, QStringLiteral("RES_FOLDERS"), uaAlter);
    t->BeforeExecute = minorVersions;
    Field(t, QStringLiteral("VERSION_MINOR"), dtInteger);
    Field(t, QStringLiteral("VERSION"), dtInteger);
    Link(t, QStringLiteral("RES_FOLDERS_ID"), QStringLiteral("RES_FOLDERS"), daNone, false, uaDrop);
    Link(t, QStringLiteral("PARENT_ID"), QStringLiteral("RES_FOLDERS"), daCascade);

    v = Version(this, 17);
    t = Table(this, v, QStringLiteral("RES_DESCRIPTIONS"), uaCreate, QStringLiteral("Описания ресурсов"));
    Field(t, QStringLiteral("RES_DESCRIPTIONS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RESOURCE_ID"), dtInteger);
    Field(t, QStringLiteral("DESCRIPTION"), dtString, 8000);
    Field(t, QStringLiteral("DESCRIPTION_TYPE"), dtInteger);
    Index(t, QStringLiteral("PK"), QStringLiteral("RES_DESCRIPTIONS_ID"), "p");
    Index(t, QStringLiteral("idxRESOURCE_ID_TYPE_ARCHIVES"), QStringLiteral("RESOURCE_ID,DESCRIPTION_TYPE,"));
    Link(t, QStringLiteral("RESOURCE_ID"), QStringLiteral("RES_LIST"), daCascade);
    {
        TStringList body;
        LoadResourceText(&body, QStringLiteral("res_descriptions_update_body"));
        // This must run before t is reassigned to the history table, or the text would go to that
        // table instead. The local list is destroyed at the end of the block, so the text is
        // handed over while it still exists.
        t->UpdateBody->Assign(body);
    }
    t = Table(this, v, QStringLiteral("RES_DESCRIPTIONS_HIS"), uaCreate, QStringLiteral("История описаний ресурсов"));
    Field(t, QStringLiteral("RES_DESCRIPTIONS_HIS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RES_DESCRIPTIONS_ID"), dtInteger);
    Field(t, QStringLiteral("DESCRIPTION"), dtString, 8000);
    Field(t, QStringLiteral("UPDATE_USER"), dtString, 128);
    Field(t, QStringLiteral("UPDATE_DATE"), dtDateTime);
    Index(t, QStringLiteral("PK"), QStringLiteral("RES_DESCRIPTIONS_HIS_ID"), "p");
    // History rows belong to a description and are deleted with it. Since descriptions cascade
    // from RES_LIST, deleting a resource removes its descriptions and their history too, so the
    // history cannot show what a deleted resource once said.
    Link(t, QStringLiteral("RES_DESCRIPTIONS_ID"), QStringLiteral("RES_DESCRIPTIONS"), daCascade);

    v = Version(this, 18);
    t = Table(this, v, QStringLiteral("RES_LIST"), uaAlter);
    // This text sits on the resource row itself, one per resource. It is separate from
    // RES_DESCRIPTIONS, where a resource can have several rows told apart by DESCRIPTION_TYPE.
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);

    v = Version(this, 19);
    t = Table(this, v, QStringLiteral("RES_MODULES"), uaAlter);
    Field(t, QStringLiteral("TYPE"), dtInteger);

    v = Version(this, 20);
    t = Table(this, v, QStringLiteral("RES_LIST"), uaAlter);
    Field(t, QStringLiteral("DELETED_RESOURCE"), dtBit);
    Field(t, QStringLiteral("HERE_DELETED"), dtBit);
}

// Declares a list of actions and a log whose rows point into it. The list comes first because the
// log links to its ACTION_ID, and the log stores only that number, so the code and name of an
// action are found through the list.
TdmActionTraceSetup::TdmActionTraceSetup(QObject *owner) : TModuleSetup(owner)
{
    using namespace setupdecl;
    TDBVersion *v = Version(this, 1, QStringLiteral("1"));
    TTableStruct *t = Table(this, v, QStringLiteral("KRN_SYS_ACTION"), uaCreate, QStringLiteral("Действия пользователей"));
    Field(t, QStringLiteral("ACTION_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("ACTION_CODE"), dtString, 20, "r");
    Field(t, QStringLiteral("ACTION_NAME"), dtLangString, 100, "r");
    Field(t, QStringLiteral("TRACE_ENABLED"), dtBit, 0, "r");
    Index(t, QStringLiteral("PrimaryKey"), QStringLiteral("ACTION_ID"), "p");
    Index(t, QStringLiteral("IdxCODE"), QStringLiteral("ACTION_CODE"), "u");
    t = Table(this, v, QStringLiteral("KRN_SYS_ACTION_TRACE"), uaCreate, QStringLiteral("Журнал действий пользователей"));
    // Set on the log table alone; the action list above keeps its default.
    t->TraceLogAction = tlaDisable;
    Field(t, QStringLiteral("KRN_SYS_ACTION_TRACE_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("ACTION_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("ACTION_PARAMS"), dtString, 4000);
    Field(t, QStringLiteral("USER_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("DATE_ACTION"), dtDateTime, 0, "r");
    Field(t, QStringLiteral("HOST_NAME"), dtString, 100);
    Field(t, QStringLiteral("EXTERNAL_USER_ID"), dtInteger);
    Index(t, QStringLiteral("PrimaryKey"), QStringLiteral("KRN_SYS_ACTION_TRACE_ID"), "p");
    Index(t, QStringLiteral("IdxACTION"), QStringLiteral("ACTION_ID"));
    Index(t, QStringLiteral("IdxDATE"), QStringLiteral("DATE_ACTION"));
    Index(t, QStringLiteral("IdxEXTERNAL_USER"), QStringLiteral("EXTERNAL_USER_ID"));
    // Unlike the links of the resource tables, this one uses daNone: deleting an action is not
    // declared to take its log rows along.
    Link(t, QStringLiteral("ACTION_ID"), QStringLiteral("KRN_SYS_ACTION"), daNone);
}

void UpgradeActionTraceSetup(TDBAccess *access, int n)
{
    // The template argument selects the schema declared by the constructor above. Both arguments
    // are passed on unchanged and unchecked, so callers need no access to the setup class to run
    // the upgrade.
    TModuleSetup::UpgradeModule<TdmActionTraceSetup>(access, n);
}

// Declares one table that pairs a message code with its text. CODE is a plain string that serves
// as the lookup value, while MSG is a dtLangString, the type also used for action names.
TdmKrnCustomErrMsgSetup::TdmKrnCustomErrMsgSetup(QObject *owner) : TModuleSetup(owner)
{
    using namespace setupdecl;
    TDBVersion *v = Version(this, 1);
    TTableStruct *t = Table(this, v, QStringLiteral("KRN_CUSTOM_ERROR_MESSAGE"), uaCreate,
                            QStringLiteral("Сообщения об ошибках"));
    Field(t, QStringLiteral("KRN_CUSTOM_ERROR_MESSAGE_ID"), dtAutoinc, 0, "rh");
    Field(t, QStringLiteral("CODE"), dtString, 50, "r");
    Field(t, QStringLiteral("MSG"), dtLangString, 255, "r");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("KRN_CUSTOM_ERROR_MESSAGE_ID"), "puc");
    Index(t, QStringLiteral("idxAK_CODE"), QStringLiteral("CODE"), "u");
}
