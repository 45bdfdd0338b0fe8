// The module "REPLICATION".
#include "tools/vx_setup/replsetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/krnupgrade.h"
#include "orv_lib/dbkernel/schema/structengine.h"
#include "orv_lib/dbkernel/schema/tablestruct.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/setupdecl.h"

#include <memory>

// Describes the replication module's database schema as numbered versions: version 1 creates the
// base RM_ tables, and versions 2 to 16 alter them or add new ones. The constructor only builds
// descriptions in memory. CreatedWithAccess then adapts them to the connected database by filling
// in the real user table name and, where needed, swapping the boolean column type. When the
// version 1 RM_DATABASES struct has executed, its handler runs reapplyUserTable, which puts the
// user table through the struct engine. Access must therefore carry a user table name, which
// CheckCreation enforces. InitReplicationSetup hooks the class into the kernel upgrade.
TReplicationSetup::TReplicationSetup(QObject *owner) : TModuleSetup(owner)
{
    using namespace setupdecl;
    // Both pointers are cursors that get reassigned as the schema is described. Each Field, Index
    // and Link call applies to whatever t points to at that moment, so a moved or inserted line
    // lands on the table assigned last above it.
    TTableStruct *t;
    TDBVersion *v;
    // V1 keeps version 1 reachable after v moves on to later versions, because reapplyUserTable
    // attaches its temporary struct to it.
    v = V1 = Version(this, 1);
    t = tsDatabases = Table(this, v, QStringLiteral("RM_DATABASES"), uaCreate);
    // The handler hangs on the version 1 struct only. The RM_DATABASES alterations in versions 3
    // and 5 are separate structs without it, so executing those does not touch the user table. The
    // bool reference is ignored and keeps the value the caller gave it.
    t->AfterExecute = [this](TObject *, bool &) { reapplyUserTable(); };
    Field(t, QStringLiteral("RM_DATABASES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("DBNAME"), dtString, 80, "r");
    Field(t, QStringLiteral("IS_LOCAL"), dtBit, 0, "r");
    Field(t, QStringLiteral("CONNECTION_PARAMS"), dtMemo);
    // These four KRN_ columns are repeated in every table of version 1. The two user id columns
    // carry the "h" flag, the dates carry no flag, and none of them is linked to the user table.
    // Only the USER_ID columns of RM_COMMANDS and RM_QUERIES are.
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_DATABASES_ID"), "puc");
    Index(t, QStringLiteral("idxDBNAME"), QStringLiteral("DBNAME"), "u");
    t = Table(this, v, QStringLiteral("RM_SCHEMES"), uaCreate);
    Field(t, QStringLiteral("RM_SCHEMES_ID"), dtAutoinc, 0, "r");
    // The width of 30 holds for version 1 only, as version 2 widens this column to 100. Code that
    // relies on the current width must look at the last version that alters a column, not at its
    // creation.
    Field(t, QStringLiteral("SCHEME_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("OUT_DATABASE_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("OUT_DIR"), dtString, 255);
    Field(t, QStringLiteral("IN_DATABASE_ID"), dtInteger);
    Field(t, QStringLiteral("IN_DIR"), dtString, 255);
    Field(t, QStringLiteral("IN_PROCESSED_DIR"), dtString, 255);
    Field(t, QStringLiteral("RPL_IMPL_VERSION"), dtInteger);
    Field(t, QStringLiteral("ENABLED"), dtBit);
    Field(t, QStringLiteral("BACK_SCHEME_NAME"), dtString, 30);
    Field(t, QStringLiteral("RM_MIRROR_SCHEMES_ID"), dtInteger);
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("OUT_ERROR_DIR"), dtString, 255);
    Field(t, QStringLiteral("OUT_PROCESSED_DIR"), dtString, 255);
    Field(t, QStringLiteral("IN_ERROR_DIR"), dtString, 255);
    Field(t, QStringLiteral("MIRROR_TRANSPORT"), dtBit);
    Field(t, QStringLiteral("CHECK_DBVER"), dtBit);
    Field(t, QStringLiteral("WRONG_DBVER_MSG"), dtString, 255);
    Field(t, QStringLiteral("MIRROR_FOLDERS"), dtBit);
    Field(t, QStringLiteral("USE_BROADCAST_QUERY"), dtBit);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_SCHEMES_ID"), "puc");
    Index(t, QStringLiteral("idxSHEME_NAME"), QStringLiteral("SCHEME_NAME"), "u");
    // Restrict on both database links means an RM_DATABASES row cannot be deleted while a scheme
    // still names it as its source or target. Schemes have to be removed or redirected first.
    Link(t, QStringLiteral("IN_DATABASE_ID"), QStringLiteral("RM_DATABASES"), daRestrict);
    Link(t, QStringLiteral("OUT_DATABASE_ID"), QStringLiteral("RM_DATABASES"), daRestrict);
    // The table links to itself, so deletes can chain between schemes. If scheme 5 has
    // RM_MIRROR_SCHEMES_ID 4, deleting scheme 4 also deletes scheme 5, along with the rows that
    // cascade from scheme 5 in other tables.
    Link(t, QStringLiteral("RM_MIRROR_SCHEMES_ID"), QStringLiteral("RM_SCHEMES"), daCascade);
    t = Table(this, v, QStringLiteral("RM_TABLES"), uaCreate);
    Field(t, QStringLiteral("RM_TABLES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_SCHEMES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("TABLE_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("TITLE"), dtString, 30, "r");
    Field(t, QStringLiteral("KEY_FIELDS"), dtString, 30, "r");
    Field(t, QStringLiteral("IN_TABLE_NAME"), dtString, 30);
    Field(t, QStringLiteral("IN_TITLE"), dtString, 30);
    Field(t, QStringLiteral("IN_KEY_FIELDS"), dtString, 30);
    Field(t, QStringLiteral("IS_MAIN"), dtBit, 0, "r");
    Field(t, QStringLiteral("USE_LOGICAL_NAMES"), dtBit, 0, "r");
    Field(t, QStringLiteral("IS_VIEW"), dtBit, 0, "r");
    Field(t, QStringLiteral("IS_KEY_SYNCHRO"), dtBit, 0, "r");
    Field(t, QStringLiteral("IN_ALLOW_ADD"), dtBit, 0, "r");
    Field(t, QStringLiteral("IN_ALLOW_MODIFY"), dtBit, 0, "r");
    Field(t, QStringLiteral("IN_ALLOW_DELETE"), dtBit, 0, "r");
    Field(t, QStringLiteral("FILTER"), dtMemo);
    Field(t, QStringLiteral("CHANGE_FILTER"), dtMemo);
    Field(t, QStringLiteral("AUTO_FILTER"), dtMemo);
    Field(t, QStringLiteral("PARENT_CHANGE_FILTER"), dtBit);
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("SYSTEM_CHANGE_FILTER"), dtBit);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_TABLES_ID"), "puc");
    // The scheme id leads the index, so a table name is looked up within one scheme and the same
    // name can appear under several schemes. The matching index on IN_TABLE_NAME leaves out the
    // "u" flag.
    Index(t, QStringLiteral("idxSCHEMETABLE_NAME"), QStringLiteral("RM_SCHEMES_ID,TABLE_NAME"), "u");
    Index(t, QStringLiteral("idxSCHEMEIN_TABLE_NAME"), QStringLiteral("RM_SCHEMES_ID,IN_TABLE_NAME"));
    // This link is the middle of a delete chain: removing a scheme removes its RM_TABLES rows,
    // which in turn removes the RM_FIELDS, RM_LINKS and RM_SEARCH_KEYS rows that refer to them.
    Link(t, QStringLiteral("RM_SCHEMES_ID"), QStringLiteral("RM_SCHEMES"), daCascade);
    // The pointer is kept because CreatedWithAccess must later patch this struct's link to the
    // user table.
    t = tsCommands = Table(this, v, QStringLiteral("RM_COMMANDS"), uaCreate);
    // Declared dtInteger where most tables here use dtAutoinc, so the column type does not
    // generate the key and the code that inserts a command has to supply it. RM_TRANSPORTS_ID is
    // declared the same way.
    Field(t, QStringLiteral("RM_COMMANDS_ID"), dtInteger, 0, "r");
    // Commands refer to a scheme by its name, not by its id, and no link backs this up. Deleting a
    // scheme therefore leaves its commands in place, and the width has to keep up with
    // RM_SCHEMES.SCHEME_NAME, which version 8 takes care of.
    Field(t, QStringLiteral("SCHEMA_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("DATE_CREATION"), dtDateTime, 0, "r");
    Field(t, QStringLiteral("DATE_START"), dtDateTime);
    Field(t, QStringLiteral("DATE_FINISH"), dtDateTime);
    Field(t, QStringLiteral("STATUS"), dtInteger, 0, "r");
    Field(t, QStringLiteral("PARAMS"), dtInteger, 0, "r");
    Field(t, QStringLiteral("COMMAND_TYPE"), dtInteger, 0, "r");
    Field(t, QStringLiteral("PACKET_NAME"), dtString, 50);
    Field(t, QStringLiteral("USER_ID"), dtInteger);
    Field(t, QStringLiteral("ERR_MESSAGE"), dtString, 255);
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_COMMANDS_ID"), "puc");
    // MEDECINS is only an initial value: CreatedWithAccess overwrites the master table with
    // Access->UserTableName. It finds this link by position, as item 0, so it must stay the first
    // link declared on RM_COMMANDS. Set null keeps the command when its user is deleted.
    Link(t, QStringLiteral("USER_ID"), QStringLiteral("MEDECINS"), daSetNull);
    t = Table(this, v, QStringLiteral("RM_LINKS"), uaCreate);
    Field(t, QStringLiteral("RM_LINKS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_TABLES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("MASTER_TABLE_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("KEY_FIELDS"), dtString, 30, "r");
    Field(t, QStringLiteral("IS_MASTER_DETAIL"), dtBit, 0, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_LINKS_ID"), "puc");
    // Both ends of the relation point to RM_TABLES, one as master and one as the dependent table.
    // With cascade on each, deleting either table row removes the relation and no half-connected
    // row remains.
    Link(t, QStringLiteral("MASTER_TABLE_ID"), QStringLiteral("RM_TABLES"), daCascade);
    Link(t, QStringLiteral("RM_TABLES_ID"), QStringLiteral("RM_TABLES"), daCascade);
    // Kept for the same reason as tsCommands, since its user link is patched once the access
    // object is known.
    t = tsQueries = Table(this, v, QStringLiteral("RM_QUERIES"), uaCreate);
    Field(t, QStringLiteral("RM_QUERIES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("EXT_RM_QUERIES_ID"), dtInteger);
    Field(t, QStringLiteral("SCHEME_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("ENTITY_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("DATE_CREATE"), dtDateTime, 0, "r");
    Field(t, QStringLiteral("DATE_PROCESS"), dtDateTime);
    Field(t, QStringLiteral("DATE_NET"), dtDateTime);
    Field(t, QStringLiteral("USER_ID"), dtInteger);
    Field(t, QStringLiteral("INCOMING"), dtBit, 0, "r");
    Field(t, QStringLiteral("COMPILED_CONDITION"), dtMemo);
    Field(t, QStringLiteral("ALL_RECORDS"), dtBit, 0, "r");
    Field(t, QStringLiteral("STATUS"), dtInteger, 0, "r");
    Field(t, QStringLiteral("RESULT"), dtInteger, 0, "r");
    Field(t, QStringLiteral("PRIORITY"), dtInteger, 0, "r");
    Field(t, QStringLiteral("ERR_MESSAGE"), dtMemo);
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_QUERIES_ID"), "puc");
    Index(t, QStringLiteral("idxEXT_ID"), QStringLiteral("SCHEME_NAME,EXT_RM_QUERIES_ID"));
    Index(t, QStringLiteral("idxEntity"), QStringLiteral("SCHEME_NAME,ENTITY_NAME,STATUS"));
    // The column order suits picking work from a queue: with SCHEME_NAME and STATUS fixed, the
    // index delivers the matching rows already sorted by PRIORITY. Putting PRIORITY earlier would
    // lose that.
    Index(t, QStringLiteral("idxPriority"), QStringLiteral("SCHEME_NAME,STATUS,PRIORITY"));
    // Like the link on RM_COMMANDS, this must remain item 0 of the struct's links, because
    // CreatedWithAccess replaces its master table by index.
    Link(t, QStringLiteral("USER_ID"), QStringLiteral("MEDECINS"), daSetNull);
    t = Table(this, v, QStringLiteral("RM_KEYS"), uaCreate);
    Field(t, QStringLiteral("RM_DATABASES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("TABLE_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("EXT_REC_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("REC_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("DATE_MODIFY"), dtDateTime);
    Field(t, QStringLiteral("NEED_SYNC"), dtBit);
    // The key allows one row per database, table and external id. For example, database 2, table
    // "X" and EXT_REC_ID 15 can map to just one REC_ID, say 340. The index below serves the
    // opposite direction, from REC_ID 340 back to the external id, and lacks the "u" flag.
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_DATABASES_ID,TABLE_NAME,EXT_REC_ID"), "puc");
    Index(t, QStringLiteral("idxRec_ID"), QStringLiteral("RM_DATABASES_ID,TABLE_NAME,REC_ID"));
    t = Table(this, v, QStringLiteral("RM_FIELDS"), uaCreate);
    Field(t, QStringLiteral("RM_FIELDS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_TABLES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("NAME"), dtString, 30);
    Field(t, QStringLiteral("TITLE"), dtString, 30);
    Field(t, QStringLiteral("IN_NAME"), dtString, 30);
    Field(t, QStringLiteral("IN_TITLE"), dtString, 30);
    Field(t, QStringLiteral("ORD"), dtInteger, 0, "r");
    Field(t, QStringLiteral("DATATYPE"), dtInteger);
    Field(t, QStringLiteral("IS_REQUIRED"), dtBit);
    Field(t, QStringLiteral("CONST_VALUE"), dtString, 255);
    Field(t, QStringLiteral("USE_CONST_ADD"), dtInteger, 0, "r");
    Field(t, QStringLiteral("USE_CONST_UPDATE"), dtInteger, 0, "r");
    Field(t, QStringLiteral("USE_CONST_SEARCH"), dtInteger, 0, "r");
    Field(t, QStringLiteral("USE_FIELD"), dtInteger);
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_FIELDS_ID"), "puc");
    Link(t, QStringLiteral("RM_TABLES_ID"), QStringLiteral("RM_TABLES"), daCascade);
    t = Table(this, v, QStringLiteral("RM_CMD_STARTUP"), uaCreate);
    Field(t, QStringLiteral("RM_CMD_STARTUP_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_SCHEMES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("START_TIME_HH"), dtInteger, 0, "r");
    Field(t, QStringLiteral("START_TIME_MM"), dtInteger, 0, "r");
    Field(t, QStringLiteral("COMMAND_PARAMS"), dtInteger, 0, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_CMD_STARTUP_ID"), "puc");
    Link(t, QStringLiteral("RM_SCHEMES_ID"), QStringLiteral("RM_SCHEMES"), daCascade);
    // Easily confused with RM_QUERIES_PARAMS further down. This table holds the values and
    // condition types that belong to one concrete query through RM_QUERIES_ID, whereas the other
    // describes the parameters that a query template accepts.
    t = Table(this, v, QStringLiteral("RM_QUERY_PARAMS"), uaCreate);
    Field(t, QStringLiteral("RM_QUERY_PARAMS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_QUERIES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("FIELD_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("VALUE"), dtMemo);
    Field(t, QStringLiteral("CONDITION_TYPE"), dtInteger, 0, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_QUERY_PARAMS_ID"), "puc");
    Index(t, QStringLiteral("idxQUERIESFIELD_NAME"), QStringLiteral("RM_QUERIES_ID,FIELD_NAME"), "u");
    t = Table(this, v, QStringLiteral("RM_QUERIES_TEMPLATES"), uaCreate);
    Field(t, QStringLiteral("RM_QUERIES_TEMPLATES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_SCHEMES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("TEMPLATE_NAME"), dtString, 60, "r");
    Field(t, QStringLiteral("ENTITY_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("PRIORITY"), dtInteger, 0, "r");
    Field(t, QStringLiteral("ALL_RECORDS"), dtBit, 0, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("IS_GROUP"), dtBit);
    Field(t, QStringLiteral("SQL_TEXT"), dtMemo);
    Field(t, QStringLiteral("TEMPLATE_CODE"), dtString, 50);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_QUERIES_TEMPLATES_ID"), "puc");
    Index(t, QStringLiteral("idxTEMPLATE_NAME"), QStringLiteral("RM_SCHEMES_ID,TEMPLATE_NAME"), "u");
    Link(t, QStringLiteral("RM_SCHEMES_ID"), QStringLiteral("RM_SCHEMES"), daCascade);
    t = Table(this, v, QStringLiteral("RM_SEARCH_KEYS"), uaCreate);
    Field(t, QStringLiteral("RM_SEARCH_KEYS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_TABLES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("RANG"), dtInteger, 0, "r");
    Field(t, QStringLiteral("SEARCH_KEYS"), dtString, 255, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_SEARCH_KEYS_ID"), "puc");
    Link(t, QStringLiteral("RM_TABLES_ID"), QStringLiteral("RM_TABLES"), daCascade);
    t = Table(this, v, QStringLiteral("RM_TRANSPORTS"), uaCreate);
    Field(t, QStringLiteral("RM_TRANSPORTS_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("RM_SCHEMES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("DAEMON_TYPE"), dtString, 1, "r");
    Field(t, QStringLiteral("TRANSPORT_TYPE"), dtString, 1, "r");
    Field(t, QStringLiteral("LABEL"), dtString, 100, "r");
    Field(t, QStringLiteral("PARAMS"), dtMemo);
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_TRANSPORTS_ID"), "puc");
    Link(t, QStringLiteral("RM_SCHEMES_ID"), QStringLiteral("RM_SCHEMES"), daCascade);
    // Parameter definitions of a template: name, type, whether a value is required, and the label
    // and empty value. They hang on RM_QUERIES_TEMPLATES by cascade and that table hangs on
    // RM_SCHEMES, so deleting a scheme clears them as well.
    t = Table(this, v, QStringLiteral("RM_QUERIES_PARAMS"), uaCreate);
    Field(t, QStringLiteral("RM_QUERIES_PARAMS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("PARAM_NAME"), dtString, 60, "r");
    Field(t, QStringLiteral("PARAM_TYPE"), dtInteger, 0, "r");
    Field(t, QStringLiteral("PARAM_REQUIRED"), dtBit, 0, "r");
    Field(t, QStringLiteral("RM_QUERIES_TEMPLATES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("LABEL"), dtString, 60);
    Field(t, QStringLiteral("EMPTY_VALUE"), dtString, 60);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_QUERIES_PARAMS_ID"), "puc");
    Index(t, QStringLiteral("idxQUERIES_PARAM_NAME"), QStringLiteral("RM_QUERIES_TEMPLATES_ID,PARAM_NAME"), "u");
    Link(t, QStringLiteral("RM_QUERIES_TEMPLATES_ID"), QStringLiteral("RM_QUERIES_TEMPLATES"), daCascade);
    t = Table(this, v, QStringLiteral("RM_FILTER_PARAMS"), uaCreate);
    Field(t, QStringLiteral("RM_FILTER_PARAMS_ID"), dtAutoinc, 0, "r");
    // Unlike the other RM_SCHEMES_ID columns of version 1, this one has no "r" flag. The cascade
    // below only reaches rows that name a scheme, so a parameter stored with a null scheme id
    // survives the deletion of any scheme.
    Field(t, QStringLiteral("RM_SCHEMES_ID"), dtInteger);
    Field(t, QStringLiteral("PARAM_NAME"), dtString, 30, "r");
    Field(t, QStringLiteral("PARAM_VALUE"), dtMemo, 0, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("LABEL"), dtString, 60);
    Field(t, QStringLiteral("EDITABLE"), dtBit);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_FILTER_PARAMS_ID"), "puc");
    Index(t, QStringLiteral("idxPARAM_NAME"), QStringLiteral("RM_SCHEMES_ID,PARAM_NAME"), "u");
    Link(t, QStringLiteral("RM_SCHEMES_ID"), QStringLiteral("RM_SCHEMES"), daCascade);
    t = Table(this, v, QStringLiteral("RM_QUERIES_TEMPLATES_GROUPS"), uaCreate);
    Field(t, QStringLiteral("RM_QUERIES_TEMPLATES_GROUPS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_QUERIES_TEMPLATES_MASTER_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("RM_QUERIES_TEMPLATES_DETAIL_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("KRN_CREATE_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_CREATE_USER_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("KRN_MODIFY_DATE"), dtDateTime);
    Field(t, QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger, 0, "h");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_QUERIES_TEMPLATES_GROUPS_ID"), "puc");
    // Both the group and its member are rows of RM_QUERIES_TEMPLATES. Deleting either one removes
    // just the membership row here, and the template at the other end stays.
    Link(t, QStringLiteral("RM_QUERIES_TEMPLATES_DETAIL_ID"), QStringLiteral("RM_QUERIES_TEMPLATES"), daCascade);
    Link(t, QStringLiteral("RM_QUERIES_TEMPLATES_MASTER_ID"), QStringLiteral("RM_QUERIES_TEMPLATES"), daCascade);

    // From here on each version describes only its difference from the ones before. Changes belong
    // in a new version after the last one, because a database that has already passed a version
    // would otherwise not match its description.
    v = Version(this, 2);
    t = Table(this, v, QStringLiteral("RM_SCHEMES"), uaAlter);
    // The trailing uaAlter marks a column that already exists. Fields listed without it inside an
    // altered table are new columns. An altered field restates its complete definition, so the "r"
    // flag is repeated here although only the width changes, from 30 to 100.
    Field(t, QStringLiteral("SCHEME_NAME"), dtString, 100, "r", uaAlter);

    v = Version(this, 3);
    t = Table(this, v, QStringLiteral("RM_DATABASES"), uaAlter);
    Field(t, QStringLiteral("LOCAL_NOTEBOOK"), dtBit, 0, "r");
    t = Table(this, v, QStringLiteral("RM_FIELDS"), uaAlter);
    Field(t, QStringLiteral("SQL_SCRIPT"), dtMemo);

    v = Version(this, 4);
    t = Table(this, v, QStringLiteral("RM_TABLES"), uaAlter);
    Field(t, QStringLiteral("SQL_SCRIPT"), dtMemo);

    v = Version(this, 5);
    t = Table(this, v, QStringLiteral("RM_DATABASES"), uaAlter);
    // First use of dtBoolean, as earlier versions declare their flags as dtBit directly. Depending
    // on the connected database, CreatedWithAccess may turn this type into dtBit before the struct
    // is used.
    Field(t, QStringLiteral("IS_CENTRAL"), dtBoolean);
    Field(t, QStringLiteral("WEB_SERVICE"), dtString, 200);
    Field(t, QStringLiteral("SCHEME_NAME"), dtString, 100);
    // The order is given as a full list, not as a position for the new columns. It names all 12
    // columns: 8 from version 1, LOCAL_NOTEBOOK from version 3 and the 3 added here. That places
    // the new ones ahead of the KRN_ columns instead of at the end.
    t->FieldsOrder = QStringLiteral("RM_DATABASES_ID,DBNAME,IS_LOCAL,LOCAL_NOTEBOOK,CONNECTION_PARAMS,IS_CENTRAL,WEB_SERVICE,"
                                    "SCHEME_NAME,KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");

    v = Version(this, 6);
    t = Table(this, v, QStringLiteral("RM_TABLES"), uaAlter);
    // Six flags, formed from a create and a modify variant for each of three filter kinds: FLT,
    // AUTOFLT and CHANGEFLT. They match the FILTER, AUTO_FILTER and CHANGE_FILTER columns of
    // version 1.
    Field(t, QStringLiteral("LOCAL_CREATE_FLT"), dtBoolean);
    Field(t, QStringLiteral("LOCAL_MODIFY_FLT"), dtBoolean);
    Field(t, QStringLiteral("LOCAL_CREATE_AUTOFLT"), dtBoolean);
    Field(t, QStringLiteral("LOCAL_MODIFY_AUTOFLT"), dtBoolean);
    Field(t, QStringLiteral("LOCAL_CREATE_CHANGEFLT"), dtBoolean);
    Field(t, QStringLiteral("LOCAL_MODIFY_CHANGEFLT"), dtBoolean);

    v = Version(this, 7);
    t = Table(this, v, QStringLiteral("RM_QUERIES"), uaAlter);
    Field(t, QStringLiteral("COMMENT"), dtMemo);
    // Places COMMENT between PRIORITY and ERR_MESSAGE. The 19 columns from version 1 have to be
    // listed again with it, which makes 20 names.
    t->FieldsOrder = QStringLiteral("RM_QUERIES_ID,EXT_RM_QUERIES_ID,SCHEME_NAME,ENTITY_NAME,DATE_CREATE,DATE_PROCESS,DATE_NET,"
                                    "USER_ID,INCOMING,COMPILED_CONDITION,ALL_RECORDS,STATUS,RESULT,PRIORITY,COMMENT,ERR_MESSAGE,"
                                    "KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID");

    v = Version(this, 8);
    // Brings the columns that store a scheme name in other tables to the 100 characters that
    // version 2 gave RM_SCHEMES.SCHEME_NAME. This struct declares no link, so it needs no user
    // table patch; tsCommands still points to the version 1 struct.
    t = Table(this, v, QStringLiteral("RM_COMMANDS"), uaAlter);
    Field(t, QStringLiteral("SCHEMA_NAME"), dtString, 100, "r", uaAlter);
    t = Table(this, v, QStringLiteral("RM_QUERIES"), uaAlter);
    Field(t, QStringLiteral("SCHEME_NAME"), dtString, 100, "r", uaAlter);
    t = Table(this, v, QStringLiteral("RM_SCHEMES"), uaAlter);
    // The flags argument is an empty string because this column was created without flags. It has
    // to be passed anyway, to reach the upgrade action that follows it.
    Field(t, QStringLiteral("BACK_SCHEME_NAME"), dtString, 100, "", uaAlter);

    v = Version(this, 9);
    t = Table(this, v, QStringLiteral("RM_PACKETS"), uaCreate);
    Field(t, QStringLiteral("RM_PACKETS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("FILENAME"), dtString, 100);
    Field(t, QStringLiteral("PROCESS_STARTED"), dtDateTime);
    Field(t, QStringLiteral("PROCESS_FINISHED"), dtDateTime);
    // Refers to RM_SCHEMES under a different prefix than the other tables use. It starts as a
    // plain integer, receives an index in version 10 and becomes a real link in version 13.
    Field(t, QStringLiteral("RPL_SCHEMES_ID"), dtInteger);
    Field(t, QStringLiteral("STATE"), dtInteger);
    Field(t, QStringLiteral("NEW_CNT"), dtInteger);
    Field(t, QStringLiteral("MAPPED_CNT"), dtInteger);
    Field(t, QStringLiteral("SEARCH_CNT"), dtInteger);
    Field(t, QStringLiteral("ERR_CNT"), dtInteger);
    Field(t, QStringLiteral("ERR_DETAILS"), dtString, 100);
    Field(t, QStringLiteral("PROCESSING_ERROR"), dtString, 500);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_PACKETS_ID"), "puc");
    t = Table(this, v, QStringLiteral("RM_RECORDS"), uaCreate);
    Field(t, QStringLiteral("RM_RECORDS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_PACKETS_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("TABLE_NAME"), dtString, 30);
    Field(t, QStringLiteral("REC_ID"), dtInteger);
    Field(t, QStringLiteral("REC_GUID"), dtString, 36);
    Field(t, QStringLiteral("REC_LABEL"), dtString, 60);
    Field(t, QStringLiteral("RPL_STATUS"), dtInteger);
    Field(t, QStringLiteral("RPL_ERROR"), dtString, 255);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_RECORDS_ID"), "puc");
    // Lets the replication history of a single record be found across all packets, while the index
    // on RM_PACKETS_ID lists the records of one packet.
    Index(t, QStringLiteral("idxTABLE_NAME_REC_ID"), QStringLiteral("TABLE_NAME,REC_ID"));
    Index(t, QStringLiteral("idxRM_PACKETS_ID"), QStringLiteral("RM_PACKETS_ID"));
    Index(t, QStringLiteral("idxRPL_STATUS"), QStringLiteral("RPL_STATUS"));
    Link(t, QStringLiteral("RM_PACKETS_ID"), QStringLiteral("RM_PACKETS"), daSetNull);
    t = Table(this, v, QStringLiteral("RM_TABLES"), uaAlter);
    Field(t, QStringLiteral("LOG_RECORDS"), dtInteger);
    Field(t, QStringLiteral("LOG_FIELDS"), dtString, 255);

    v = Version(this, 10);
    t = Table(this, v, QStringLiteral("RM_PACKETS"), uaAlter);
    // Only indexes are added to RM_PACKETS in this version; its columns stay as version 9 made
    // them.
    Index(t, QStringLiteral("idxPROCESS_STARTED"), QStringLiteral("PROCESS_STARTED"));
    Index(t, QStringLiteral("idxRPL_SCHEMES_ID"), QStringLiteral("RPL_SCHEMES_ID"));
    Index(t, QStringLiteral("idxFILENAME"), QStringLiteral("FILENAME"));
    t = Table(this, v, QStringLiteral("RM_RECORDS"), uaAlter);
    // The existing columns are restated with the same types, sizes and flags as in version 9. Only
    // EXT_REC_ID and EXT_REC_GUID are new, and the FieldsOrder below places them right after
    // REC_ID and REC_GUID.
    Field(t, QStringLiteral("RM_PACKETS_ID"), dtInteger, 0, "r", uaAlter);
    Field(t, QStringLiteral("TABLE_NAME"), dtString, 30, "", uaAlter);
    Field(t, QStringLiteral("REC_ID"), dtInteger, 0, "", uaAlter);
    Field(t, QStringLiteral("REC_GUID"), dtString, 36, "", uaAlter);
    Field(t, QStringLiteral("EXT_REC_ID"), dtInteger);
    Field(t, QStringLiteral("EXT_REC_GUID"), dtString, 36);
    Field(t, QStringLiteral("REC_LABEL"), dtString, 60, "", uaAlter);
    Field(t, QStringLiteral("RPL_STATUS"), dtInteger, 0, "", uaAlter);
    Field(t, QStringLiteral("RPL_ERROR"), dtString, 255, "", uaAlter);
    t->FieldsOrder = QStringLiteral("RM_RECORDS_ID,RM_PACKETS_ID,TABLE_NAME,REC_ID,REC_GUID,EXT_REC_ID,EXT_REC_GUID,REC_LABEL,"
                                    "RPL_STATUS,RPL_ERROR,KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,"
                                    "KRN_CREATE_DATABASE_ID,KRN_MODIFY_DATABASE_ID,KRN_GUID");

    v = Version(this, 11);
    t = Table(this, v, QStringLiteral("RM_PACKETS"), uaAlter);
    Field(t, QStringLiteral("FILENAME"), dtString, 150, "", uaAlter);

    v = Version(this, 12);
    t = Table(this, v, QStringLiteral("RM_QUERIES"), uaAlter);
    Field(t, QStringLiteral("NOTIFY"), dtBoolean);

    v = Version(this, 13);
    t = Table(this, v, QStringLiteral("RM_RECORDS"), uaAlter);
    // Widens the label from 60 to 2048 characters. Code that shortens labels to fit must use this
    // limit, not the one from versions 9 and 10.
    Field(t, QStringLiteral("REC_LABEL"), dtString, 2048, "", uaAlter);
    t = Table(this, v, QStringLiteral("RM_PACKETS"), uaAlter);
    Field(t, QStringLiteral("RM_QUERIES_ID"), dtInteger);
    Field(t, QStringLiteral("HAS_MAPPING"), dtBoolean);
    Field(t, QStringLiteral("HAS_QUERY"), dtBoolean);
    Field(t, QStringLiteral("HAS_DATA"), dtBoolean);
    // Set null keeps the packet log when a scheme is deleted, since the packet merely loses its
    // reference. This works because RPL_SCHEMES_ID was created without the "r" flag.
    Link(t, QStringLiteral("RPL_SCHEMES_ID"), QStringLiteral("RM_SCHEMES"), daSetNull);
    t->FieldsOrder = QStringLiteral("RM_PACKETS_ID,RM_QUERIES_ID,FILENAME,PROCESS_STARTED,PROCESS_FINISHED,RPL_SCHEMES_ID,STATE,"
                                    "NEW_CNT,MAPPED_CNT,SEARCH_CNT,ERR_CNT,ERR_DETAILS,PROCESSING_ERROR,MAPPING,QUERY,DATA,"
                                    "KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,KRN_CREATE_DATABASE_ID,"
                                    "KRN_MODIFY_DATABASE_ID,KRN_GUID");
    // Join table between packets and queries, built in two steps: this version adds the query
    // side, and version 14 adds RM_PACKETS_ID with its link and the indexes for both sides. Once
    // complete, one packet can relate to several queries and one query to several packets.
    t = Table(this, v, QStringLiteral("RM_PACKET_QUERIES"), uaCreate);
    Field(t, QStringLiteral("RM_PACKET_QUERIES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("RM_QUERIES_ID"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_PACKET_QUERIES_ID"), "puc");
    Link(t, QStringLiteral("RM_QUERIES_ID"), QStringLiteral("RM_QUERIES"), daCascade);

    v = Version(this, 14);
    t = Table(this, v, QStringLiteral("RM_PACKET_QUERIES"), uaAlter);
    Field(t, QStringLiteral("RM_PACKETS_ID"), dtInteger);
    Index(t, QStringLiteral("idxRM_PACKETS_ID"), QStringLiteral("RM_PACKETS_ID"));
    Index(t, QStringLiteral("idxRM_QUERIES_ID"), QStringLiteral("RM_QUERIES_ID"));
    // Together with the query link from version 13, this makes a join row disappear as soon as
    // either its packet or its query is deleted.
    Link(t, QStringLiteral("RM_PACKETS_ID"), QStringLiteral("RM_PACKETS"), daCascade);

    v = Version(this, 15);
    t = Table(this, v, QStringLiteral("RM_TABLES"), uaAlter);
    Field(t, QStringLiteral("SQL_SCRIPT_DELETE"), dtMemo);

    v = Version(this, 16);
    t = Table(this, v, QStringLiteral("RM_TABLES"), uaAlter);
    Field(t, QStringLiteral("USE_TOP_ROWS"), dtInteger);

}

// Extends the base check with a condition specific to this module. The user table name is needed
// twice later, as master table of two links and as the table that reapplyUserTable loads.
void TReplicationSetup::CheckCreation(TDBAccess *access)
{
    // A name made only of blanks counts as missing because it is trimmed first. A null access
    // skips this test and is passed on to the base class check.
    if (access && access->UserTableName.trimmed().isEmpty())
        RaiseDBKernelError(QStringLiteral("TReplicationSetup.Create: Access.UserTableName not defined."));
    TModuleSetup::CheckCreation(access);
}

// Adjusts the structs built by the constructor to the actual database. It dereferences Access, so
// Access must be set beforehand, and it has to run before the structs are executed, or the links
// would still name MEDECINS.
void TReplicationSetup::CreatedWithAccess()
{
    // Item 0 is the USER_ID link, the only one declared on each of these two structs. The
    // assignments come before the early return because they are needed whichever boolean type the
    // database uses.
    tsCommands->Links->GetItem(0)->MasterTable = Access->UserTableName;
    tsQueries->Links->GetItem(0)->MasterTable = Access->UserTableName;
    // dtBoolean is kept only when UseBooleanChar is off and system flag 0 is not 1. If either
    // condition asks for the conversion, the loop below runs. With UseBooleanChar on, the flag is
    // not even read.
    if (!Access->UseBooleanChar && Access->GetKrnSysFlag(0) != 1)
        return;
    // Walks the owned components rather than a fixed list, so dtBoolean fields of versions added
    // later are converted without a change here. Owned objects that are not table structs fail the
    // cast and are skipped, and fields of other types stay untouched.
    for (TComponent *c : OwnedComponents(this))
        if (auto *ts = qobject_cast<TTableStruct *>(c))
            for (int i = 0; i < ts->Fields->Count(); ++i)
                if (ts->Fields->GetItem(i)->DataType == dtBoolean)
                    ts->Fields->GetItem(i)->DataType = dtBit;
}

// Called by the AfterExecute handler of the version 1 RM_DATABASES struct. It describes the user
// table with a name only, declaring no fields, indexes or links of its own, and lets the engine
// load that description and apply what it finds to change.
void TReplicationSetup::reapplyUserTable()
{
    // The struct gets this object as owner but lives only for this call. The unique_ptr destroys
    // it on every way out, including when an error is raised, so repeated runs leave no extra
    // structs behind.
    std::unique_ptr<TTableStruct> user(new TTableStruct(this));
    user->TableName = Access->UserTableName;
    // The user table is not one this module creates, so it is handled as an alteration, under
    // version 1.
    user->UpgradeAction = uaAlter;
    user->SetDBVersion(V1);
    user->NormalizeSizes();
    // Declared after the struct and therefore destroyed before it, so the engine never outlives
    // the object it was given as a raw pointer.
    TTableStructEngine engine;
    engine.Unattended = true;
    engine.LoadTableStruct(user.get());
    // The name can only be judged once the struct is loaded, and the test has to come before
    // ApplyChanges so that nothing is applied for a table name the engine rejects.
    if (engine.WrongTableName())
        RaiseDBKernelError(QStringLiteral("Wrong table name."));
    engine.ApplyChanges();
}

// Executes a bare version 1 of the module for the given access. No table structs are attached to
// it, so none of the RM_ tables described above are part of this run.
void TReplicationSetup::MarkVersion1(TDBAccess *access)
{
    // A local owner takes charge of the version object created below and deletes it when the
    // function ends, so there is no explicit delete, even if Execute raises an error.
    TComponent owner;
    auto *v = new TDBVersion(&owner);
    // Module name, access and version number must all be set before Execute, as the object is
    // created without them.
    v->ModuleName = QStringLiteral("REPLICATION");
    v->SetAccess(access);
    v->Version = 1;
    v->Execute();
}

// Has to be called once before an upgrade is expected to include replication, since the hook does
// not hold this handler until then. Calling it again simply assigns an equivalent handler.
void InitReplicationSetup()
{
    // The hook accessor returns a reference, which is why it can be assigned to. The lambda
    // captures nothing and receives the access and version with each call, so it depends on no
    // object that might be gone by the time the upgrade runs.
    TKrnUpgrade::ReplicationSetupHook() = [](TDBAccess *access, int version) {
        TModuleSetup::UpgradeModule<TReplicationSetup>(access, version);
    };
}
