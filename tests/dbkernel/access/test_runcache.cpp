// The run cache: what a run reads once (kernel flags, CACHESYS versions,
// VERSION rows, the catalogue of a table, METATABLE rows) and what each batch
// it sends drops of it.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/kernel_db.h"
#include "tests/support/standin_access.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test_runcache_cpp {

class RunCacheDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("runcachetest"), db);
        access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, QStringLiteral("runcachetest"), db->DatabaseName());
        access->Connect(7); // no metadata, macros or version check
        for (const char *sql :
             {"create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int null)",
              "insert into _KRN_SYS_FLAGS values('USE_BOOLEAN_CHAR', 0)",
              "create table CACHESYS(ALIAS varchar(30) not null primary key, VERSION int not null)",
              "create table VERSION(MODULE varchar(20) not null primary key, VERSION int not null)",
              "create table T1(A int not null primary key, B int null)", "create index idxT1_B on T1(B)"})
            access->ExecSQL(QString::fromLatin1(sql));
    }
    void TearDown() override
    {
        access.reset();
        UnregisterStandinDatabase(QStringLiteral("runcachetest"));
    }
    int sent(const QString &text) const { return kernel_db::JournalCount(*db, text, from_); }
    void mark() { from_ = db->Journal().size(); }
    int value(const QString &sql) { return access->SelectValue(sql).toInt(); }

    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TDBAccess> access;
    qsizetype from_ = 0;
};

// Names are compared upper-cased without trailing blanks, as the server's
// collation compares them.
TEST(RunCacheKey, NamesAreUpperCasedWithoutTrailingBlanks)
{
    const std::pair<const char *, const char *> cases[] = {
        {"T1", "T1"},           {"t1 ", "T1"}, {"A b  ", "A B"}, {"  ", ""},
        {"Таблица", "ТАБЛИЦА"}, {"straße", "STRASSE"}, {"_X1$#", "_X1$#"},
        // Four characters at a time and the rest one by one: the letters
        // next to the small ones (` and {) stay as they are.
        {"abcd", "ABCD"}, {"ABCDe", "ABCDE"}, {"ABCDEFGz ", "ABCDEFGZ"}, {"`az{`AZ{@", "`AZ{`AZ{@"},
        {"ABCDEFGé", "ABCDEFGÉ"}, {"ABCDé", "ABCDÉ"}, {"Ab\x7f~", "AB\x7f~"},
    };
    for (const auto &[name, key] : cases)
        EXPECT_EQ(TRunCache::Key(QString::fromUtf8(name)), QString::fromUtf8(key)) << name;
}

TEST_F(RunCacheDb, OutsideARunEveryReadAsksTheDatabase)
{
    EXPECT_EQ(access->RunCache(), nullptr);
    mark();
    access->GetKrnSysFlag(0);
    access->GetKrnSysFlag(0);
    EXPECT_EQ(sent(QStringLiteral("from _KRN_SYS_FLAGS")), 2);
}

TEST_F(RunCacheDb, AFlagIsReadOnceUntilTheRunWritesIt)
{
    const TRunCacheScope run(access.get());
    mark();
    EXPECT_EQ(access->GetKrnSysFlag(0), 0);
    EXPECT_EQ(access->GetKrnSysFlag(0), 0);
    EXPECT_EQ(sent(QStringLiteral("from _KRN_SYS_FLAGS")), 1);
    access->ExecSQL(QStringLiteral("update _KRN_SYS_FLAGS set VALUE = 1 where FLAG = 'USE_BOOLEAN_CHAR'"));
    EXPECT_EQ(access->GetKrnSysFlag(0), 1);
    EXPECT_EQ(sent(QStringLiteral("select VALUE from _KRN_SYS_FLAGS")), 2);
}

TEST_F(RunCacheDb, TheRunsOwnIncrementsMoveTheKeptVersionAlong)
{
    const TRunCacheScope run(access.get());
    mark();
    access->IncCacheVersion(QStringLiteral("META_Tables"));
    access->IncCacheVersion(QStringLiteral("META_Tables,META_Fields"));
    access->IncCacheVersion(QStringLiteral("meta_tables"));
    EXPECT_EQ(sent(QStringLiteral("select VERSION from CACHESYS")), 2);
    EXPECT_EQ(value(QStringLiteral("select VERSION from CACHESYS where ALIAS = 'META_Tables'")), 3);
    EXPECT_EQ(value(QStringLiteral("select VERSION from CACHESYS where ALIAS = 'META_Fields'")), 1);
    // A statement of a step that writes the table drops what is kept.
    access->ExecSQL(QStringLiteral("update CACHESYS set VERSION = 10 where ALIAS = 'META_Tables'"));
    access->IncCacheVersion(QStringLiteral("META_Tables"));
    EXPECT_EQ(value(QStringLiteral("select VERSION from CACHESYS where ALIAS = 'META_Tables'")), 11);
}

TEST_F(RunCacheDb, ModuleVersionsFollowTheRunsOwnWrites)
{
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->ModuleVersion(access.get(), QStringLiteral("DATABASE")).Exists);
    access->SetModuleVersion(QStringLiteral("Database"), 5);
    access->SetModuleVersion(QStringLiteral("DATABASE"), 6);
    EXPECT_EQ(cache->ModuleVersion(access.get(), QStringLiteral("database")).Version, 6);
    EXPECT_EQ(value(QStringLiteral("select VERSION from VERSION where MODULE = 'DATABASE'")), 6);
    EXPECT_EQ(value(QStringLiteral("select count(*) from VERSION")), 1);
}

TEST_F(RunCacheDb, ColumnAndIndexProbesAreAnsweredFromOneReadOfTheCatalogue)
{
    const TRunCacheScope run(access.get());
    mark();
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("T1"), QStringLiteral("b"), access.get()));
    EXPECT_FALSE(FieldExistsInDatabase(QStringLiteral("T1"), QStringLiteral("C"), access.get()));
    EXPECT_TRUE(IndexExistsInDatabase(QStringLiteral("T1"), QStringLiteral("IDXT1_B"), access.get()));
    EXPECT_FALSE(IndexExistsInDatabase(QStringLiteral("T1"), QStringLiteral("idxT1_C"), access.get()));
    EXPECT_EQ(sent(QStringLiteral("syscolumns")), 1);
    EXPECT_EQ(sent(QStringLiteral("sysindexes")), 1);
    access->ExecSQL(QStringLiteral("alter table T1 add C int null"));
    access->ExecSQL(QStringLiteral("create index idxT1_C on T1(C)"));
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("T1"), QStringLiteral("C"), access.get()));
    EXPECT_TRUE(IndexExistsInDatabase(QStringLiteral("T1"), QStringLiteral("idxT1_C"), access.get()));
    // A table created under a name probed before is seen.
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("T2"), access.get()));
    access->ExecSQL(QStringLiteral("create table T2(A int null)"));
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("T2"), access.get()));
    access->ExecSQL(QStringLiteral("drop table T2"));
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("T2"), access.get()));
}

// The struct engine's read of a table's indexes (with their key columns)
// is sent once until a batch changes the table; a batch that changes
// another table leaves it kept.
TEST_F(RunCacheDb, TheIndexesOfATableAreReadOnceUntilABatchChangesIt)
{
    access->ExecSQL(QStringLiteral("create table T2(A int null)"));
    const TRunCacheScope run(access.get());
    const auto indexes = [&] {
        TTableStructEngine engine;
        engine.OpenExistingTable(access.get(), QStringLiteral("T1"));
        QStringList out;
        for (const TStructIndexRow &r : engine.IndexRows)
            out << r.NAME + QLatin1Char('(') + r.FIELDS + QLatin1Char(')');
        return out.join(QLatin1Char(' '));
    };
    mark();
    EXPECT_EQ(indexes(), QStringLiteral("PRIMARY KEY(A) idxT1_B(B)"));
    access->ExecSQL(QStringLiteral("create index idxT2_A on T2(A)"));
    EXPECT_EQ(indexes(), QStringLiteral("PRIMARY KEY(A) idxT1_B(B)"));
    EXPECT_EQ(sent(QStringLiteral("from sysindexes")), 1);
    const struct
    {
        const char *Sql, *Indexes;
    } steps[] = {
        {"create unique index idxT1_BA on dbo.T1(B, A)", "PRIMARY KEY(A) idxT1_B(B) idxT1_BA(B,A)"},
        {"drop index T1.idxT1_B", "PRIMARY KEY(A) idxT1_BA(B,A)"},
        {"exec sp_rename 'T1.idxT1_BA', 'idxT1_X', 'INDEX'", "PRIMARY KEY(A) idxT1_X(B,A)"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Sql);
        mark();
        access->ExecSQL(QString::fromLatin1(step.Sql));
        EXPECT_EQ(indexes(), QLatin1String(step.Indexes));
        EXPECT_EQ(sent(QStringLiteral("from sysindexes")), 1);
    }
}

TEST_F(RunCacheDb, AFailedBatchAndARollbackDropWhatIsKept)
{
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    access->GetKrnSysFlag(0);
    ASSERT_TRUE(cache->Flag(QStringLiteral("USE_BOOLEAN_CHAR")));
    EXPECT_ANY_THROW(access->ExecSQL(QStringLiteral("select * from NO_SUCH_TABLE")));
    EXPECT_FALSE(cache->Flag(QStringLiteral("USE_BOOLEAN_CHAR")));

    access->StartTransaction();
    access->ExecSQL(QStringLiteral("update _KRN_SYS_FLAGS set VALUE = 1"));
    EXPECT_EQ(access->GetKrnSysFlag(0), 1);
    access->Rollback();
    EXPECT_EQ(access->GetKrnSysFlag(0), 0);
}

// What a batch drops: a table of batches and the kept facts they leave.
TEST_F(RunCacheDb, EachBatchDropsWhatItMayWrite)
{
    struct TCase
    {
        const char *Sql;
        bool FlagKept, VersionKept, T1Kept, T9Kept;
    };
    const TCase cases[] = {
        {"select * from CACHESYS", true, true, true, true},
        {"select 'update CACHESYS set VERSION = 1'", true, true, true, true},
        {"-- update CACHESYS\r\nselect 1", true, true, true, true},
        {"select 1 -- update CACHESYS", true, true, true, true},
        {"select /* a /* nested */ alter table T1 add X int */ 'x'/2 from T1", true, true, true, true},
        {"update CACHESYS set VERSION = 2 where ALIAS = 'A''", true, false, true, true},
        {"update T9 set Имя = N'Ё' alter table T1 add Я1 int", true, true, false, false},
        {"update CACHESYS set VERSION = 2 where ALIAS = 'A'", true, false, true, true},
        {"insert into _KRN_SYS_FLAGS(FLAG, VALUE) values('X', 1)", false, true, true, true},
        {"delete [_KRN_SYS_FLAGS] where FLAG = 'X'", false, true, true, true},
        {"alter table T1 add D int null", true, true, false, true},
        {"Alter Table t1 add d int null", true, true, false, true},
        {"if not exists(select * from syscolumns where id = object_id('T1') and name = 'E')\r\n"
         "  alter table T1 add E int null",
         true, true, false, true},
        {"create index idxT9 on dbo.T9(A)", true, true, true, false},
        // A trigger's body does not run when it is defined.
        {"create trigger tI_T1 on T1 for insert as update CACHESYS set VERSION = 0", true, true, true, true},
        // A module of an owner's: only the object of its last name part goes.
        {"alter procedure dbo . [T9] as\r\n  exec up_get_id 'X', 1\r\n  drop table T1", true, true, true, false},
        {"select 'it''s [T1]' from T1 where A = \"T1\"\"\"", true, true, true, true},
        {"update T1 set A = 'don''t' where B = 'x'' alter table T9 add Z int' drop index T1.I1", true, true, false,
         false},
        // A dropped table takes what belongs to it; the other tables' columns stand.
        {"drop table T9", true, true, true, false},
        {"drop view dbo.T9", true, true, true, false},
        {"if exists(select * from sysobjects where id = object_id('X')) drop table [dbo].[X]", true, true, true,
         true},
        {"drop schema S9", true, true, false, false},
        {"exec up_get_id 'X', 1", true, true, true, true},
        // Triggers switched on or off write no row; another change of the
        // table, or a write beside them, does.
        {"alter table CACHESYS disable trigger all", true, true, true, true},
        {"ALTER TABLE dbo.CACHESYS ENABLE TRIGGER ALL\r\nupdate CACHESYS set VERSION = 2", true, false, true, true},
        {"alter table CACHESYS add X int null", true, false, true, true},
        // A rename of quoted names: their catalogue goes, nothing else.
        {"sp_rename 'T1.B', 'BB'", true, true, false, true},
        {"exec sp_rename 'T9', 'T10'", true, true, true, false},
        {"exec sp_rename @old, 'T10'", false, false, false, false},
        {"exec sp_rename 'T9', 'T10' exec up_get_id 'X', 1", false, false, false, false},
        {"begin transaction\r\nrollback transaction", false, false, false, false},
        // EXECUTE named as a permission is no call.
        {"GRANT EXECUTE ON [dbo].[P1] TO [public]", true, true, true, true},
        {"grant select, exec on T9 to public\r\nrevoke grant option for execute on P1 from u1", true, true, true,
         true},
        {"grant execute on P1 to public exec P1", false, false, false, false},
        {"grant select on T9 to u1 with grant option exec P1", false, false, false, false},
        {"deny execute on P1 to u1; execute P1", false, false, false, false},
        // A key routine sets its counters alone; the rest of the batch is judged.
        {"if not exists(select * from T9 where A = 'S') begin declare @ID int exec up_Get_ID 'T9', 1, @ID output "
         "insert into T9(A) values(@ID) end",
         true, true, true, false},
        {"declare @id int exec [dbo].[up_get_id] 'X', 1, @id output exec dbo . ids_set_value 'X', 5", true, true, true,
         true},
        {"declare @id int exec msdb.dbo.up_get_id 'X', 1, @id output", false, false, false, false},
        {"declare @id int exec @id = up_get_id 'X', 1", false, false, false, false},
        {"declare @id int exec /* */ up_get_id 'X', 1", false, false, false, false},
        {"declare @id int exec up_get_id 'X', 1, @id output exec P1", false, false, false, false},
        // The server's routines that write nothing kept, its agent's job
        // routines in msdb, and a default bound to a column of T1.
        {"exec sp_addmessage 50001, 16, 'Cannot INSERT %s', @lang = 'us_english', @replace = 'replace'\r\n"
         "exec dbo.sp_addmessage @msgnum = 50002, @severity = 16, @msgtext = N'Cannot DELETE %s'",
         true, true, true, true},
        {"EXEC sp_dboption 'DB', 'recursive triggers', 'TRUE'", true, true, true, true},
        {"sp_dboption 'DB', 'single user', 'FALSE'", true, true, true, true},
        {"exec sp_indexes_rowset 'T1'", true, true, true, true},
        {"EXEC sp_bindefault 'D1', 'T1.B'", true, true, false, true},
        {"declare @job sysname, @id uniqueidentifier set @job = N'J_' + db_name()\r\n"
         "if exists (select job_id from msdb.dbo.sysjobs where name = @job)\r\n"
         "  exec msdb.dbo.sp_delete_job @job_name = @job\r\n"
         "exec msdb..sp_add_job @job_name = @job, @job_id = @id output\r\n"
         "exec [msdb].[dbo].[sp_add_jobstep] @job_id = @id, @command = N'exec P1; drop table T1'",
         true, true, true, true},
        {"exec msdb.dbo.sp_start_job @job_name = 'J'", false, false, false, false},
        {"exec msdb.sp_delete_job @job_name = 'J'", false, false, false, false},
        {"exec master.dbo.sp_dboption 'DB', 'single user', 'TRUE'", false, false, false, false},
        {"exec msdb.dbo.sp_dboption 'DB', 'single user', 'TRUE'", false, false, false, false},
        {"exec sp_addmessage 50001, 16, 'x' exec(@sql)", false, false, false, false},
        {"P1 'T1'", false, false, false, false},
    };
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    for (const TCase &c : cases) {
        cache->SetFlag(QStringLiteral("F"), 1);
        cache->SetCacheVersion(QStringLiteral("A"), true, 1);
        cache->SetCatalogue(QStringLiteral("T1"), {});
        cache->SetObjectExists(QStringLiteral("T9"), false);
        cache->Judge(QString::fromLatin1(c.Sql));
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(cache->Flag(QStringLiteral("F")).has_value(), c.FlagKept);
        EXPECT_EQ(cache->CacheVersion(QStringLiteral("A")).has_value(), c.VersionKept);
        EXPECT_EQ(cache->Catalogue(QStringLiteral("T1")) != nullptr, c.T1Kept);
        EXPECT_EQ(cache->ObjectExists(QStringLiteral("T9")).has_value(), c.T9Kept);
    }
}

// The field order the run set for a table stands until a batch may change
// the table's columns or its METAFIELD rows: index DDL, triggers switched on
// or off and a column's type altered leave it, an update of other columns or
// a delete of a row too.
TEST_F(RunCacheDb, TheFieldOrderStandsUntilTheColumnsOrTheRowsMayChange)
{
    const std::pair<const char *, bool> cases[] = {
        {"create index idxT1_C on T1(C)", true},
        {"create unique clustered index idxT1_D on dbo.T1(D)", true},
        {"drop index T1.idxT1_B", true},
        {"alter table T1 disable trigger all", true},
        {"ALTER TABLE dbo.T1 ENABLE TRIGGER tI_T1", true},
        {"create index idxT9 on T9(A)", true},
        {"alter table T1 alter column B bigint null", true},
        {"alter table T1 add C int null", false},
        {"alter table T1 add column C int null", false},
        {"alter table T1 drop column B", false},
        {"alter table T1 add constraint DF_T1_B default 0 for B", false},
        {"alter table T1 disable trigger all alter table T1 add C int null", false},
        {"create index idxT1_C on T1(C) alter table T1 drop column B", false},
        {"drop table T1", false},
        {"select * into T1 from T9", false},
        {"exec sp_rename 'T1.B', 'BB'", false},
        {"EXEC sp_bindefault 'D1', 'T1.B'", false},
        {"update METAFIELD set ORD = 1 where TABLE_NAME = 'T9'", false},
        {"create view T1 as select 1 as A", false},
    };
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    for (const auto &[sql, kept] : cases) {
        cache->SetFieldOrderStands(QStringLiteral("t1 "));
        cache->Judge(QString::fromLatin1(sql));
        EXPECT_EQ(cache->FieldOrderStands(QStringLiteral("T1")), kept) << sql;
    }
    // The kernel's own writes of the rows: an update of other columns or a
    // delete leaves it, an insert does not, nor a write of the whole rows.
    cache->SetFieldOrderStands(QStringLiteral("T1"));
    cache->FieldRowsWritten(QStringLiteral("T1"), true);
    EXPECT_TRUE(cache->FieldOrderStands(QStringLiteral("T1")));
    cache->FieldRowsWritten(QStringLiteral("T9"));
    EXPECT_TRUE(cache->FieldOrderStands(QStringLiteral("T1")));
    cache->FieldRowsWritten(QStringLiteral("T1"));
    EXPECT_FALSE(cache->FieldOrderStands(QStringLiteral("T1")));
    cache->SetFieldOrderStands(QStringLiteral("T1"));
    cache->DropMetadataOf(QStringLiteral("T1"));
    EXPECT_FALSE(cache->FieldOrderStands(QStringLiteral("T1")));
    cache->SetFieldOrderStands(QStringLiteral("T1"));
    cache->MetadataRenamed(access.get(), QStringLiteral("T9"), QStringLiteral("T1"));
    EXPECT_FALSE(cache->FieldOrderStands(QStringLiteral("T1")));
    cache->SetFieldOrderStands(QStringLiteral("T1"));
    cache->Clear();
    EXPECT_FALSE(cache->FieldOrderStands(QStringLiteral("T1")));
}

// A batch's names are compared upper-cased as the kept keys are, letters
// beyond ASCII too.
TEST_F(RunCacheDb, ANameBeyondAsciiDropsWhatIsKeptOfIt)
{
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    const QString names[] = {QStringLiteral("straße"), QStringLiteral("Таблица"), QStringLiteral("T1")};
    for (const QString &n : names)
        cache->SetCatalogue(n, {});
    cache->Judge(QStringLiteral("alter table STRASSE add x int null\r\nalter table таблица add y int null"));
    EXPECT_EQ(cache->Catalogue(QStringLiteral("straße")), nullptr);
    EXPECT_EQ(cache->Catalogue(QStringLiteral("ТАБЛИЦА")), nullptr);
    EXPECT_NE(cache->Catalogue(QStringLiteral("T1")), nullptr);
    cache->SetCatalogue(names[0], {});
    cache->Judge(QStringLiteral("update t9 set a = 1 where b in (select c from Straße)\r\nalter table t9 add z int"));
    EXPECT_EQ(cache->Catalogue(QStringLiteral("STRASSE")), nullptr);
    EXPECT_NE(cache->Catalogue(QStringLiteral("T1")), nullptr);
}

// A dropped or renamed table takes along what is kept of the objects that
// belong to it (triggers, keys), whether a probe or the trigger generator
// told the parent; of an object whose parent is not known, any drop of a
// table; a name known to be free stays so.
TEST_F(RunCacheDb, ADroppedTableForgetsTheObjectsThatBelongToIt)
{
    for (const char *sql : {"create table T2(A int not null constraint PK_T2 primary key)",
                            "create trigger tI_T2 on T2 for insert as return", "create table T3(A int null)",
                            "create table T5(A int null)", "create trigger tI_T1 on T1 for insert as return",
                            "create trigger tD_T5 on T5 for delete as return"})
        access->ExecSQL(QString::fromLatin1(sql));
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    TStringList lines;
    lines.Add(QStringLiteral("trigger tU_T5 on T5 for update as"));
    lines.Add(QStringLiteral("return"));
    CreateOrAlterTrigger(access.get(), QStringLiteral("tU_T5"), access->GetServerType(), lines);
    cache->SetObjectExists(QStringLiteral("tD_T5"), true); // its parent not known, until a probe tells it
    const char *names[] = {"T1", "T2", "PK_T2", "tI_T2", "T3", "tI_T1", "NOPE", "tU_T5", "tD_T5"};
    // The names probed (named in a probe's text or given as its parameter),
    // and what each answered, in the order of names.
    QStringList sent;
    db->SetBatchTrace([&](int, const QString &sql, const QList<TSqlParam> &params, bool) {
        if (!sql.contains(QLatin1String("object_id(")))
            return;
        sent << sql;
        for (const TSqlParam &p : params)
            sent << QStringLiteral("object_id('%1')").arg(p.Value.toString());
    });
    const auto untrace = OnScopeExit([&] { db->SetBatchTrace(nullptr); });
    const auto probe = [&](QString *probed) {
        sent.clear();
        QString answers;
        for (const char *n : names)
            answers += TableExistsInDatabase(QString::fromLatin1(n), access.get()) ? u'1' : u'0';
        probed->clear();
        for (const char *n : names) {
            const QString named = QStringLiteral("object_id('%1')").arg(QLatin1String(n));
            if (std::any_of(sent.cbegin(), sent.cend(), [&](const QString &s) { return s.contains(named); }))
                *probed += QLatin1String(n) + QLatin1Char(' ');
        }
        return answers;
    };
    // Each batch, then what the probes answer and which of them are sent.
    const struct
    {
        const char *Sql, *Answers, *Probed;
    } steps[] = {
        {nullptr, "111111011", "T1 T2 PK_T2 tI_T2 T3 tI_T1 NOPE "},
        {nullptr, "111111011", ""},
        {"drop table T3", "111101011", "T3 tD_T5 "},
        {"drop table T2", "100001011", "T2 PK_T2 tI_T2 "},
        // A renamed table keeps its trigger: what is kept of the trigger
        // goes with the rename, so that the drop of the new name takes it.
        {"exec sp_rename 'T1', 'T4'", "000001011", "T1 tI_T1 "},
        {"drop table T4", "000000011", "tI_T1 "},
        {"drop table T5", "000000000", "tU_T5 tD_T5 "},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Sql ? step.Sql : "(probes)");
        if (step.Sql)
            access->ExecSQL(QString::fromLatin1(step.Sql));
        QString probed;
        EXPECT_EQ(probe(&probed), QLatin1String(step.Answers));
        EXPECT_EQ(probed, QLatin1String(step.Probed));
    }
}

// A new key from the counters, or a counter set, keeps what is kept; a failed
// key drops it.
TEST_F(RunCacheDb, KeysFromTheCountersKeepWhatIsKept)
{
    access->ExecSQL(QStringLiteral("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, "
                                   "LAST_VALUE int null)"));
    const TRunCacheScope run(access.get());
    mark();
    access->GetKrnSysFlag(0);
    const int first = access->FetchIDs(QStringLiteral("T1"), 1);
    EXPECT_EQ(access->FetchIDs(QStringLiteral("T1"), 1), first + 1);
    access->GetKrnSysFlag(0);
    EXPECT_EQ(sent(QStringLiteral("from _KRN_SYS_FLAGS")), 1);
    // A counter set from its table's largest key, likewise.
    access->ExecSQL(QStringLiteral("create table DBUSER(DBUSER_ID int not null)"));
    access->ExecSQL(QStringLiteral("insert into DBUSER values(41)"));
    EXPECT_EQ(access->InitKeyValue(QStringLiteral("DBUSER")), 1);
    EXPECT_EQ(access->FetchIDs(QStringLiteral("DBUSER"), 1), 42);
    access->GetKrnSysFlag(0);
    EXPECT_EQ(sent(QStringLiteral("from _KRN_SYS_FLAGS")), 1);
    db->InjectError(50000, 1, QStringLiteral("up_get_id"));
    EXPECT_ANY_THROW(access->FetchIDs(QStringLiteral("T1"), 1));
    access->GetKrnSysFlag(0);
    EXPECT_EQ(sent(QStringLiteral("from _KRN_SYS_FLAGS")), 2);
}

TEST_F(RunCacheDb, AMetadataRowIsKeptUntilMetadataIsWritten)
{
    access->ExecSQL(QStringLiteral("create table METATABLE(TABLE_NAME varchar(30) not null primary key, "
                                   "KEY_FIELDS varchar(50) null, IS_AUX bit null)"));
    access->ExecSQL(QStringLiteral("insert into METATABLE values('T1', 'A', 0)"));
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    mark();
    EXPECT_EQ(cache->MetaRow(access.get(), QStringLiteral("t1 ")).Cell("KEY_FIELDS").Text, QStringLiteral("A"));
    EXPECT_FALSE(cache->MetaRow(access.get(), QStringLiteral("T2")).Found);
    EXPECT_TRUE(cache->MetaRow(access.get(), QStringLiteral("T1")).Found);
    EXPECT_EQ(sent(QStringLiteral("from METATABLE")), 2);
    access->ExecSQL(QStringLiteral("update METATABLE set KEY_FIELDS = 'B' where TABLE_NAME = 'T1'"));
    EXPECT_EQ(cache->MetaRow(access.get(), QStringLiteral("T1")).Cell("KEY_FIELDS").Text, QStringLiteral("B"));
}

// The query the cache lends to its own statements: one held open gets a
// second for a read made meanwhile, a failed statement leaves it usable,
// and outside a run every statement has one of its own.
TEST_F(RunCacheDb, TheKeptQueryIsLentToOneStatementAtATime)
{
    access->ExecSQL(QStringLiteral("create table METATABLE(TABLE_NAME varchar(30) not null primary key, "
                                   "KEY_FIELDS varchar(50) null)"));
    access->ExecSQL(QStringLiteral("insert into METATABLE values('T1', 'A')"));
    access->ExecSQL(QStringLiteral("insert into T1 values(1, 2)"));
    {
        const TRunCache::TOwnQuery outside(nullptr, access.get());
        outside->SetSQL(QStringLiteral("select B from T1"));
        outside->Open();
        EXPECT_EQ(outside->GetField(0)->AsInteger(), 2);
    }
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    TLightQuery *lent = nullptr;
    {
        const TRunCache::TOwnQuery held(cache, access.get());
        lent = &*held;
        held->SetSQL(QStringLiteral("select A, B from T1"));
        held->Open();
        const TRunCache::TOwnQuery nested(cache, access.get());
        EXPECT_NE(&*nested, lent);
        EXPECT_EQ(cache->MetaRow(access.get(), QStringLiteral("T1")).Cell("KEY_FIELDS").Text, QStringLiteral("A"));
        EXPECT_TRUE(held->Active());
        EXPECT_EQ(held->FieldByName(QStringLiteral("B"))->AsInteger(), 2);
    }
    {
        const TRunCache::TOwnQuery again(cache, access.get());
        EXPECT_EQ(&*again, lent);
        EXPECT_FALSE(again->Active());
        again->SetSQL(QStringLiteral("select NOSUCH from T1"));
        EXPECT_ANY_THROW(again->Open());
    }
    const TRunCache::TOwnQuery next(cache, access.get());
    next->SetSQL(QStringLiteral("select B from T1"));
    next->Open();
    EXPECT_EQ(next->GetField(0)->AsInteger(), 2);
}

TEST_F(RunCacheDb, TheLinksOfATableGoWithTheMetadataOfEitherEnd)
{
    access->ExecSQL(QStringLiteral("create table TABLELINK(PARENT varchar(30) not null, CHILD varchar(30) not null, "
                                   "KEY_FIELDS varchar(50) null, REF_FIELDS varchar(50) not null, DEL_ACT varchar(1) "
                                   "null, KIND varchar(1) null, primary key(PARENT, CHILD, REF_FIELDS))"));
    access->ExecSQL(QStringLiteral("insert into TABLELINK values('P', 'C', 'P_ID', 'P_ID', 'R', 'R')"));
    const TRunCacheScope run(access.get());
    TRunCache *cache = access->RunCache();
    const auto reads = [&] {
        mark();
        cache->ChildLinks(access.get(), QStringLiteral("C"));
        return sent(QStringLiteral("from TABLELINK"));
    };
    ASSERT_EQ(reads(), 1);
    EXPECT_EQ(cache->ChildLinks(access.get(), QStringLiteral("c")).value(0).Parent, QStringLiteral("P"));
    EXPECT_EQ(reads(), 0);
    cache->DropMetadataOf(QStringLiteral("Q"), true);
    cache->DropMetadataOf(QStringLiteral("P"));
    EXPECT_EQ(reads(), 0);
    cache->DropMetadataOf(QStringLiteral("p "), true);
    EXPECT_EQ(reads(), 1);
    access->ExecSQL(QStringLiteral("insert into TABLELINK values('Q', 'C', 'Q_ID', 'Q_ID', 'R', 'R')"));
    EXPECT_EQ(cache->ChildLinks(access.get(), QStringLiteral("C")).size(), 2);
}

} // namespace test_runcache_cpp
