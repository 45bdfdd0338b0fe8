// The modules "QEL_SERVICE_SETUP" and "QEL_SETUP".
#include "tools/vx_setup/modules/qelsetup.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/support/dsutils.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/modules/tablebuilder.h"

namespace qelsetup_cpp {

// One seed row: the code is plain Latin-1 and the name UTF-16, hence the two different conversions
// where the rows are inserted. The name goes into NAME, LABEL or DESCRIPTION, depending on the
// table.
struct TCodeName
{
    const char *code;
    const char16_t *name;
};

// Inserted once, right after version 2 has created QEL_DEF_PARAMS. A row added here later reaches
// only databases that have not yet passed version 2; others need a new version step.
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

// Inserted by version 9 without a check for existing rows, so a code repeated in this list would
// break the unique index on CODE.
const TCodeName NotifyTypes[] = {
    {"NF_1", u"Скачивание обновлений"},
    {"NF_2", u"Развертывание конфигураций"},
    {"NF_3", u"Активация узла"},
};

// Version 10 inserts the codes that QEL_COMMAND_TYPES does not have yet. Rows that are already
// there keep their description, even if the text here differs.
const TCodeName CommandTypes[] = {
    {"UPDATE_PARAMS", u"Обновление параметров"},
    {"DOWNLOAD_UPGRADE", u"Загрузка обновлений"},
    {"INSTALL_UPGRADE", u"Установка обновлений"},
    {"ACTIVATE_NODE", u"Активация узла"},
    {"DEACTIVATE_NODE", u"Остановка узла"},
    {"ACTIVATE_CONFIG", u"Активация кофигурации"},
    {"DEACTIVATE_CONFIG", u"Остановка конфигурации"},
};

// One link to rewrite. table is the referring table and master the one referred to; fields is a
// column of table, as COMMAND_USER_ID of QEL_COMMANDS shows. deleteAction is an ordinal that
// SetDeleteAction casts to TDeleteAction, so its meaning depends on the order of that enumeration.
struct TLinkRow
{
    const char *table;
    const char *master;
    const char *fields;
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
    TTableBuilder b(this);
    // The script runs once the tables of version 1 exist, and is skipped when cont arrives as
    // false. Access is read through this at that moment, not in the constructor.
    b.Version(1)->AfterExecute = [this](TObject *, bool &cont) {
        if (cont)
            Access->ExecScript(ResourceText(QStringLiteral("qel_service_procs_1")));
    };
    // A service is identified by host, port and name together, so one host may run several
    // services on different ports. The index on the IP address is not declared unique and serves
    // lookups.
    b.CreateTable("QEL_SERVICE_MONITOR")
        .AddField("QEL_SERVICE_MONITOR_ID", st::Autoinc, "R")
        .AddField("SRV_HOST", st::String(100))
        .AddField("SRV_IP", st::String(20))
        .AddField("SRV_PORT", st::Integer)
        .AddField("SRV_NAME", st::String(100))
        .AddField("SRV_LABEL", st::String(255))
        .AddField("STATUS", st::Integer)
        .AddField("LAST_UPDATE", st::DateTime)
        .AddField("MANUAL_STATUS", st::Integer)
        .Pk("QEL_SERVICE_MONITOR_ID")
        .Idx("IDX_HOST_PORT_NAME", "SRV_HOST,SRV_PORT,SRV_NAME", "U")
        .Idx("IDX_IP_PORT_NAME", "SRV_IP,SRV_PORT,SRV_NAME")
        .Idx("IDX_NAME", "SRV_NAME");

    b.Version(2);
    b.CreateTable("QEL_SERVICES_LOG")
        .AddField("RECORD_ID", st::Autoinc, "R")
        .AddField("SRV_HOST", st::String(100))
        .AddField("SRV_PORT", st::Integer)
        .AddField("DATE_CREATE", st::DateTime)
        .AddField("LOG_MESSAGE", st::String(4000))
        .AddField("SEVERITY_LEVEL", st::Integer)
        .Pk("RECORD_ID")
        .Idx("IDX_DATE_CREATE", "DATE_CREATE")
        .Idx("IDX_HOST_PORT_DATE", "SRV_HOST,SRV_PORT,DATE_CREATE");
    // Table() gives the table the builder is working on, so these two settings must stay behind
    // the declaration of QEL_SERVICES_LOG and ahead of the next CreateTable or AlterTable.
    b.Table().TraceLogAction = tlaDisable;
    b.Table().AuxFlagAction = faEnable;

    // Ties log rows to the monitor row of their service. The link starts as restricting; version
    // 11 of TDBResourcesSetup gives it another delete action.
    b.Version(3);
    b.AlterTable("QEL_SERVICES_LOG")
        .AddField("QEL_SERVICE_MONITOR_ID", st::Integer)
        .AddField("SRV_NAME", st::String(100))
        .Idx("idxQEL_SERVICE_MONITOR_ID", "QEL_SERVICE_MONITOR_ID")
        .Link("QEL_SERVICE_MONITOR_ID", "QEL_SERVICE_MONITOR", daRestrict);
    b.AlterTable("QEL_SERVICE_MONITOR")
        .AlterField("STATUS", st::Integer)
        .AlterField("MANUAL_STATUS", st::Integer);

    b.Version(4);
    b.AlterTable("QEL_SERVICE_MONITOR")
        .AlterField("STATUS", st::Integer);

    b.Version(5);
    // This handler hangs on the table, not on the version as in version 1, and again does nothing
    // when cont is false. QEL_UNIT itself must exist by now, as this module never creates it.
    b.AlterTable("QEL_UNIT")
        .After([this](TObject *, bool &cont) {
            if (cont)
                Access->ExecScript(ResourceText(QStringLiteral("qel_service_triggers_5")));
        })
        .AddField("EXECUTER_PORT", st::Integer);
}

// Passes the call on unchanged: the extra work of this module sits in the handlers that the
// constructor sets.
void TdmQelServiceSetup::ExecuteVersion(int version)
{
    TModuleSetup::ExecuteVersion(version);
}

// ------------------------------------------------------- TDBResourcesSetup

TDBResourcesSetup::TDBResourcesSetup(QObject *owner) : TModuleSetup(owner)
{
    TTableBuilder b(this);
    b.Version(1);
    // The pointer is kept because PrepareDatabasesTable may have to turn this creation into an
    // alteration.
    tsDatabases = &b.CreateTable("RM_DATABASES")
        .AddField("RM_DATABASES_ID", st::Autoinc, "R")
        .AddField("DBNAME", st::String(80), "R")
        .AddField("IS_LOCAL", st::Logical, "R")
        .AddField("CONNECTION_PARAMS", st::Memo)
        .Pk("RM_DATABASES_ID")
        .Idx("idxDBNAME", "DBNAME", "U")
        .Table();

    // The default parameters can be inserted only after the version has run, since QEL_DEF_PARAMS
    // is created in it.
    b.Version(2)->AfterExecute = [this](TObject *, bool &) { InsertDefParams(); };
    b.CreateTable("QEL_ELEMENT_TYPE")
        .AddField("QEL_ELEMENT_TYPE_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(20))
        .AddField("NAME", st::String(255))
        .AddField("DESCRIPTION", st::Memo)
        .AddField("SYSTEM_ELEMENT", st::Logical)
        .AddField("BITMAP", st::Graphic)
        .Pk("QEL_ELEMENT_TYPE_ID")
        .Idx("idxCODE", "CODE", "U");
    b.CreateTable("QEL_DEF_PARAMS")
        .AddField("QEL_DEF_PARAMS_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(100))
        .AddField("NAME", st::String(255))
        .AddField("MACRO", st::String(255))
        .AddField("ORDER_CODE", st::String(60))
        .AddField("READ_ONLY", st::Logical)
        .AddField("REQUIRIED", st::Logical)
        .AddField("LINK_TYPE", st::Integer)
        .Pk("QEL_DEF_PARAMS_ID")
        .Idx("idxCODE", "CODE");
    // QEL_NODE and QEL_UNIT refer to each other. Both are therefore created without these columns,
    // and version 3 adds the columns and links once both tables exist.
    b.CreateTable("QEL_NODE")
        .AddField("QEL_NODE_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(20))
        .AddField("NAME", st::String(255))
        .AddField("DESCRIPTION", st::Memo)
        .AddField("N_LINE", st::Integer)
        .AddField("STATUS", st::Integer)
        .AddField("TEST_NODE", st::Logical)
        .Pk("QEL_NODE_ID")
        .Idx("idxCODE", "CODE", "U");
    b.CreateTable("QEL_UNIT")
        .AddField("QEL_UNIT_ID", st::Autoinc, "R")
        .AddField("NAME", st::String(255))
        .AddField("DESCRIPTION", st::Memo)
        .AddField("N_LINE", st::Integer)
        .AddField("HOST_NAME", st::String(255))
        .AddField("IP", st::String(255))
        .AddField("OUTER_IP", st::String(255))
        .AddField("STATUS", st::Integer)
        .Pk("QEL_UNIT_ID");
    // The table stays without rows from this module until version 10 inserts the known command
    // types.
    b.CreateTable("QEL_COMMAND_TYPES")
        .AddField("QEL_COMMAND_TYPES_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(60))
        .AddField("DESCRIPTION", st::String(255))
        .AddField("ARHIVE", st::Logical)
        .Pk("QEL_COMMAND_TYPES_ID")
        .Idx("idxCODE", "CODE", "U");

    b.Version(3);
    b.CreateTable("QEL_USER")
        .AddField("QEL_USER_ID", st::Autoinc, "R")
        .AddField("OWNER_NODE_ID", st::Integer)
        .AddField("NOM", st::String(255))
        .AddField("PRENOM", st::String(255))
        .AddField("PATRONYM", st::String(255))
        .AddField("E_MAIL", st::String(255))
        .AddField("MOBILE_PHONE", st::String(255))
        .AddField("DESCRIPTION", st::Memo)
        .AddField("LOGIN", st::String(60), "R")
        .AddField("ARHIVE", st::Logical)
        .Pk("QEL_USER_ID")
        .Idx("idxOWNER_NODE_ID", "OWNER_NODE_ID")
        .Link("OWNER_NODE_ID", "QEL_NODE", daNone);
    // The unique index covers code and owner together: the code "A" may exist once for node 1 and
    // once for node 2, but not twice for the same node. QEL_ELEMENT follows the same rule.
    b.CreateTable("QEL_CONFIG")
        .AddField("QEL_CONFIG_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(100), "R")
        .AddField("NAME", st::String(200))
        .AddField("DESCRIPTION", st::Memo)
        .AddField("OWNER_NODE_ID", st::Integer)
        .AddField("STATUS", st::Integer)
        .AddField("GLOBAL", st::Logical)
        .Pk("QEL_CONFIG_ID")
        .Idx("idxCODE", "CODE,OWNER_NODE_ID", "U")
        .Idx("idxOWNER_NODE_ID", "OWNER_NODE_ID")
        .Link("OWNER_NODE_ID", "QEL_NODE", daNone);
    b.CreateTable("QEL_ELEMENT")
        .AddField("QEL_ELEMENT_ID", st::Autoinc, "R")
        .AddField("QEL_ELEMENT_TYPE_ID", st::Integer)
        .AddField("OWNER_NODE_ID", st::Integer)
        .AddField("CODE", st::String(100), "R")
        .AddField("DESCRIPTION", st::Memo)
        .Pk("QEL_ELEMENT_ID")
        .Idx("idxCODE", "CODE,OWNER_NODE_ID", "U")
        .Idx("idxQEL_ELEMENT_TYPE_ID", "QEL_ELEMENT_TYPE_ID")
        .Idx("idxOWNER_NODE_ID", "OWNER_NODE_ID")
        .Link("QEL_ELEMENT_TYPE_ID", "QEL_ELEMENT_TYPE", daNone)
        .Link("OWNER_NODE_ID", "QEL_NODE", daNone);
    // MAIN_NODE_ID links a node to another row of the same table, so nodes can form a tree; the
    // restricting link keeps a main node while others refer to it.
    b.AlterTable("QEL_NODE")
        .AddField("MAIN_NODE_ID", st::Integer)
        .AddField("QEL_UNIT_ID", st::Integer)
        .Idx("idxQEL_UNIT_ID", "QEL_UNIT_ID")
        .Idx("idxMAIN_NODE_ID", "MAIN_NODE_ID")
        .Link("QEL_UNIT_ID", "QEL_UNIT", daRestrict)
        .Link("MAIN_NODE_ID", "QEL_NODE", daRestrict)
        .Order("QEL_NODE_ID,MAIN_NODE_ID,CODE,NAME,DESCRIPTION,N_LINE,STATUS,TEST_NODE,QEL_UNIT_ID,"
               "KRN_CREATE_DATE,KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,KRN_CREATE_DATABASE_ID,"
               "KRN_MODIFY_DATABASE_ID,KRN_GUID");
    // The other half of the mutual reference: the unit names its node, and the new column moves to
    // second place, behind the key.
    b.AlterTable("QEL_UNIT")
        .AddField("QEL_NODE_ID", st::Integer)
        .Idx("QEL_NODE_ID", "QEL_NODE_ID")
        .Link("QEL_NODE_ID", "QEL_NODE", daNone)
        .Order("QEL_UNIT_ID,QEL_NODE_ID,NAME,DESCRIPTION,N_LINE,HOST_NAME,IP,OUTER_IP,STATUS,KRN_CREATE_DATE,"
               "KRN_CREATE_USER_ID,KRN_MODIFY_DATE,KRN_MODIFY_USER_ID,KRN_CREATE_DATABASE_ID,"
               "KRN_MODIFY_DATABASE_ID,KRN_GUID");

    b.Version(4);
    // A configuration can have several QEL_CV rows, told apart by NUMBER. The index on
    // QEL_CONFIG_ID is not unique, so the schema itself does not stop two rows with the same
    // number.
    b.CreateTable("QEL_CV")
        .AddField("QEL_CV_ID", st::Autoinc, "R")
        .AddField("QEL_CONFIG_ID", st::Integer, "R")
        .AddField("STATUS", st::Integer)
        .AddField("NUMBER", st::Integer)
        .AddField("DESCRIPTION", st::Memo)
        .Pk("QEL_CV_ID")
        .Idx("idxQEL_CONFIG_ID", "QEL_CONFIG_ID")
        .Link("QEL_CONFIG_ID", "QEL_CONFIG", daNone);
    b.CreateTable("QEL_ELEMENT_VER")
        .AddField("QEL_ELEMENT_VER_ID", st::Autoinc, "R")
        .AddField("QEL_ELEMENT_ID", st::Integer)
        .AddField("VERSION", st::Integer)
        .AddField("STATUS", st::Integer)
        .Pk("QEL_ELEMENT_VER_ID")
        .Idx("idxQEL_ELEMENT_ID", "QEL_ELEMENT_ID")
        .Link("QEL_ELEMENT_ID", "QEL_ELEMENT", daNone);
    // Joins a node to a configuration. Both links restrict, so neither side can be deleted while
    // the pair exists, and version 11 leaves these two links as they are.
    b.CreateTable("QEL_NODE_CONFIG")
        .AddField("QEL_NODE_CONFIG_ID", st::Autoinc, "R")
        .AddField("QEL_NODE_ID", st::Integer)
        .AddField("QEL_CONFIG_ID", st::Integer)
        .AddField("QEL_CONFIG_VER", st::Integer)
        .AddField("QEL_DOWNLOAD_VER", st::Integer)
        .AddField("DESCRIPTION", st::Memo)
        .AddField("STATUS", st::Integer)
        .Pk("QEL_NODE_CONFIG_ID")
        .Idx("idxQEL_NODE_ID", "QEL_NODE_ID")
        .Idx("idxQEL_CONFIG_ID", "QEL_CONFIG_ID")
        .Link("QEL_NODE_ID", "QEL_NODE", daRestrict)
        .Link("QEL_CONFIG_ID", "QEL_CONFIG", daRestrict);
    // A command refers to QEL_NODE twice: QEL_OWNER_NODE_ID is the node that gave it and
    // QEL_NODE_ID the node that carries it out. Version 11 rewrites both links and the one to the
    // user; the link to the command type stays restricting.
    b.CreateTable("QEL_COMMANDS")
        .AddField("QEL_COMMANDS_ID", st::Autoinc, "R")
        .AddField("COMMANDS_GUID", st::String(255))
        .AddField("QEL_COMMAND_TYPES_ID", st::Integer)
        .AddField("COMMAND_PARAMS", st::String(255))
        .AddField("COMMAND_DATE", st::DateTime)
        .AddField("COMMAND_USER_ID", st::Integer)
        .AddField("QEL_OWNER_NODE_ID", st::Integer)
        .AddField("QEL_NODE_ID", st::Integer)
        .AddField("BEGIN_DATE", st::DateTime)
        .AddField("END_DATE", st::DateTime)
        .AddField("LAST_ACTIVITY", st::DateTime)
        .AddField("PROCESS_STATUS", st::Integer)
        .Pk("QEL_COMMANDS_ID")
        .Idx("idxQEL_NODE_ID", "QEL_NODE_ID")
        .Idx("idxQEL_COMMAND_TYPES_ID", "QEL_COMMAND_TYPES_ID")
        .Idx("idxCOMMAND_USER_ID", "COMMAND_USER_ID")
        .Idx("idxQEL_OWNER_NODE_ID", "QEL_OWNER_NODE_ID")
        .Link("QEL_COMMAND_TYPES_ID", "QEL_COMMAND_TYPES", daRestrict)
        .Link("COMMAND_USER_ID", "QEL_USER", daNone)
        .Link("QEL_OWNER_NODE_ID", "QEL_NODE", daNone)
        .Link("QEL_NODE_ID", "QEL_NODE", daSetNull);
    // A pure pairing of node and user: it cascades from both sides, so deleting either one removes
    // the pair and leaves the other in place.
    b.CreateTable("QEL_NODE_ADMIN")
        .AddField("QEL_NODE_ADMIN_ID", st::Autoinc, "R")
        .AddField("QEL_NODE_ID", st::Integer)
        .AddField("QEL_USER_ID", st::Integer)
        .Pk("QEL_NODE_ADMIN_ID")
        .Idx("idxQEL_NODE_ID", "QEL_NODE_ID")
        .Idx("idxQEL_USER_ID", "QEL_USER_ID")
        .Link("QEL_NODE_ID", "QEL_NODE", daCascade)
        .Link("QEL_USER_ID", "QEL_USER", daCascade);

    b.Version(5);
    // Lists the element versions that make up a QEL_CV row. Deleting that row removes its list,
    // but an element version that is still listed cannot be deleted.
    b.CreateTable("QEL_CV_ELEMENT")
        .AddField("QEL_CV_ELEMENT_ID", st::Autoinc, "R")
        .AddField("QEL_CV_ID", st::Integer)
        .AddField("QEL_ELEMENT_VER_ID", st::Integer, "R")
        .AddField("ELEMENT_ORDER", st::Integer)
        .AddField("STATUS", st::Integer)
        .Pk("QEL_CV_ELEMENT_ID")
        .Idx("idxQEL_CV_ID", "QEL_CV_ID")
        .Idx("idxQEL_ELEMENT_VER_ID", "QEL_ELEMENT_VER_ID")
        .Link("QEL_CV_ID", "QEL_CV", daCascade)
        .Link("QEL_ELEMENT_VER_ID", "QEL_ELEMENT_VER", daRestrict);
    // The dependency points to a configuration as a whole, not to one of its versions.
    b.CreateTable("QEL_CV_DEPENDS")
        .AddField("QEL_CV_DEPENDS_ID", st::Autoinc, "R")
        .AddField("QEL_CV_ID", st::Integer)
        .AddField("QEL_REQUIRED_CONFIG_ID", st::Integer)
        .Pk("QEL_CV_DEPENDS_ID")
        .Idx("idxQEL_CV_ID", "QEL_CV_ID")
        .Idx("idxQEL_REQUIRED_CONFIG_ID", "QEL_REQUIRED_CONFIG_ID")
        .Link("QEL_CV_ID", "QEL_CV", daNone)
        .Link("QEL_REQUIRED_CONFIG_ID", "QEL_CONFIG", daNone);
    // Refers to the node's configuration row, not to QEL_CONFIG directly, so a unit takes its
    // configuration by way of a QEL_NODE_CONFIG row.
    b.CreateTable("QEL_UNIT_CONFIG")
        .AddField("QEL_UNIT_CONFIG_ID", st::Autoinc, "R")
        .AddField("QEL_UNIT_ID", st::Integer)
        .AddField("QEL_NODE_CONFIG_ID", st::Integer)
        .AddField("QEL_CONFIG_VER", st::Integer)
        .AddField("DESCRIPTION", st::Memo)
        .AddField("STATUS", st::Integer)
        .Pk("QEL_UNIT_CONFIG_ID")
        .Idx("idxQEL_UNIT_ID", "QEL_UNIT_ID")
        .Idx("idxQEL_NODE_CONFIG_ID", "QEL_NODE_CONFIG_ID")
        .Link("QEL_UNIT_ID", "QEL_UNIT", daRestrict)
        .Link("QEL_NODE_CONFIG_ID", "QEL_NODE_CONFIG", daNone);
    b.CreateTable("QEL_COMMAND_LOG")
        .AddField("QEL_COMMAND_LOG_ID", st::Autoinc, "R")
        .AddField("QEL_COMMANDS_ID", st::Integer)
        .AddField("ENTITY", st::String(255))
        .AddField("PROCESS_LOG", st::Memo)
        .Pk("QEL_COMMAND_LOG_ID")
        .Idx("idxQEL_COMMANDS_ID", "QEL_COMMANDS_ID")
        .Link("QEL_COMMANDS_ID", "QEL_COMMANDS", daNone);
    b.CreateTable("QEL_COMMAND_ERRORS")
        .AddField("QEL_COMMAND_ERRORS_ID", st::Autoinc, "R")
        .AddField("QEL_COMMANDS_ID", st::Integer)
        .AddField("GLOBAL_ERROR", st::Logical)
        .AddField("ERROR_DATE", st::DateTime)
        .AddField("WORKSTATION_NAME", st::String(60))
        .AddField("ERROR_MESSAGE", st::String(500))
        .AddField("ENTITY", st::String(255))
        .Pk("QEL_COMMAND_ERRORS_ID")
        .Idx("idxQEL_COMMANDS_ID", "QEL_COMMANDS_ID")
        .Link("QEL_COMMANDS_ID", "QEL_COMMANDS", daNone);

    b.Version(6);
    // One table holds the parameters of six kinds of owner: node, unit, unit configuration, node
    // configuration, configuration and element. The owner columns are all declared without "R",
    // and nothing in the schema says how many of them a row fills; code that writes here has to
    // keep that in order.
    b.CreateTable("QEL_PARAMS")
        .AddField("QEL_PARAMS_ID", st::Autoinc, "R")
        .AddField("QEL_NODE_ID", st::Integer)
        .AddField("QEL_UNIT_ID", st::Integer)
        .AddField("QEL_UNIT_CONFIG_ID", st::Integer)
        .AddField("QEL_NODE_CONFIG_ID", st::Integer)
        .AddField("QEL_CONFIG_ID", st::Integer)
        .AddField("QEL_ELEMENT_ID", st::Integer)
        .AddField("CODE", st::String(100), "R")
        .AddField("NAME", st::String(255))
        .AddField("ORDER_CODE", st::String(60))
        .AddField("REQUIRED", st::Logical)
        .AddField("MACRO", st::String(255))
        .AddField("VALUE", st::String(255))
        .AddField("STATUS", st::Integer)
        .Pk("QEL_PARAMS_ID")
        .Idx("idxQEL_NODE_ID", "QEL_NODE_ID")
        .Idx("idxQEL_UNIT_ID", "QEL_UNIT_ID")
        .Idx("idxQEL_UNIT_CONFIG_ID", "QEL_UNIT_CONFIG_ID")
        .Idx("idxQEL_NODE_CONFIG_ID", "QEL_NODE_CONFIG_ID")
        .Idx("idxQEL_CONFIG_ID", "QEL_CONFIG_ID")
        .Idx("idxQEL_ELEMENT_ID", "QEL_ELEMENT_ID")
        .Link("QEL_NODE_ID", "QEL_NODE", daNone)
        .Link("QEL_UNIT_ID", "QEL_UNIT", daNone)
        .Link("QEL_UNIT_CONFIG_ID", "QEL_UNIT_CONFIG", daNone)
        .Link("QEL_NODE_CONFIG_ID", "QEL_NODE_CONFIG", daNone)
        .Link("QEL_CONFIG_ID", "QEL_CONFIG", daNone)
        .Link("QEL_ELEMENT_ID", "QEL_ELEMENT", daNone);
    // RT_USER is not created by this module, so it must exist before version 6 runs. The cascade
    // removes its rows together with the QEL_USER row they refer to.
    b.AlterTable("RT_USER")
        .AddField("QEL_USER_ID", st::Integer)
        .Idx("idxQEL_USER_ID", "QEL_USER_ID")
        .Link("QEL_USER_ID", "QEL_USER", daCascade);

    b.Version(7);
    b.AlterTable("QEL_UNIT")
        .AddField("HL7_ADDR", st::String(100));
    b.AlterTable("QEL_COMMANDS")
        .Idx("idxCOMMANDS_GUID", "COMMANDS_GUID");

    b.Version(8);
    // Pairs a command with a unit. The indexes are not unique, so the schema allows the same pair
    // more than once.
    b.CreateTable("QEL_DELAYED_COMMAND")
        .AddField("QEL_DELAYED_COMMAND_ID", st::Autoinc, "R")
        .AddField("QEL_COMMANDS_ID", st::Integer, "R")
        .AddField("QEL_UNIT_ID", st::Integer, "R")
        .Pk("QEL_DELAYED_COMMAND_ID")
        .Idx("idxQEL_COMMANDS_ID", "QEL_COMMANDS_ID")
        .Idx("idxQEL_UNIT_ID", "QEL_UNIT_ID")
        .Link("QEL_COMMANDS_ID", "QEL_COMMANDS", daNone)
        .Link("QEL_UNIT_ID", "QEL_UNIT", daNone);

    // The rows go in after the version has run, as QEL_NOTIFY_TYPES is created by it.
    b.Version(9)->AfterExecute = [this](TObject *, bool &) { insertNotifyTypes(); };
    b.CreateTable("QEL_NOTIFY_TYPES")
        .AddField("QEL_NOTIFY_TYPES_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(60))
        .AddField("LABEL", st::String(255))
        .AddField("ARCHIVE", st::Logical)
        .Pk("QEL_NOTIFY_TYPES_ID")
        .Idx("idxCODE", "CODE", "U");
    // One row subscribes one node administrator to one type of notification. E_MAIL is a yes/no
    // flag here, unlike the text column of the same name in QEL_USER.
    b.CreateTable("QEL_ADMIN_SUBSCRIBES")
        .AddField("QEL_ADMIN_SUBSCRIBES_ID", st::Autoinc, "R")
        .AddField("QEL_NOTIFY_TYPES_ID", st::Integer, "R")
        .AddField("QEL_NODE_ADMIN_ID", st::Integer, "R")
        .AddField("E_MAIL", st::Logical)
        .AddField("SMS", st::Logical)
        .Pk("QEL_ADMIN_SUBSCRIBES_ID")
        .Idx("idxQEL_NOTIFY_TYPES_ID", "QEL_NOTIFY_TYPES_ID")
        .Idx("idxQEL_NODE_ADMIN_ID", "QEL_NODE_ADMIN_ID")
        .Link("QEL_NOTIFY_TYPES_ID", "QEL_NOTIFY_TYPES", daNone)
        .Link("QEL_NODE_ADMIN_ID", "QEL_NODE_ADMIN", daNone);


    // Version 10 declares no tables; the empty version is there to carry the handler that inserts
    // the command types.
    b.Version(10)->AfterExecute = [this](TObject *, bool &) { insertCommandTypes(); };

    // Version 11's descriptions are the links that UpdateLinks declares.
    V11 = b.Version(11);
}

// Both special cases change the declarations, not the database, so they must come before the base
// call that carries the declarations out. After it, version 1 would already have tried to create
// its table and version 11 would have run empty.
void TDBResourcesSetup::ExecuteVersion(int version)
{
    if (version == 1)
        PrepareDatabasesTable();
    else if (version == 11)
        UpdateLinks();
    TModuleSetup::ExecuteVersion(version);
}

// Handles a database in which RM_DATABASES exists before this module's version 1. The table and
// its fields are then switched to uaAlter, so the version adapts what is there; without the table
// the declaration stays a creation.
void TDBResourcesSetup::PrepareDatabasesTable()
{
    if (!TableExistsInDatabase(QStringLiteral("RM_DATABASES"), Access))
        return;
    tsDatabases->UpgradeAction = uaAlter;
    // The fields carry an action of their own, so changing the one of the table is not enough.
    for (int i = 0; i < tsDatabases->Fields->Count(); ++i)
        tsDatabases->Fields->GetItem(i)->UpgradeAction = uaAlter;
}

// Gives each default parameter a new key and leaves the remaining columns, such as MACRO and
// REQUIRED, unset. There is no check for existing codes, so a second run would insert the rows
// again.
void TDBResourcesSetup::InsertDefParams()
{
    for (const auto &p : qelsetup_cpp::DefParams) {
        const int id = Access->GetID(QStringLiteral("QEL_DEF_PARAMS"));
        // The parameter list alternates names and values, and each name must match a marker in the
        // statement. Bound this way, the Russian texts need no quoting.
        ExecSQLWithParams(QStringLiteral("insert into QEL_DEF_PARAMS (QEL_DEF_PARAMS_ID, CODE, NAME) values (:ID, :CODE, :NAME)"),
                          {QStringLiteral("ID"), id, QStringLiteral("CODE"), QLatin1String(p.code), QStringLiteral("NAME"),
                           QString::fromUtf16(p.name)},
                          Access);
    }
}

// Works like InsertDefParams, but also sets ARCHIVE to 0, so that the new types start as not
// archived.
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

// Adds the missing command types and can be repeated without making duplicates, since every code
// is counted first. That matters because the table exists since version 2 and may already have
// rows by version 10.
void TDBResourcesSetup::insertCommandTypes()
{
    for (const auto &p : qelsetup_cpp::CommandTypes) {
        QVariant found;
        QuerySingleValueWithParams(QStringLiteral("select count(*) from QEL_COMMAND_TYPES where CODE = :CODE"),
                                   {QStringLiteral("CODE"), QLatin1String(p.code)}, found, Access);
        if (found.toInt() > 0)
            continue;
        // A key is taken only after the check, so codes that are skipped use up none.
        const int id = Access->GetID(QStringLiteral("QEL_COMMAND_TYPES"));
        ExecSQLWithParams(QStringLiteral("insert into QEL_COMMAND_TYPES (QEL_COMMAND_TYPES_ID, CODE, DESCRIPTION, ARHIVE) "
                                         "values (:ID, :CODE, :DESCRIPTION, 0)"),
                          {QStringLiteral("ID"), id, QStringLiteral("CODE"), QLatin1String(p.code),
                           QStringLiteral("DESCRIPTION"), QString::fromUtf16(p.name)},
                          Access);
    }
}

// Turns each row of Links11 into an altering table description under V11, which the base
// ExecuteVersion then runs. The updaters are owned by this setup, so nothing here deletes them. A
// second call on the same object would attach a second set of descriptions.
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
    Table = new TTableStruct(setup);
    Table->TableName = tableName;
    Table->UpgradeAction = uaAlter;
}

// Adds the link on the first call and returns the same one afterwards. The setters can thus be
// called in any order, and one updater never describes more than one link.
TLinkItem *TableLinkUpdater::Link()
{
    if (!link_)
        link_ = Table->Links->Add();
    return link_;
}

// Attaches the description to the version that is to run it. Like the other setters it returns the
// updater itself, so that calls can be chained.
TableLinkUpdater &TableLinkUpdater::SetVersion(TDBVersion *version)
{
    Table->SetDBVersion(version);
    return *this;
}

TableLinkUpdater &TableLinkUpdater::SetLinkAction(int action)
{
    // The number is cast without a range check, so the caller must pass a valid ordinal of
    // TUpgradeAction.
    Link()->UpgradeAction = TUpgradeAction(action);
    return *this;
}

TableLinkUpdater &TableLinkUpdater::SetMasterTable(const QString &name)
{
    Link()->MasterTable = name;
    return *this;
}

TableLinkUpdater &TableLinkUpdater::SetMasterFields(const QString &names)
{
    Link()->MasterFields = names;
    return *this;
}

TableLinkUpdater &TableLinkUpdater::SetDeleteAction(int action)
{
    // Takes the ordinals from Links11 as they are; a change in the order of TDeleteAction would
    // silently change what those rows mean.
    Link()->DeleteAction = TDeleteAction(action);
    return *this;
}

// Stores the label as a line such as "Label=Узел" among the custom properties of the link. An
// empty text adds no line, and a second call adds another line without replacing the first.
TableLinkUpdater &TableLinkUpdater::SetLabel(const QString &text)
{
    if (!text.isEmpty())
        Link()->Custom->Add(QStringLiteral("Label=") + text);
    return *this;
}

// The caller chooses the setup class, but the target is always the last version of
// TDBResourcesSetup, so the class passed in should share that version numbering.
void UpgradeQelDBSetup(TModuleSetupClass setupClass, TDBAccess *access)
{
    TModuleSetup::UpgradeModule(setupClass, access, TDBResourcesSetup::LastVersion);
}
