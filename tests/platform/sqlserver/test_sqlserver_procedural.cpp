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

TEST_F(ProceduralTest, MessagesAndResultsBeforeAnError)
{
    // Severity 10 and below is a message, not an error; @@ERROR follows the last statement.
    TSqlBatchResult info = run(QStringLiteral("raiserror('just %s', 10, 1, 'info')"));
    ASSERT_EQ(info.Messages.size(), 1);
    EXPECT_EQ(info.Messages[0].Text, QStringLiteral("just info"));
    ESqlServerError e = errorOf(QStringLiteral("raiserror('x', 16, 1) select @@error"));
    EXPECT_EQ(e.Partial().ResultSets().at(0).Rows[0][0].toInt(), 50000);
    // The CATCH block's result reaches the caller before THROW ends the batch.
    run(QStringLiteral("create procedure pFail as raiserror('inner failure', 16, 2)"));
    e = errorOf(QStringLiteral("begin try exec pFail end try begin catch select ERROR_STATE() throw end catch "
                               "select 'not reached'"));
    ASSERT_EQ(e.Partial().ResultSets().size(), 1);
    EXPECT_EQ(e.Partial().ResultSets()[0].Rows[0][0].toInt(), 2);
    e = errorOf(QStringLiteral("throw 50123, 'thrown', 3\nselect 'not reached'"));
    EXPECT_TRUE(e.Partial().ResultSets().isEmpty());
    // A trigger's rollback ends the batch: no result of the statements after it.
    run(QStringLiteral("create table R(ID int not null)"));
    run(QStringLiteral("create trigger tI_R on R for insert as\nraiserror('no', 16, 1)\nrollback transaction"));
    e = errorOf(QStringLiteral("begin tran\ninsert R values(1)\nselect 'not reached'"));
    EXPECT_TRUE(e.Partial().ResultSets().isEmpty());
    EXPECT_EQ(s->TranCount(), 0);
    // SET NOCOUNT inside a procedure ends with it: the caller's insert is counted.
    run(QStringLiteral("create procedure pQuiet as set nocount on"));
    run(QStringLiteral("create table Q(ID int not null)"));
    TSqlBatchResult counted = run(QStringLiteral("exec pQuiet insert Q values(2)"));
    ASSERT_EQ(counted.Results.size(), 1);
    EXPECT_EQ(counted.Results[0].RowsAffected, 1);
}

TEST_F(ProceduralTest, AnErrorInNestedBlocksIsReportedOnce)
{
    ESqlServerError e = errorOf(QStringLiteral("if 1 = 1 begin select * from NOPE end"));
    EXPECT_EQ(e.Errors().size(), 1);
    EXPECT_EQ(e.Partial().Messages.size(), 1);
}
