// The step helpers on a stand-in database with the kernel: table SQL with
// the triggers off, batched updates and their progress table, resource
// scripts and rows, key counters, database options and upgraders.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/support/stephelpers.h"

#include <gtest/gtest.h>

namespace test_stephelpers_cpp {

QString errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

class StepHelpersTest : public setupmods_fixture::SetupModsDb
{
protected:
    StepHelpersTest() : SetupModsDb(QStringLiteral("stephelpers")) {}
    void SetUp() override
    {
        SetupModsDb::SetUp();
        request.SetDBAccess(&access);
        helpers = std::make_unique<TStepHelpers>(&access, &request, [this](const QString &l) { log << l; });
    }
    void TearDown() override
    {
        helpers.reset();
        SetupModsDb::TearDown();
    }
    // Table T with keys 1..count (N 0) and a trigger that counts its updates.
    void makeKeys(int count)
    {
        access.ExecSQL(QStringLiteral("create table T(ID int not null primary key, N int not null default 0)"));
        access.ExecSQL(QStringLiteral("create table D(n int)"));
        for (int i = 0; i < 10; ++i)
            access.ExecSQL(QStringLiteral("insert D values(%1)").arg(i));
        access.ExecSQL(QStringLiteral("insert T(ID) select a.n + 10*b.n + 100*c.n + 1000*d.n + 10000*e.n + 1 "
                                      "from D a, D b, D c, D d, D e where a.n + 10*b.n + 100*c.n + 1000*d.n + "
                                      "10000*e.n < %1")
                           .arg(count));
        access.ExecSQL(QStringLiteral("create table HITS(N int)"));
        access.ExecSQL(QStringLiteral("create trigger tU_T on T for update as insert HITS values(1)"));
    }
    bool triggersEnabled()
    {
        return value(QStringLiteral("select objectproperty(object_id('tU_T'), 'ExecIsTriggerDisabled')")) == 0;
    }
    TDBRequest request;
    std::unique_ptr<TStepHelpers> helpers;
    QStringList log;
};

TEST(StepHelperTexts, TriggerTextsAndDigests)
{
    EXPECT_EQ(TStepHelpers::DisableTriggersText(QStringLiteral("DM_MEDS")),
              QStringLiteral("\r\nALTER TABLE DM_MEDS disable trigger ALL \r\n"));
    EXPECT_EQ(TStepHelpers::EnableTriggersText(QStringLiteral("DM_MEDS")),
              QStringLiteral("\r\nALTER TABLE DM_MEDS enable trigger ALL \r\n"));
    EXPECT_EQ(TStepHelpers::DisableTriggersText(QString()), QStringLiteral("\r\n"));
    EXPECT_EQ(TStepHelpers::EnableTriggersText(QString()), QStringLiteral("\r\n"));
    // A name that is no plain identifier cannot reach beyond its brackets.
    EXPECT_EQ(TStepHelpers::EnableTriggersText(QStringLiteral("T]; drop table X--")),
              QStringLiteral("\r\nALTER TABLE [T]]; drop table X--] enable trigger ALL \r\n"));

    EXPECT_EQ(TStepHelpers::MD5Hex(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // The digest of the Windows-1251 bytes.
    EXPECT_EQ(TStepHelpers::MD5Hex(QStringLiteral("Тест")), QStringLiteral("14C1F395232A47EE2733A66D51FFEB23"));
    EXPECT_EQ(TStepHelpers::BytesToHex(QByteArray("\x00\x0f\xab", 3)), QStringLiteral("000FAB"));
}

TEST_F(StepHelpersTest, ProgressKeysFollowVersionsSqlAndSuffix)
{
    access.ExecSQL(QStringLiteral("insert VERSION(MODULE, VERSION) values('DATABASE', 750934)"));
    const QString sql = QStringLiteral("update DM_MEDS set X = 1 where DM_MEDS_ID between :FIRST_VALUE and :LAST_VALUE");
    const QString key = helpers->UpgradeProgressKey(QStringLiteral("DM_MEDS"), sql, QStringLiteral("2"));
    EXPECT_EQ(key, QStringLiteral("750934.0 \"DM_MEDS\" [%1]-2").arg(TStepHelpers::MD5Hex(sql)));
    EXPECT_EQ(helpers->UpgradeProgressKey(QStringLiteral("DM_MEDS"), sql, QString()),
              QStringLiteral("750934.0 \"DM_MEDS\" [%1]").arg(TStepHelpers::MD5Hex(sql)));
    EXPECT_NE(helpers->UpgradeProgressKey(QStringLiteral("DM_MEDS"), sql + QLatin1Char(' '), QStringLiteral("2")), key);
    access.ExecSQL(QStringLiteral("insert VERSION(MODULE, VERSION) values('RELEASE_VERSION', 12)"));
    EXPECT_TRUE(helpers->UpgradeProgressKey(QStringLiteral("DM_MEDS"), sql, QString()).startsWith(
        QStringLiteral("750934.12 ")));
}

TEST_F(StepHelpersTest, RangesAreWholeBlocksOfTenThousandRowsOrMore)
{
    makeKeys(30000);
    helpers->EnsureUpgradeValuesTable();
    const QString key = QStringLiteral("k");
    access.ExecSQL(QStringLiteral("insert SYS_UPGRADE_VALUES values('k', 0)"));
    const QList<TUpdateRange> all = helpers->PendingRanges(QStringLiteral("T"), QStringLiteral("ID"), key);
    EXPECT_EQ(all, (QList<TUpdateRange>{{1, 19999, 19999}, {20000, 29999, 10000}, {30000, 30000, 1}}));

    struct Case { const char *filter; int last; QList<TUpdateRange> ranges; };
    const Case cases[] = {
        {"ID <= 25", 0, {{1, 25, 25}}},
        {"ID <= 25", 25, {}},
        {"ID % 2 = 0", 0, {{2, 29998, 14999}, {30000, 30000, 1}}},
        {"ID > 0", 19999, {{20000, 29999, 10000}, {30000, 30000, 1}}},
        {"ID > 0", 30000, {}},
    };
    for (const Case &c : cases) {
        access.ExecSQL(QStringLiteral("delete SYS_UPGRADE_VALUES"));
        access.ExecSQL(QStringLiteral("insert SYS_UPGRADE_VALUES values('k', %1)").arg(c.last));
        access.ExecSQL(QStringLiteral("create table U(ID int not null primary key)"));
        access.ExecSQL(QStringLiteral("insert U select ID from T where %1").arg(QLatin1String(c.filter)));
        EXPECT_EQ(helpers->PendingRanges(QStringLiteral("U"), QStringLiteral("ID"), key), c.ranges)
            << c.filter << " after " << c.last;
        access.ExecSQL(QStringLiteral("drop table U"));
    }
}

TEST_F(StepHelpersTest, InterruptedBatchedUpdateResumesAtTheFailedRange)
{
    makeKeys(30000);
    const QString sql = QStringLiteral("update T set N = N + 1 where ID between :first_value and :LAST_VALUE");
    db->InjectError(8134, 1, QStringLiteral("between 20000 and"));
    const QString error = errorOf([&] { helpers->RunBatchedUpdate(QStringLiteral("T"), QStringLiteral("ID"), sql); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error table update on table [T]\r\n"))) << error.toStdString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from T where N = 1")), 19999);
    EXPECT_EQ(value(QStringLiteral("select count(*) from T where N = 0")), 10001);
    EXPECT_EQ(value(QStringLiteral("select LAST_COMPLETED_ID from SYS_UPGRADE_VALUES")), 19999);
    EXPECT_TRUE(triggersEnabled());

    // The next run goes on with the failed range; every range applied once,
    // with the triggers off.
    access.ExecSQL(QStringLiteral("delete HITS"));
    helpers->RunBatchedUpdate(QStringLiteral("T"), QStringLiteral("ID"), sql);
    EXPECT_EQ(value(QStringLiteral("select count(*) from T where N = 1")), 30000);
    EXPECT_EQ(value(QStringLiteral("select count(*) from HITS")), 0);
    EXPECT_TRUE(triggersEnabled());
    EXPECT_EQ(value(QStringLiteral("select count(*) from SYS_UPGRADE_VALUES")), 1);
    EXPECT_EQ(value(QStringLiteral("select LAST_COMPLETED_ID from SYS_UPGRADE_VALUES")), 30000);

    // Once finished, the same step finds nothing to do; another suffix starts over.
    helpers->RunBatchedUpdate(QStringLiteral("T"), QStringLiteral("ID"), sql);
    EXPECT_EQ(value(QStringLiteral("select max(N) from T")), 1);
    helpers->RunBatchedUpdate(QStringLiteral("T"), QStringLiteral("ID"), sql, QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("select min(N) from T")), 2);
    EXPECT_EQ(value(QStringLiteral("select count(*) from SYS_UPGRADE_VALUES")), 2);
}

TEST_F(StepHelpersTest, FailedRangeCommitsNothingOfItsOwn)
{
    makeKeys(25);
    // The range's statement succeeds, its progress row fails: neither stays.
    db->InjectError(1205, 1, QStringLiteral("set LAST_COMPLETED_ID"));
    EXPECT_FALSE(errorOf([&] {
                     helpers->RunBatchedUpdate(QStringLiteral("T"), QStringLiteral("ID"),
                                               QStringLiteral("update T set N = 5 where ID between :FIRST_VALUE and "
                                                              ":LAST_VALUE"));
                 }).isEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from T where N = 5")), 0);
    EXPECT_EQ(value(QStringLiteral("select LAST_COMPLETED_ID from SYS_UPGRADE_VALUES")), 0);
    EXPECT_TRUE(triggersEnabled());
}

TEST_F(StepHelpersTest, ExecTableSqlSwitchesTriggersOffAndBackOn)
{
    makeKeys(3);
    helpers->ExecTableSQL(QStringLiteral("T"), QStringLiteral("update T set N = 7"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from T where N = 7")), 3);
    EXPECT_EQ(value(QStringLiteral("select count(*) from HITS")), 0);
    EXPECT_TRUE(triggersEnabled());

    // Failing SQL: the server's message under the table's, the triggers on,
    // with and without the helper's own transaction.
    for (bool inTransaction : {false, true}) {
        const QString sql = QStringLiteral("update T set N = 8\r\nupdate T set N = 1/0");
        const QString error = errorOf([&] {
            if (inTransaction)
                helpers->ExecTableSQLInTransaction(QStringLiteral("T"), sql);
            else
                helpers->ExecTableSQL(QStringLiteral("T"), sql);
        });
        EXPECT_EQ(error, QStringLiteral("Error table update on table [T]\r\nDivide by zero error encountered."));
        EXPECT_TRUE(triggersEnabled()) << inTransaction;
        EXPECT_EQ(value(QStringLiteral("select count(*) from T where N = 7")), 3) << inTransaction;
    }
    // Without a table name the SQL runs alone.
    const qsizetype from = mark();
    helpers->ExecTableSQL(QString(), QStringLiteral("update T set N = 9"));
    EXPECT_EQ(journalCount(QStringLiteral("trigger"), from), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from HITS")), 1);
}

TEST_F(StepHelpersTest, OracleIsRefused)
{
    TDBAccess oracle;
    oracle.GetConnectionParams().SetServerType(2);
    TStepHelpers h(&oracle, &request);
    EXPECT_EQ(errorOf([&] { h.ExecTableSQL(QStringLiteral("T"), QStringLiteral("select 1")); }),
              QStringLiteral("Oracle sql not supported."));
    EXPECT_EQ(errorOf([&] { h.RunBatchedUpdate(QStringLiteral("T"), QStringLiteral("ID"), QStringLiteral("update T set N = 1")); }),
              QStringLiteral("Oracle sql not supported."));
}

TEST_F(StepHelpersTest, UpgradeValuesTableIsCheckedAndWidened)
{
    struct Case { const char *create; const char *error; };
    const Case cases[] = {
        {"ALIAS_VERSION nvarchar(100) not null primary key, LAST_COMPLETED_ID int",
         "Invalid field type: \"NVARCHAR\" (Table: \"SYS_UPGRADE_VALUES\", field: \"ALIAS_VERSION\")."},
        {"ALIAS_VERSION varchar(100) not null primary key, LAST_COMPLETED_ID bigint",
         "Invalid field type: \"BIGINT\" (Table: \"SYS_UPGRADE_VALUES\", field: \"LAST_COMPLETED_ID\")."},
        {"ALIAS_VERSION varchar(100) not null primary key",
         "Missing field(s) \"LAST_COMPLETED_ID\" in \"SYS_UPGRADE_VALUES\"."},
        {"X int", "Missing field(s) \"ALIAS_VERSION,LAST_COMPLETED_ID\" in \"SYS_UPGRADE_VALUES\"."},
        {"ALIAS_VERSION varchar(100) not null, LAST_COMPLETED_ID int", "Missing primary key in \"SYS_UPGRADE_VALUES\"."},
        {"ALIAS_VERSION varchar(100) not null, LAST_COMPLETED_ID int not null, primary key(LAST_COMPLETED_ID)",
         "Invalid 1-st primary key field: \"LAST_COMPLETED_ID\" (Table: \"SYS_UPGRADE_VALUES\")."},
        {"ALIAS_VERSION varchar(100) not null primary key, LAST_COMPLETED_ID int, NOTE text", ""},
    };
    for (const Case &c : cases) {
        access.ExecSQL(QStringLiteral("create table SYS_UPGRADE_VALUES(%1)").arg(QLatin1String(c.create)));
        EXPECT_EQ(errorOf([&] { helpers->EnsureUpgradeValuesTable(); }), QString::fromUtf8(c.error)) << c.create;
        access.ExecSQL(QStringLiteral("drop table SYS_UPGRADE_VALUES"));
    }

    // Missing: created.  Short: widened to 100 with its rows.
    helpers->EnsureUpgradeValuesTable();
    EXPECT_EQ(value(QStringLiteral("select max_length from sys.columns where object_id = object_id('SYS_UPGRADE_VALUES') "
                                   "and name = 'ALIAS_VERSION'")),
              100);
    access.ExecSQL(QStringLiteral("drop table SYS_UPGRADE_VALUES"));
    access.ExecSQL(QStringLiteral("create table SYS_UPGRADE_VALUES(ALIAS_VERSION varchar(50) not null primary key, "
                                  "LAST_COMPLETED_ID int null)"));
    access.ExecSQL(QStringLiteral("insert SYS_UPGRADE_VALUES values('a', 5) insert SYS_UPGRADE_VALUES values('b', null)"));
    helpers->EnsureUpgradeValuesTable();
    EXPECT_EQ(value(QStringLiteral("select max_length from sys.columns where object_id = object_id('SYS_UPGRADE_VALUES') "
                                   "and name = 'ALIAS_VERSION'")),
              100);
    EXPECT_EQ(value(QStringLiteral("select count(*) from SYS_UPGRADE_VALUES")), 2);
    EXPECT_EQ(value(QStringLiteral("select LAST_COMPLETED_ID from SYS_UPGRADE_VALUES where ALIAS_VERSION = 'a'")), 5);
    EXPECT_EQ(value(QStringLiteral("select count(*) from sysobjects where name = 'Tmp_SYS_UPGRADE_VALUES'")), 0);
    const QString longKey(100, QLatin1Char('k'));
    access.ExecSQL(QStringLiteral("insert SYS_UPGRADE_VALUES values('%1', 1)").arg(longKey));
    EXPECT_NO_THROW(helpers->EnsureUpgradeValuesTable());
    EXPECT_EQ(log.size(), 1);
}

TEST_F(StepHelpersTest, FixIdValueRaisesALowCounterOnly)
{
    access.ExecSQL(QStringLiteral("create table CLIENTS(CLIENTS_ID int not null primary key)"));
    access.ExecSQL(QStringLiteral("insert CLIENTS values(40) insert CLIENTS values(12)"));
    const auto counter = [&](const char *key) {
        return access.SelectValue(QStringLiteral("select LAST_VALUE from ID_VALUES where KEY_NAME = '%1'")
                                      .arg(QLatin1String(key)));
    };
    access.ExecSQL(QStringLiteral("delete ID_VALUES where KEY_NAME = 'CLIENTS'"));
    TStepHelpers::FixIdValue(&access, QStringLiteral("CLIENTS"));
    EXPECT_FALSE(counter("CLIENTS").isValid());

    access.ExecSQL(QStringLiteral("insert ID_VALUES(KEY_NAME, LAST_VALUE) values('CLIENTS', 7)"));
    TStepHelpers::FixIdValue(&access, QStringLiteral("CLIENTS"));
    EXPECT_EQ(counter("CLIENTS").toInt(), 40);
    access.ExecSQL(QStringLiteral("update ID_VALUES set LAST_VALUE = 90 where KEY_NAME = 'CLIENTS'"));
    TStepHelpers::FixIdValue(&access, QStringLiteral("CLIENTS"));
    EXPECT_EQ(counter("CLIENTS").toInt(), 90);
}

TEST_F(StepHelpersTest, ResourceScriptsAndRows)
{
    helpers->ExecResourceScript(QStringLiteral("step_script_TEST"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select NAME from STEP_SCRIPT where ID = 1")).toString(),
              QStringLiteral("go on"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select NAME from STEP_SCRIPT where ID = 2")).toString(),
              QStringLiteral("two!"));
    EXPECT_THROW(helpers->ExecResourceScript(QStringLiteral("no_such_script_1")), EResNotFound);

    access.ExecSQL(QStringLiteral("create table STEPROWS(STEPROWS_ID int not null primary key, "
                                  "WITHDRAWAL_TYPE_ENUM int, LABEL varchar(40))"));
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('STEPROWS', 'STEPROWS_ID')"));
    access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, DATATYPE, FSIZE, ORD) "
                                  "values('STEPROWS', 'STEPROWS_ID', 1, 1, 1, 0, 0), "
                                  "('STEPROWS', 'WITHDRAWAL_TYPE_ENUM', 0, 1, 1, 0, 1), "
                                  "('STEPROWS', 'LABEL', 0, 1, 3, 40, 2), ('MEDECINS', 'MEDECINS_ID', 1, 1, 1, 0, 0), "
                                  "('RM_DATABASES', 'RM_DATABASES_ID', 1, 1, 1, 0, 0)"));
    helpers->ImportResourceRows(QStringLiteral("data_steprows_1"), QStringLiteral("STEPROWS"),
                                QStringLiteral("STEPROWS_ID"),
                                {QStringLiteral("WITHDRAWAL_TYPE_ENUM"), QStringLiteral("LABEL")}, QLatin1Char(';'));
    EXPECT_EQ(value(QStringLiteral("select count(*) from STEPROWS")), 2);
    EXPECT_EQ(value(QStringLiteral("select count(distinct STEPROWS_ID) from STEPROWS")), 2);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select LABEL from STEPROWS where WITHDRAWAL_TYPE_ENUM = 6")).toString(),
              QStringLiteral("Отмена"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select LABEL from STEPROWS where WITHDRAWAL_TYPE_ENUM = 7")).toString(),
              QStringLiteral("Возврат"));
}

TEST_F(StepHelpersTest, DatabaseOptionArgumentsAreQuoted)
{
    TDBVersion version;
    version.SetAccess(&access);
    helpers->SetDatabaseOption(&version, QStringLiteral("recursive triggers"), QStringLiteral("TRUE"));
    EXPECT_EQ(value(QStringLiteral("select is_recursive_triggers_on from sys.databases where name = db_name()")), 1);
    const qsizetype from = mark();
    EXPECT_ANY_THROW(helpers->SetDatabaseOption(&version, QStringLiteral("it's"), QStringLiteral("x')--")));
    EXPECT_EQ(journalCount(QStringLiteral("'it''s', 'x'')--'"), from), 1);
}

// A declaration buffer that records what an upgrader declares.
class RecordingHelpers : public TStepHelpers
{
public:
    using TStepHelpers::TStepHelpers;
    std::vector<std::unique_ptr<TTableStruct>> tables;
    QStringList calls;

protected:
    TTableStruct *UpgraderNewTable(TDBVersion *Version) override
    {
        tables.push_back(std::make_unique<TTableStruct>());
        tables.back()->SetDBVersion(Version);
        calls << QStringLiteral("table");
        return tables.back().get();
    }
    void UpgraderAddField(TTableStruct *, const QString &FieldName, const QString &, TDataType, int Size, int,
                          TFieldOptions, TUpgradeAction, const QString &Caption, TStrings *) override
    {
        calls << QStringLiteral("field %1 %2 %3").arg(FieldName, QString::number(Size), Caption);
    }
};

TEST_F(StepHelpersTest, UpgradersDeclareThroughTheStepsBuffer)
{
    TDBVersion version;
    version.SetAccess(&access);
    RecordingHelpers h(&access, &request);
    h.RunUpgrader(&CreateDBUpgrader<TMessagesLoggingDbUpgrader>, &version);
    ASSERT_EQ(h.tables.size(), 1u);
    EXPECT_EQ(h.tables[0]->TableName, QStringLiteral("MSG_MESSAGES"));
    EXPECT_EQ(h.calls, (QStringList{QStringLiteral("table"), QStringLiteral("field SUCCESS 0 Успешное подтверждение"),
                                    QStringLiteral("field COMMENT 250 Комментарий"),
                                    QStringLiteral("field SEND_COUNT 0 Количество попыток отправки"),
                                    QStringLiteral("field SENT_DATE 0 Дата последней отправки")}));
    // Without a step module's buffer nothing can be declared.
    EXPECT_THROW(helpers->RunUpgrader(&CreateDBUpgrader<TMessagesLoggingDbUpgrader>, &version), EDBKernelError);
}

} // namespace test_stephelpers_cpp
