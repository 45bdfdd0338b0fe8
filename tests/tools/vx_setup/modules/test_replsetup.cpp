// The replication module on the stand-in: from nothing to its last version,
// the users' links, character booleans, the kernel's step 17 through the
// installed setup; the replication key tables and the tree levels.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/modules/rmkeys.h"
#include "tests/support/query_rows.h"

#include <gtest/gtest.h>

namespace test_replsetup_cpp {

// The fixture's database without the databases' table: the replication
// module makes it.
class Replication : public setupmods_fixture::SetupModsDb
{
protected:
    Replication() : SetupModsDb(QStringLiteral("replsetup")) {}
    void SetUp() override
    {
        // The base fixture goes first, since the statements below need its open access.
        SetupModsDb::SetUp();
        access.ExecSQL(QStringLiteral("drop table RM_DATABASES"));
        // The metadata row goes along with the table; left behind, it would describe a table that
        // is not there, and the first test expects one METATABLE row for RM_DATABASES after the
        // upgrade.
        access.ExecSQL(QStringLiteral("delete METATABLE where TABLE_NAME = 'RM_DATABASES'"));
    }
    QString text(const QString &sql) { return access.SelectValue(sql).toString(); }
};

// One upgrade runs through to the last version, then the same call is repeated with the statement
// journal as witness that nothing is left to do.
TEST_F(Replication, GoesFromNothingToItsLastVersionAndASecondRunChangesNothing)
{
    TModuleSetup::UpgradeModule<TReplicationSetup>(&access, TReplicationSetup::LastVersion);
    // The number is written out rather than taken from LastVersion, so a new module version has to
    // be entered here as well.
    EXPECT_EQ(stored(QStringLiteral("REPLICATION")), 16);
    for (const char *t : {"RM_DATABASES", "RM_SCHEMES", "RM_TABLES", "RM_COMMANDS", "RM_LINKS", "RM_QUERIES", "RM_KEYS",
                          "RM_FIELDS", "RM_CMD_STARTUP", "RM_QUERY_PARAMS", "RM_QUERIES_TEMPLATES", "RM_SEARCH_KEYS",
                          "RM_TRANSPORTS", "RM_QUERIES_PARAMS", "RM_FILTER_PARAMS", "RM_QUERIES_TEMPLATES_GROUPS",
                          "RM_PACKETS", "RM_RECORDS", "RM_PACKET_QUERIES"}) {
        EXPECT_TRUE(TableExistsInDatabase(QLatin1String(t), &access)) << t;
        // A count of exactly one catches both a table made without its description and one
        // described twice.
        EXPECT_EQ(value(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = '%1'").arg(QLatin1String(t))), 1) << t;
    }
    // Later versions' columns, and a widened one.
    for (const auto &[table, column] : {std::pair{"RM_TABLES", "USE_TOP_ROWS"}, {"RM_TABLES", "SQL_SCRIPT_DELETE"},
                                        {"RM_DATABASES", "SCHEME_NAME"}, {"RM_PACKETS", "HAS_DATA"},
                                        {"RM_PACKET_QUERIES", "RM_PACKETS_ID"}, {"RM_QUERIES", "NOTIFY"}})
        EXPECT_TRUE(FieldExistsInDatabase(QLatin1String(table), QLatin1String(column), &access)) << column;
    // syscolumns gives the length in bytes, read from the real column rather than from METAFIELD.
    EXPECT_EQ(value(QStringLiteral("select length from syscolumns where id = object_id('RM_RECORDS') and name = 'REC_LABEL'")),
              2048);
    // The users' links name the access's user table, which got its links
    // to the databases' table once that existed.
    for (const char *child : {"RM_COMMANDS", "RM_QUERIES"})
        EXPECT_EQ(value(QStringLiteral("select count(*) from TABLELINK where PARENT = 'MEDECINS' and CHILD = '%1' and "
                                       "REF_FIELDS = 'USER_ID'")
                            .arg(QLatin1String(child))),
                  1)
            << child;
    // The two links are those over KRN_CREATE_DATABASE_ID and KRN_MODIFY_DATABASE_ID. They point
    // from the users' table to RM_DATABASES, so they can only be made after the module has created
    // that table.
    EXPECT_EQ(value(QStringLiteral("select count(*) from TABLELINK where PARENT = 'RM_DATABASES' and CHILD = 'MEDECINS'")), 2);
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("MEDECINS"), QStringLiteral("KRN_CREATE_DATABASE_ID"), &access));
    // The users' table has gained columns by now; the count checks that its rows came through the
    // change.
    EXPECT_EQ(value(QStringLiteral("select count(*) from MEDECINS")), 2);
    // With no USE_BOOLEAN_CHAR flag set, the column is described as Boolean (11). The next test
    // sets the flag and expects 17 for this same column.
    EXPECT_EQ(value(QStringLiteral("select DATATYPE from METAFIELD where TABLE_NAME = 'RM_TABLES' and "
                                   "FIELD_NAME = 'LOCAL_CREATE_FLT'")),
              11);

    // mark() notes the current end of the journal, so writes(before) holds only what the second
    // run wrote. On failure those statements are printed.
    const qsizetype before = mark();
    TModuleSetup::UpgradeModule<TReplicationSetup>(&access, TReplicationSetup::LastVersion);
    EXPECT_TRUE(writes(before).isEmpty()) << writes(before).join(u'\n').toStdString();
}

TEST_F(Replication, OnCharacterBooleansEveryBooleanColumnIsABit)
{
    // The flag has to be in place before the upgrade, because the column types are settled while
    // the module makes its tables.
    access.ExecSQL(QStringLiteral("insert _KRN_SYS_FLAGS values('USE_BOOLEAN_CHAR', 1)"));
    TModuleSetup::UpgradeModule<TReplicationSetup>(&access, TReplicationSetup::LastVersion);
    // METAFIELD.DATATYPE 17 is Bit; without the flag these columns stay
    // Boolean (11), see the first test.
    for (const auto &[table, column] : {std::pair{"RM_DATABASES", "IS_CENTRAL"}, {"RM_TABLES", "LOCAL_CREATE_FLT"},
                                        {"RM_QUERIES", "NOTIFY"}, {"RM_PACKETS", "HAS_MAPPING"}}) {
        // The type is checked twice for each column: here as the metadata describes it, and below
        // as the database really holds it, since either could be wrong alone.
        EXPECT_EQ(value(QStringLiteral("select DATATYPE from METAFIELD where TABLE_NAME = '%1' and FIELD_NAME = '%2'")
                            .arg(QLatin1String(table), QLatin1String(column))),
                  17)
            << column;
        // The join goes over xusertype because a user-defined type shares xtype with its base
        // type; this way one column yields one type name.
        EXPECT_EQ(text(QStringLiteral("select t.name from syscolumns c join systypes t on t.xusertype = c.xusertype "
                                      "where c.id = object_id('%1') and c.name = '%2'")
                           .arg(QLatin1String(table), QLatin1String(column))),
                  QStringLiteral("bit"))
            << column;
    }
}

// Covers the refusal to set up without a user table and, with the name still empty, the separate
// path that records version 1 alone.
TEST_F(Replication, NeedsAUserTableAndMarksVersion1WithoutTables)
{
    access.SetUserTableName(QString());
    // The message matters here, so the exception is caught by hand instead of with EXPECT_THROW.
    // If nothing is thrown, FAIL() records the failure and leaves the test.
    try {
        TModuleSetup::UpgradeModule<TReplicationSetup>(&access, 1);
        FAIL() << "created without a user table";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TReplicationSetup.Create: Access.UserTableName not defined."));
    }
    // stored() gives -1 for a module with no recorded version: the refusal came before any version
    // was written.
    EXPECT_EQ(stored(QStringLiteral("REPLICATION")), -1);

    // UserTableName is still empty at this point, so marking the version does not depend on it.
    // Only the number is stored; the tables stay absent.
    TReplicationSetup::MarkVersion1(&access);
    EXPECT_EQ(stored(QStringLiteral("REPLICATION")), 1);
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("RM_DATABASES"), &access));
}

TEST_F(Replication, AFailingVersionRollsBackAndKeepsTheOnesBefore)
{
    TModuleSetup::UpgradeModule<TReplicationSetup>(&access, 8);
    // The error is set up after version 8 is complete, so it strikes in the step to 9, on a
    // statement that mentions RM_PACKETS.
    db->InjectError(2627, 1, QStringLiteral("RM_PACKETS"));
    EXPECT_THROW(TModuleSetup::UpgradeModule<TReplicationSetup>(&access, 9), EDBKernelError);
    EXPECT_EQ(stored(QStringLiteral("REPLICATION")), 8);
    // Both a new table and a new column of another table are looked for, so the rollback is
    // checked for altered tables as well as created ones.
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("RM_PACKETS"), &access));
    EXPECT_FALSE(FieldExistsInDatabase(QStringLiteral("RM_TABLES"), QStringLiteral("LOG_RECORDS"), &access));
    // The retry starts from the rolled-back state without any cleanup. A table or column left over
    // from the failed attempt would get in its way.
    TModuleSetup::UpgradeModule<TReplicationSetup>(&access, 9);
    EXPECT_EQ(stored(QStringLiteral("REPLICATION")), 9);
}

// The kernel's step 17 sets the module up through the program's setup.
class KernelStep17 : public kernel_db::StandinAccessTest
{
protected:
    KernelStep17() : StandinAccessTest(QStringLiteral("replstep17"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        InitSchemaEngine();
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
    }
    void TearDown() override
    {
        // The hook belongs to the process and not to this fixture, so it would outlast the test.
        // Clearing it keeps a later test's step 17 from running this setup.
        TKrnUpgrade::ReplicationSetupHook() = nullptr;
        StandinAccessTest::TearDown();
    }
};

TEST_F(KernelStep17, InstallsReplicationVersion1OnADatabaseWithAUserTable)
{
    access.AddTableLinkKind();
    // The steps run in ascending order up to 16, the version from which step 17 starts. Step 11 is
    // not run: its number is written straight into VERSION, so step 12 finds the sequence
    // unbroken. A failing step is reported by its number.
    for (int v = 8; v <= 16; ++v)
        if (v == 11)
            access.ExecSQL(QStringLiteral("update VERSION set VERSION = 11 where MODULE = 'DBKERNEL'"));
        else
            ASSERT_TRUE(TKrnUpgrade::RunStep(&access, v)) << v;
    // The replication setup throws when this name is empty, so it must be set before step 17.
    access.UserTableName = QStringLiteral("MEDECINS");
    access.ExecSQL(QStringLiteral("create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(40))"));
    // The created table also needs its metadata row with the key field, as the module links its
    // own tables to this one.
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('MEDECINS', 'MEDECINS_ID')"));
    // This has to come before step 17: it connects the replication setup to the kernel's hook,
    // through which the step reaches the module.
    InitReplicationSetup();
    ASSERT_TRUE(TKrnUpgrade::RunStep(&access, 17));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'REPLICATION'")).toInt(), 1);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'DBKERNEL'")).toInt(), 17);
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("RM_DATABASES"), &access));
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("RM_QUERIES"), &access));
    // Step 17 stops at version 1 rather than going on to the last one, so a column that version 1
    // does not have must be missing.
    EXPECT_FALSE(FieldExistsInDatabase(QStringLiteral("RM_DATABASES"), QStringLiteral("LOCAL_NOTEBOOK"), &access));
}

// ------------------------------------------------------------ key tables

class RmKeys : public kernel_db::StandinAccessTest
{
protected:
    RmKeys() : StandinAccessTest(QStringLiteral("rmkeys")) {}
    int value(const QString &sql) { return access.SelectValue(sql).toInt(); }
    // object_id reads its text as an identifier, so the name is quoted as an identifier first and
    // the result then as a string. With one of the two left out, a suffix such as "Filial 'Nord'
    // [2]" would break the query. A null result means there is no such object.
    bool exists(const QString &table)
    {
        return !access.SelectValue(QStringLiteral("select object_id(%1)").arg(SqlStr(SqlName(table)))).isNull();
    }
    // Ordering by colid gives the columns in the order they were added, so a column brought in by
    // a later alter comes last and the joined list can be compared as one string.
    QStringList columns(const QString &table)
    {
        return test_support::Column(access, QStringLiteral("select name from syscolumns where id = object_id(%1) "
                                                           "order by colid")
                                                .arg(SqlStr(SqlName(table))));
    }
};

TEST_F(RmKeys, TheServerVersionDecidesTheAlterRight)
{
    // The major version is the number before the first dot: "10.50.1600.1" gives 10. Text without
    // a dot, empty text or a part that is no number gives 7, which is below the limit for the
    // alter right; even "10" alone ends up there.
    const struct
    {
        const char *version;
        int major;
    } cases[] = {{"8.00.2039", 8}, {"9.00.1399.06", 9}, {"10.50.1600.1", 10}, {"10", 7}, {"", 7}, {"x.1", 7}};
    for (const auto &c : cases) {
        EXPECT_EQ(ServerMajorVersion(QLatin1String(c.version)), c.major) << c.version;
        EXPECT_EQ(RmKeysGrantRights(c.major).endsWith(QLatin1String(",alter")), c.major > 8) << c.version;
    }
    for (const auto &[version, grant] : {std::pair{"8.00.2039", "grant select,insert,update,delete on RM_KEYS_1 to public"},
                                         {"11.0.2100.60", "grant select,insert,update,delete,alter on RM_KEYS_2 to public"}}) {
        // The same access is used for both versions, so the grant has to follow the version the
        // server reports when the table is made, not one remembered from the first round.
        db->SetProductVersion(QLatin1String(version));
        const qsizetype from = mark();
        // Each round gets its own table, 1 for the version starting with 8 and 2 for the other, so
        // both really create one and issue its grant.
        const QString suffix = QLatin1String(version)[0] == QLatin1Char('8') ? QStringLiteral("1") : QStringLiteral("2");
        ASSERT_TRUE(EnsureRmKeysTable(&access, suffix, true));
        EXPECT_EQ(journalCount(QLatin1String(grant), from), 1) << journal(from).join(u'\n').toStdString();
    }
}

TEST_F(RmKeys, ATableIsCreatedWithItsKeysOnlyWhenAsked)
{
    // A missing access is answered with false, not with an exception.
    EXPECT_FALSE(EnsureRmKeysTable(nullptr, QStringLiteral("1"), true));
    // With the last argument false an absent table is reported and not made; the same call with
    // true then creates it.
    EXPECT_FALSE(EnsureRmKeysTable(&access, QStringLiteral("5"), false));
    EXPECT_FALSE(exists(QStringLiteral("RM_KEYS_5")));
    ASSERT_TRUE(EnsureRmKeysTable(&access, QStringLiteral("5"), true));
    EXPECT_EQ(columns(QStringLiteral("RM_KEYS_5")).join(u','),
              QStringLiteral("TABLE_NAME,EXT_REC_ID,REC_ID,DATE_MODIFY,NEED_SYNC,EXT_KRN_GUID,KRN_GUID"));
    for (const char *index : {"idxRec_ID", "idxGUID", "idxExtGUID"})
        EXPECT_TRUE(IndexExistsInDatabase(QStringLiteral("RM_KEYS_5"), QLatin1String(index), &access)) << index;
    // TABLE_NAME and EXT_REC_ID together are unique. The second insert repeats ('T', 1) with
    // another REC_ID and must be refused. Leaving out the other columns shows that they need no
    // value.
    access.ExecSQL(QStringLiteral("insert RM_KEYS_5(TABLE_NAME, EXT_REC_ID, REC_ID) values('T', 1, 10)"));
    EXPECT_ANY_THROW(access.ExecSQL(QStringLiteral("insert RM_KEYS_5(TABLE_NAME, EXT_REC_ID, REC_ID) values('T', 1, 11)")));
}

TEST_F(RmKeys, ARefusedCreationIsLoggedAndLeavesNoTable)
{
    // An event sink that keeps the written log lines and drops errors and notices.
    struct TLog : IAppEvent
    {
        QStringList lines;
        void ShowError(const std::exception &) override {}
        void WriteLog(const QString &text) override { lines << text; }
        void Notify(const QString &) override {}
    };
    // The test holds its own share of the sink, so the lines can still be read after the factory
    // has let go of it.
    auto log = std::make_shared<TLog>();
    TOrvAppComponentFactory::Instance().SetAppEvent(log);
    // The failure is tied to an index and not to the table itself, so the refused index must take
    // the table down with it.
    db->InjectError(1505, 1, QStringLiteral("idxGUID"));
    EXPECT_FALSE(EnsureRmKeysTable(&access, QStringLiteral("7"), true));
    // The factory is shared by the process, so it is reset right after the call, before an ASSERT
    // below can leave the test early.
    TOrvAppComponentFactory::Instance().Reset();
    EXPECT_FALSE(exists(QStringLiteral("RM_KEYS_7")));
    ASSERT_EQ(log->lines.size(), 1);
    EXPECT_TRUE(log->lines[0].startsWith(QStringLiteral("Cannot create the table RM_KEYS_7: "))) << log->lines[0].toStdString();
    // The line must be longer than its prefix, which means that a reason follows the colon.
    EXPECT_GT(log->lines[0].size(), QStringLiteral("Cannot create the table RM_KEYS_7: ").size());
}

TEST_F(RmKeys, AnOlderTableGetsOnlyTheMissingGuidColumnsAlsoUnderAnOddName)
{
    for (const QString &suffix : {QStringLiteral("3"), QStringLiteral("Filial 'Nord' [2]")}) {
        SCOPED_TRACE(suffix.toStdString());
        const QString table = QStringLiteral("RM_KEYS_") + suffix;
        // This layout already has EXT_KRN_GUID but lacks KRN_GUID, so exactly one column is
        // missing and one alter table is expected.
        access.ExecSQL(QStringLiteral("create table %1(TABLE_NAME varchar(30) not null, EXT_REC_ID int not null, "
                                      "REC_ID int not null, DATE_MODIFY datetime null, NEED_SYNC bit null, "
                                      "EXT_KRN_GUID varchar(36) null)")
                           .arg(SqlName(table)));
        const qsizetype from = mark();
        // Passing false forbids only the creation of a table; one that exists is still brought up
        // to date.
        EXPECT_TRUE(EnsureRmKeysTable(&access, suffix, false));
        EXPECT_EQ(journalCount(QStringLiteral("alter table"), from), 1);
        EXPECT_EQ(columns(table).join(u','),
                  QStringLiteral("TABLE_NAME,EXT_REC_ID,REC_ID,DATE_MODIFY,NEED_SYNC,EXT_KRN_GUID,KRN_GUID"));
        // On a complete table the call changes nothing, even with creation allowed.
        const qsizetype again = mark();
        EXPECT_TRUE(EnsureRmKeysTable(&access, suffix, true));
        EXPECT_EQ(journalCount(QStringLiteral("alter table"), again), 0);
    }
}

TEST_F(RmKeys, CommonRowsMoveToTheReplicaTableWhichTakesTheReplicaName)
{
    access.ExecSQL(QStringLiteral("create table RM_KEYS(RM_DATABASES_ID int not null, TABLE_NAME varchar(30) not null, "
                                  "EXT_REC_ID int not null, REC_ID int not null, DATE_MODIFY datetime null, NEED_SYNC bit null)"));
    // Two rows belong to database 4 and one to database 6. Key ('T', 1) occurs in both, which the
    // common table can hold because it also carries RM_DATABASES_ID.
    access.ExecSQL(QStringLiteral("insert RM_KEYS values(4, 'T', 1, 10, null, 1) insert RM_KEYS values(4, 'T', 2, 20, null, 0) "
                                  "insert RM_KEYS values(6, 'T', 1, 30, null, 0)"));
    ASSERT_TRUE(EnsureRmKeysTable(&access, QStringLiteral("4"), true));
    // The order matters: deleting before copying would lose the rows, and the copy needs the table
    // under its number, so the rename comes last.
    access.ExecSQL(GetRmKeysCopySQL(4));
    access.ExecSQL(GetRmKeysDeleteSQL(4));
    // The quote and the closing bracket in the name test the quoting in the rename statement.
    const QString name = QStringLiteral("O'Hara]1");
    access.ExecSQL(GetRmKeysRenameSQL(4, name));
    EXPECT_FALSE(exists(QStringLiteral("RM_KEYS_4")));
    // 10 + 20 are the REC_IDs of database 4's two rows; the row of database 6 is the one that
    // stays in RM_KEYS.
    EXPECT_EQ(value(QStringLiteral("select sum(REC_ID) from %1").arg(SqlName(QStringLiteral("RM_KEYS_") + name))), 30);
    EXPECT_EQ(value(QStringLiteral("select count(*) from RM_KEYS")), 1);
}

// ------------------------------------------------------------ tree levels

class TreeLevels : public kernel_db::StandinAccessTest
{
protected:
    TreeLevels() : StandinAccessTest(QStringLiteral("treelevels"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
        // The kernel must exist first, since createTree writes to METATABLE and METAFIELD.
        createTree(QStringLiteral("NODES"));
        // Each request for a wait window is recorded by its caption and answered with a null
        // indicator, so the update also has to work without a progress bar.
        TdmKernel::SetWaitWindowMaker([this](const QString &caption) {
            captions << caption;
            return std::shared_ptr<IProgressBarIndicator>();
        });
    }
    void TearDown() override
    {
        // The maker captures this fixture, so it must be removed before the fixture is destroyed;
        // a later call would use a dangling pointer.
        TdmKernel::SetWaitWindowMaker(nullptr);
        StandinAccessTest::TearDown();
    }
    // A tree table with its key NODES_ID, PARENT and LEVEL1..8, described in
    // the metadata.
    void createTree(const QString &table)
    {
        QString levels;
        for (int k = 1; k <= 8; ++k)
            levels += QStringLiteral(", LEVEL%1 int null").arg(k);
        // Both values go into one arg() call, which does not look for markers in inserted text.
        // Chained calls would replace the "%1" inside a table name such as "N%1".
        access.ExecSQL(QStringLiteral("create table %1(NODES_ID int not null primary key, PARENT int null%2)")
                           .arg(SqlName(table), levels));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values(%1, 'NODES_ID')").arg(SqlStr(table)));
        QStringList fields{QStringLiteral("NODES_ID"), QStringLiteral("PARENT")};
        for (int k = 1; k <= 8; ++k)
            fields << QStringLiteral("LEVEL%1").arg(k);
        // ORD follows the list: NODES_ID is 0, PARENT 1 and LEVEL1 to LEVEL8 are 2 to 9. Here too
        // a single arg() call keeps a marker in the table name intact.
        for (int i = 0; i < fields.size(); ++i)
            access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, DATATYPE, ORD) "
                                          "values(%1, %2, 0, 1, 1, %3)")
                               .arg(SqlStr(table), SqlStr(fields[i]), QString::number(i)));
    }
    // The parent is passed as SQL text so that "NULL" and "0" can both be given for a top row. The
    // levels, if any, are a SET list applied by a second statement.
    void add(int id, const char *parent, const QString &levels = QString())
    {
        access.ExecSQL(QStringLiteral("insert NODES(NODES_ID, PARENT) values(%1, %2)").arg(id).arg(QLatin1String(parent)));
        if (!levels.isEmpty())
            access.ExecSQL(QStringLiteral("update NODES set %1 where NODES_ID = %2").arg(levels).arg(id));
    }
    // The row's levels as "a,b,...", NULL as "-", trailing NULLs left off.
    QString levels(int id)
    {
        QStringList out;
        for (int k = 1; k <= 8; ++k) {
            const QVariant v = access.SelectValue(QStringLiteral("select LEVEL%1 from NODES where NODES_ID = %2").arg(k).arg(id));
            out << (v.isNull() ? QStringLiteral("-") : v.toString());
        }
        // Only the NULLs at the end are dropped. A gap stays visible: LEVEL1 = 9 with LEVEL4 = 9
        // reads "9,-,-,9".
        while (!out.isEmpty() && out.last() == QLatin1String("-"))
            out.removeLast();
        return out.join(u',');
    }
    QStringList captions;
};

TEST_F(TreeLevels, EveryReachableRowCarriesItsAncestorsFromTheTop)
{
    add(1, "NULL", QStringLiteral("LEVEL1 = 5"));  // a top row with a stale level
    add(2, "0");
    add(3, "1");
    add(4, "3", QStringLiteral("LEVEL1 = 1, LEVEL2 = 3")); // already right
    // Its right value is LEVEL1 = 2, so the first level must be replaced and the stray fourth one
    // cleared.
    add(5, "2", QStringLiteral("LEVEL1 = 9, LEVEL4 = 9"));
    add(6, "99", QStringLiteral("LEVEL1 = 7"));   // its parent does not exist
    // A chain 100 <- 101 <- ... <- 109: the last row has nine ancestors.
    add(100, "0");
    // Row 108 has the eight ancestors 100 to 107 and just fills LEVEL1 to LEVEL8; row 109 has one
    // more than there are columns. The temporary byte array lives until add() returns, so its
    // pointer stays valid.
    for (int id = 101; id <= 109; ++id)
        add(id, QByteArray::number(id - 1).constData());
    // A recognisable value in the row that is too deep: it must still read 42 afterwards, neither
    // cleared nor filled with a cut-off path.
    access.ExecSQL(QStringLiteral("update NODES set LEVEL1 = 42 where NODES_ID = 109"));

    const qsizetype from = mark();
    UpdateTreeLevels(&access, QStringLiteral("NODES"), QStringLiteral("Levels"));
    EXPECT_EQ(captions, QStringList{QStringLiteral("Levels")});
    const struct
    {
        int id;
        const char *levels;
    } expected[] = {{1, ""},    {2, ""},        {3, "1"},   {4, "1,3"},
                    {5, "2"},   {6, "7"},       {100, ""},  {101, "100"},
                    {103, "100,101,102"},       {108, "100,101,102,103,104,105,106,107"},
                    {109, "42"}};
    for (const auto &e : expected)
        EXPECT_EQ(levels(e.id), QLatin1String(e.levels)) << e.id;
    // Only rows whose levels were wrong were written.
    QStringList updated;
    // Each update ends with the row's key, so the text after the last equals sign is the id of the
    // written row. Rows 2, 4 and 100 were already right, and 6 and 109 are left alone, so none of
    // these appears.
    for (const QString &s : journal(from))
        if (s.startsWith(QLatin1String("update NODES")))
            updated << s.section(QLatin1Char('='), -1);
    EXPECT_EQ(updated.join(u','), QStringLiteral("1,3,5,101,102,103,104,105,106,107,108"));

    // A second run finds every level right.
    const qsizetype again = mark();
    // This run passes no caption and must ask for no wait window, so the entry from the first run
    // stays the only one.
    UpdateTreeLevels(&access, QStringLiteral("NODES"), QString());
    EXPECT_EQ(journalCount(QStringLiteral("update NODES"), again), 0);
    EXPECT_EQ(captions.size(), 1);
}

// A table name holding "%1" stays the name in every statement.
TEST_F(TreeLevels, ATableNameHoldingAMarkerIsUpdatedToo)
{
    const QString table = QStringLiteral("N%1");
    createTree(table);
    // A chain of three: row 1 is at the top, 2 lies under 1 and 3 under 2, so row 3 should carry
    // the levels 1 and 2.
    access.ExecSQL(QStringLiteral("insert [N%1](NODES_ID, PARENT) values(1, 0), (2, 1), (3, 2)"));
    UpdateTreeLevels(&access, table, QStringLiteral("Levels"));
    // str() pads its result with blanks, which simplified() reduces to "1 2". A NULL level would
    // make the whole sum NULL and fail the comparison.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select str(LEVEL1) + str(LEVEL2) from [N%1] where NODES_ID = 3"))
                  .toString()
                  .simplified(),
              QStringLiteral("1 2"));
    EXPECT_TRUE(access.SelectValue(QStringLiteral("select LEVEL1 from [N%1] where NODES_ID = 1")).isNull());
}

TEST_F(TreeLevels, AnEmptyOrUnregisteredTableIsLeftAlone)
{
    // The table is registered but has no rows; the check of captions below covers this call too.
    UpdateTreeLevels(&access, QStringLiteral("NODES"), QStringLiteral("Levels"));
    access.ExecSQL(QStringLiteral("delete METATABLE where TABLE_NAME = 'NODES'"));
    // A top row with a stale level, which the first tree test shows being cleared in a registered
    // table. Here it must keep its 5, because the table's metadata row is gone.
    add(1, "0", QStringLiteral("LEVEL1 = 5"));
    const qsizetype from = mark();
    UpdateTreeLevels(&access, QStringLiteral("NODES"), QStringLiteral("Levels"));
    EXPECT_TRUE(captions.isEmpty());
    EXPECT_EQ(journalCount(QStringLiteral("update NODES"), from), 0);
    EXPECT_EQ(levels(1), QStringLiteral("5"));
}

} // namespace test_replsetup_cpp
