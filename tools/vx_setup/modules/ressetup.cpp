// The modules "RESOURCES", "ActionTrace" and "KRN_CUSTOM_ERR_MSG".
#include "tools/vx_setup/modules/ressetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/modules/tablebuilder.h"

// Describes the module's whole schema history through one TTableBuilder: b.Version(n) opens a
// step, and the tables declared after it belong to that step until the next one. A later change
// goes into a new step with the next number, because a database that has already passed a step
// would not receive an edit made inside it. Within a step a table stands after the tables it links
// to.
TResourcesSetup::TResourcesSetup(QObject *owner) : TModuleSetup(owner)
{
    // The handler fills both NULL and 0 with 1 and leaves other values alone: NULL becomes 1, 0
    // becomes 1, 3 stays 3. Running it again therefore changes nothing, which matters because
    // versions 14, 15 and 16 all attach it. It captures this and reads Access only when called, so
    // the setup object must still exist and have its access by then.
    TTableBuilder b(this);
    // RES_MODULES_v14BeforeExecute: a minor version for every module row.
    const TExecuteNotifyEvent minorVersions = [this](TObject *, bool &) {
        Access->ExecSQL(QStringLiteral("update RES_MODULES set VERSION_MINOR = 1 where isnull(VERSION_MINOR, 0) = 0"));
    };
    b.Version(1);
    // Comes first in the step because RES_ALIAS and RES_LINKS both link to it.
    b.CreateTable("RES_LIST", "Ресурсы")
        .AddField("RESOURCE_ID", st::Autoinc, "R")
        .AddField("RESOURCE_CODE", st::String(64))
        .AddField("RESOURCE_TYPE", st::String(10))
        .AddField("DATE_MODIFY", st::DateTime)
        .Audit()
        .Pk("RESOURCE_ID")
        .Idx("idxTypeCode", "RESOURCE_TYPE,RESOURCE_CODE", "U");
    b.CreateTable("RES_ALIAS", "Псевдонимы ресурсов")
        .AddField("RES_ALIAS_ID", st::Autoinc, "R")
        .AddField("ALIAS_CODE", st::String(64))
        .AddField("RESOURCE_ID", st::Integer, "R")
        .AddField("MAIN_ALIAS", st::Logical)
        .Audit()
        .Pk("RES_ALIAS_ID")
        .Idx("idxAliasCode", "ALIAS_CODE")
        .Idx("idxResourceID", "RESOURCE_ID")
        .Link("RESOURCE_ID", "RES_LIST", daCascade);
    // Both resource columns link to RES_LIST with daCascade, so a row is meant to go when either
    // the resource or its master is deleted.
    b.CreateTable("RES_LINKS", "Связи ресурсов")
        .AddField("RES_LINKS_ID", st::Autoinc, "R")
        .AddField("RESOURCE_ID", st::Integer, "R")
        .AddField("MASTER_RESOURCE_ID", st::Integer, "R")
        .AddField("GFC_ID", st::Integer)
        .AddField("GFC_ARGUMENT", st::String(64))
        .AddField("IS_MASTER_OWNER", st::Logical)
        .Audit()
        .Pk("RES_LINKS_ID")
        .Idx("idxResourceID", "RESOURCE_ID")
        .Idx("idxMasterResourceID", "MASTER_RESOURCE_ID")
        .Link("MASTER_RESOURCE_ID", "RES_LIST", daCascade)
        .Link("RESOURCE_ID", "RES_LIST", daCascade);

    b.Version(2);
    b.CreateTable("RES_MODULES", "Модули ресурсов")
        .AddField("MODULES_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(20), "R")
        .AddField("LABEL", st::String(100))
        .AddField("VERSION", st::Integer, "R")
        .Pk("MODULES_ID")
        .Idx("IdxCode", "CODE", "U");
    // Joins modules to resources, many to many. It needs RES_MODULES from just above and RES_LIST
    // from version 1, and the cascades remove only the joining row, not the record on the other
    // side.
    b.CreateTable("RES_MODULES_LINKS", "Ресурсы модулей")
        .AddField("RES_MODULES_LINKS_ID", st::Autoinc, "R")
        .AddField("RESOURCE_ID", st::Integer, "R")
        .AddField("MODULES_ID", st::Integer, "R")
        .Pk("RES_MODULES_LINKS_ID")
        .Idx("IdxModulesResource", "MODULES_ID,RESOURCE_ID")
        .Idx("IdxResource", "RESOURCE_ID")
        .Link("MODULES_ID", "RES_MODULES", daCascade)
        .Link("RESOURCE_ID", "RES_LIST", daCascade);

    b.Version(3);
    // Order lists the full column sequence, which puts STORED ahead of the four KRN_ columns
    // instead of after them.
    b.AlterTable("RES_LIST")
        .AddField("STORED", st::Logical)
        .Order("RESOURCE_ID,RESOURCE_CODE,RESOURCE_TYPE,DATE_MODIFY,STORED,KRN_CREATE_DATE,"
               "KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");

    b.Version(4);
    b.AlterTable("RES_MODULES")
        .AddField("OWNER_CODE", st::String(5))
        .Order("MODULES_ID,CODE,LABEL,VERSION,OWNER_CODE,KRN_CREATE_DATE,KRN_CREATE_USER_ID,"
               "KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");
    // MODULES_ID and LINK_MODULES_ID both point to RES_MODULES, so deleting either module of a
    // pair is declared to remove the dependency row. MIN_VERSION may stay empty.
    b.CreateTable("RES_MODULES_USES", "Зависимости модулей")
        .AddField("RES_MODULES_USES_ID", st::Autoinc, "R")
        .AddField("MODULES_ID", st::Integer, "R")
        .AddField("LINK_MODULES_ID", st::Integer, "R")
        .AddField("MIN_VERSION", st::Integer)
        .Pk("RES_MODULES_USES_ID")
        .Link("MODULES_ID", "RES_MODULES", daCascade)
        .Link("LINK_MODULES_ID", "RES_MODULES", daCascade);
    b.CreateTable("RES_MODULES_TABLES", "Таблицы модулей")
        .AddField("RES_MODULES_TABLES_ID", st::Autoinc, "R")
        .AddField("MODULES_ID", st::Integer, "R")
        .AddField("TABLE_ALIAS", st::String(60))
        .AddField("FIELDS", st::Memo)
        .Pk("RES_MODULES_TABLES_ID")
        .Link("MODULES_ID", "RES_MODULES", daCascade);
    // LINK_TYPE is optional, so rows written before version 4 have no value in it and readers must
    // expect NULL.
    b.AlterTable("RES_MODULES_LINKS")
        .AddField("LINK_TYPE", st::Integer)
        .Order("RES_MODULES_LINKS_ID,RESOURCE_ID,MODULES_ID,LINK_TYPE,KRN_CREATE_DATE,"
               "KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");

    b.Version(5);
    // The primary key gives one local REC_ID for each owner, table and source number: source
    // record 17 of one table can be mapped once for an owner, and again for another owner.
    // IdxRecID serves the opposite search, from the local record. There is no link on REC_ID,
    // because the table it refers to changes with TABLE_NAME.
    b.CreateTable("RES_MAPPING_RECORDS", "Соответствие записей")
        .AddField("OWNER_CODE", st::String(5), "R")
        .AddField("TABLE_NAME", st::String(30), "R")
        .AddField("SOURCE_REC_ID", st::Integer, "R")
        .AddField("REC_ID", st::Integer, "R")
        .Pk("OWNER_CODE,TABLE_NAME,SOURCE_REC_ID")
        .Idx("IdxRecID", "TABLE_NAME,REC_ID");

    b.Version(6);
    // OWNER_CODE grows from 5 to 10 characters here and in RES_MAPPING_RECORDS within one step, so
    // that a code that fits one table also fits the other. In the mapping table it keeps its "R"
    // flag, being part of the primary key.
    b.AlterTable("RES_MODULES")
        .AlterField("OWNER_CODE", st::String(10));
    b.AlterTable("RES_MAPPING_RECORDS")
        .AlterField("OWNER_CODE", st::String(10), "R");

    b.Version(7);
    b.AlterTable("RES_LIST")
        .AddField("SYSTEM", st::Logical);

    b.Version(8);
    b.AlterTable("RES_LIST")
        .AddField("STOP_LIST", st::Logical);

    b.Version(9);
    b.AlterTable("RES_LIST")
        .AddField("STOP_LIST", st::Logical)
        .DropField("STOPLIST");

    b.Version(10);
    b.AlterTable("RES_LIST")
        .AddField("RES_CREATE_OWNER", st::String(10))
        .AddField("RES_CREATE_DATE", st::DateTime)
        .AddField("RES_MODIFY_OWNER", st::String(10))
        .AddField("RES_MODIFY_DATE", st::DateTime);

    b.Version(11);
    // LINK_ID is outside the primary key, so the log holds one row per record, field and parent
    // table; a second entry with the same four values is refused even if its LINK_ID differs. No
    // links are declared, since the tables are named by text.
    b.CreateTable("RES_IMPORT_DELETED_LINKS_LOG", "Журнал удалённых связей импорта")
        .AddField("TABLE_NAME", st::String(30), "R")
        .AddField("FIELD_NAME", st::String(30), "R")
        .AddField("PARENT_TABLE_NAME", st::String(30), "R")
        .AddField("REC_ID", st::Integer, "R")
        .AddField("LINK_ID", st::Integer, "R")
        .Pk("TABLE_NAME,FIELD_NAME,PARENT_TABLE_NAME,REC_ID");

    b.Version(12);
    b.AlterTable("RES_MODULES")
        .AddField("SQL_BEFORE_LOAD", st::Memo)
        .AddField("SQL_AFTER_LOAD", st::Memo);

    b.Version(13);
    // Added without "R" because existing module rows have no value for it yet; version 14 makes it
    // required after filling them.
    b.AlterTable("RES_MODULES")
        .AddField("VERSION_MINOR", st::Integer);

    b.Version(14);
    // The handler has to run before the column is altered: a row still holding NULL would make the
    // change to a required column fail.
    b.AlterTable("RES_MODULES")
        .Before(minorVersions)
        .AlterField("VERSION_MINOR", st::Integer, "R");

    b.Version(15);
    // The folders form a tree through PARENT_ID, which links back to this same table. The column
    // is optional, so a top folder can have no parent, and the cascade is declared to take
    // subfolders along with their parent.
    b.CreateTable("RES_FOLDERS", "Папки ресурсов")
        .Before(minorVersions)
        .AddField("RES_FOLDERS_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(60), "R")
        .AddField("LABEL", st::String(100))
        .AddField("PARENT_ID", st::Integer)
        .Idx("PRIMARY KEY", "RES_FOLDERS_ID", "P")
        .Idx("idxCODE", "CODE", "U")
        .Idx("idxPARENT_ID", "PARENT_ID")
        .Link("PARENT_ID", "RES_FOLDERS", daCascade);
    b.CreateTable("RES_FOLDERS_LINKS", "Модули в папках")
        .Before(minorVersions)
        .AddField("RES_FOLDERS_LINKS_ID", st::Autoinc, "R")
        .AddField("RES_FOLDERS_ID", st::Integer)
        .AddField("MODULES_ID", st::Integer)
        .AddField("ORDER_IDX", st::Autoinc)
        .Idx("PRIMARY KEY", "RES_FOLDERS_LINKS_ID", "P")
        .Idx("idxRES_FOLDERS_ID", "RES_FOLDERS_ID")
        .Idx("idxMODULES_ID", "MODULES_ID")
        .Link("RES_FOLDERS_ID", "RES_FOLDERS", daCascade)
        .Link("MODULES_ID", "RES_MODULES", daCascade);

    b.Version(16);
    b.AlterTable("RES_FOLDERS")
        .Before(minorVersions)
        .AddField("VERSION_MINOR", st::Integer)
        .AddField("VERSION", st::Integer)
        .DropLink("RES_FOLDERS_ID", "RES_FOLDERS")
        .Link("PARENT_ID", "RES_FOLDERS", daCascade);

    b.Version(17);
    b.CreateTable("RES_DESCRIPTIONS", "Описания ресурсов")
        .AddField("RES_DESCRIPTIONS_ID", st::Autoinc, "R")
        .AddField("RESOURCE_ID", st::Integer)
        .AddField("DESCRIPTION", st::String(8000))
        .AddField("DESCRIPTION_TYPE", st::Integer)
        .Idx("PK", "RES_DESCRIPTIONS_ID", "P")
        .Idx("idxRESOURCE_ID_TYPE_ARCHIVES", "RESOURCE_ID,DESCRIPTION_TYPE,")
        .Link("RESOURCE_ID", "RES_LIST", daCascade);
    {
        // The text of the update body is kept in a resource. b.Table() stands for the table
        // declared last, so this block must stay between RES_DESCRIPTIONS and the next
        // CreateTable, or the body would land on the history table. Assign copies the lines, which
        // lets the local list go at the end of the block.
        TStringList body;
        LoadResourceText(&body, QStringLiteral("res_descriptions_update_body"));
        b.Table().UpdateBody->Assign(body);
    }
    // DESCRIPTION has the same 8000 characters as in RES_DESCRIPTIONS, so a text from there fits
    // whole; change both together. The cascade means that the history does not outlive its
    // description.
    b.CreateTable("RES_DESCRIPTIONS_HIS", "История описаний ресурсов")
        .AddField("RES_DESCRIPTIONS_HIS_ID", st::Autoinc, "R")
        .AddField("RES_DESCRIPTIONS_ID", st::Integer)
        .AddField("DESCRIPTION", st::String(8000))
        .AddField("UPDATE_USER", st::String(128))
        .AddField("UPDATE_DATE", st::DateTime)
        .Idx("PK", "RES_DESCRIPTIONS_HIS_ID", "P")
        .Link("RES_DESCRIPTIONS_ID", "RES_DESCRIPTIONS", daCascade);

    b.Version(18);
    b.AlterTable("RES_LIST")
        .AddField("DESCRIPTION", st::Memo);

    b.Version(19);
    b.AlterTable("RES_MODULES")
        .AddField("TYPE", st::Integer);

    b.Version(20);
    // Both flags are optional and this step gives existing rows no value, so NULL can occur beside
    // 0 and 1.
    b.AlterTable("RES_LIST")
        .AddField("DELETED_RESOURCE", st::Bit)
        .AddField("HERE_DELETED", st::Bit);
}

// Declares the actions and their journal in a single step. KRN_SYS_ACTION precedes the journal,
// which links to it.
TdmActionTraceSetup::TdmActionTraceSetup(QObject *owner) : TModuleSetup(owner)
{
    TTableBuilder b(this);
    b.Version(1, "1");
    b.CreateTable("KRN_SYS_ACTION", "Действия пользователей")
        .AddField("ACTION_ID", st::Autoinc, "R")
        .AddField("ACTION_CODE", st::String(20), "R")
        .AddField("ACTION_NAME", st::LangString(100), "R")
        .AddField("TRACE_ENABLED", st::Bit, "R")
        .Idx("PrimaryKey", "ACTION_ID", "P")
        .Idx("IdxCODE", "ACTION_CODE", "U");
    // The link to the action uses daNone, unlike the cascades of the resource tables, so deleting
    // an action does not sweep away its journal rows. USER_ID is required but carries no link,
    // while EXTERNAL_USER_ID may be empty.
    b.CreateTable("KRN_SYS_ACTION_TRACE", "Журнал действий пользователей")
        .AddField("KRN_SYS_ACTION_TRACE_ID", st::Autoinc, "R")
        .AddField("ACTION_ID", st::Integer, "R")
        .AddField("ACTION_PARAMS", st::String(4000))
        .AddField("USER_ID", st::Integer, "R")
        .AddField("DATE_ACTION", st::DateTime, "R")
        .AddField("HOST_NAME", st::String(100))
        .AddField("EXTERNAL_USER_ID", st::Integer)
        .Idx("PrimaryKey", "KRN_SYS_ACTION_TRACE_ID", "P")
        .Idx("IdxACTION", "ACTION_ID")
        .Idx("IdxDATE", "DATE_ACTION")
        .Idx("IdxEXTERNAL_USER", "EXTERNAL_USER_ID")
        .Link("ACTION_ID", "KRN_SYS_ACTION", daNone);
    // Applies to KRN_SYS_ACTION_TRACE alone, the table declared last; placed above that
    // CreateTable it would act on KRN_SYS_ACTION instead.
    b.Table().TraceLogAction = tlaDisable;
}

// Binds the generic module upgrade to TdmActionTraceSetup and hands n on unchanged, so callers
// need not name the class.
void UpgradeActionTraceSetup(TDBAccess *access, int n)
{
    TModuleSetup::UpgradeModule<TdmActionTraceSetup>(access, n);
}

// One step with one table. CODE and MSG are both required, so a code cannot be stored without its
// text.
TdmKrnCustomErrMsgSetup::TdmKrnCustomErrMsgSetup(QObject *owner) : TModuleSetup(owner)
{
    TTableBuilder b(this);
    b.Version(1);
    b.CreateTable("KRN_CUSTOM_ERROR_MESSAGE", "Сообщения об ошибках")
        .AddField("KRN_CUSTOM_ERROR_MESSAGE_ID", st::Autoinc, "RH")
        .AddField("CODE", st::String(50), "R")
        .AddField("MSG", st::LangString(255), "R")
        .Pk("KRN_CUSTOM_ERROR_MESSAGE_ID")
        .Idx("idxAK_CODE", "CODE", "U");
}
