// Duration texts: minute counts as days, hours and minutes of an 8-hour
// working day, in edit text, display text, typed text and SQL.
#include "orv_lib/proto/durationdata.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <gtest/gtest.h>

TEST(DurationData, TextsBothWays)
{
    TdmDurationData *d = dmDurationData();
    EXPECT_EQ(dmDurationData(), d);
    EXPECT_THROW(TdmDurationData(), EDBKernelUserAbort);
    // The unit words come from the module's text set.
    EXPECT_EQ(d->lcDuration->Consts()->Count(), 3);
    EXPECT_EQ(d->DaysWord, d->lcDuration->GetConst(1));
    EXPECT_EQ(d->MinutesWord, QStringLiteral("мин."));
    EXPECT_EQ(d->MinutesToText(0, true), QString());
    EXPECT_EQ(d->MinutesToText(545, true), QStringLiteral("1 дн. 1 ч. 5 мин."));
    EXPECT_EQ(d->MinutesToText(545, false), QStringLiteral("_11_5"));
    EXPECT_EQ(d->MinutesToText(60, true), QStringLiteral("1 ч. "));
    EXPECT_EQ(d->MinutesToText(480, true), QStringLiteral("1 дн. "));
    EXPECT_EQ(d->MinutesToText(-30, false), QStringLiteral("-___30"));
    EXPECT_EQ(d->TextToMinutes(QStringLiteral("1 дн. 9 ч. 70 мин.")), 1090);
    EXPECT_EQ(d->TextToMinutes(QStringLiteral("_11_5")), 545);
    EXPECT_EQ(d->TextToMinutes(QStringLiteral("-___30")), -30);
    EXPECT_EQ(d->TextToMinutes(QStringLiteral("150 дн. 1 ч.")), 99 * 480 + 60);
    EXPECT_EQ(TdmDurationData::PresetMinutes(21), 9600.0);
    EXPECT_EQ(TdmDurationData::PresetMinutes(22), 0.0);
    EXPECT_EQ(TdmDurationData::PresetMinutes(-1), 0.0);
    EXPECT_EQ(d->DurationMask(), QStringLiteral("99\\ \\д\\н\\.\\ 9\\ \\ч\\.\\ 99\\ \\м\\и\\н\\.;0;_"));
}

TEST(DurationData, SqlExpressionFormatsLikeTheClient)
{
    TdmDurationData *d = dmDurationData();
    InstallDurationSqlMacro();
    ASSERT_TRUE(bool(DurationToSqlFunc()));
    EXPECT_EQ(DurationToSqlFunc()(QStringLiteral(" %1 "), QStringLiteral(" ")), d->DurationToSql(QStringLiteral(" %1 "), QStringLiteral(" ")));
    SetDurationToSqlFunc(nullptr);
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    s->Execute(QStringLiteral("create table D(M int)"));
    for (int m : {0, 5, 59, 60, 65, 480, 545, 1000})
        s->Execute(QStringLiteral("insert into D values (%1)").arg(m));
    const auto sets = s->Execute(QStringLiteral("select M, ") + d->DurationToSql(QStringLiteral("M"), QStringLiteral("\r\n")) +
                                 QStringLiteral(" as T from D")).ResultSets();
    ASSERT_EQ(sets.size(), 1);
    for (const auto &row : sets.first().Rows)
        EXPECT_EQ(row.at(1).toString().trimmed(), d->MinutesToText(row.at(0).toInt(), true).trimmed()) << row.at(0).toInt();
}
