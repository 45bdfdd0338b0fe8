#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <gtest/gtest.h>

TEST(SqlServerStandin, Smoke)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    TSqlBatchResult r = s->Execute(QStringLiteral("select 1 as A, 'x' + 'y' B"));
    ASSERT_EQ(r.Results.size(), 1);
    EXPECT_EQ(r.Results[0].Rows[0][0].toInt(), 1);
    EXPECT_EQ(r.Results[0].Rows[0][1].toString(), QStringLiteral("xy"));
}
