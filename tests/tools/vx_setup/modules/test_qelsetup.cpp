// The service-monitoring modules on the stand-in: "QEL_SETUP" and
// "QEL_SERVICE_SETUP" from nothing to their last versions, the databases'
// table altered when the replication module made it, the seed rows, the
// rewritten links, the service procedures and the event triggers.
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/modules/qelsetup.h"
#include "tools/vx_setup/modules/replsetup.h"

#include <gtest/gtest.h>

namespace test_qelsetup_cpp {

// Tests the two modules together, since version 11 of QEL_SETUP needs a table of the service
// module. The base fixture's databases' table is taken away first, so that each test decides who
// creates it.
class QelSetup : public setupmods_fixture::SetupModsDb
{
protected:
    QelSetup() : SetupModsDb(QStringLiteral("qelsetup")) {}
    void SetUp() override
    {
        SetupModsDb::SetUp();
        // The base fixture creates this table with two columns. Left in place, it would send
        // version 1 down the path that alters an existing table, which
        // AnExistingDatabasesTableIsAlteredWithItsRows covers separately.
        access.ExecSQL(QStringLiteral("drop table RM_DATABASES"));
        // The description has to go with the table. The first test expects exactly one METATABLE
        // row for it once the modules are installed.
        access.ExecSQL(QStringLiteral("delete METATABLE where TABLE_NAME = 'RM_DATABASES'"));
        // The rights module's users, which version 6 links to its users.
        access.ExecSQL(QStringLiteral("create table RT_USER(RT_USER_ID int not null primary key, LOGIN varchar(60))"));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('RT_USER', 'RT_USER_ID')"));
    }
    // A NULL from the database comes back as an empty string, so comparisons with QString() below
    // do not tell NULL from an empty value.
    QString text(const QString &sql) { return access.SelectValue(sql).toString(); }
    // The order of the domain steps: version 11 of "QEL_SETUP" rewrites a
    // link of the service module's log.
    void installBoth()
    {
        TModuleSetup::UpgradeModule<TDBResourcesSetup>(&access, 10);
        TModuleSetup::UpgradeModule<TdmQelServiceSetup>(&access, TdmQelServiceSetup::LastVersion);
        // The last call takes QEL_SETUP from 10 to 11. On a database that already has both
        // modules, all three calls must find nothing to do, and the first test relies on that for
        // its second run.
        UpgradeQelDBSetup(TModuleSetup::ClassRef<TDBResourcesSetup>(), &access);
    }
    // Counts links by child table, so links from these tables to tables outside the group are
    // counted too. The bracketed underscore is a literal one.
    int links() { return value(QStringLiteral("select count(*) from TABLELINK where CHILD like 'QEL[_]%'")); }
};

TEST_F(QelSetup, BothModulesGoFromNothingToTheirLastVersionsAndASecondRunChangesNothing)
{
    // Remembers the journal's position, so that the check below covers the modules' statements and
    // not those of the fixture.
    const qsizetype installed = mark();
    installBoth();
    // Every procedure and trigger text runs on the stand-in.
    for (const TSqlJournalEntry &e : db->Journal().mid(installed))
        EXPECT_FALSE(e.NotRun) << e.Statement.left(80).toStdString();
    EXPECT_EQ(stored(QStringLiteral("QEL_SETUP")), 11);
    EXPECT_EQ(stored(QStringLiteral("QEL_SERVICE_SETUP")), 5);
    for (const char *t : {"RM_DATABASES", "QEL_ELEMENT_TYPE", "QEL_DEF_PARAMS", "QEL_NODE", "QEL_UNIT", "QEL_COMMAND_TYPES",
                          "QEL_USER", "QEL_CONFIG", "QEL_ELEMENT", "QEL_CV", "QEL_ELEMENT_VER", "QEL_NODE_CONFIG",
                          "QEL_COMMANDS", "QEL_NODE_ADMIN", "QEL_CV_ELEMENT", "QEL_CV_DEPENDS", "QEL_UNIT_CONFIG",
                          "QEL_COMMAND_LOG", "QEL_COMMAND_ERRORS", "QEL_PARAMS", "QEL_DELAYED_COMMAND", "QEL_NOTIFY_TYPES",
                          "QEL_ADMIN_SUBSCRIBES", "QEL_SERVICE_MONITOR", "QEL_SERVICES_LOG"}) {
        EXPECT_TRUE(TableExistsInDatabase(QLatin1String(t), &access)) << t;
        // Exactly one description is expected: 0 would mean a table created but not described, 2 a
        // description inserted twice.
        EXPECT_EQ(value(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = '%1'").arg(QLatin1String(t))), 1) << t;
    }
    // The first element spells out std::pair so that the bare braces after it take the same type.
    // RT_USER is the fixture's own table, and the column found there was added by the module.
    for (const auto &[table, column] : {std::pair{"QEL_UNIT", "HL7_ADDR"}, {"QEL_UNIT", "EXECUTER_PORT"},
                                        {"RT_USER", "QEL_USER_ID"}, {"QEL_SERVICES_LOG", "QEL_SERVICE_MONITOR_ID"}})
        EXPECT_TRUE(FieldExistsInDatabase(QLatin1String(table), QLatin1String(column), &access)) << column;
    // The seed rows, with their keys.
    EXPECT_EQ(value(QStringLiteral("select count(distinct QEL_DEF_PARAMS_ID) from QEL_DEF_PARAMS")), 20);
    // Reads a Cyrillic caption back, so the check also covers the text's way through the insert
    // statement and not just the presence of the row.
    EXPECT_EQ(text(QStringLiteral("select NAME from QEL_DEF_PARAMS where CODE = 'DB_SYS_USER'")),
              QStringLiteral("Системный логин"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from QEL_NOTIFY_TYPES where ARCHIVE = 0")), 3);
    EXPECT_EQ(value(QStringLiteral("select count(*) from QEL_COMMAND_TYPES where ARHIVE = 0")), 7);
    // Version 11's labels are on the links.
    EXPECT_TRUE(text(QStringLiteral("select CUSTOM from TABLELINK where CHILD = 'QEL_COMMANDS' and "
                                    "REF_FIELDS = 'QEL_OWNER_NODE_ID'"))
                    .contains(QStringLiteral("Label=Узел, отдавший команду")));
    // The procedures and triggers are there.
    for (const char *object : {"QEL_SERVICE_RegisterService", "QEL_SERVICE_CheckNewCommands", "QEL_ALL_COMMANDS",
                               "CTRL_QEL_COMMAND_LOG", "CTRL_QEL_COMMAND_ERRORS", "CTRL_QEL_UNIT_CONFIG",
                               "CTRL_QEL_PARAMS", "CTRL_QEL_NODE_CONFIG", "CTRL_QEL_SERVICE_MONITOR",
                               "CTRL_QEL_SERVICES_LOG"})
        EXPECT_FALSE(access.SelectValue(QStringLiteral("select object_id('%1')").arg(QLatin1String(object))).isNull())
            << object;

    // The second run must issue no writing statement at all. This is stricter than comparing
    // versions, which would miss a step that repeats harmless updates. The statements found are
    // printed on failure.
    const qsizetype before = mark();
    installBoth();
    EXPECT_TRUE(writes(before).isEmpty()) << writes(before).join(u'\n').toStdString();
}

TEST_F(QelSetup, AnExistingDatabasesTableIsAlteredWithItsRows)
{
    // Here the replication module creates RM_DATABASES, with columns that QEL_SETUP does not bring
    // itself, before version 1 of QEL_SETUP meets it.
    TModuleSetup::UpgradeModule<TReplicationSetup>(&access, TReplicationSetup::LastVersion);
    access.ExecSQL(QStringLiteral("insert RM_DATABASES(RM_DATABASES_ID, DBNAME, IS_LOCAL, LOCAL_NOTEBOOK) "
                                  "values(1, 'Central', 1, 0)"));
    // Taken after the replication module's work, since its own create statement would otherwise be
    // counted below.
    const qsizetype from = mark();
    TModuleSetup::UpgradeModule<TDBResourcesSetup>(&access, 1);
    EXPECT_EQ(stored(QStringLiteral("QEL_SETUP")), 1);
    EXPECT_EQ(journalCount(QStringLiteral("create table RM_DATABASES"), from), 0);
    // A row written before the upgrade shows that the table was altered in place and not dropped
    // and made again.
    EXPECT_EQ(text(QStringLiteral("select DBNAME from RM_DATABASES where RM_DATABASES_ID = 1")), QStringLiteral("Central"));
    // The replication module's later columns stay.
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("RM_DATABASES"), QStringLiteral("WEB_SERVICE"), &access));
}

TEST_F(QelSetup, SeedsAreNotDuplicatedAndVersion11OnlyRewritesLinks)
{
    TModuleSetup::UpgradeModule<TDBResourcesSetup>(&access, 10);
    access.ExecSQL(QStringLiteral("delete QEL_COMMAND_TYPES where CODE = 'ACTIVATE_NODE'"));
    // Sets the version back so that step 10 runs once more over its own results, with one of the
    // seven command types missing.
    access.ExecSQL(QStringLiteral("update VERSION set VERSION = 9 where MODULE = 'QEL_SETUP'"));
    TModuleSetup::UpgradeModule<TDBResourcesSetup>(&access, 10);
    // Six rows are left, and the repeated step must add just the missing one. Inserting all the
    // seeds blindly would give 6 + 7 = 13 rows, and skipping a table that already has rows would
    // leave 6. The distinct count rules out seven rows with a repeated code.
    EXPECT_EQ(value(QStringLiteral("select count(*) from QEL_COMMAND_TYPES")), 7);
    EXPECT_EQ(value(QStringLiteral("select count(distinct CODE) from QEL_COMMAND_TYPES")), 7);

    // Has to come before version 11, which rewrites a link of this module's log table. The counts
    // below are taken after it, so they measure version 11 alone.
    TModuleSetup::UpgradeModule<TdmQelServiceSetup>(&access, TdmQelServiceSetup::LastVersion);
    const int linksBefore = links();
    const int columnsBefore = value(QStringLiteral("select count(*) from syscolumns c join sysobjects o on o.id = c.id "
                                                   "where o.name like 'QEL[_]%'"));
    // Declared without a delete action, set null (N) after; the parameters'
    // links to their owners become cascades (C).
    const auto action = [this](const char *child, const char *field) {
        // Reads the delete action of one link, found by its child table and referring field.
        return text(QStringLiteral("select DEL_ACT from TABLELINK where CHILD = '%1' and REF_FIELDS = '%2'")
                        .arg(QLatin1String(child), QLatin1String(field)));
    };
    // Trimmed, so that NULL, an empty string and a blank all count as no action. After version 11
    // the letter is compared without trimming.
    EXPECT_EQ(action("QEL_COMMANDS", "COMMAND_USER_ID").trimmed(), QString());
    EXPECT_EQ(action("QEL_PARAMS", "QEL_CONFIG_ID").trimmed(), QString());
    TModuleSetup::UpgradeModule<TDBResourcesSetup>(&access, 11);
    // With the number of links and of columns unchanged, the new delete actions must come from
    // links rewritten in place, neither added nor dropped.
    EXPECT_EQ(links(), linksBefore);
    EXPECT_EQ(value(QStringLiteral("select count(*) from syscolumns c join sysobjects o on o.id = c.id "
                                   "where o.name like 'QEL[_]%'")),
              columnsBefore);
    EXPECT_EQ(action("QEL_COMMANDS", "COMMAND_USER_ID"), QStringLiteral("N"));
    EXPECT_EQ(action("QEL_PARAMS", "QEL_CONFIG_ID"), QStringLiteral("C"));
}

TEST_F(QelSetup, ServicesRegisterAndAskForCommands)
{
    TModuleSetup::UpgradeModule<TDBResourcesSetup>(&access, 10);
    TModuleSetup::UpgradeModule<TdmQelServiceSetup>(&access, 1);
    // The batch ends by selecting the output parameter, which makes the identifier readable as an
    // ordinary query value. The markers stand for the label and the status; host, port and service
    // name stay fixed.
    const QString reg = QStringLiteral("declare @id int exec QEL_SERVICE_RegisterService 'host1', '10.0.0.1', 8080, "
                                       "'svc', '%1', %2, @id output select @id");
    const int id = value(reg.arg(QStringLiteral("Label"), QStringLiteral("1")));
    EXPECT_GT(id, 0);
    // The same host, port and service name must find the existing row. The call returns the first
    // identifier and replaces the label and the status, so one row remains, with status 2.
    EXPECT_EQ(value(reg.arg(QStringLiteral("Other label"), QStringLiteral("2"))), id);
    EXPECT_EQ(value(QStringLiteral("select count(*) from QEL_SERVICE_MONITOR")), 1);
    EXPECT_EQ(text(QStringLiteral("select SRV_LABEL from QEL_SERVICE_MONITOR")), QStringLiteral("Other label"));
    EXPECT_EQ(value(QStringLiteral("select STATUS from QEL_SERVICE_MONITOR")), 2);

    // The marker is the host. The 3 is the status the service reports about itself, and the answer
    // comes back through the output parameter.
    const QString check = QStringLiteral("declare @c int exec QEL_SERVICE_CheckNewCommands '%1', 8080, 'svc', 3, @c output "
                                         "select @c");
    // An unregistered host gets -1, which keeps it apart from the 0 that a known service gets when
    // nothing is waiting for it.
    EXPECT_EQ(value(check.arg(QStringLiteral("nobody"))), -1);
    EXPECT_EQ(value(check.arg(QStringLiteral("host1"))), 0);
    access.ExecSQL(QStringLiteral("update QEL_SERVICE_MONITOR set MANUAL_STATUS = 4"));
    // A manual status set on the row is handed to the service as the answer, so the result changes
    // from 0 to 4.
    EXPECT_EQ(value(check.arg(QStringLiteral("host1"))), 4);
    // Asking for commands also stores the reported status: 3 has replaced the 2 left by the second
    // registration.
    EXPECT_EQ(value(QStringLiteral("select STATUS from QEL_SERVICE_MONITOR")), 3);
}

TEST_F(QelSetup, EventsGoToTheParentNodeOnlyWhenThisNodeIsKnown)
{
    installBoth();
    // The modules' triggers write their events here, but installing the modules does not create
    // the table. It has to exist before a trigger raises its first event.
    access.ExecSQL(QStringLiteral("create table HL7_EVENTS(HL7_EVENTS_ID int not null primary key, REC_ID int, "
                                  "REC_TYPE varchar(60), ACTION_TYPE varchar(10), CREATION_DATE datetime)"));
    // Parent node 1 with the unit of address 'hl7-parent', this node 2.
    access.ExecSQL(QStringLiteral("insert QEL_UNIT(QEL_UNIT_ID, NAME, HL7_ADDR) values(1, 'Parent unit', 'hl7-parent') "
                                  "insert QEL_UNIT(QEL_UNIT_ID, NAME, HL7_ADDR) values(2, 'Own unit', '')"));
    // Node 2 points to node 1 through MAIN_NODE_ID. From the code of its own node a trigger can
    // thus reach the parent, and through the parent's unit the address.
    access.ExecSQL(QStringLiteral("insert QEL_NODE(QEL_NODE_ID, CODE, QEL_UNIT_ID) values(1, 'PARENT', 1) "
                                  "insert QEL_NODE(QEL_NODE_ID, MAIN_NODE_ID, CODE, QEL_UNIT_ID) values(2, 1, 'OWN', 2)"));
    const QString log = QStringLiteral("insert QEL_SERVICES_LOG(RECORD_ID, SRV_HOST, LOG_MESSAGE) values(%1, 'h', 'm')");
    const QString events = QStringLiteral("select count(*) from HL7_EVENTS where REC_TYPE = 'CTRL_QEL_SERVICES_LOG'");
    access.ExecSQL(log.arg(1));
    EXPECT_EQ(value(events), 0); // no own node code yet
    // The code OWN matches node 2, which makes that node the local one. From here on the triggers
    // can find the parent.
    access.ExecSQL(QStringLiteral("insert QEL_PARAMS(QEL_PARAMS_ID, CODE, VALUE) values(1, 'QEL_LOCAL_NODE_CODE', 'OWN')"));
    access.ExecSQL(log.arg(2));
    // One event, not two: the log row written before the node was known is not made up for later.
    // The next check confirms that the event belongs to record 2.
    EXPECT_EQ(value(events), 1);
    EXPECT_EQ(value(QStringLiteral("select REC_ID from HL7_EVENTS")), 2);
    EXPECT_EQ(text(QStringLiteral("select ACTION_TYPE from HL7_EVENTS")), QString());
    // The event's creation date must lie ahead of the server clock, even though the clock is read
    // after the insert.
    EXPECT_EQ(value(QStringLiteral("select count(*) from HL7_EVENTS where CREATION_DATE > getdate()")), 1);

    // Commands: one of this node to its subordinate node 3 (status 0) goes to
    // node 3's unit, one of the parent to this node (status 1) to the parent;
    // a batch holding any other command raises no event at all.
    access.ExecSQL(QStringLiteral("insert QEL_UNIT(QEL_UNIT_ID, NAME, HL7_ADDR) values(3, 'Child unit', 'hl7-child') "
                                  "insert QEL_NODE(QEL_NODE_ID, MAIN_NODE_ID, CODE, QEL_UNIT_ID) values(3, 2, 'CHILD', 3)"));
    // The markers are the key, the owner node, the target node and the status. Chaining arg is
    // harmless here because the values are numbers and bring in no new markers.
    const QString command = QStringLiteral("insert QEL_COMMANDS(QEL_COMMANDS_ID, QEL_OWNER_NODE_ID, QEL_NODE_ID, "
                                           "PROCESS_STATUS) values(%1, %2, %3, %4)");
    // The LIKE wildcard lets the query find either prefix, SRV_ or CTRL_. QString::arg leaves that
    // percent sign alone because no digit follows it.
    const QString commandEvents = QStringLiteral("select REC_TYPE from HL7_EVENTS where REC_ID = %1 and REC_TYPE like '%QEL_COMMANDS'");
    access.ExecSQL(command.arg(10).arg(2).arg(3).arg(0));
    EXPECT_EQ(text(commandEvents.arg(10)), QStringLiteral("SRV_QEL_COMMANDS"));
    access.ExecSQL(command.arg(11).arg(1).arg(2).arg(1));
    EXPECT_EQ(text(commandEvents.arg(11)), QStringLiteral("CTRL_QEL_COMMANDS"));
    // One statement with two rows fires the trigger once for both. Row 12 has the same nodes and
    // status as command 10, which raised an event; row 13 goes from the child to this node and
    // spoils the batch for both.
    access.ExecSQL(QStringLiteral("insert QEL_COMMANDS(QEL_COMMANDS_ID, QEL_OWNER_NODE_ID, QEL_NODE_ID, PROCESS_STATUS) "
                                  "select 12, 2, 3, 0 union all select 13, 3, 2, 0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from HL7_EVENTS where REC_ID in (12, 13)")), 0);
    // An update of another column raises nothing; a status change does,
    // once per row and event type.
    access.ExecSQL(QStringLiteral("delete HL7_EVENTS where REC_ID = 11"));
    // The earlier event of command 11 has just been deleted, so a count of 0 shows that this
    // update raised nothing.
    access.ExecSQL(QStringLiteral("update QEL_COMMANDS set COMMAND_PARAMS = 'x' where QEL_COMMANDS_ID = 11"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from HL7_EVENTS where REC_ID = 11")), 0);
    access.ExecSQL(QStringLiteral("update QEL_COMMANDS set PROCESS_STATUS = 2 where QEL_COMMANDS_ID = 11"));
    // A second status change, from 2 to 3, while the event of the first is still in the table. It
    // must not add another, so the count stays at 1.
    access.ExecSQL(QStringLiteral("update QEL_COMMANDS set PROCESS_STATUS = 3 where QEL_COMMANDS_ID = 11"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from HL7_EVENTS where REC_ID = 11")), 1);

    // The other tables' events: each row below raises its event for the
    // parent node, except the parameters'.
    access.ExecSQL(QStringLiteral("insert QEL_CONFIG(QEL_CONFIG_ID, CODE, [GLOBAL]) values(1, 'CFG', 1)"));
    // The order of the cases matters: row 25 refers to node configuration 23. Rows tied to command
    // 11 or to node 2 concern the parent, while those tied to command 10 or to node 3 do not and
    // must raise nothing.
    const struct
    {
        const char *insert;
        // Left empty for the cases without an event, where it is not read.
        const char *type;
        int events;
    } cases[] = {
        {"insert QEL_COMMAND_LOG(QEL_COMMAND_LOG_ID, QEL_COMMANDS_ID) values(20, 11)", "CTRL_QEL_COMMAND_LOG", 1},
        {"insert QEL_COMMAND_LOG(QEL_COMMAND_LOG_ID, QEL_COMMANDS_ID) values(21, 10)", "", 0},
        {"insert QEL_COMMAND_ERRORS(QEL_COMMAND_ERRORS_ID, QEL_COMMANDS_ID) values(22, 11)", "CTRL_QEL_COMMAND_ERRORS", 1},
        {"insert QEL_NODE_CONFIG(QEL_NODE_CONFIG_ID, QEL_NODE_ID, QEL_CONFIG_ID) values(23, 2, 1)", "CTRL_QEL_NODE_CONFIG", 1},
        {"insert QEL_NODE_CONFIG(QEL_NODE_CONFIG_ID, QEL_NODE_ID, QEL_CONFIG_ID) values(24, 3, 1)", "", 0},
        {"insert QEL_UNIT_CONFIG(QEL_UNIT_CONFIG_ID, QEL_NODE_CONFIG_ID) values(25, 23)", "CTRL_QEL_UNIT_CONFIG", 1},
        {"insert QEL_SERVICE_MONITOR(QEL_SERVICE_MONITOR_ID, SRV_NAME) values(26, 's')", "CTRL_QEL_SERVICE_MONITOR", 1},
        {"insert QEL_PARAMS(QEL_PARAMS_ID, CODE, VALUE) values(27, 'P', 'v')", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.insert);
        // Events pile up from case to case and from the steps above, so each case checks the
        // difference and not the total.
        const int before = value(QStringLiteral("select count(*) from HL7_EVENTS"));
        access.ExecSQL(QLatin1String(c.insert));
        EXPECT_EQ(value(QStringLiteral("select count(*) from HL7_EVENTS")) - before, c.events);
        if (c.events) {
            // Takes the expected REC_ID out of the insert text itself: what follows "values(" up
            // to the first comma, so "values(20, 11)" gives 20. A new case must therefore list its
            // key first.
            EXPECT_EQ(value(QStringLiteral("select count(*) from HL7_EVENTS where REC_TYPE = '%1' and REC_ID = %2")
                                .arg(QLatin1String(c.type), QString::fromLatin1(c.insert).section(QStringLiteral("values("), 1).section(u',', 0, 0))),
                      1);
        }
    }
}

} // namespace test_qelsetup_cpp
