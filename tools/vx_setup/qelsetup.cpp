// The modules "QEL_SERVICE_SETUP" and "QEL_SETUP".
#include "tools/vx_setup/qelsetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/schemaengine.h"
#include "orv_lib/dbkernel/schema/tablestruct.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/dsutils.h"
#include "tools/vx_setup/resloader.h"
#include "tools/vx_setup/setupdecl.h"

namespace qelsetup_cpp {

// One row of seed data: a code that programs look up and a Russian text for people. The same shape
// serves three tables, and the text lands in NAME, LABEL or DESCRIPTION depending on which insert
// routine reads the row.
struct TCodeName
{
    // Read through QLatin1String, so it must stay within Latin-1. It must also fit the CODE column
    // of its table: 100 characters for QEL_DEF_PARAMS, 60 for QEL_NOTIFY_TYPES and
    // QEL_COMMAND_TYPES.
    const char *code;
    // UTF-16 text, because Cyrillic does not fit Latin-1. QString::fromUtf16 reads it up to the
    // terminating zero, and the columns that receive it hold 255 characters.
    const char16_t *name;
};

// The parameters that version 2 writes to QEL_DEF_PARAMS. Only codes and captions are given; the
// rows carry no values, and the insert leaves MACRO, ORDER_CODE, REQUIRED and the other optional
// columns unset.
const TCodeName DefParams[] = {
    {"QEL_STORAGE_PATH", u"Путь к каталогу хранилища компонентов"},
    {"SRV_STORAGE_ADDR", u"Адрес сетевого хранилища родительсого узла"},
    {"QEL_CONTROLLER_NAME", u"Наименование службы контроллера узла"},
    {"QEL_CONTROLLER_PATH", u"Путь к каталогу, в котором устанавливается контроллер узла"},
    {"QEL_CONTROLLER_HOST", u"Имя хоста контроллера узла"},
    {"QEL_CONTROLLER_LOCAL_IP", u"Локальный IP контроллера узла"},
    {"QEL_CONTROLLER_LOCAL_PORT", u"Локальный порт контроллера узла"},
    {"CMP_PATH", u"Каталог для хранения компонентов"},
    {"FTP_CMP_PATH", u"ftp адрес хранилища компонентов на сервере"},
    {"SYS_PATH", u"Каталог всех компонентов на рабочей станции"},
    {"DB_PATH", u"Каталог базы данных"},
    {"DB_SERVER", u"Типовое имя сервера БД"},
    {"DB_NAME", u"Типовое имя базы данных"},
    {"DB_SYS_USER", u"Системный логин"},
    {"DB_SYS_PASSWORD", u"Пароль системного логина"},
    {"QEL_EXECUTOR_NAME", u"Типовое имя для исполняющих служб рабочих станций"},
    {"QEL_EXECUTOR_PATH", u"Путь, в который должны устанавливаться службы рабочей станции"},
    {"QEL_EXECUTOR_PORT", u"Порт по которому должны работать службы рабочей станции"},
    {"QEL_SERVER_IP", u"Адрес QelServer"},
    {"QEL_SERVER_PORT", u"Порт QelServer"},
};

// The rows that version 9 writes to QEL_NOTIFY_TYPES. The codes must differ from one another,
// since that table has a unique index on CODE and a repeated code would stop the version with an
// error.
const TCodeName NotifyTypes[] = {
    {"NF_1", u"Скачивание обновлений"},
    {"NF_2", u"Развертывание конфигураций"},
    {"NF_3", u"Активация узла"},
};

// The rows that version 10 adds to QEL_COMMAND_TYPES. That table has existed since version 2 and
// may already hold some of these codes, so insertCommandTypes checks each one first.
const TCodeName CommandTypes[] = {
    {"UPDATE_PARAMS", u"Обновление параметров"},
    {"DOWNLOAD_UPGRADE", u"Загрузка обновлений"},
    {"INSTALL_UPGRADE", u"Установка обновлений"},
    {"ACTIVATE_NODE", u"Активация узла"},
    {"DEACTIVATE_NODE", u"Остановка узла"},
    {"ACTIVATE_CONFIG", u"Активация кофигурации"},
    {"DEACTIVATE_CONFIG", u"Остановка конфигурации"},
};

// One foreign link to restate in version 11. UpdateLinks turns each row into its own table
// description with a single link, so a table with several links simply appears in several rows.
struct TLinkRow
{
    // The table that holds the reference. It must exist before version 11 runs, and that includes
    // QEL_SERVICES_LOG, which TdmQelServiceSetup creates rather than TDBResourcesSetup.
    const char *table;
    const char *master;
    // The referencing column in the table named by the first member, although it is stored as the
    // link's MasterFields. For example, COMMAND_USER_ID is a column of QEL_COMMANDS, not of its
    // master QEL_USER.
    const char *fields;
    // Cast to TDeleteAction without a check, so the numbers in the rows depend on the order of
    // that enumeration. Reordering it would silently change what happens to dependent rows on a
    // delete.
    int deleteAction;
    const char16_t *label;
};

// The links that version 11 rewrites.
const TLinkRow Links11[] = {
    {"QEL_ADMIN_SUBSCRIBES", "QEL_NOTIFY_TYPES", "QEL_NOTIFY_TYPES_ID", 2, u"Тип уведомления"},
    {"QEL_ADMIN_SUBSCRIBES", "QEL_NODE_ADMIN", "QEL_NODE_ADMIN_ID", 1, u"Администратор"},
    {"QEL_COMMAND_ERRORS", "QEL_COMMANDS", "QEL_COMMANDS_ID", 1, u"Команда"},
    {"QEL_COMMAND_LOG", "QEL_COMMANDS", "QEL_COMMANDS_ID", 1, u"Команда"},
    {"QEL_COMMANDS", "QEL_USER", "COMMAND_USER_ID", 3, u"Пользователь, создавший команду"},
    {"QEL_COMMANDS", "QEL_NODE", "QEL_OWNER_NODE_ID", 2, u"Узел, отдавший команду"},
    {"QEL_COMMANDS", "QEL_NODE", "QEL_NODE_ID", 2, u"Узел исполнения"},
    {"QEL_CONFIG", "QEL_NODE", "OWNER_NODE_ID", 2, u"Узел, создавший конфигурацию"},
    {"QEL_CV", "QEL_CONFIG", "QEL_CONFIG_ID", 2, u"Конфигурация"},
    {"QEL_CV_DEPENDS", "QEL_CV", "QEL_CV_ID", 2, u"Версия набора"},
    {"QEL_CV_DEPENDS", "QEL_CONFIG", "QEL_REQUIRED_CONFIG_ID", 2, u"Требуемая конфигурация"},
    {"QEL_ELEMENT", "QEL_ELEMENT_TYPE", "QEL_ELEMENT_TYPE_ID", 2, u"Тип компонента"},
    {"QEL_ELEMENT", "QEL_NODE", "OWNER_NODE_ID", 2, u"Узел, создавший элемент"},
    {"QEL_ELEMENT_VER", "QEL_ELEMENT", "QEL_ELEMENT_ID", 2, u"Компонент"},
    {"QEL_PARAMS", "QEL_NODE", "QEL_NODE_ID", 1, u"Узел"},
    {"QEL_PARAMS", "QEL_UNIT", "QEL_UNIT_ID", 1, u"Рабочая станция"},
    {"QEL_PARAMS", "QEL_UNIT_CONFIG", "QEL_UNIT_CONFIG_ID", 1, u"Конфигурация рабочей станции"},
    {"QEL_PARAMS", "QEL_NODE_CONFIG", "QEL_NODE_CONFIG_ID", 1, u"Конфигурация узла"},
    {"QEL_PARAMS", "QEL_CONFIG", "QEL_CONFIG_ID", 1, u"Конфигурация"},
    {"QEL_PARAMS", "QEL_ELEMENT", "QEL_ELEMENT_ID", 1, u"Компонент"},
    {"QEL_SERVICES_LOG", "QEL_SERVICE_MONITOR", "QEL_SERVICE_MONITOR_ID", 1, u"Монитор сервисов"},
    {"QEL_UNIT", "QEL_NODE", "QEL_NODE_ID", 2, u"Узел"},
    {"QEL_UNIT_CONFIG", "QEL_UNIT", "QEL_UNIT_ID", 1, u"Рабочая станция"},
    {"QEL_UNIT_CONFIG", "QEL_NODE_CONFIG", "QEL_NODE_CONFIG_ID", 1, u"Типовая кофигурацию узла"},
    {"QEL_USER", "QEL_NODE", "OWNER_NODE_ID", 2, u"Узел, создавший пользователя"},
};

} // namespace qelsetup_cpp

// ------------------------------------------------------ TdmQelServiceSetup

TdmQelServiceSetup::TdmQelServiceSetup(QObject *owner) : TModuleSetup(owner)
{
    using namespace setupdecl;
    // The constructor only describes the versions; the database is untouched until a version is
    // executed. The two locals are reused, so each Field, Index and Link call belongs to the
    // latest table, and each table to the latest version.
    TTableStruct *t;
    TDBVersion *v;
    v = Version(this, 1);
    // Runs after the version's tables are in place, although it is assigned before the table is
    // described. When the flag passed in is false the procedures' script is skipped.
    v->AfterExecute = [this](TObject *, bool &cont) {
        if (cont)
            Access->ExecScript(ResourceText(QStringLiteral("qel_service_procs_1")));
    };
    t = Table(this, v, QStringLiteral("QEL_SERVICE_MONITOR"), uaCreate);
    Field(t, QStringLiteral("QEL_SERVICE_MONITOR_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("SRV_HOST"), dtString, 100);
    Field(t, QStringLiteral("SRV_IP"), dtString, 20);
    Field(t, QStringLiteral("SRV_PORT"), dtInteger);
    Field(t, QStringLiteral("SRV_NAME"), dtString, 100);
    Field(t, QStringLiteral("SRV_LABEL"), dtString, 255);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Field(t, QStringLiteral("LAST_UPDATE"), dtDateTime);
    Field(t, QStringLiteral("MANUAL_STATUS"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_SERVICE_MONITOR_ID"), "puc");
    // A service is unique by host, port and name together: the same name may occur on another port
    // of one host. The index by IP that follows is deliberately not unique, so it only speeds up
    // lookups.
    Index(t, QStringLiteral("IDX_HOST_PORT_NAME"), QStringLiteral("SRV_HOST,SRV_PORT,SRV_NAME"), "u");
    Index(t, QStringLiteral("IDX_IP_PORT_NAME"), QStringLiteral("SRV_IP,SRV_PORT,SRV_NAME"));
    Index(t, QStringLiteral("IDX_NAME"), QStringLiteral("SRV_NAME"));

    v = Version(this, 2);
    t = Table(this, v, QStringLiteral("QEL_SERVICES_LOG"), uaCreate);
    // QEL_SERVICES_LOG is the one table here with its own TraceLogAction and AuxFlagAction; the
    // other descriptions leave both as they are made.
    t->TraceLogAction = tlaDisable;
    t->AuxFlagAction = faEnable;
    Field(t, QStringLiteral("RECORD_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("SRV_HOST"), dtString, 100);
    Field(t, QStringLiteral("SRV_PORT"), dtInteger);
    Field(t, QStringLiteral("DATE_CREATE"), dtDateTime);
    Field(t, QStringLiteral("LOG_MESSAGE"), dtString, 4000);
    Field(t, QStringLiteral("SEVERITY_LEVEL"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RECORD_ID"), "puc");
    Index(t, QStringLiteral("IDX_DATE_CREATE"), QStringLiteral("DATE_CREATE"));
    Index(t, QStringLiteral("IDX_HOST_PORT_DATE"), QStringLiteral("SRV_HOST,SRV_PORT,DATE_CREATE"));

    v = Version(this, 3);
    t = Table(this, v, QStringLiteral("QEL_SERVICES_LOG"), uaAlter);
    // Until now a log row identified its service only by host and port. The link gives it a direct
    // reference to the monitor row, and SRV_NAME adds the part of the unique key that the log
    // lacked.
    Field(t, QStringLiteral("QEL_SERVICE_MONITOR_ID"), dtInteger);
    Field(t, QStringLiteral("SRV_NAME"), dtString, 100);
    Index(t, QStringLiteral("idxQEL_SERVICE_MONITOR_ID"), QStringLiteral("QEL_SERVICE_MONITOR_ID"));
    // With daRestrict a monitor row cannot be deleted while log rows refer to it. Version 11 of
    // TDBResourcesSetup restates this link, so a change to its delete rule must take both places
    // into account.
    Link(t, QStringLiteral("QEL_SERVICE_MONITOR_ID"), QStringLiteral("QEL_SERVICE_MONITOR"), daRestrict);
    t = Table(this, v, QStringLiteral("QEL_SERVICE_MONITOR"), uaAlter);
    Field(t, QStringLiteral("STATUS"), dtInteger, 0, "", uaAlter);
    Field(t, QStringLiteral("MANUAL_STATUS"), dtInteger, 0, "", uaAlter);

    v = Version(this, 4);
    t = Table(this, v, QStringLiteral("QEL_SERVICE_MONITOR"), uaAlter);
    Field(t, QStringLiteral("STATUS"), dtInteger, 0, "", uaAlter);

    v = Version(this, 5);
    // QEL_UNIT is created by version 2 of TDBResourcesSetup, so that module has to be at least
    // that far before this version can alter the table.
    t = Table(this, v, QStringLiteral("QEL_UNIT"), uaAlter);
    // Attached to the table and not to the version, so the script follows the alteration of
    // QEL_UNIT itself. As in version 1, a false flag skips it.
    t->AfterExecute = [this](TObject *, bool &cont) {
        if (cont)
            Access->ExecScript(ResourceText(QStringLiteral("qel_service_triggers_5")));
    };
    Field(t, QStringLiteral("EXECUTER_PORT"), dtInteger);
}

// Adds nothing around the base run. The extra SQL of this module hangs on the AfterExecute
// handlers set in the constructor.
void TdmQelServiceSetup::ExecuteVersion(int version)
{
    TModuleSetup::ExecuteVersion(version);
}

// ------------------------------------------------------- TDBResourcesSetup

TDBResourcesSetup::TDBResourcesSetup(QObject *owner) : TModuleSetup(owner)
{
    using namespace setupdecl;
    // Later versions build on earlier ones: a table must be created in the same or a lower version
    // before a link names it. Seed rows are written by handlers on versions 2, 9 and 10, and
    // versions 1 and 11 are adjusted by ExecuteVersion just before they run.
    TTableStruct *t;
    TDBVersion *v;
    v = Version(this, 1);
    // The description is kept in a member because PrepareDatabasesTable may have to turn it from
    // creation into alteration when the table already exists.
    t = tsDatabases = Table(this, v, QStringLiteral("RM_DATABASES"), uaCreate);
    Field(t, QStringLiteral("RM_DATABASES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("DBNAME"), dtString, 80, "r");
    Field(t, QStringLiteral("IS_LOCAL"), dtBoolean, 0, "r");
    Field(t, QStringLiteral("CONNECTION_PARAMS"), dtMemo);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("RM_DATABASES_ID"), "puc");
    Index(t, QStringLiteral("idxDBNAME"), QStringLiteral("DBNAME"), "u");

    v = Version(this, 2);
    // The handler ignores the flag it receives and inserts the default parameters whenever it is
    // called. It needs QEL_DEF_PARAMS, which is described below but exists by the time the handler
    // runs.
    v->AfterExecute = [this](TObject *, bool &) { InsertDefParams(); };
    t = Table(this, v, QStringLiteral("QEL_ELEMENT_TYPE"), uaCreate);
    Field(t, QStringLiteral("QEL_ELEMENT_TYPE_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CODE"), dtString, 20);
    Field(t, QStringLiteral("NAME"), dtString, 255);
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Field(t, QStringLiteral("SYSTEM_ELEMENT"), dtBoolean);
    Field(t, QStringLiteral("BITMAP"), dtGraphic);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_ELEMENT_TYPE_ID"), "puc");
    Index(t, QStringLiteral("idxCODE"), QStringLiteral("CODE"), "u");
    t = Table(this, v, QStringLiteral("QEL_DEF_PARAMS"), uaCreate);
    Field(t, QStringLiteral("QEL_DEF_PARAMS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CODE"), dtString, 100);
    Field(t, QStringLiteral("NAME"), dtString, 255);
    Field(t, QStringLiteral("MACRO"), dtString, 255);
    Field(t, QStringLiteral("ORDER_CODE"), dtString, 60);
    Field(t, QStringLiteral("READ_ONLY"), dtBoolean);
    Field(t, QStringLiteral("REQUIRIED"), dtBoolean);
    Field(t, QStringLiteral("LINK_TYPE"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_DEF_PARAMS_ID"), "puc");
    Index(t, QStringLiteral("idxCODE"), QStringLiteral("CODE"));
    t = Table(this, v, QStringLiteral("QEL_NODE"), uaCreate);
    Field(t, QStringLiteral("QEL_NODE_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CODE"), dtString, 20);
    Field(t, QStringLiteral("NAME"), dtString, 255);
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Field(t, QStringLiteral("N_LINE"), dtInteger);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Field(t, QStringLiteral("TEST_NODE"), dtBoolean);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_NODE_ID"), "puc");
    Index(t, QStringLiteral("idxCODE"), QStringLiteral("CODE"), "u");
    t = Table(this, v, QStringLiteral("QEL_UNIT"), uaCreate);
    Field(t, QStringLiteral("QEL_UNIT_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("NAME"), dtString, 255);
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Field(t, QStringLiteral("N_LINE"), dtInteger);
    Field(t, QStringLiteral("HOST_NAME"), dtString, 255);
    Field(t, QStringLiteral("IP"), dtString, 255);
    Field(t, QStringLiteral("OUTER_IP"), dtString, 255);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_UNIT_ID"), "puc");
    t = Table(this, v, QStringLiteral("QEL_COMMAND_TYPES"), uaCreate);
    Field(t, QStringLiteral("QEL_COMMAND_TYPES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CODE"), dtString, 60);
    Field(t, QStringLiteral("DESCRIPTION"), dtString, 255);
    Field(t, QStringLiteral("ARHIVE"), dtBoolean);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_COMMAND_TYPES_ID"), "puc");
    Index(t, QStringLiteral("idxCODE"), QStringLiteral("CODE"), "u");

    v = Version(this, 3);
    t = Table(this, v, QStringLiteral("QEL_USER"), uaCreate);
    Field(t, QStringLiteral("QEL_USER_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("OWNER_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("NOM"), dtString, 255);
    Field(t, QStringLiteral("PRENOM"), dtString, 255);
    Field(t, QStringLiteral("PATRONYM"), dtString, 255);
    Field(t, QStringLiteral("E_MAIL"), dtString, 255);
    Field(t, QStringLiteral("MOBILE_PHONE"), dtString, 255);
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Field(t, QStringLiteral("LOGIN"), dtString, 60, "r");
    Field(t, QStringLiteral("ARHIVE"), dtBoolean);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_USER_ID"), "puc");
    Index(t, QStringLiteral("idxOWNER_NODE_ID"), QStringLiteral("OWNER_NODE_ID"));
    Link(t, QStringLiteral("OWNER_NODE_ID"), QStringLiteral("QEL_NODE"), daNone);
    t = Table(this, v, QStringLiteral("QEL_CONFIG"), uaCreate);
    Field(t, QStringLiteral("QEL_CONFIG_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CODE"), dtString, 100, "r");
    Field(t, QStringLiteral("NAME"), dtString, 200);
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Field(t, QStringLiteral("OWNER_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Field(t, QStringLiteral("GLOBAL"), dtBoolean);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_CONFIG_ID"), "puc");
    // The code is unique within its owner node, not overall. Nodes 1 and 2 may both own a
    // configuration BASE, but a second BASE for node 1 is refused. QEL_ELEMENT follows the same
    // rule.
    Index(t, QStringLiteral("idxCODE"), QStringLiteral("CODE,OWNER_NODE_ID"), "u");
    Index(t, QStringLiteral("idxOWNER_NODE_ID"), QStringLiteral("OWNER_NODE_ID"));
    Link(t, QStringLiteral("OWNER_NODE_ID"), QStringLiteral("QEL_NODE"), daNone);
    t = Table(this, v, QStringLiteral("QEL_ELEMENT"), uaCreate);
    Field(t, QStringLiteral("QEL_ELEMENT_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_ELEMENT_TYPE_ID"), dtInteger);
    Field(t, QStringLiteral("OWNER_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("CODE"), dtString, 100, "r");
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_ELEMENT_ID"), "puc");
    Index(t, QStringLiteral("idxCODE"), QStringLiteral("CODE,OWNER_NODE_ID"), "u");
    Index(t, QStringLiteral("idxQEL_ELEMENT_TYPE_ID"), QStringLiteral("QEL_ELEMENT_TYPE_ID"));
    Index(t, QStringLiteral("idxOWNER_NODE_ID"), QStringLiteral("OWNER_NODE_ID"));
    Link(t, QStringLiteral("QEL_ELEMENT_TYPE_ID"), QStringLiteral("QEL_ELEMENT_TYPE"), daNone);
    Link(t, QStringLiteral("OWNER_NODE_ID"), QStringLiteral("QEL_NODE"), daNone);
    // QEL_NODE and QEL_UNIT refer to each other, and QEL_NODE also refers to itself. Neither could
    // be created first with its links complete, so version 2 makes both tables bare and this
    // version adds the columns and links.
    t = Table(this, v, QStringLiteral("QEL_NODE"), uaAlter);
    Field(t, QStringLiteral("MAIN_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_UNIT_ID"), dtInteger);
    Index(t, QStringLiteral("idxQEL_UNIT_ID"), QStringLiteral("QEL_UNIT_ID"));
    Index(t, QStringLiteral("idxMAIN_NODE_ID"), QStringLiteral("MAIN_NODE_ID"));
    Link(t, QStringLiteral("QEL_UNIT_ID"), QStringLiteral("QEL_UNIT"), daRestrict);
    Link(t, QStringLiteral("MAIN_NODE_ID"), QStringLiteral("QEL_NODE"), daRestrict);
    // Places MAIN_NODE_ID right after the key instead of at the end, where an added column would
    // normally go. The list names all nine declared columns and also the KRN_ columns, which these
    // descriptions do not declare.
    t->FieldsOrder = QStringLiteral("QEL_NODE_ID,MAIN_NODE_ID,CODE,NAME,DESCRIPTION,N_LINE,STATUS,TEST_NODE,QEL_UNIT_ID,"
                                    "KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,KRN_CREATE_DATABASE_ID,"
                                    "KRN_MODIFY_DATABASE_ID,KRN_GUID");
    t = Table(this, v, QStringLiteral("QEL_UNIT"), uaAlter);
    Field(t, QStringLiteral("QEL_NODE_ID"), dtInteger);
    // This index bears the plain column name, without the idx prefix used for the neighbouring
    // ones. A later version that alters or drops it has to use exactly this name.
    Index(t, QStringLiteral("QEL_NODE_ID"), QStringLiteral("QEL_NODE_ID"));
    Link(t, QStringLiteral("QEL_NODE_ID"), QStringLiteral("QEL_NODE"), daNone);
    t->FieldsOrder = QStringLiteral("QEL_UNIT_ID,QEL_NODE_ID,NAME,DESCRIPTION,N_LINE,HOST_NAME,IP,OUTER_IP,STATUS,KRN_CREATE_DATE,"
                                    "KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,KRN_CREATE_DATABASE_ID,"
                                    "KRN_MODIFY_DATABASE_ID,KRN_GUID");

    v = Version(this, 4);
    t = Table(this, v, QStringLiteral("QEL_CV"), uaCreate);
    Field(t, QStringLiteral("QEL_CV_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_CONFIG_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Field(t, QStringLiteral("NUMBER"), dtInteger);
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_CV_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_CONFIG_ID"), QStringLiteral("QEL_CONFIG_ID"));
    Link(t, QStringLiteral("QEL_CONFIG_ID"), QStringLiteral("QEL_CONFIG"), daNone);
    t = Table(this, v, QStringLiteral("QEL_ELEMENT_VER"), uaCreate);
    Field(t, QStringLiteral("QEL_ELEMENT_VER_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_ELEMENT_ID"), dtInteger);
    Field(t, QStringLiteral("VERSION"), dtInteger);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_ELEMENT_VER_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_ELEMENT_ID"), QStringLiteral("QEL_ELEMENT_ID"));
    Link(t, QStringLiteral("QEL_ELEMENT_ID"), QStringLiteral("QEL_ELEMENT"), daNone);
    t = Table(this, v, QStringLiteral("QEL_NODE_CONFIG"), uaCreate);
    Field(t, QStringLiteral("QEL_NODE_CONFIG_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_CONFIG_ID"), dtInteger);
    // The two version numbers are plain integers with no link to QEL_CV, so the database does not
    // check that such a version exists. Code that writes them must see to it.
    Field(t, QStringLiteral("QEL_CONFIG_VER"), dtInteger);
    Field(t, QStringLiteral("QEL_DOWNLOAD_VER"), dtInteger);
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_NODE_CONFIG_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_NODE_ID"), QStringLiteral("QEL_NODE_ID"));
    Index(t, QStringLiteral("idxQEL_CONFIG_ID"), QStringLiteral("QEL_CONFIG_ID"));
    Link(t, QStringLiteral("QEL_NODE_ID"), QStringLiteral("QEL_NODE"), daRestrict);
    Link(t, QStringLiteral("QEL_CONFIG_ID"), QStringLiteral("QEL_CONFIG"), daRestrict);
    t = Table(this, v, QStringLiteral("QEL_COMMANDS"), uaCreate);
    Field(t, QStringLiteral("QEL_COMMANDS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("COMMANDS_GUID"), dtString, 255);
    Field(t, QStringLiteral("QEL_COMMAND_TYPES_ID"), dtInteger);
    Field(t, QStringLiteral("COMMAND_PARAMS"), dtString, 255);
    Field(t, QStringLiteral("COMMAND_DATE"), dtDateTime);
    Field(t, QStringLiteral("COMMAND_USER_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_OWNER_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("BEGIN_DATE"), dtDateTime);
    Field(t, QStringLiteral("END_DATE"), dtDateTime);
    Field(t, QStringLiteral("LAST_ACTIVITY"), dtDateTime);
    Field(t, QStringLiteral("PROCESS_STATUS"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_COMMANDS_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_NODE_ID"), QStringLiteral("QEL_NODE_ID"));
    Index(t, QStringLiteral("idxQEL_COMMAND_TYPES_ID"), QStringLiteral("QEL_COMMAND_TYPES_ID"));
    Index(t, QStringLiteral("idxCOMMAND_USER_ID"), QStringLiteral("COMMAND_USER_ID"));
    Index(t, QStringLiteral("idxQEL_OWNER_NODE_ID"), QStringLiteral("QEL_OWNER_NODE_ID"));
    Link(t, QStringLiteral("QEL_COMMAND_TYPES_ID"), QStringLiteral("QEL_COMMAND_TYPES"), daRestrict);
    Link(t, QStringLiteral("COMMAND_USER_ID"), QStringLiteral("QEL_USER"), daNone);
    Link(t, QStringLiteral("QEL_OWNER_NODE_ID"), QStringLiteral("QEL_NODE"), daNone);
    // A command refers to QEL_NODE twice, as the issuing node and as the executing one. Deleting
    // the executing node clears this column, which therefore has to accept null. Version 11
    // restates both links with other delete actions.
    Link(t, QStringLiteral("QEL_NODE_ID"), QStringLiteral("QEL_NODE"), daSetNull);
    t = Table(this, v, QStringLiteral("QEL_NODE_ADMIN"), uaCreate);
    Field(t, QStringLiteral("QEL_NODE_ADMIN_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_USER_ID"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_NODE_ADMIN_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_NODE_ID"), QStringLiteral("QEL_NODE_ID"));
    Index(t, QStringLiteral("idxQEL_USER_ID"), QStringLiteral("QEL_USER_ID"));
    // A row here only pairs a node with a user, so it goes when either side is deleted.
    Link(t, QStringLiteral("QEL_NODE_ID"), QStringLiteral("QEL_NODE"), daCascade);
    Link(t, QStringLiteral("QEL_USER_ID"), QStringLiteral("QEL_USER"), daCascade);

    v = Version(this, 5);
    t = Table(this, v, QStringLiteral("QEL_CV_ELEMENT"), uaCreate);
    Field(t, QStringLiteral("QEL_CV_ELEMENT_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_CV_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_ELEMENT_VER_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("ELEMENT_ORDER"), dtInteger);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_CV_ELEMENT_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_CV_ID"), QStringLiteral("QEL_CV_ID"));
    Index(t, QStringLiteral("idxQEL_ELEMENT_VER_ID"), QStringLiteral("QEL_ELEMENT_VER_ID"));
    // Deleting a QEL_CV row takes its element list with it, whereas the next link keeps an element
    // version from being deleted while some list still uses it.
    Link(t, QStringLiteral("QEL_CV_ID"), QStringLiteral("QEL_CV"), daCascade);
    Link(t, QStringLiteral("QEL_ELEMENT_VER_ID"), QStringLiteral("QEL_ELEMENT_VER"), daRestrict);
    t = Table(this, v, QStringLiteral("QEL_CV_DEPENDS"), uaCreate);
    Field(t, QStringLiteral("QEL_CV_DEPENDS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_CV_ID"), dtInteger);
    // The dependency names a configuration and carries no version number, so the table cannot
    // express a required minimum version.
    Field(t, QStringLiteral("QEL_REQUIRED_CONFIG_ID"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_CV_DEPENDS_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_CV_ID"), QStringLiteral("QEL_CV_ID"));
    Index(t, QStringLiteral("idxQEL_REQUIRED_CONFIG_ID"), QStringLiteral("QEL_REQUIRED_CONFIG_ID"));
    Link(t, QStringLiteral("QEL_CV_ID"), QStringLiteral("QEL_CV"), daNone);
    Link(t, QStringLiteral("QEL_REQUIRED_CONFIG_ID"), QStringLiteral("QEL_CONFIG"), daNone);
    t = Table(this, v, QStringLiteral("QEL_UNIT_CONFIG"), uaCreate);
    Field(t, QStringLiteral("QEL_UNIT_CONFIG_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_UNIT_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_NODE_CONFIG_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_CONFIG_VER"), dtInteger);
    Field(t, QStringLiteral("DESCRIPTION"), dtMemo);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_UNIT_CONFIG_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_UNIT_ID"), QStringLiteral("QEL_UNIT_ID"));
    Index(t, QStringLiteral("idxQEL_NODE_CONFIG_ID"), QStringLiteral("QEL_NODE_CONFIG_ID"));
    Link(t, QStringLiteral("QEL_UNIT_ID"), QStringLiteral("QEL_UNIT"), daRestrict);
    Link(t, QStringLiteral("QEL_NODE_CONFIG_ID"), QStringLiteral("QEL_NODE_CONFIG"), daNone);
    t = Table(this, v, QStringLiteral("QEL_COMMAND_LOG"), uaCreate);
    Field(t, QStringLiteral("QEL_COMMAND_LOG_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_COMMANDS_ID"), dtInteger);
    Field(t, QStringLiteral("ENTITY"), dtString, 255);
    Field(t, QStringLiteral("PROCESS_LOG"), dtMemo);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_COMMAND_LOG_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_COMMANDS_ID"), QStringLiteral("QEL_COMMANDS_ID"));
    Link(t, QStringLiteral("QEL_COMMANDS_ID"), QStringLiteral("QEL_COMMANDS"), daNone);
    t = Table(this, v, QStringLiteral("QEL_COMMAND_ERRORS"), uaCreate);
    Field(t, QStringLiteral("QEL_COMMAND_ERRORS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_COMMANDS_ID"), dtInteger);
    Field(t, QStringLiteral("GLOBAL_ERROR"), dtBoolean);
    Field(t, QStringLiteral("ERROR_DATE"), dtDateTime);
    Field(t, QStringLiteral("WORKSTATION_NAME"), dtString, 60);
    Field(t, QStringLiteral("ERROR_MESSAGE"), dtString, 500);
    Field(t, QStringLiteral("ENTITY"), dtString, 255);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_COMMAND_ERRORS_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_COMMANDS_ID"), QStringLiteral("QEL_COMMANDS_ID"));
    Link(t, QStringLiteral("QEL_COMMANDS_ID"), QStringLiteral("QEL_COMMANDS"), daNone);

    v = Version(this, 6);
    // A parameter can hang on any of six owners, each with its own column, index and link. Nothing
    // in the table forces exactly one of them to be filled; the code that writes the rows has to
    // keep such a rule. The table comes this late because its owners are created in versions 2 to
    // 5.
    t = Table(this, v, QStringLiteral("QEL_PARAMS"), uaCreate);
    Field(t, QStringLiteral("QEL_PARAMS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_NODE_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_UNIT_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_UNIT_CONFIG_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_NODE_CONFIG_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_CONFIG_ID"), dtInteger);
    Field(t, QStringLiteral("QEL_ELEMENT_ID"), dtInteger);
    Field(t, QStringLiteral("CODE"), dtString, 100, "r");
    Field(t, QStringLiteral("NAME"), dtString, 255);
    Field(t, QStringLiteral("ORDER_CODE"), dtString, 60);
    Field(t, QStringLiteral("REQUIRED"), dtBoolean);
    Field(t, QStringLiteral("MACRO"), dtString, 255);
    Field(t, QStringLiteral("VALUE"), dtString, 255);
    Field(t, QStringLiteral("STATUS"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_PARAMS_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_NODE_ID"), QStringLiteral("QEL_NODE_ID"));
    Index(t, QStringLiteral("idxQEL_UNIT_ID"), QStringLiteral("QEL_UNIT_ID"));
    Index(t, QStringLiteral("idxQEL_UNIT_CONFIG_ID"), QStringLiteral("QEL_UNIT_CONFIG_ID"));
    Index(t, QStringLiteral("idxQEL_NODE_CONFIG_ID"), QStringLiteral("QEL_NODE_CONFIG_ID"));
    Index(t, QStringLiteral("idxQEL_CONFIG_ID"), QStringLiteral("QEL_CONFIG_ID"));
    Index(t, QStringLiteral("idxQEL_ELEMENT_ID"), QStringLiteral("QEL_ELEMENT_ID"));
    Link(t, QStringLiteral("QEL_NODE_ID"), QStringLiteral("QEL_NODE"), daNone);
    Link(t, QStringLiteral("QEL_UNIT_ID"), QStringLiteral("QEL_UNIT"), daNone);
    Link(t, QStringLiteral("QEL_UNIT_CONFIG_ID"), QStringLiteral("QEL_UNIT_CONFIG"), daNone);
    Link(t, QStringLiteral("QEL_NODE_CONFIG_ID"), QStringLiteral("QEL_NODE_CONFIG"), daNone);
    Link(t, QStringLiteral("QEL_CONFIG_ID"), QStringLiteral("QEL_CONFIG"), daNone);
    Link(t, QStringLiteral("QEL_ELEMENT_ID"), QStringLiteral("QEL_ELEMENT"), daNone);
    // RT_USER is not created by this module and must already exist. The cascading link means that
    // deleting a QEL_USER row also deletes the RT_USER rows that refer to it.
    t = Table(this, v, QStringLiteral("RT_USER"), uaAlter);
    Field(t, QStringLiteral("QEL_USER_ID"), dtInteger);
    Index(t, QStringLiteral("idxQEL_USER_ID"), QStringLiteral("QEL_USER_ID"));
    Link(t, QStringLiteral("QEL_USER_ID"), QStringLiteral("QEL_USER"), daCascade);

    v = Version(this, 7);
    t = Table(this, v, QStringLiteral("QEL_UNIT"), uaAlter);
    Field(t, QStringLiteral("HL7_ADDR"), dtString, 100);
    t = Table(this, v, QStringLiteral("QEL_COMMANDS"), uaAlter);
    // Speeds up finding a command by its GUID but does not make the GUID unique, so two rows with
    // the same value are accepted.
    Index(t, QStringLiteral("idxCOMMANDS_GUID"), QStringLiteral("COMMANDS_GUID"));

    v = Version(this, 8);
    // Pairs a command with a unit; both columns are indexed for lookups from either side. Version
    // 11 does not list these two links, so they stay as declared here.
    t = Table(this, v, QStringLiteral("QEL_DELAYED_COMMAND"), uaCreate);
    Field(t, QStringLiteral("QEL_DELAYED_COMMAND_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_COMMANDS_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("QEL_UNIT_ID"), dtInteger, 0, "r");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_DELAYED_COMMAND_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_COMMANDS_ID"), QStringLiteral("QEL_COMMANDS_ID"));
    Index(t, QStringLiteral("idxQEL_UNIT_ID"), QStringLiteral("QEL_UNIT_ID"));
    Link(t, QStringLiteral("QEL_COMMANDS_ID"), QStringLiteral("QEL_COMMANDS"), daNone);
    Link(t, QStringLiteral("QEL_UNIT_ID"), QStringLiteral("QEL_UNIT"), daNone);

    v = Version(this, 9);
    // Fills the table described just below, once the version has created it. The flag is ignored
    // here as well.
    v->AfterExecute = [this](TObject *, bool &) { insertNotifyTypes(); };
    t = Table(this, v, QStringLiteral("QEL_NOTIFY_TYPES"), uaCreate);
    Field(t, QStringLiteral("QEL_NOTIFY_TYPES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("CODE"), dtString, 60);
    Field(t, QStringLiteral("LABEL"), dtString, 255);
    Field(t, QStringLiteral("ARCHIVE"), dtBoolean);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_NOTIFY_TYPES_ID"), "puc");
    Index(t, QStringLiteral("idxCODE"), QStringLiteral("CODE"), "u");
    t = Table(this, v, QStringLiteral("QEL_ADMIN_SUBSCRIBES"), uaCreate);
    Field(t, QStringLiteral("QEL_ADMIN_SUBSCRIBES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("QEL_NOTIFY_TYPES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("QEL_NODE_ADMIN_ID"), dtInteger, 0, "r");
    // E_MAIL and SMS are yes/no choices of the delivery channel here. The address itself is the
    // E_MAIL text of QEL_USER, reached through the QEL_NODE_ADMIN row.
    Field(t, QStringLiteral("E_MAIL"), dtBoolean);
    Field(t, QStringLiteral("SMS"), dtBoolean);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("QEL_ADMIN_SUBSCRIBES_ID"), "puc");
    Index(t, QStringLiteral("idxQEL_NOTIFY_TYPES_ID"), QStringLiteral("QEL_NOTIFY_TYPES_ID"));
    Index(t, QStringLiteral("idxQEL_NODE_ADMIN_ID"), QStringLiteral("QEL_NODE_ADMIN_ID"));
    Link(t, QStringLiteral("QEL_NOTIFY_TYPES_ID"), QStringLiteral("QEL_NOTIFY_TYPES"), daNone);
    Link(t, QStringLiteral("QEL_NODE_ADMIN_ID"), QStringLiteral("QEL_NODE_ADMIN"), daNone);


    v = Version(this, 10);
    // Version 10 changes no tables; the version object is declared to carry this handler, which
    // adds the command types.
    v->AfterExecute = [this](TObject *, bool &) { insertCommandTypes(); };

    // Version 11's descriptions are the links that UpdateLinks declares.
    V11 = Version(this, 11);
}

// Versions 1 and 11 need their descriptions adjusted before the base class carries them out, so
// both steps come before the base call. Done afterwards, they would change only objects in memory
// and not the database.
void TDBResourcesSetup::ExecuteVersion(int version)
{
    if (version == 1)
        PrepareDatabasesTable();
    else if (version == 11)
        UpdateLinks();
    TModuleSetup::ExecuteVersion(version);
}

// Lets version 1 run on a database that already has RM_DATABASES. If the table is absent the
// description stays a creation; otherwise the table and its four fields become alterations, so
// that the existing table is kept and not created a second time.
void TDBResourcesSetup::PrepareDatabasesTable()
{
    if (!TableExistsInDatabase(QStringLiteral("RM_DATABASES"), Access))
        return;
    tsDatabases->UpgradeAction = uaAlter;
    // The fields carry their own action, separate from the table's, so switching the table alone
    // would leave them marked as new columns.
    for (int i = 0; i < tsDatabases->Fields->Count(); ++i)
        tsDatabases->Fields->GetItem(i)->UpgradeAction = uaAlter;
}

// Inserts the rows without looking for existing ones, which suits the version that has just
// created the table. A second call would add the same codes again, as the index on CODE is not
// unique.
void TDBResourcesSetup::InsertDefParams()
{
    for (const auto &p : qelsetup_cpp::DefParams) {
        // The key is drawn from the connection and written explicitly, although the column is
        // declared dtAutoinc. One number is taken for each row, just before its insert.
        const int id = Access->GetID(QStringLiteral("QEL_DEF_PARAMS"));
        // The parameter list alternates names and values: "ID", the number, "CODE", the code, and
        // so on. Each name must match a colon name in the statement, and a value left out would
        // shift the pairs after it.
        ExecSQLWithParams(QStringLiteral("insert into QEL_DEF_PARAMS (QEL_DEF_PARAMS_ID, CODE, NAME) values (:ID, :CODE, :NAME)"),
                          {QStringLiteral("ID"), id, QStringLiteral("CODE"), QLatin1String(p.code), QStringLiteral("NAME"),
                           QString::fromUtf16(p.name)},
                          Access);
    }
}

// Works like InsertDefParams, but also writes ARCHIVE as 0, so the new types start out as not
// archived. Repeating it would fail on the unique index on CODE.
void TDBResourcesSetup::insertNotifyTypes()
{
    for (const auto &p : qelsetup_cpp::NotifyTypes) {
        const int id = Access->GetID(QStringLiteral("QEL_NOTIFY_TYPES"));
        ExecSQLWithParams(QStringLiteral("insert into QEL_NOTIFY_TYPES (QEL_NOTIFY_TYPES_ID, CODE, LABEL, ARCHIVE) "
                                         "values (:ID, :CODE, :LABEL, 0)"),
                          {QStringLiteral("ID"), id, QStringLiteral("CODE"), QLatin1String(p.code), QStringLiteral("LABEL"),
                           QString::fromUtf16(p.name)},
                          Access);
    }
}

// Adds only the command types that are missing, so it can be repeated. If DOWNLOAD_UPGRADE is
// already there, the other six are inserted and the existing row keeps its own description and
// ARHIVE flag.
void TDBResourcesSetup::insertCommandTypes()
{
    for (const auto &p : qelsetup_cpp::CommandTypes) {
        QVariant found;
        // Counting always yields one row, so a missing code gives 0 and not an empty result. A
        // value that was never filled in would also convert to 0 and lead to the insert.
        QuerySingleValueWithParams(QStringLiteral("select count(*) from QEL_COMMAND_TYPES where CODE = :CODE"),
                                   {QStringLiteral("CODE"), QLatin1String(p.code)}, found, Access);
        if (found.toInt() > 0)
            continue;
        // Taken after the check, so a type that is skipped uses up no number.
        const int id = Access->GetID(QStringLiteral("QEL_COMMAND_TYPES"));
        ExecSQLWithParams(QStringLiteral("insert into QEL_COMMAND_TYPES (QEL_COMMAND_TYPES_ID, CODE, DESCRIPTION, ARHIVE) "
                                         "values (:ID, :CODE, :DESCRIPTION, 0)"),
                          {QStringLiteral("ID"), id, QStringLiteral("CODE"), QLatin1String(p.code),
                           QStringLiteral("DESCRIPTION"), QString::fromUtf16(p.name)},
                          Access);
    }
}

// Adds 25 table descriptions to version 11, one for each row of Links11; QEL_PARAMS alone gets
// six. Every call adds a new set to V11, so it is meant to run once for a setup object, directly
// before the base class executes the version.
void TDBResourcesSetup::UpdateLinks()
{
    for (const auto &row : qelsetup_cpp::Links11)
        (new TableLinkUpdater(this, QLatin1String(row.table)))
            ->SetVersion(V11)
            .SetLinkAction(1)
            .SetMasterTable(QLatin1String(row.master))
            .SetMasterFields(QLatin1String(row.fields))
            .SetDeleteAction(row.deleteAction)
            .SetLabel(QString::fromUtf16(row.label));
}

// -------------------------------------------------------- TableLinkUpdater

TableLinkUpdater::TableLinkUpdater(TModuleSetup *setup, const QString &tableName) : TComponent(setup)
{
    // The description is owned by the setup object, as is the updater itself, so UpdateLinks can
    // create updaters without keeping or deleting them. Both live until the setup object is
    // destroyed, which covers the execution of the version.
    Table = new TTableStruct(setup);
    Table->TableName = tableName;
    // The table is only altered: the link changes while the columns stay as earlier versions left
    // them.
    Table->UpgradeAction = uaAlter;
}

// Creates the link on the first request and returns the same one afterwards, so the setters can be
// called in any order and all describe one link. The collection in Table holds it; link_ is only a
// shortcut.
TLinkItem *TableLinkUpdater::Link()
{
    if (!link_)
        link_ = Table->Links->Add();
    return link_;
}

// Puts the description into the version, which is what makes it run. UpdateLinks calls this first
// and fills in the link later, which works because nothing is executed until ExecuteVersion
// reaches the base class. Like the other setters, it returns the object for chaining.
TableLinkUpdater &TableLinkUpdater::SetVersion(TDBVersion *version)
{
    Table->SetDBVersion(version);
    return *this;
}

// Converts the number to TUpgradeAction without a range check. This action belongs to the link;
// the action of the table was set in the constructor.
TableLinkUpdater &TableLinkUpdater::SetLinkAction(int action)
{
    Link()->UpgradeAction = TUpgradeAction(action);
    return *this;
}

TableLinkUpdater &TableLinkUpdater::SetMasterTable(const QString &name)
{
    Link()->MasterTable = name;
    return *this;
}

// Expects the referencing columns of the altered table, as the rows of Links11 give them.
TableLinkUpdater &TableLinkUpdater::SetMasterFields(const QString &names)
{
    Link()->MasterFields = names;
    return *this;
}

TableLinkUpdater &TableLinkUpdater::SetDeleteAction(int action)
{
    Link()->DeleteAction = TDeleteAction(action);
    return *this;
}

// Stores the caption as a name=value line among the link's custom settings, for example
// "Label=Команда". Empty text adds nothing, and a second call would append another line instead of
// replacing the first.
TableLinkUpdater &TableLinkUpdater::SetLabel(const QString &text)
{
    if (!text.isEmpty())
        Link()->Custom->Add(QStringLiteral("Label=") + text);
    return *this;
}

// Upgrades with the class it is given, but the target is always the last version of
// TDBResourcesSetup. The class passed in should therefore be that one or a descendant with the
// same version numbering.
void UpgradeQelDBSetup(TModuleSetupClass setupClass, TDBAccess *access)
{
    TModuleSetup::UpgradeModule(setupClass, access, TDBResourcesSetup::LastVersion);
}
