// The module "REPLICATION".
#include "tools/vx_setup/modules/replsetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/modules/tablebuilder.h"

#include <memory>

// Declares the "REPLICATION" module's schema as sixteen numbered versions, then adjusts those
// declarations to the database they run against. The constructor only describes tables;
// CheckCreation refuses an access without a user table name, and CreatedWithAccess writes that
// name into two links and may change boolean field types. During version 1, reapplyUserTable puts
// the user table itself through an alter. MarkVersion1 and InitReplicationSetup stand outside this
// flow: one executes a bare version 1, the other connects the module to the kernel upgrade through
// a hook. The name check has to come first, because the later steps use the name unchecked.
TReplicationSetup::TReplicationSetup(QObject *owner) : TModuleSetup(owner)
{
    // The builder works on behalf of this module, and CreatedWithAccess later finds table
    // structures by walking the components this module owns. A structure created under another
    // owner would miss the boolean conversion done there.
    TTableBuilder b(this);
    // Each b.Version(n) call opens a version, and the tables declared after it belong to it until
    // the next call. V1 is kept because reapplyUserTable attaches its own temporary structure to
    // the same version. A database that has passed a version does not run it again, so a schema
    // change belongs in a new version at the end, not in an earlier block.
    V1 = b.Version(1);
    // Comes first because RM_SCHEMES links to it twice. The After handler ignores both of its
    // arguments and reapplies the user table, which RM_COMMANDS and RM_QUERIES further down link
    // to.
    tsDatabases = &b.CreateTable("RM_DATABASES")
        .After([this](TObject *, bool &) { reapplyUserTable(); })
        .AddField("RM_DATABASES_ID", st::Autoinc, "R")
        .AddField("DBNAME", st::String(80), "R")
        .AddField("IS_LOCAL", st::Bit, "R")
        .AddField("CONNECTION_PARAMS", st::Memo)
        .Audit()
        .Pk("RM_DATABASES_ID")
        .Idx("idxDBNAME", "DBNAME", "U")
        .Table();
    // Root of most cascades here: deleting a scheme removes its tables, startup times, query
    // templates, transports and filter parameters, and through them their own detail rows. The
    // self link also cascades, so schemes naming the deleted one in RM_MIRROR_SCHEMES_ID go with
    // it. Databases are restricted instead, so one that a scheme still uses as IN or OUT cannot be
    // deleted.
    b.CreateTable("RM_SCHEMES")
        .AddField("RM_SCHEMES_ID", st::Autoinc, "R")
        .AddField("SCHEME_NAME", st::String(30), "R")
        .AddField("OUT_DATABASE_ID", st::Integer, "R")
        .AddField("OUT_DIR", st::String(255))
        .AddField("IN_DATABASE_ID", st::Integer)
        .AddField("IN_DIR", st::String(255))
        .AddField("IN_PROCESSED_DIR", st::String(255))
        .AddField("RPL_IMPL_VERSION", st::Integer)
        .AddField("ENABLED", st::Bit)
        .AddField("BACK_SCHEME_NAME", st::String(30))
        .AddField("RM_MIRROR_SCHEMES_ID", st::Integer)
        .Audit()
        .AddField("OUT_ERROR_DIR", st::String(255))
        .AddField("OUT_PROCESSED_DIR", st::String(255))
        .AddField("IN_ERROR_DIR", st::String(255))
        .AddField("MIRROR_TRANSPORT", st::Bit)
        .AddField("CHECK_DBVER", st::Bit)
        .AddField("WRONG_DBVER_MSG", st::String(255))
        .AddField("MIRROR_FOLDERS", st::Bit)
        .AddField("USE_BROADCAST_QUERY", st::Bit)
        .Pk("RM_SCHEMES_ID")
        .Idx("idxSHEME_NAME", "SCHEME_NAME", "U")
        .Link("IN_DATABASE_ID", "RM_DATABASES", daRestrict)
        .Link("OUT_DATABASE_ID", "RM_DATABASES", daRestrict)
        .Link("RM_MIRROR_SCHEMES_ID", "RM_SCHEMES", daCascade);
    // TABLE_NAME is unique within a scheme, while IN_TABLE_NAME is optional and its index is not
    // unique, so several rows of one scheme may name the same incoming table. The same TABLE_NAME
    // may appear again under another scheme.
    b.CreateTable("RM_TABLES")
        .AddField("RM_TABLES_ID", st::Autoinc, "R")
        .AddField("RM_SCHEMES_ID", st::Integer, "R")
        .AddField("TABLE_NAME", st::String(30), "R")
        .AddField("TITLE", st::String(30), "R")
        .AddField("KEY_FIELDS", st::String(30), "R")
        .AddField("IN_TABLE_NAME", st::String(30))
        .AddField("IN_TITLE", st::String(30))
        .AddField("IN_KEY_FIELDS", st::String(30))
        .AddField("IS_MAIN", st::Bit, "R")
        .AddField("USE_LOGICAL_NAMES", st::Bit, "R")
        .AddField("IS_VIEW", st::Bit, "R")
        .AddField("IS_KEY_SYNCHRO", st::Bit, "R")
        .AddField("IN_ALLOW_ADD", st::Bit, "R")
        .AddField("IN_ALLOW_MODIFY", st::Bit, "R")
        .AddField("IN_ALLOW_DELETE", st::Bit, "R")
        .AddField("FILTER", st::Memo)
        .AddField("CHANGE_FILTER", st::Memo)
        .AddField("AUTO_FILTER", st::Memo)
        .AddField("PARENT_CHANGE_FILTER", st::Bit)
        .Audit()
        .AddField("SYSTEM_CHANGE_FILTER", st::Bit)
        .Pk("RM_TABLES_ID")
        .Idx("idxSCHEMETABLE_NAME", "RM_SCHEMES_ID,TABLE_NAME", "U")
        .Idx("idxSCHEMEIN_TABLE_NAME", "RM_SCHEMES_ID,IN_TABLE_NAME")
        .Link("RM_SCHEMES_ID", "RM_SCHEMES", daCascade);
    // The key is a plain Integer, not Autoinc as in most tables here, so the declaration gives no
    // automatic number. MEDECINS is only a placeholder: CreatedWithAccess replaces the master of
    // link 0 with the configured user table. The USER_ID link must therefore stay the first one
    // declared. Deleting a user clears USER_ID and keeps the command.
    tsCommands = &b.CreateTable("RM_COMMANDS")
        .AddField("RM_COMMANDS_ID", st::Integer, "R")
        .AddField("SCHEMA_NAME", st::String(30), "R")
        .AddField("DATE_CREATION", st::DateTime, "R")
        .AddField("DATE_START", st::DateTime)
        .AddField("DATE_FINISH", st::DateTime)
        .AddField("STATUS", st::Integer, "R")
        .AddField("PARAMS", st::Integer, "R")
        .AddField("COMMAND_TYPE", st::Integer, "R")
        .AddField("PACKET_NAME", st::String(50))
        .AddField("USER_ID", st::Integer)
        .AddField("ERR_MESSAGE", st::String(255))
        .Audit()
        .Pk("RM_COMMANDS_ID")
        .Link("USER_ID", "MEDECINS", daSetNull)
        .Table();
    // Both ends of a link are rows of RM_TABLES and both cascade, so deleting either table row
    // removes the link. RM_TABLES has to be declared before this table.
    b.CreateTable("RM_LINKS")
        .AddField("RM_LINKS_ID", st::Autoinc, "R")
        .AddField("RM_TABLES_ID", st::Integer, "R")
        .AddField("MASTER_TABLE_ID", st::Integer, "R")
        .AddField("KEY_FIELDS", st::String(30), "R")
        .AddField("IS_MASTER_DETAIL", st::Bit, "R")
        .Audit()
        .Pk("RM_LINKS_ID")
        .Link("MASTER_TABLE_ID", "RM_TABLES", daCascade)
        .Link("RM_TABLES_ID", "RM_TABLES", daCascade);
    // The pointer is kept so that CreatedWithAccess can replace the MEDECINS placeholder in link
    // 0, as for RM_COMMANDS. The three indexes start with SCHEME_NAME, so they help only searches
    // that fix the scheme; idxPriority then narrows by status and yields rows in priority order. A
    // query refers to its scheme by name, not by a link, so deleting the scheme leaves the query
    // in place.
    tsQueries = &b.CreateTable("RM_QUERIES")
        .AddField("RM_QUERIES_ID", st::Autoinc, "R")
        .AddField("EXT_RM_QUERIES_ID", st::Integer)
        .AddField("SCHEME_NAME", st::String(30), "R")
        .AddField("ENTITY_NAME", st::String(30), "R")
        .AddField("DATE_CREATE", st::DateTime, "R")
        .AddField("DATE_PROCESS", st::DateTime)
        .AddField("DATE_NET", st::DateTime)
        .AddField("USER_ID", st::Integer)
        .AddField("INCOMING", st::Bit, "R")
        .AddField("COMPILED_CONDITION", st::Memo)
        .AddField("ALL_RECORDS", st::Bit, "R")
        .AddField("STATUS", st::Integer, "R")
        .AddField("RESULT", st::Integer, "R")
        .AddField("PRIORITY", st::Integer, "R")
        .AddField("ERR_MESSAGE", st::Memo)
        .Audit()
        .Pk("RM_QUERIES_ID")
        .Idx("idxEXT_ID", "SCHEME_NAME,EXT_RM_QUERIES_ID")
        .Idx("idxEntity", "SCHEME_NAME,ENTITY_NAME,STATUS")
        .Idx("idxPriority", "SCHEME_NAME,STATUS,PRIORITY")
        .Link("USER_ID", "MEDECINS", daSetNull)
        .Table();
    // Maps a foreign record id to a local one, per database and table. The primary key allows one
    // REC_ID for each EXT_REC_ID, but the reverse index is not unique: with database 2 and one
    // table, external ids 17 and 18 may both map to local id 5. Code that searches by REC_ID must
    // be ready for several rows.
    b.CreateTable("RM_KEYS")
        .AddField("RM_DATABASES_ID", st::Integer, "R")
        .AddField("TABLE_NAME", st::String(30), "R")
        .AddField("EXT_REC_ID", st::Integer, "R")
        .AddField("REC_ID", st::Integer, "R")
        .Audit()
        .AddField("DATE_MODIFY", st::DateTime)
        .AddField("NEED_SYNC", st::Bit)
        .Pk("RM_DATABASES_ID,TABLE_NAME,EXT_REC_ID")
        .Idx("idxRec_ID", "RM_DATABASES_ID,TABLE_NAME,REC_ID");
    // NAME and IN_NAME are both optional, so a row can describe a field that has a name on one
    // side only. No index makes ORD unique within a table, so equal positions are not refused
    // here.
    b.CreateTable("RM_FIELDS")
        .AddField("RM_FIELDS_ID", st::Autoinc, "R")
        .AddField("RM_TABLES_ID", st::Integer, "R")
        .AddField("NAME", st::String(30))
        .AddField("TITLE", st::String(30))
        .AddField("IN_NAME", st::String(30))
        .AddField("IN_TITLE", st::String(30))
        .AddField("ORD", st::Integer, "R")
        .AddField("DATATYPE", st::Integer)
        .AddField("IS_REQUIRED", st::Bit)
        .AddField("CONST_VALUE", st::String(255))
        .AddField("USE_CONST_ADD", st::Integer, "R")
        .AddField("USE_CONST_UPDATE", st::Integer, "R")
        .AddField("USE_CONST_SEARCH", st::Integer, "R")
        .AddField("USE_FIELD", st::Integer)
        .Audit()
        .Pk("RM_FIELDS_ID")
        .Link("RM_TABLES_ID", "RM_TABLES", daCascade);
    // A scheme may have several rows, one for each start time, with hour and minute in separate
    // columns: 6 and 30 stand for half past six. Nothing declared here limits their ranges or
    // refuses the same time twice.
    b.CreateTable("RM_CMD_STARTUP")
        .AddField("RM_CMD_STARTUP_ID", st::Autoinc, "R")
        .AddField("RM_SCHEMES_ID", st::Integer, "R")
        .AddField("START_TIME_HH", st::Integer, "R")
        .AddField("START_TIME_MM", st::Integer, "R")
        .AddField("COMMAND_PARAMS", st::Integer, "R")
        .Audit()
        .Pk("RM_CMD_STARTUP_ID")
        .Link("RM_SCHEMES_ID", "RM_SCHEMES", daCascade);
    // Holds conditions of concrete queries, unlike the similarly named RM_QUERIES_PARAMS, which
    // belongs to templates. The unique index allows one row per field and query, so two conditions
    // on the same field cannot be stored as two rows.
    b.CreateTable("RM_QUERY_PARAMS")
        .AddField("RM_QUERY_PARAMS_ID", st::Autoinc, "R")
        .AddField("RM_QUERIES_ID", st::Integer, "R")
        .AddField("FIELD_NAME", st::String(30), "R")
        .AddField("VALUE", st::Memo)
        .AddField("CONDITION_TYPE", st::Integer, "R")
        .Audit()
        .Pk("RM_QUERY_PARAMS_ID")
        .Idx("idxQUERIESFIELD_NAME", "RM_QUERIES_ID,FIELD_NAME", "U");
    // Template names are unique within a scheme, not across schemes. This table must precede
    // RM_QUERIES_PARAMS and RM_QUERIES_TEMPLATES_GROUPS, which link to it and lose their rows when
    // a template is deleted.
    b.CreateTable("RM_QUERIES_TEMPLATES")
        .AddField("RM_QUERIES_TEMPLATES_ID", st::Autoinc, "R")
        .AddField("RM_SCHEMES_ID", st::Integer, "R")
        .AddField("TEMPLATE_NAME", st::String(60), "R")
        .AddField("ENTITY_NAME", st::String(30), "R")
        .AddField("PRIORITY", st::Integer, "R")
        .AddField("ALL_RECORDS", st::Bit, "R")
        .Audit()
        .AddField("IS_GROUP", st::Bit)
        .AddField("SQL_TEXT", st::Memo)
        .AddField("TEMPLATE_CODE", st::String(50))
        .Pk("RM_QUERIES_TEMPLATES_ID")
        .Idx("idxTEMPLATE_NAME", "RM_SCHEMES_ID,TEMPLATE_NAME", "U")
        .Link("RM_SCHEMES_ID", "RM_SCHEMES", daCascade);
    // A table can have several key sets, told apart by RANG. The declaration does not make RANG
    // unique within a table, so code that reads the sets in order cannot count on distinct values.
    b.CreateTable("RM_SEARCH_KEYS")
        .AddField("RM_SEARCH_KEYS_ID", st::Autoinc, "R")
        .AddField("RM_TABLES_ID", st::Integer, "R")
        .AddField("RANG", st::Integer, "R")
        .AddField("SEARCH_KEYS", st::String(255), "R")
        .Audit()
        .Pk("RM_SEARCH_KEYS_ID")
        .Link("RM_TABLES_ID", "RM_TABLES", daCascade);
    // As in RM_COMMANDS, the key is a plain Integer, so code that inserts a transport has to take
    // care of its number.
    b.CreateTable("RM_TRANSPORTS")
        .AddField("RM_TRANSPORTS_ID", st::Integer, "R")
        .AddField("RM_SCHEMES_ID", st::Integer, "R")
        .AddField("DAEMON_TYPE", st::String(1), "R")
        .AddField("TRANSPORT_TYPE", st::String(1), "R")
        .AddField("LABEL", st::String(100), "R")
        .AddField("PARAMS", st::Memo)
        .Audit()
        .Pk("RM_TRANSPORTS_ID")
        .Link("RM_SCHEMES_ID", "RM_SCHEMES", daCascade);
    // Parameters of a query template, with names unique within that template. Two templates may
    // each have a parameter of the same name.
    b.CreateTable("RM_QUERIES_PARAMS")
        .AddField("RM_QUERIES_PARAMS_ID", st::Autoinc, "R")
        .AddField("PARAM_NAME", st::String(60), "R")
        .AddField("PARAM_TYPE", st::Integer, "R")
        .AddField("PARAM_REQUIRED", st::Bit, "R")
        .AddField("RM_QUERIES_TEMPLATES_ID", st::Integer, "R")
        .Audit()
        .AddField("LABEL", st::String(60))
        .AddField("EMPTY_VALUE", st::String(60))
        .Pk("RM_QUERIES_PARAMS_ID")
        .Idx("idxQUERIES_PARAM_NAME", "RM_QUERIES_TEMPLATES_ID,PARAM_NAME", "U")
        .Link("RM_QUERIES_TEMPLATES_ID", "RM_QUERIES_TEMPLATES", daCascade);
    // RM_SCHEMES_ID is optional here, unlike in the other tables that link to a scheme. A row
    // without a scheme is untouched by the cascade, and whether the unique index refuses two such
    // rows with the same name depends on how the database server compares nulls.
    b.CreateTable("RM_FILTER_PARAMS")
        .AddField("RM_FILTER_PARAMS_ID", st::Autoinc, "R")
        .AddField("RM_SCHEMES_ID", st::Integer)
        .AddField("PARAM_NAME", st::String(30), "R")
        .AddField("PARAM_VALUE", st::Memo, "R")
        .Audit()
        .AddField("LABEL", st::String(60))
        .AddField("EDITABLE", st::Bit)
        .Pk("RM_FILTER_PARAMS_ID")
        .Idx("idxPARAM_NAME", "RM_SCHEMES_ID,PARAM_NAME", "U")
        .Link("RM_SCHEMES_ID", "RM_SCHEMES", daCascade);
    // Pairs one template with another, so a template can appear in many pairs on either side.
    // Deleting either template removes the pair but not the other template.
    b.CreateTable("RM_QUERIES_TEMPLATES_GROUPS")
        .AddField("RM_QUERIES_TEMPLATES_GROUPS_ID", st::Autoinc, "R")
        .AddField("RM_QUERIES_TEMPLATES_MASTER_ID", st::Integer, "R")
        .AddField("RM_QUERIES_TEMPLATES_DETAIL_ID", st::Integer, "R")
        .Audit()
        .Pk("RM_QUERIES_TEMPLATES_GROUPS_ID")
        .Link("RM_QUERIES_TEMPLATES_DETAIL_ID", "RM_QUERIES_TEMPLATES", daCascade)
        .Link("RM_QUERIES_TEMPLATES_MASTER_ID", "RM_QUERIES_TEMPLATES", daCascade);

    b.Version(2);
    b.AlterTable("RM_SCHEMES")
        .AlterField("SCHEME_NAME", st::String(100), "R");

    b.Version(3);
    b.AlterTable("RM_DATABASES")
        .AddField("LOCAL_NOTEBOOK", st::Bit, "R");
    b.AlterTable("RM_FIELDS")
        .AddField("SQL_SCRIPT", st::Memo);

    b.Version(4);
    b.AlterTable("RM_TABLES")
        .AddField("SQL_SCRIPT", st::Memo);

    b.Version(5);
    // Order restates the whole column sequence so that the new columns stand before the four KRN_
    // columns that Audit() contributed, and LOCAL_NOTEBOOK from version 3 moves next to IS_LOCAL.
    // A column name left out or misspelled here would no longer match the declared fields.
    b.AlterTable("RM_DATABASES")
        .AddField("IS_CENTRAL", st::Logical)
        .AddField("WEB_SERVICE", st::String(200))
        .AddField("SCHEME_NAME", st::String(100))
        .Order("RM_DATABASES_ID,DBNAME,IS_LOCAL,LOCAL_NOTEBOOK,CONNECTION_PARAMS,IS_CENTRAL,WEB_SERVICE,"
               "SCHEME_NAME,KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");

    b.Version(6);
    // The six flags are optional, so rows written before this version can hold null in them. Code
    // that reads them has to handle null as well as true and false.
    b.AlterTable("RM_TABLES")
        .AddField("LOCAL_CREATE_FLT", st::Logical)
        .AddField("LOCAL_MODIFY_FLT", st::Logical)
        .AddField("LOCAL_CREATE_AUTOFLT", st::Logical)
        .AddField("LOCAL_MODIFY_AUTOFLT", st::Logical)
        .AddField("LOCAL_CREATE_CHANGEFLT", st::Logical)
        .AddField("LOCAL_MODIFY_CHANGEFLT", st::Logical);

    b.Version(7);
    b.AlterTable("RM_QUERIES")
        .AddField("COMMENT", st::Memo)
        .Order("RM_QUERIES_ID,EXT_RM_QUERIES_ID,SCHEME_NAME,ENTITY_NAME,DATE_CREATE,DATE_PROCESS,DATE_NET,"
               "USER_ID,INCOMING,COMPILED_CONDITION,ALL_RECORDS,STATUS,RESULT,PRIORITY,COMMENT,ERR_MESSAGE,"
               "KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");

    // Gives these three columns the 100 characters that RM_SCHEMES.SCHEME_NAME has had since
    // version 2. A scheme name of 60 characters, for example, would not fit the earlier 30. If
    // SCHEME_NAME is widened again, these columns need the same change.
    b.Version(8);
    b.AlterTable("RM_COMMANDS")
        .AlterField("SCHEMA_NAME", st::String(100), "R");
    b.AlterTable("RM_QUERIES")
        .AlterField("SCHEME_NAME", st::String(100), "R");
    b.AlterTable("RM_SCHEMES")
        .AlterField("BACK_SCHEME_NAME", st::String(100));

    b.Version(9);
    // Created before RM_RECORDS, which links to it. RPL_SCHEMES_ID starts as a plain number; its
    // index follows in version 10 and its link to RM_SCHEMES in version 13.
    b.CreateTable("RM_PACKETS")
        .AddField("RM_PACKETS_ID", st::Autoinc, "R")
        .AddField("FILENAME", st::String(100))
        .AddField("PROCESS_STARTED", st::DateTime)
        .AddField("PROCESS_FINISHED", st::DateTime)
        .AddField("RPL_SCHEMES_ID", st::Integer)
        .AddField("STATE", st::Integer)
        .AddField("NEW_CNT", st::Integer)
        .AddField("MAPPED_CNT", st::Integer)
        .AddField("SEARCH_CNT", st::Integer)
        .AddField("ERR_CNT", st::Integer)
        .AddField("ERR_DETAILS", st::String(100))
        .AddField("PROCESSING_ERROR", st::String(500))
        .Pk("RM_PACKETS_ID");
    b.CreateTable("RM_RECORDS")
        .AddField("RM_RECORDS_ID", st::Autoinc, "R")
        .AddField("RM_PACKETS_ID", st::Integer, "R")
        .AddField("TABLE_NAME", st::String(30))
        .AddField("REC_ID", st::Integer)
        .AddField("REC_GUID", st::String(36))
        .AddField("REC_LABEL", st::String(60))
        .AddField("RPL_STATUS", st::Integer)
        .AddField("RPL_ERROR", st::String(255))
        .Pk("RM_RECORDS_ID")
        .Idx("idxTABLE_NAME_REC_ID", "TABLE_NAME,REC_ID")
        .Idx("idxRM_PACKETS_ID", "RM_PACKETS_ID")
        .Idx("idxRPL_STATUS", "RPL_STATUS")
        .Link("RM_PACKETS_ID", "RM_PACKETS", daSetNull);
    b.AlterTable("RM_TABLES")
        .AddField("LOG_RECORDS", st::Integer)
        .AddField("LOG_FIELDS", st::String(255));

    b.Version(10);
    b.AlterTable("RM_PACKETS")
        .Idx("idxPROCESS_STARTED", "PROCESS_STARTED")
        .Idx("idxRPL_SCHEMES_ID", "RPL_SCHEMES_ID")
        .Idx("idxFILENAME", "FILENAME");
    // The altered fields keep the types they had in version 9; what is new is the pair EXT_REC_ID
    // and EXT_REC_GUID, which Order places beside the local REC_ID and REC_GUID. The width of 36
    // fits a GUID as text without braces: 32 hexadecimal digits and 4 hyphens.
    b.AlterTable("RM_RECORDS")
        .AlterField("RM_PACKETS_ID", st::Integer, "R")
        .AlterField("TABLE_NAME", st::String(30))
        .AlterField("REC_ID", st::Integer)
        .AlterField("REC_GUID", st::String(36))
        .AddField("EXT_REC_ID", st::Integer)
        .AddField("EXT_REC_GUID", st::String(36))
        .AlterField("REC_LABEL", st::String(60))
        .AlterField("RPL_STATUS", st::Integer)
        .AlterField("RPL_ERROR", st::String(255))
        .Order("RM_RECORDS_ID,RM_PACKETS_ID,TABLE_NAME,REC_ID,REC_GUID,EXT_REC_ID,EXT_REC_GUID,REC_LABEL,"
               "RPL_STATUS,RPL_ERROR,KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,"
               "KRN_CREATE_DATABASE_ID,KRN_MODIFY_DATABASE_ID,KRN_GUID");

    b.Version(11);
    b.AlterTable("RM_PACKETS")
        .AlterField("FILENAME", st::String(150));

    b.Version(12);
    b.AlterTable("RM_QUERIES")
        .AddField("NOTIFY", st::Logical);

    b.Version(13);
    b.AlterTable("RM_RECORDS")
        .AlterField("REC_LABEL", st::String(2048));
    b.AlterTable("RM_PACKETS")
        .AddField("RM_QUERIES_ID", st::Integer)
        .AddField("HAS_MAPPING", st::Logical)
        .AddField("HAS_QUERY", st::Logical)
        .AddField("HAS_DATA", st::Logical)
        .Link("RPL_SCHEMES_ID", "RM_SCHEMES", daSetNull)
        .Order("RM_PACKETS_ID,RM_QUERIES_ID,FILENAME,PROCESS_STARTED,PROCESS_FINISHED,RPL_SCHEMES_ID,STATE,"
               "NEW_CNT,MAPPED_CNT,SEARCH_CNT,ERR_CNT,ERR_DETAILS,PROCESSING_ERROR,MAPPING,QUERY,DATA,"
               "KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,KRN_CREATE_DATABASE_ID,"
               "KRN_MODIFY_DATABASE_ID,KRN_GUID");
    // This version ties a row only to a query; version 14 adds the packet side.
    b.CreateTable("RM_PACKET_QUERIES")
        .AddField("RM_PACKET_QUERIES_ID", st::Autoinc, "R")
        .AddField("RM_QUERIES_ID", st::Integer)
        .Pk("RM_PACKET_QUERIES_ID")
        .Link("RM_QUERIES_ID", "RM_QUERIES", daCascade);

    b.Version(14);
    // Turns the table into a join between packets and queries. Deleting a packet removes its join
    // rows but not the queries, and deleting a query leaves the packet. RM_PACKETS_ID is optional,
    // so rows stored under version 13 can stay without a packet.
    b.AlterTable("RM_PACKET_QUERIES")
        .AddField("RM_PACKETS_ID", st::Integer)
        .Idx("idxRM_PACKETS_ID", "RM_PACKETS_ID")
        .Idx("idxRM_QUERIES_ID", "RM_QUERIES_ID")
        .Link("RM_PACKETS_ID", "RM_PACKETS", daCascade);

    b.Version(15);
    b.AlterTable("RM_TABLES")
        .AddField("SQL_SCRIPT_DELETE", st::Memo);

    b.Version(16);
    b.AlterTable("RM_TABLES")
        .AddField("USE_TOP_ROWS", st::Integer);

}

// Rejects a name that is empty or only spaces, since it is trimmed before the test. A null access
// skips this test and is left to the base class. The test runs before the inherited one, so a
// missing user table name is reported first.
void TReplicationSetup::CheckCreation(TDBAccess *access)
{
    if (access && access->UserTableName.trimmed().isEmpty())
        RaiseDBKernelError(QStringLiteral("TReplicationSetup.Create: Access.UserTableName not defined."));
    TModuleSetup::CheckCreation(access);
}

// Runs once Access is set, since the constructor has no database to ask. It changes the
// declarations in memory, so it must run before the versions are executed to have an effect on the
// tables.
void TReplicationSetup::CreatedWithAccess()
{
    // Index 0 is the USER_ID link, the only one declared on each of these tables. The two
    // assignments stand before the early return because every database needs the real user table
    // name, whether or not its boolean fields are converted.
    tsCommands->Links->GetItem(0)->MasterTable = Access->UserTableName;
    tsQueries->Links->GetItem(0)->MasterTable = Access->UserTableName;
    // Conversion goes ahead when either condition holds: UseBooleanChar is set, or kernel system
    // flag 0 equals 1. With UseBooleanChar off and the flag at 0, the method returns here and the
    // fields keep dtBoolean. The flag is read only when UseBooleanChar is off.
    if (!Access->UseBooleanChar && Access->GetKrnSysFlag(0) != 1)
        return;
    // Covers the owned table structures of all versions, not just version 1, so a field added by a
    // later alter gets the same type as one from a create. Owned components of other kinds are
    // skipped by the cast.
    for (TComponent *c : OwnedComponents(this))
        if (auto *ts = qobject_cast<TTableStruct *>(c))
            for (int i = 0; i < ts->Fields->Count(); ++i)
                if (ts->Fields->GetItem(i)->DataType == dtBoolean)
                    ts->Fields->GetItem(i)->DataType = dtBit;
}

// Called from the After handler of RM_DATABASES. It builds an alter description of the user table
// that names no fields of its own, attaches it to version 1 and lets the structure engine apply
// it.
void TReplicationSetup::reapplyUserTable()
{
    // The structure has this module as owner, yet the unique_ptr deletes it on return or when an
    // error is raised, so it does not linger among the module's components. The engine is declared
    // later and is therefore destroyed first, while the structure it loaded still exists.
    std::unique_ptr<TTableStruct> user(new TTableStruct(this));
    user->TableName = Access->UserTableName;
    user->UpgradeAction = uaAlter;
    user->SetDBVersion(V1);
    user->NormalizeSizes();
    TTableStructEngine engine;
    engine.Unattended = true;
    engine.LoadTableStruct(user.get());
    // Tested after loading and before ApplyChanges, so a bad user table name stops the work before
    // anything is applied.
    if (engine.WrongTableName())
        RaiseDBKernelError(QStringLiteral("Wrong table name."));
    engine.ApplyChanges();
}

// Executes a version 1 of "REPLICATION" without building a TReplicationSetup, so none of the
// tables declared in the constructor is attached to it. The local owner deletes the version object
// when the method ends. The module name is repeated here as text and must match the one the module
// uses.
void TReplicationSetup::MarkVersion1(TDBAccess *access)
{
    TComponent owner;
    auto *v = new TDBVersion(&owner);
    v->ModuleName = QStringLiteral("REPLICATION");
    v->SetAccess(access);
    v->Version = 1;
    v->Execute();
}

// Must be called before a kernel upgrade that is to include replication. The hook lets the kernel
// code start this module without knowing its class. The lambda captures nothing, so it depends on
// no object's lifetime, and calling this function again just stores the same behaviour.
void InitReplicationSetup()
{
    TKrnUpgrade::ReplicationSetupHook() = [](TDBAccess *access, int version) {
        TModuleSetup::UpgradeModule<TReplicationSetup>(access, version);
    };
}
