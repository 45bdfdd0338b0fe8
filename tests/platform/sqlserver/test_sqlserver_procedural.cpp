#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <gtest/gtest.h>

namespace test_sqlserver_procedural_cpp {

class ProceduralTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        s = db->Connect();
        run(QStringLiteral("set quoted_identifier off\nset ansi_nulls off\nset ansi_warnings off\n"
                           "set concat_null_yields_null off"));
    }

    TSqlBatchResult run(const QString &sql) { return s->Execute(sql, QList<TSqlParam>{}); }

    QVariant scalar(const QString &sql)
    {
        QList<TSqlResult> sets = run(sql).ResultSets();
        EXPECT_FALSE(sets.isEmpty()) << sql.toStdString();
        if (sets.isEmpty() || sets.last().Rows.isEmpty())
            return QVariant();
        return sets.last().Rows[0][0];
    }

    ESqlServerError errorOf(const QString &sql)
    {
        try {
            run(sql);
        } catch (const ESqlServerError &e) {
            return e;
        }
        ADD_FAILURE() << "no error: " << sql.toStdString();
        return ESqlServerError(TSqlMessage());
    }

    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TSqlSession> s;
};

} // namespace test_sqlserver_procedural_cpp

using test_sqlserver_procedural_cpp::ProceduralTest;

TEST_F(ProceduralTest, ProceduresTakeParametersDefaultsOutputAndReturn)
{
    run(QStringLiteral("create table LOG(N int not null, T varchar(20) null)"));
    run(QStringLiteral("create procedure dbo.pInner @n int, @level int output as\n"
                       "set nocount on\n"
                       "insert LOG values(@n, 'inner')\n"
                       "set @level = @@nestlevel\n"
                       "return @n * 10"));
    run(QStringLiteral("create procedure pOuter (@a int, @b varchar(10) = 'dflt', @out varchar(30) = null output)\n"
                       "as\nbegin\n"
                       "  declare @rc int, @lv int\n"
                       "  exec @rc = dbo.pInner @a, @level = @lv output\n"
                       "  set @out = @b + ':' + convert(varchar, @rc) + ':' + convert(varchar, @lv) + ':' + "
                       "convert(varchar, @@nestlevel)\n"
                       "  if @a < 0 return -1\n"
                       "  select N, T from LOG order by N\n"
                       "end"));
    TSqlBatchResult r = run(QStringLiteral("declare @o varchar(30), @rc int\n"
                                           "exec @rc = pOuter 4, @out = @o output\n"
                                           "select @o, @rc, @@nestlevel"));
    ASSERT_EQ(r.ResultSets().size(), 2);
    EXPECT_EQ(r.ResultSets()[0].Rows.size(), 1);
    const QVariantList last = r.ResultSets()[1].Rows[0];
    EXPECT_EQ(last[0].toString(), QStringLiteral("dflt:40:2:1"));
    EXPECT_EQ(last[1].toInt(), 0);
    EXPECT_EQ(last[2].toInt(), 0);
    // SET NOCOUNT inside the inner procedure ended with it: the caller's insert is counted.
    TSqlBatchResult counted = run(QStringLiteral("insert LOG values(9, 'x')"));
    ASSERT_EQ(counted.Results.size(), 1);
    EXPECT_EQ(counted.Results[0].RowsAffected, 1);
    EXPECT_EQ(scalar(QStringLiteral("declare @rc int exec @rc = pOuter -1, 'b' select @rc")).toInt(), -1);
    EXPECT_EQ(errorOf(QStringLiteral("exec pOuter")).Number(), 201);
    EXPECT_EQ(errorOf(QStringLiteral("exec pOuter 1, @nope = 2")).Number(), 8145);
    EXPECT_EQ(errorOf(QStringLiteral("exec pOuter 1, 'a', 'b', 4")).Number(), 8144);
    // Endless recursion stops at 32 levels.
    run(QStringLiteral("create procedure pLoop as exec pLoop"));
    EXPECT_EQ(errorOf(QStringLiteral("exec pLoop")).Number(), 217);
}

TEST_F(ProceduralTest, UserFunctionsScalarInlineAndMultiStatement)
{
    run(QStringLiteral("create table P(ID int not null primary key, NAME varchar(20) null, AGE int null)"));
    run(QStringLiteral("insert P values(1, 'Ivan', 30) insert P values(2, 'Anna', 17) insert P values(3, NULL, 50)"));
    run(QStringLiteral("create function dbo.fnLabel(@name varchar(20), @age int) returns varchar(40) as\n"
                       "begin\n  declare @r varchar(40)\n  if @age >= 18 set @r = isnull(@name, '?') + ' adult'\n"
                       "  else set @r = @name + ' minor'\n  return @r\nend"));
    run(QStringLiteral("create function dbo.TriggersEnabled() returns int as begin return 1 end"));
    TSqlBatchResult r = run(QStringLiteral("select ID, dbo.fnLabel(NAME, AGE) L from P where dbo.TriggersEnabled() = 1 "
                                           "order by ID"));
    ASSERT_EQ(r.ResultSets().size(), 1);
    const QList<QVariantList> rows = r.ResultSets()[0].Rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Ivan adult"));
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("Anna minor"));
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("? adult"));
    run(QStringLiteral("create function dbo.fnOlder(@age int) returns table as return (select ID, NAME from P where "
                       "AGE > @age)"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dbo.fnOlder(20) F where F.ID > 0")).toInt(), 2);
    run(QStringLiteral("create function dbo.fnRange(@n int) returns @t table(K int not null, SQ int null) as\n"
                       "begin\n  declare @i int\n  set @i = 1\n  while @i <= @n\n  begin\n"
                       "    insert @t values(@i, @i * @i)\n    set @i = @i + 1\n  end\n  return\nend"));
    EXPECT_EQ(scalar(QStringLiteral("select sum(SQ) from dbo.fnRange(3)")).toInt(), 14);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dbo.fnRange(0)")).toInt(), 0);
    // An error inside a function is the statement's error.
    run(QStringLiteral("create function dbo.fnDiv(@a int) returns int as begin return 10 / @a end"));
    EXPECT_EQ(errorOf(QStringLiteral("select dbo.fnDiv(0)")).Number(), 8134);
    EXPECT_EQ(errorOf(QStringLiteral("select dbo.fnNope(1)")).Number(), 4121);
}

TEST_F(ProceduralTest, GeneratedTriggersCheckLinksAndRollBack)
{
    // The shapes the kernel's trigger generator writes: a link check that raises a message
    // added by sp_addmessage, goto error and a rollback.
    run(QStringLiteral("exec sp_addmessage 51001, 16, 'Cannot INSERT %s because %s does not exist.', 'us_english', "
                       "false, 'replace'"));
    run(QStringLiteral("create function dbo.TriggersEnabled() returns int as begin return 1 end"));
    run(QStringLiteral("create table MASTER(ID int not null primary key)"));
    run(QStringLiteral("create table CHILD(ID int not null primary key, MASTER_ID int null, NOTE varchar(10) null, "
                       "KRN_MODIFY_DATE datetime null)"));
    run(QStringLiteral("create table KRN_SYS_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null, ACTION "
                       "varchar(1) not null)"));
    run(QStringLiteral(
        "create trigger tI_CHILD on CHILD for INSERT as\nbegin\ndeclare  @numrows int,\n         @nullcnt int,\n"
        "         @validcnt int,\n         @errno   int,\n         @errmsg  varchar(255),\n"
        "         @errchild  varchar(255),\n         @errparent  varchar(255)\n"
        "set @numrows = @@rowcount\nif @numrows = 0 or dbo.TriggersEnabled() = 0\n  return\nselect @nullcnt = 0\n"
        "select @validcnt = count(*) from inserted I\n  left join MASTER Z with (nolock)\n    on Z.ID = I.MASTER_ID\n"
        "  where (I.MASTER_ID is null) or Z.ID is not null\nif @validcnt != @numrows\nbegin\n"
        "  select @errno = 51001, @errchild = 'CHILD', @errparent = 'MASTER'\n  goto error\nend\n\n"
        "return\n\nusererror:\n  raiserror (100000, 16, 1, @errmsg)\n  rollback transaction\n  return\n\n"
        "error:\n  raiserror (@errno, 16, 1, @errchild, @errparent)\n  rollback transaction\nend"));
    run(QStringLiteral(
        "create trigger tU_CHILD on CHILD for UPDATE as\nbegin\ndeclare @numrows int\nset @numrows = @@rowcount\n"
        "if TRIGGER_NESTLEVEL(OBJECT_ID('tU_CHILD')) > 1\n  return\n"
        "update t set KRN_MODIFY_DATE = GetDate() from CHILD t, inserted i, deleted d\n"
        "where t.ID = i.ID\n  and i.ID = d.ID\n"
        "if update(NOTE)\n  insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, ACTION) select 'CHILD', ID, 'U' from deleted\n"
        "end"));
    run(QStringLiteral("insert MASTER values(1)"));
    TSqlBatchResult ok = run(QStringLiteral("insert CHILD(ID, MASTER_ID) values(1, 1) insert CHILD(ID, MASTER_ID) values(2, NULL)"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CHILD")).toInt(), 2);
    // A child without its master: the message with its arguments, the batch ends, nothing stays.
    ESqlServerError e = errorOf(QStringLiteral("begin tran\ninsert CHILD(ID) values(10)\n"
                                               "insert CHILD(ID, MASTER_ID) values(3, 99)\nselect 'not reached'"));
    EXPECT_EQ(e.Number(), 51001);
    EXPECT_EQ(e.Errors().first().Text, QStringLiteral("Cannot INSERT CHILD because MASTER does not exist."));
    EXPECT_TRUE(e.Partial().ResultSets().isEmpty());
    EXPECT_EQ(s->TranCount(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CHILD")).toInt(), 2);
    // The update trigger sees inserted and deleted, UPDATE(col), and its own update does not recurse.
    run(QStringLiteral("update CHILD set NOTE = 'n' where ID = 1"));
    EXPECT_TRUE(scalar(QStringLiteral("select KRN_MODIFY_DATE from CHILD where ID = 1")).isValid());
    EXPECT_FALSE(scalar(QStringLiteral("select KRN_MODIFY_DATE from CHILD where ID = 2")).isValid());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KRN_SYS_TRACE where REC_ID = 1")).toInt(), 1);
    run(QStringLiteral("update CHILD set MASTER_ID = 1 where ID = 2"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KRN_SYS_TRACE")).toInt(), 1);
    // A disabled trigger does not fire.
    run(QStringLiteral("alter table CHILD disable trigger all"));
    run(QStringLiteral("insert CHILD(ID, MASTER_ID) values(5, 99)"));
    run(QStringLiteral("alter table CHILD enable trigger tI_CHILD"));
    EXPECT_EQ(errorOf(QStringLiteral("insert CHILD(ID, MASTER_ID) values(6, 98)")).Number(), 51001);
}

TEST_F(ProceduralTest, ReadOnlyTraceTableAndDeleteCascadeTriggers)
{
    run(QStringLiteral("create table KRN_SYS_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null)"));
    run(QStringLiteral("create trigger tUD_KRN_SYS_TRACE on KRN_SYS_TRACE for update, delete as\n"
                       "raiserror('Table KRN_SYS_TRACE is read only.', 16, 1)\nrollback transaction"));
    run(QStringLiteral("insert KRN_SYS_TRACE values('T', 1)"));
    ESqlServerError e = errorOf(QStringLiteral("delete KRN_SYS_TRACE"));
    EXPECT_EQ(e.Number(), 50000);
    EXPECT_EQ(e.Errors().first().Text, QStringLiteral("Table KRN_SYS_TRACE is read only."));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KRN_SYS_TRACE")).toInt(), 1);
    // A delete trigger that cascades fires the child's trigger in turn (nested triggers).
    run(QStringLiteral("create table A(ID int not null) create table B(A_ID int not null) create table C(B_A_ID int)"));
    run(QStringLiteral("create trigger tD_A on A for delete as delete B from deleted, B where deleted.ID = B.A_ID"));
    run(QStringLiteral("create trigger tD_B on B for delete as\n"
                       "insert C select A_ID from deleted\nselect @@rowcount"));
    run(QStringLiteral("insert A values(1) insert A values(2) insert B values(1) insert B values(1) insert B values(2)"));
    TSqlBatchResult r = run(QStringLiteral("delete A where ID = 1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from B")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from C where B_A_ID = 1")).toInt(), 2);
}

TEST_F(ProceduralTest, RaiserrorTryCatchAndThrow)
{
    run(QStringLiteral("exec sp_addmessage 51002, 16, 'Cannot DELETE %s because %s exists.'"));
    const struct
    {
        const char *sql;
        int number;
        const char *text;
    } cases[] = {
        {"raiserror('Value %d of %s: %5s|%-4d|%05d', 16, 1, 42, 'name', 'ab', 7, 3)", 50000,
         "Value 42 of name:    ab|7   |00003"},
        {"raiserror(51002, 16, 1, 'A', 'B')", 51002, "Cannot DELETE A because B exists."},
        {"declare @m varchar(50) select @m = 'from %s' raiserror(@m, 16, 1, NULL) with nowait, log", 50000,
         "from (null)"},
        {"raiserror 51001 'old style text'", 51001, "old style text"},
        {"raiserror(51009, 16, 1)", 18054, nullptr},
    };
    for (const auto &c : cases) {
        ESqlServerError e = errorOf(QString::fromLatin1(c.sql));
        EXPECT_EQ(e.Number(), c.number) << c.sql;
        if (c.text) {
            EXPECT_EQ(e.Errors().first().Text, QString::fromLatin1(c.text)) << c.sql;
        }
    }
    // Severity 10 and below is a message, not an error; @@ERROR follows the last statement.
    TSqlBatchResult info = run(QStringLiteral("raiserror('just %s', 10, 1, 'info')"));
    ASSERT_EQ(info.Messages.size(), 1);
    EXPECT_EQ(info.Messages[0].Text, QStringLiteral("just info"));
    ESqlServerError e = errorOf(QStringLiteral("raiserror('x', 16, 1) select @@error"));
    EXPECT_EQ(e.Partial().ResultSets().at(0).Rows[0][0].toInt(), 50000);
    // TRY/CATCH: the error is handled, not reported.
    TSqlBatchResult caught = run(QStringLiteral(
        "begin try\n  select 1/0\n  select 'not reached'\nend try\nbegin catch\n"
        "  select ERROR_NUMBER(), ERROR_MESSAGE(), ERROR_SEVERITY()\nend catch\nselect ERROR_NUMBER()"));
    ASSERT_EQ(caught.ResultSets().size(), 2);
    EXPECT_EQ(caught.ResultSets()[0].Rows[0][0].toInt(), 8134);
    EXPECT_EQ(caught.ResultSets()[0].Rows[0][1].toString(), QStringLiteral("Divide by zero error encountered."));
    EXPECT_FALSE(caught.ResultSets()[1].Rows[0][0].isValid());
    // Errors of a called procedure reach the caller's CATCH; THROW rethrows and ends the batch.
    run(QStringLiteral("create procedure pFail as raiserror('inner failure', 16, 2)"));
    e = errorOf(QStringLiteral("begin try exec pFail end try begin catch select ERROR_STATE() throw end catch "
                               "select 'not reached'"));
    EXPECT_EQ(e.Number(), 50000);
    EXPECT_EQ(e.Partial().ResultSets().size(), 1);
    e = errorOf(QStringLiteral("throw 50123, 'thrown', 3\nselect 'not reached'"));
    EXPECT_EQ(e.Number(), 50123);
    EXPECT_TRUE(e.Partial().ResultSets().isEmpty());
    // A construct the stand-in lacks is never caught away.
    EXPECT_EQ(errorOf(QStringLiteral("begin try waitfor delay '0:0:1' end try begin catch select 1 end catch")).Number(),
              50999);
}

TEST_F(ProceduralTest, CursorsWalkRows)
{
    run(QStringLiteral("create table METATABLE(TABLE_NAME varchar(30) not null, OBJECT_KIND varchar(1) null)"));
    run(QStringLiteral("create table T1(ID int null) create table T2(ID int null)"));
    run(QStringLiteral("insert METATABLE values('T1', 'T') insert METATABLE values('T2', 'T') "
                       "insert METATABLE values('GONE', 'T') insert METATABLE values('V1', 'V')"));
    // The grant loop of the kernel upgrade: a cursor over the tables that exist.
    run(QStringLiteral(
        "declare @name varchar(30)\n"
        "declare c cursor local fast_forward for\n"
        "  select TABLE_NAME from METATABLE where OBJECT_KIND = 'T' and object_id(TABLE_NAME) is not null "
        "order by TABLE_NAME\n"
        "open c\nfetch next from c into @name\nwhile @@fetch_status = 0\nbegin\n"
        "  exec('grant alter on ' + @name + ' to PUBLIC')\n  fetch next from c into @name\nend\n"
        "close c\ndeallocate c"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys.objects where name in ('T1', 'T2')")).toInt(), 2);
    // A local cursor goes with its batch; a global one stays until deallocated.
    EXPECT_EQ(errorOf(QStringLiteral("open c")).Number(), 16916);
    run(QStringLiteral("declare g cursor scroll for select TABLE_NAME from METATABLE order by TABLE_NAME open g"));
    EXPECT_EQ(scalar(QStringLiteral("fetch last from g")).toString(), QStringLiteral("V1"));
    EXPECT_EQ(scalar(QStringLiteral("fetch prior from g")).toString(), QStringLiteral("T2"));
    EXPECT_EQ(scalar(QStringLiteral("fetch absolute 1 from g")).toString(), QStringLiteral("GONE"));
    EXPECT_EQ(errorOf(QStringLiteral("declare @a varchar(9), @b int fetch next from g into @a, @b")).Number(), 16924);
    EXPECT_EQ(errorOf(QStringLiteral("open g")).Number(), 16905);
    run(QStringLiteral("close g"));
    EXPECT_EQ(errorOf(QStringLiteral("fetch next from g")).Number(), 16917);
    run(QStringLiteral("deallocate g"));
    EXPECT_EQ(errorOf(QStringLiteral("deallocate g")).Number(), 16916);
    EXPECT_EQ(errorOf(QStringLiteral("declare f cursor forward_only for select 1 open f fetch prior from f")).Number(),
              16911);
}

TEST_F(ProceduralTest, ForeignKeysChecksAndDescendingKeys)
{
    run(QStringLiteral("create table M(ID int not null primary key, CODE varchar(5) null)"));
    run(QStringLiteral("create table D(ID int not null, M_ID int null constraint FK_D_M references M(ID), "
                       "QTY int null check (QTY >= 0))"));
    run(QStringLiteral("insert M values(1, 'a') insert D values(1, 1, 5) insert D values(2, NULL, NULL)"));
    ESqlServerError e = errorOf(QStringLiteral("insert D values(3, 7, 1)"));
    EXPECT_EQ(e.Number(), 547);
    EXPECT_EQ(e.Errors().first().Text,
              QStringLiteral("The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_D_M\". The conflict "
                             "occurred in database \"standin\", table \"dbo.M\", column 'ID'."));
    e = errorOf(QStringLiteral("update D set QTY = -1 where ID = 1"));
    EXPECT_EQ(e.Number(), 547);
    EXPECT_TRUE(e.Errors().first().Text.contains(QStringLiteral("CHECK constraint"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Errors().first().Text.contains(QStringLiteral("column 'QTY'")));
    e = errorOf(QStringLiteral("delete M where ID = 1"));
    EXPECT_EQ(e.Errors().first().Text,
              QStringLiteral("The DELETE statement conflicted with the REFERENCE constraint \"FK_D_M\". The conflict "
                             "occurred in database \"standin\", table \"dbo.D\", column 'M_ID'."));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from M")).toInt(), 1);
    EXPECT_EQ(errorOf(QStringLiteral("drop table M")).Number(), 3726);
    // ALTER TABLE: existing rows are checked unless WITH NOCHECK; NOCHECK CONSTRAINT switches one off.
    run(QStringLiteral("insert M values(2, 'zz')"));
    EXPECT_EQ(errorOf(QStringLiteral("alter table M add constraint CK_M_CODE check (len(CODE) = 1)")).Number(), 547);
    run(QStringLiteral("alter table M with nocheck add constraint CK_M_CODE check (len(CODE) = 1)"));
    EXPECT_EQ(errorOf(QStringLiteral("insert M values(3, 'yy')")).Number(), 547);
    run(QStringLiteral("alter table M nocheck constraint CK_M_CODE"));
    run(QStringLiteral("insert M values(3, 'yy')"));
    run(QStringLiteral("alter table M check constraint all"));
    EXPECT_EQ(errorOf(QStringLiteral("insert M values(4, 'yy')")).Number(), 547);
    EXPECT_EQ(scalar(QStringLiteral("select type_desc from sys.objects where name = 'FK_D_M'")).toString(),
              QStringLiteral("FOREIGN_KEY_CONSTRAINT"));
    run(QStringLiteral("alter table D drop constraint FK_D_M"));
    run(QStringLiteral("insert D values(3, 7, 1)"));
    // Descending index keys.
    run(QStringLiteral("create index IX_D on D(M_ID desc, ID)"));
    EXPECT_EQ(scalar(QStringLiteral("select indexkey_property(object_id('D'), 2, 1, 'IsDescending')")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select indexkey_property(object_id('D'), 2, 2, 'IsDescending')")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select index_col('D', 2, 1)")).toString(), QStringLiteral("M_ID"));
}

// Names holding "%n" and type names that are not types: the translation to
// SQLite keeps the one and refuses the other.
TEST_F(ProceduralTest, NamesWithPlaceholdersReadTheirOwnColumnAndCraftedTypesAreRefused)
{
    run(QStringLiteral("create table U([a%3] int, a8 int, [c%3] varchar(10), c20 varchar(10))\n"
                       "insert U values(5, 7, 'mine', 'other')"));
    // A comparison with a conversion: the bracketed name stays as written.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from U where [a%3] = '5'")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select convert(varchar(5), [a%3]) from U")).toString(), QStringLiteral("5"));
    EXPECT_EQ(scalar(QStringLiteral("select isnull([c%3], 'x') from U")).toString(), QStringLiteral("mine"));
    run(QStringLiteral("update U set [a%3] = '6'"));
    EXPECT_EQ(scalar(QStringLiteral("select a8 from U")).toInt(), 7);
    run(QStringLiteral("alter table U alter column [c%3] varchar(20)"));
    EXPECT_EQ(scalar(QStringLiteral("select [c%3] from U")).toString(), QStringLiteral("mine"));
    run(QStringLiteral("alter table U add [d%3] varchar(10) not null default 'dflt'"));
    EXPECT_EQ(scalar(QStringLiteral("select [d%3] from U")).toString(), QStringLiteral("dflt"));

    // A parameter or return type must be a type; nothing of it reaches SQLite.
    const QString crafted = QStringLiteral("[int'', (select count(*) from sqlite_master), 0, 0, 0, '']");
    EXPECT_EQ(errorOf(QStringLiteral("create function dbo.fnX(@p %1) returns int as begin return 1 end").arg(crafted))
                  .Number(),
              2715);
    EXPECT_EQ(errorOf(QStringLiteral("create function dbo.fnY(@p int) returns %1 as begin return @p end").arg(crafted))
                  .Number(),
              2715);
    EXPECT_EQ(errorOf(QStringLiteral("create procedure pX @p %1 as select @p").arg(crafted)).Number(), 2715);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sysobjects where name in ('fnX', 'fnY', 'pX')")).toInt(), 0);
    run(QStringLiteral("create function dbo.fnZ(@p int) returns int as begin return @p + 1 end"));
    EXPECT_EQ(errorOf(QStringLiteral("alter function dbo.fnZ(@p %1) returns int as begin return 1 end").arg(crafted))
                  .Number(),
              2715);
    EXPECT_EQ(scalar(QStringLiteral("select dbo.fnZ('41')")).toInt(), 42);
}
