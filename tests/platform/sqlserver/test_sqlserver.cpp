#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/platform/sqlserver/tsql_types.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <unistd.h>

namespace test_sqlserver_cpp {

class StandinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        s = db->Connect();
    }

    TSqlBatchResult run(const QString &sql, const QList<TSqlParam> &p = {}) { return s->Execute(sql, p); }

    // First row, first column of the last result set.
    QVariant scalar(const QString &sql, const QList<TSqlParam> &p = {})
    {
        TSqlBatchResult r = run(sql, p);
        QList<TSqlResult> sets = r.ResultSets();
        EXPECT_FALSE(sets.isEmpty()) << sql.toStdString();
        if (sets.isEmpty() || sets.last().Rows.isEmpty())
            return QVariant();
        return sets.last().Rows[0][0];
    }

    int errorOf(const QString &sql)
    {
        try {
            run(sql);
        } catch (const ESqlServerError &e) {
            return e.Number();
        }
        return 0;
    }

    void kernelSessionOptions()
    {
        run(QStringLiteral("set quoted_identifier off\nset ansi_nulls off\nset ansi_warnings off\n"
                           "set ansi_padding off\nset concat_null_yields_null off\nset language us_english"));
    }

    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TSqlSession> s;
};

} // namespace test_sqlserver_cpp

using test_sqlserver_cpp::StandinTest;

TEST_F(StandinTest, CatalogTablesAndSystemViews)
{
    run(QStringLiteral("create table METATABLE(TABLE_NAME varchar(30) not null, KEY_FIELDS varchar(50) null, "
                       "CUSTOM text null, N numeric(10,2) null, ID int identity(1,1) not null, "
                       "D datetime not null default (GetDate()), constraint PK_METATABLE primary key (TABLE_NAME))"));
    EXPECT_GT(scalar(QStringLiteral("select object_id('dbo.METATABLE')")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dbo.sysobjects where id = object_id('[METATABLE]') "
                                    "and sysstat & 0xf = 3")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("if not exists(select * from syscolumns where id = object_id('METATABLE') "
                                    "and name = 'KIND') select 1 else select 2")).toInt(), 1);
    TSqlBatchResult r = run(QStringLiteral("select name, length, xprec, xscale, isnullable, status & 0x80 "
                                           "from syscolumns where id = object_id('METATABLE') order by colid"));
    const TSqlResult cols = r.ResultSets()[0];
    ASSERT_EQ(cols.Rows.size(), 6);
    EXPECT_EQ(cols.Rows[1][0].toString(), QStringLiteral("KEY_FIELDS"));
    EXPECT_EQ(cols.Rows[1][1].toInt(), 50);
    EXPECT_EQ(cols.Rows[3][2].toInt(), 10);
    EXPECT_EQ(cols.Rows[3][3].toInt(), 2);
    EXPECT_EQ(cols.Rows[0][4].toInt(), 0);
    EXPECT_EQ(cols.Rows[4][5].toInt(), 0x80);
    EXPECT_EQ(scalar(QStringLiteral("select C.name from sys.columns C join sys.types T on T.user_type_id = "
                                    "C.user_type_id where C.object_id = object_id('METATABLE') and T.name = 'datetime'"))
                  .toString(),
              QStringLiteral("D"));
    // Identity and default on insert; the result set describes its columns.
    run(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS) values('A', 'A_ID')"));
    run(QStringLiteral("insert METATABLE(TABLE_NAME) select 'B'"));
    r = run(QStringLiteral("select * from METATABLE order by ID"));
    const TSqlResult rows = r.ResultSets()[0];
    EXPECT_EQ(rows.Columns[1].TypeName, QStringLiteral("varchar"));
    EXPECT_EQ(rows.Columns[1].Length, 50);
    EXPECT_EQ(rows.Columns[3].Precision, 10);
    EXPECT_TRUE(rows.Columns[4].Identity);
    EXPECT_EQ(rows.Rows[1][4].toInt(), 2);
    EXPECT_EQ(rows.Rows[0][5].metaType().id(), QMetaType::QDateTime);
    EXPECT_EQ(errorOf(QStringLiteral("create table metatable(X int)")), 2714);
    EXPECT_EQ(errorOf(QStringLiteral("select * from NOPE")), 208);
    EXPECT_EQ(errorOf(QStringLiteral("select NOPE from METATABLE")), 207);
    EXPECT_EQ(errorOf(QStringLiteral("insert METATABLE(KEY_FIELDS) values('x')")), 515);
    run(QStringLiteral("drop table METATABLE"));
    EXPECT_FALSE(scalar(QStringLiteral("select object_id('METATABLE')")).isValid());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from syscolumns")).toInt(), 0);
}

TEST_F(StandinTest, SessionRegistrationBatchWithRowCountBranch)
{
    kernelSessionOptions();
    run(QStringLiteral("create table KRN_SYS_SESSIONS(SESSION_ID int not null default (@@spid), USER_ID int null, "
                       "START_DATE datetime null default (GetDate()), CLIENT_IP varchar(30) null)"));
    const QString batch = QStringLiteral(
        "update KRN_SYS_SESSIONS\r\n    set USER_ID = 7,\r\n        START_DATE = GetDate(),\r\n"
        "        CLIENT_IP = '10.0.0.1'\r\n  where SESSION_ID = @@SPID\r\nif @@RowCount = 0\r\n"
        "  insert KRN_SYS_SESSIONS(USER_ID, CLIENT_IP)\r\n    values(7, '10.0.0.1')\r\nselect @@spid");
    TSqlBatchResult r = run(batch);
    ASSERT_EQ(r.ResultSets().size(), 1);
    EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), s->Spid());
    run(batch);   // second time: the update hits, no second row
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KRN_SYS_SESSIONS where SESSION_ID = @@spid")).toInt(), 1);
    auto other = db->Connect();
    EXPECT_NE(other->Spid(), s->Spid());
    other->Execute(batch);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KRN_SYS_SESSIONS")).toInt(), 2);
}

TEST_F(StandinTest, ValuesComeBackTypedAndTheTranCountFollows)
{
    EXPECT_EQ(scalar(QStringLiteral("select GetDate()")).metaType().id(), QMetaType::QDateTime);
    run(QStringLiteral("begin tran"));
    EXPECT_EQ(s->TranCount(), 1);
    run(QStringLiteral("rollback"));
    EXPECT_EQ(s->TranCount(), 0);
    // Row counts before a result set are results of their own.
    run(QStringLiteral("create table V(ID int not null)"));
    TSqlBatchResult r = run(QStringLiteral("insert V values(1) select @@rowcount"));
    EXPECT_EQ(r.Results[0].RowsAffected, 1);
}

TEST_F(StandinTest, VariablesParametersAndControlFlow)
{
    TSqlBatchResult r = run(QStringLiteral(
        "declare @a int, @s varchar(5) = 'abcdefgh'\n"
        "set @a = 1\n"
        "while @a < 5 set @a = @a + 1\n"
        "if @a = 5 begin select @s = @s + 'z' select @a A, @s S end else select 0"));
    ASSERT_EQ(r.ResultSets().size(), 1);
    EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), 5);
    EXPECT_EQ(r.ResultSets()[0].Rows[0][1].toString(), QStringLiteral("abcde"));
    run(QStringLiteral("create table T(ID int not null, NAME varchar(20) null, D datetime null)"));
    run(QStringLiteral("insert into T(ID, NAME, D) values(@ID, @NAME, @D)"),
        {{QStringLiteral("ID"), 3}, {QStringLiteral("NAME"), QStringLiteral("O'Brien")},
         {QStringLiteral("D"), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))}});
    EXPECT_EQ(scalar(QStringLiteral("select NAME from T where ID = ? and D = '2020-01-02T03:04:05'"),
                     {{QString(), 3}}).toString(),
              QStringLiteral("O'Brien"));
    EXPECT_EQ(errorOf(QStringLiteral("select @undeclared")), 137);
    r = run(QStringLiteral("print 'hello' select 1"));
    ASSERT_FALSE(r.Messages.isEmpty());
    EXPECT_EQ(r.Messages[0].Text, QStringLiteral("hello"));
}

TEST_F(StandinTest, ErrorsJournalAndInjection)
{
    run(QStringLiteral("create table T(ID int not null primary key)"));
    // A statement-level error lets the batch go on; the exception carries both.
    try {
        run(QStringLiteral("insert T values(1) insert T values(1) select count(*) from T"));
        FAIL();
    } catch (const ESqlServerError &e) {
        EXPECT_EQ(e.Number(), 2627);
        ASSERT_EQ(e.Partial().ResultSets().size(), 1);
        EXPECT_EQ(e.Partial().ResultSets()[0].Rows[0][0].toInt(), 1);
    }
    db->InjectError(1205, 1, QStringLiteral("delete"));
    EXPECT_EQ(errorOf(QStringLiteral("delete from T")), 1205);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T")).toInt(), 1);
    run(QStringLiteral("delete from T"));
    QList<TSqlJournalEntry> j = db->Journal();
    ASSERT_GE(j.size(), 4);
    EXPECT_EQ(j.last().Statement, QStringLiteral("delete from T"));
    EXPECT_EQ(j.last().Rows, 1);
    bool sawInjected = false;
    for (const TSqlJournalEntry &e : j)
        sawInjected = sawInjected || e.Error == 1205;
    EXPECT_TRUE(sawInjected);
    // Unsupported constructs are quoted, never skipped.
    try {
        run(QStringLiteral("waitfor delay '00:00:01'"));
        FAIL();
    } catch (const ESqlServerError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("waitfor delay"))) << e.Message().toStdString();
    }
    EXPECT_EQ(errorOf(QStringLiteral("select * from T where")), 102);
}

TEST(SqlServerStandinFile, SessionsShareOneFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("db.sqlite"));
    int firstSpid = 0;
    {
        auto db = TSqlServerStandin::Open(file);
        auto a = db->Connect();
        auto b = db->Connect();
        EXPECT_NE(a->Spid(), b->Spid());
        firstSpid = a->Spid();
        a->Execute(QStringLiteral("create table T(ID int not null) insert T values(1)"));
        TSqlBatchResult r = b->Execute(QStringLiteral("select count(*) from T"));
        EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), 1);
    }
    // Reopened: the catalog and rows persist, process ids are not reused.
    auto db = TSqlServerStandin::Open(file);
    auto c = db->Connect();
    EXPECT_GT(c->Spid(), firstSpid);
    TSqlBatchResult r = c->Execute(QStringLiteral("select ID from T"));
    EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), 1);
}

TEST(SqlServerStandinFile, EmptyOrForeignFilesAreNeverTakenForANewDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto put = [&](const char *name, const QByteArray &bytes) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    };
    // A database file cut to nothing, one cut after its header, text, and a
    // SQLite file of another program.
    const QString cut = dir.filePath(QStringLiteral("cut.sqlite"));
    TSqlServerStandin::Open(cut)->Connect()->Execute(QStringLiteral("create table T(ID int)"));
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(100);
    }
    const QString foreign = dir.filePath(QStringLiteral("other.sqlite"));
    {
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.toUtf8().constData(), &other), SQLITE_OK);
        sqlite3_exec(other, "create table notes(x text)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    for (const QString &file : {put("empty.sqlite", QByteArray()), cut, put("text.sqlite", QByteArray(5000, 'x')), foreign}) {
        const qint64 size = QFileInfo(file).size();
        try {
            TSqlServerStandin::Open(file);
            ADD_FAILURE() << qPrintable(file);
        } catch (const ESqlServerError &e) {
            EXPECT_EQ(e.Number(), 4060);
            EXPECT_TRUE(e.Message().contains(file)) << qPrintable(e.Message());
        }
        EXPECT_EQ(QFileInfo(file).size(), size) << qPrintable(file);
    }
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("empty.sqlite"))).size(), 0);
    // A missing file is made.
    EXPECT_NO_THROW(TSqlServerStandin::Open(dir.filePath(QStringLiteral("new.sqlite")))->Connect());
}

TEST_F(StandinTest, KeyRoutinesAndKernelBatches)
{
    kernelSessionOptions();
    run(QStringLiteral("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int null)"));
    run(QStringLiteral("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(50) null)"));
    // The kernel's fetch batch: the first call starts the counter at 1, the next one follows the shift.
    auto fetch = [&](const QString &key, int shift) {
        return scalar(QStringLiteral("declare @P1 int\r\nexec up_get_id  @KeyName = '%1', @Shift = %2, @ID = @P1 "
                                     "output\r\nselect @P1 Result").arg(key).arg(shift)).toInt();
    };
    EXPECT_EQ(fetch(QStringLiteral("CACHESYS"), 10), 1);
    EXPECT_EQ(fetch(QStringLiteral("cachesys"), 10), 11);
    EXPECT_EQ(fetch(QStringLiteral("CACHESYS"), 1), 21);
    // Positional arguments and OUT, as the domain steps write them.
    EXPECT_EQ(scalar(QStringLiteral("declare @new_id int exec up_get_id 'MD_VERSION', 1, @new_id out select @new_id"))
                  .toInt(), 1);
    // Key initialisation from the table's data.
    run(QStringLiteral("insert PATIENTS values(41, 'a') insert PATIENTS values(7, 'b')"));
    EXPECT_EQ(scalar(QStringLiteral("if exists(select * from dbo.sysobjects where id = object_id('PATIENTS') and "
                                    "sysstat & 0xf = 3)\nbegin\n  declare @id int\n  select @id = IsNull(max(PATIENTS_ID),0) "
                                    "+ 1 from PATIENTS\n  exec ids_set_value @KEY_NAME, @id\n  select 1\nend\nelse select 0"),
                     {{QStringLiteral("KEY_NAME"), QStringLiteral("PATIENTS")}})
                  .toInt(), 1);
    EXPECT_EQ(fetch(QStringLiteral("PATIENTS"), 5), 42);
    EXPECT_EQ(fetch(QStringLiteral("PATIENTS"), 1), 47);
    EXPECT_EQ(errorOf(QStringLiteral("exec up_get_id 'X'")), 201);
    EXPECT_EQ(errorOf(QStringLiteral("exec no_such_proc 1")), 2812);

    // Server version, rights and the session views of the session set-up.
    TSqlBatchResult r = run(QStringLiteral("exec master..xp_msver ProductVersion"));
    ASSERT_EQ(r.ResultSets().size(), 1);
    EXPECT_EQ(r.ResultSets()[0].Columns[3].Name, QStringLiteral("Character_Value"));
    EXPECT_TRUE(r.ResultSets()[0].Rows[0][3].toString().startsWith(QStringLiteral("10.")));
    EXPECT_EQ(r.ResultSets()[0].Rows[0][2].toInt(), 655360);
    // Standing in for an older server.
    db->SetProductVersion(QStringLiteral("8.0.2039"));
    r = run(QStringLiteral("exec master..xp_msver ProductVersion"));
    EXPECT_EQ(r.ResultSets()[0].Rows[0][3].toString(), QStringLiteral("8.0.2039"));
    EXPECT_EQ(r.ResultSets()[0].Rows[0][2].toInt(), 8 * 65536);
    db->SetProductVersion(QStringLiteral("10.0.5500.0"));
    r = run(QStringLiteral("EXEC sp_helpuser @UNAME"), {{QStringLiteral("UNAME"), QStringLiteral("dbo")}});
    EXPECT_EQ(r.ResultSets()[0].Rows[0][1].toString(), QStringLiteral("db_owner"));
    EXPECT_EQ(errorOf(QStringLiteral("exec sp_helpuser 'nobody'")), 15198);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from fn_my_permissions(NULL, 'server') where permission_name = "
                                    "'view server state'")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM master..fn_my_permissions(NULL, 'SERVER') where "
                                    "permission_name=@P"), {{QStringLiteral("P"), QStringLiteral("ALTER ANY LOGIN")}})
                  .toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select client_net_address from sys.dm_exec_connections where session_id = @@spid"))
                  .toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from master..sysprocesses where spid = @@spid")).toInt(), 1);
    run(QStringLiteral("use master; grant view server state to public; use standin;"));
    EXPECT_EQ(scalar(QStringLiteral("select db_name()")).toString(), QStringLiteral("standin"));
    EXPECT_EQ(errorOf(QStringLiteral("grant view server state to public")), 4621);
    EXPECT_EQ(errorOf(QStringLiteral("grant select on METAMACRO to PUBLIC")), 15151);
    run(QStringLiteral("grant select on PATIENTS to PUBLIC"));
    EXPECT_EQ(errorOf(QStringLiteral("use nowhere")), 911);
    EXPECT_EQ(scalar(QStringLiteral("select db_id('master')")).toInt(), 1);
    EXPECT_FALSE(scalar(QStringLiteral("select db_id('nowhere')")).isValid());
    run(QStringLiteral("exec sp_addmessage 50001, 16, '%s', 'us_english', false, 'replace'"));
    EXPECT_EQ(errorOf(QStringLiteral("exec sp_addmessage @msgnum = 50001, @severity = 16, @msgtext = 'x'")), 15043);
    EXPECT_EQ(errorOf(QStringLiteral("exec sp_addmessage 100, 16, 'x'")), 15040);
}

TEST_F(StandinTest, ModulesViewsAndDefaultsKeepTheirText)
{
    kernelSessionOptions();
    run(QStringLiteral("create table METATABLE(TABLE_NAME varchar(30) not null primary key, OBJECT_KIND varchar(1) null)"));
    run(QStringLiteral("insert METATABLE values('A', 'T') insert METATABLE values('B', 'V')"));
    const QString proc = QStringLiteral("CREATE PROCEDURE SetDemandStatus (@DemandID int)\nAS\nbegin\n"
                                        "  update METATABLE set OBJECT_KIND = 'X' where 1 = 0\nend\n");
    const QString drop = QStringLiteral(
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[SetDemandStatus]') and "
        "OBJECTPROPERTY(id, N'IsProcedure') = 1)  drop procedure [dbo].[SetDemandStatus]");
    run(drop);   // nothing to drop yet
    run(proc);
    EXPECT_EQ(scalar(QStringLiteral("select text from syscomments where id = object_id('SetDemandStatus')")).toString(),
              proc);
    EXPECT_EQ(errorOf(proc), 2714);
    EXPECT_EQ(errorOf(QStringLiteral("select 1\n") + proc), 111);
    // Its body runs with the parameter as a variable.
    run(QStringLiteral("exec SetDemandStatus 1"));
    EXPECT_EQ(errorOf(QStringLiteral("exec SetDemandStatus")), 201);
    run(QStringLiteral("alter procedure SetDemandStatus as select 1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sysobjects where name = 'SetDemandStatus' and xtype = 'P'"))
                  .toInt(), 1);
    run(drop);
    EXPECT_FALSE(scalar(QStringLiteral("select object_id('SetDemandStatus')")).isValid());
    // A long text is cut into rows of 4000 characters.
    run(QStringLiteral("create function dbo.fnLong() returns int as begin return 1 end --") + QString(5000, u'x'));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from syscomments where id = object_id('fnLong')")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select OBJECTPROPERTY(object_id('fnLong'), 'IsScalarFunction')")).toInt(), 1);
    // Triggers belong to their table and go with it.
    run(QStringLiteral("create trigger tUD_METATABLE on METATABLE for update, delete as\n"
                       "raiserror('Table METATABLE is read only.', 16, 1)\nrollback transaction"));
    EXPECT_EQ(scalar(QStringLiteral("select parent_obj from sysobjects where name = 'tUD_METATABLE'")).toInt(),
              scalar(QStringLiteral("select object_id('METATABLE')")).toInt());
    EXPECT_EQ(errorOf(QStringLiteral("create trigger tX on NOPE for insert as select 1")), 8197);
    // Views are read through their text.
    run(QStringLiteral("create VIEW dbo.V_TABLES as\nselect TABLE_NAME as NAME, OBJECT_KIND + \"!\" K from METATABLE "
                       "where OBJECT_KIND = 'T'"));
    EXPECT_EQ(scalar(QStringLiteral("select K from V_TABLES V where V.NAME = 'a'")).toString(), QStringLiteral("T!"));
    EXPECT_EQ(scalar(QStringLiteral("select OBJECTPROPERTY(object_id('V_TABLES'), 'IsView')")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from syscolumns where id = object_id('V_TABLES')")).toInt(), 2);
    EXPECT_EQ(errorOf(QStringLiteral("insert V_TABLES values('x', 'y')")), 4406);
    run(QStringLiteral("alter table METATABLE add EXTRA int null"));   // the view survives a rebuild
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from V_TABLES")).toInt(), 1);
    run(QStringLiteral("drop view V_TABLES"));
    EXPECT_EQ(errorOf(QStringLiteral("drop view V_TABLES")), 3701);
    run(QStringLiteral("create default dbo.KRN_SYS_NEW_GUID as newid()"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sysobjects where name = 'KRN_SYS_NEW_GUID' and xtype = 'D' "
                                    "and uid = 1")).toInt(), 1);
    run(QStringLiteral("drop table METATABLE"));
    EXPECT_FALSE(scalar(QStringLiteral("select object_id('tUD_METATABLE')")).isValid());
}

TEST_F(StandinTest, TemporaryTablesTableVariablesAndExecute)
{
    run(QStringLiteral("create table SRC(ID int identity(1,1) not null, NAME varchar(20) null)\n"
                       "insert SRC(NAME) values('a') insert SRC(NAME) values('b') insert SRC(NAME) values('c')"));
    TSqlBatchResult r = run(QStringLiteral("select ID, NAME into #T from SRC where ID > 1\n"
                                           "select count(*) from #T"));
    EXPECT_EQ(r.Results[0].RowsAffected, 2);
    EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), 2);
    // The #table belongs to the session; its identity goes on.
    run(QStringLiteral("insert #T(NAME) values('d')"));
    EXPECT_EQ(scalar(QStringLiteral("select max(ID) from tempdb..#T")).toInt(), 4);
    EXPECT_GT(scalar(QStringLiteral("select object_id('tempdb..#T')")).toInt(), -2147483647);
    auto other = db->Connect();
    EXPECT_THROW(other->Execute(QStringLiteral("select * from #T")), ESqlServerError);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sysobjects where name like '#%'")).toInt(), 0);
    run(QStringLiteral("drop table #T"));
    EXPECT_EQ(errorOf(QStringLiteral("select * from #T")), 208);
    // ##tables are seen by other sessions and go with their creator.
    run(QStringLiteral("create table ##ST_RESULT_1(X int null) insert ##ST_RESULT_1 values(5)"));
    EXPECT_EQ(other->Execute(QStringLiteral("select X from ##ST_RESULT_1")).ResultSets()[0].Rows[0][0].toInt(), 5);
    auto third = db->Connect();
    third->Execute(QStringLiteral("create table ##GONE(X int null)"));
    third.reset();
    EXPECT_THROW(other->Execute(QStringLiteral("select * from ##GONE")), ESqlServerError);
    // Table variables live for their batch.
    r = run(QStringLiteral("declare @t table(K int not null primary key, V varchar(10) null)\n"
                           "insert @t select ID, NAME from SRC\nupdate @t set V = V + '!' where K = 2\n"
                           "delete from @t where K = 3\nselect V from @t order by K"));
    ASSERT_EQ(r.ResultSets()[0].Rows.size(), 2);
    EXPECT_EQ(r.ResultSets()[0].Rows[1][0].toString(), QStringLiteral("b!"));
    EXPECT_EQ(errorOf(QStringLiteral("select * from @t")), 1087);
    r = run(QStringLiteral("declare @t table(K int null) insert @t values(1) select count(*) from @t"));
    EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), 1);
    // EXECUTE('...') runs its text as a batch of its own.
    r = run(QStringLiteral("declare @n varchar(20) set @n = 'SRC'\nexecute('select count(*) from ' + @n)"));
    EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), 3);
    EXPECT_EQ(errorOf(QStringLiteral("exec('select * from NOPE')")), 208);
    EXPECT_EQ(errorOf(QStringLiteral("declare @x int exec('select @x')")), 137);
}

// Run as a separate process by ProcessesShareOneFile: writes one row.

TEST(SqlServerStandinFile, ChildWriter)
{
    const QString file = qEnvironmentVariable("ORV_STANDIN_CHILD_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of ProcessesShareOneFile";
    auto db = TSqlServerStandin::Open(file);
    auto c = db->Connect();
    c->Execute(QStringLiteral("insert T values(@@spid)"));
}

TEST(SqlServerStandinFile, ProcessesShareOneFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("db.sqlite"));
    auto db = TSqlServerStandin::Open(file);
    auto a = db->Connect();
    a->Execute(QStringLiteral("create table T(SPID int not null)"));
    a->Execute(QStringLiteral("begin tran insert T values(@@spid)"));
    // Another process writes while this one holds a write transaction: it waits for it.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORV_STANDIN_CHILD_FILE"), file);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SqlServerStandinFile.ChildWriter")});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_FALSE(child.waitForFinished(500));
    EXPECT_EQ(a->Execute(QStringLiteral("select count(*) from T")).ResultSets()[0].Rows[0][0].toInt(), 1);
    a->Execute(QStringLiteral("commit"));
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    TSqlBatchResult r = a->Execute(QStringLiteral("select count(distinct SPID), count(*) from T"));
    EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), 2);   // @@SPID differs across processes
    EXPECT_EQ(r.ResultSets()[0].Rows[0][1].toInt(), 2);
    // The journal beside the file holds both processes' statements; a rolled-back one stays.
    a->Execute(QStringLiteral("begin tran insert T values(0) rollback"));
    db->FlushJournal();   // another object on the file reads what this one has written
    QList<TSqlJournalEntry> j = TSqlServerStandin::Open(file)->Journal();
    int children = 0;
    bool rolledBack = false;
    for (const TSqlJournalEntry &e : j) {
        children += e.Pid == child.processId() || (e.Pid != QCoreApplication::applicationPid() &&
                                                    e.Statement == QLatin1String("insert T values(@@spid)"));
        rolledBack = rolledBack || e.Statement == QLatin1String("insert T values(0)");
    }
    EXPECT_EQ(children, 1);
    EXPECT_TRUE(rolledBack);
    db->ClearJournal();
    EXPECT_TRUE(db->Journal().isEmpty());
}

// Run as a separate process by ACommittedVersionSurvivesAKilledProcess:
// commits version 2, starts writing version 3 and is killed before it commits.
TEST(SqlServerStandinFile, KilledWriter)
{
    const QString file = qEnvironmentVariable("ORV_STANDIN_KILLED_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of ACommittedVersionSurvivesAKilledProcess";
    auto db = TSqlServerStandin::Open(file);
    auto c = db->Connect();
    c->Execute(QStringLiteral("begin tran update VERSION set VERSION = 2 insert T values(2) commit tran"));
    c->Execute(QStringLiteral("begin tran update VERSION set VERSION = 3 insert T values(3)"));
    ::kill(::getpid(), SIGKILL);
}

TEST(SqlServerStandinFile, ACommittedVersionSurvivesAKilledProcess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("db.sqlite"));
    {
        auto db = TSqlServerStandin::Open(file);
        db->Connect()->Execute(QStringLiteral("create table VERSION(VERSION int not null) insert VERSION values(1) "
                                              "create table T(N int not null primary key)"));
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORV_STANDIN_KILLED_FILE"), file);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SqlServerStandinFile.KilledWriter")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
    // The file opened afresh: the committed version is there, the one being
    // written when the process died is not, and the file is whole and writable.
    auto db = TSqlServerStandin::Open(file);
    auto s = db->Connect();
    TSqlBatchResult r = s->Execute(QStringLiteral("select (select VERSION from VERSION), (select count(*) from T), "
                                                  "(select max(N) from T)"));
    ASSERT_EQ(r.ResultSets().size(), 1);
    EXPECT_EQ(r.ResultSets()[0].Rows[0][0].toInt(), 2);
    EXPECT_EQ(r.ResultSets()[0].Rows[0][1].toInt(), 1);
    EXPECT_EQ(r.ResultSets()[0].Rows[0][2].toInt(), 2);
    s->Execute(QStringLiteral("update VERSION set VERSION = 3 insert T values(3)"));
    EXPECT_EQ(s->Execute(QStringLiteral("select count(*) from T")).ResultSets()[0].Rows[0][0].toInt(), 2);
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_create_collation(raw, "TSQL", SQLITE_UTF8, nullptr, [](void *, int na, const void *a, int nb, const void *b) {
        return TSql::CollateCompareUtf8(static_cast<const char *>(a), na, static_cast<const char *>(b), nb);
    });
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

// The stored text of a date-time is the formatter's "yyyy-MM-dd HH:mm:ss.zzz"
// for every date (padded years, the last millisecond, invalid values).
TEST(StandinValues, CanonicalDateTimeTextIsTheFormattersText)
{
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    const QList<QDateTime> cases = {
        QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)),   QDateTime(QDate(1753, 1, 1), QTime(0, 0)),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), QDateTime(QDate(1, 1, 1), QTime(12, 0)),
        QDateTime(QDate(999, 7, 8), QTime(1, 2, 3)),       QDateTime(QDate(10000, 1, 1), QTime(0, 0)),
        QDateTime(QDate(-5, 3, 4), QTime(0, 0)),           QDateTime(),
        QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC)};
    for (const QDateTime &dt : cases)
        EXPECT_EQ(TSql::DateTimeToCanonical(dt), dt.toString(fmt)) << dt.toString(fmt).toStdString();
    const QDateTime back = TSql::CanonicalToDateTime(TSql::DateTimeToCanonical(cases[0]));
    EXPECT_EQ(back.date(), cases[0].date());
    EXPECT_EQ(back.time(), cases[0].time());
}

// The stored form read back from its bytes gives the calendar's own date for
// every day of the range's edges and leap rules; a text that is no date is
// refused (the caller then reads it as text).
TEST(StandinValues, CanonicalDateTimePartsMatchTheCalendar)
{
    const char *good[] = {"1753-01-01 00:00:00.000", "1900-02-28 12:00:00.000", "2000-02-29 23:59:59.997",
                          "2024-02-29 00:00:00.003", "2023-12-31 23:59:59.999", "9999-12-31 23:59:59.997",
                          "0001-01-01 00:00:00.000", "1582-10-10 01:02:03.004"};
    for (const char *text : good) {
        QDate date;
        QTime time;
        ASSERT_TRUE(TSql::CanonicalDateTimeParts(text, 23, date, time)) << text;
        const QDateTime want = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        EXPECT_EQ(date, want.date()) << text;
        EXPECT_EQ(time, want.time()) << text;
    }
    const char *bad[] = {"1900-02-29 00:00:00.000", "2023-02-29 00:00:00.000", "2024-04-31 00:00:00.000",
                         "2024-13-01 00:00:00.000", "2024-00-10 00:00:00.000", "2024-01-00 00:00:00.000",
                         "0000-01-01 00:00:00.000", "2024-01-01 24:00:00.000", "2024-01-01 10:60:00.000",
                         "2024-01-01 10:00:60.000", "2024-01-01 10:00:0x.000", "2024/01/01 10:00:00.000"};
    for (const char *text : bad) {
        QDate date;
        QTime time;
        EXPECT_FALSE(TSql::CanonicalDateTimeParts(text, 23, date, time)) << text;
    }
}

// A login mapped to a database user is held to its grants; dbo is not.
TEST_F(StandinTest, GrantsAreEnforcedForAMappedLogin)
{
    run(QStringLiteral("create login clerk with password = 'Pa55word', check_policy = off\n"
                       "create user clerk for login clerk\n"
                       "create table PAT(ID int, NAME varchar(20))\n"
                       "insert PAT values(1, 'A')"));
    run(QStringLiteral("create view VPAT as select ID from PAT"));
    run(QStringLiteral("create procedure pPat as select count(*) from PAT"));
    run(QStringLiteral("create procedure pDyn as exec('select count(*) from PAT')"));
    run(QStringLiteral("create procedure pDynOwner with execute as owner as exec('select count(*) from PAT')"));
    auto clerk = db->Connect(QStringLiteral("clerk"));
    auto errorIn = [&](const char *sql) {
        try {
            clerk->Execute(QString::fromLatin1(sql));
        } catch (const ESqlServerError &e) {
            return std::make_pair(e.Number(), e.Errors().first().Text);
        }
        return std::make_pair(0, QString());
    };
    EXPECT_EQ(clerk->Execute(QStringLiteral("select user_name(), user_id()")).ResultSets().last().Rows[0],
              (QVariantList{QStringLiteral("clerk"), 5}));
    const QString dbName = scalar(QStringLiteral("select db_name()")).toString();
    EXPECT_EQ(errorIn("select * from PAT"),
              std::make_pair(229, QStringLiteral("The SELECT permission was denied on the object 'PAT', database "
                                                 "'%1', schema 'dbo'.").arg(dbName)));
    EXPECT_EQ(errorIn("exec pPat").first, 229);
    EXPECT_EQ(errorIn("select count(*) from sysobjects").first, 0);
    EXPECT_EQ(errorIn("create table MINE(a int)").first, 262);

    // Through PUBLIC, then DENY to the user wins over it.
    run(QStringLiteral("grant select on PAT to public"));
    EXPECT_EQ(errorIn("select * from PAT").first, 0);
    EXPECT_EQ(errorIn("insert PAT values(2, 'B')").first, 229);
    run(QStringLiteral("deny select on PAT to clerk"));
    EXPECT_EQ(errorIn("select * from PAT").first, 229);

    // Ownership chaining: a dbo view or procedure reads the table for its caller;
    // EXECUTE(...) inside breaks the chain unless the module runs as its owner.
    run(QStringLiteral("grant select on VPAT to clerk grant execute on pPat to clerk grant execute on pDyn to clerk "
                       "grant execute on pDynOwner to clerk"));
    EXPECT_EQ(errorIn("select * from VPAT").first, 0);
    EXPECT_EQ(clerk->Execute(QStringLiteral("exec pPat")).ResultSets().last().Rows[0][0].toInt(), 1);
    EXPECT_EQ(errorIn("exec pDyn").first, 229);
    EXPECT_EQ(errorIn("exec pDynOwner").first, 0);

    // Schema and database grants; a db_owner member passes everything.
    run(QStringLiteral("revoke select on PAT to clerk grant insert on schema::dbo to clerk grant create table to clerk"));
    EXPECT_EQ(errorIn("insert PAT values(3, 'C')").first, 0);
    EXPECT_EQ(errorIn("create table MINE(a int)").first, 0);
    EXPECT_EQ(errorIn("delete PAT").first, 229);
    run(QStringLiteral("exec sp_addrolemember 'db_owner', 'clerk'"));
    EXPECT_EQ(errorIn("delete PAT").first, 0);
    EXPECT_EQ(run(QStringLiteral("exec sp_helpuser 'db_owner'")).ResultSets()[0].Rows.size(), 2);
    EXPECT_EQ(run(QStringLiteral("exec sp_helpuser 'clerk'")).ResultSets()[0].Rows[0][1], QStringLiteral("db_owner"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys.database_principals p join sys.server_principals l "
                                    "on l.name = p.name where p.name = 'clerk'")).toInt(), 1);
}

TEST_F(StandinTest, PrincipalsAreRefusedWhenUnknownOrDuplicated)
{
    EXPECT_EQ(errorOf(QStringLiteral("create user nobody for login nobody")), 15007);
    run(QStringLiteral("create login l1 with password = 'secret-text'"));
    EXPECT_EQ(errorOf(QStringLiteral("create login l1 with password = 'x'")), 15025);
    run(QStringLiteral("create user u1 for login l1 create user u2 without login"));
    EXPECT_EQ(errorOf(QStringLiteral("create user u1 without login")), 15023);
    EXPECT_EQ(errorOf(QStringLiteral("exec sp_addrolemember 'db_nothing', 'u1'")), 15151);
    run(QStringLiteral("create procedure pAs with execute as 'nobody' as select 1"));
    EXPECT_EQ(errorOf(QStringLiteral("exec pAs")), 15517);
    run(QStringLiteral("drop user u2 drop user u1 drop login l1"));
    EXPECT_EQ(errorOf(QStringLiteral("drop user u1")), 15151);
    // The password never reaches the journal.
    for (const TSqlJournalEntry &j : db->Journal())
        EXPECT_FALSE(j.Statement.contains(QStringLiteral("secret-text"))) << j.Statement.toStdString();
}
