// Date parameters of the stand-in's sessions: a date is midnight of that day
// as written, whatever the local zone does at that midnight.
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace test_sqlserver_dates_cpp {

// Sets TZ for the life of the object.
class ZoneScope
{
public:
    explicit ZoneScope(const char *zone)
    {
        const char *was = std::getenv("TZ");
        hadZone_ = was != nullptr;
        if (hadZone_)
            saved_ = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (hadZone_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string saved_;
};

} // namespace test_sqlserver_dates_cpp

TEST(StandinDates, ADateParameterIsMidnightWhereTheZoneSkipsMidnight)
{
    // Summer time begins at 00:00 on the third Sunday of October: 2018-10-21
    // has no local midnight.
    test_sqlserver_dates_cpp::ZoneScope zone("BRT3BRST,M10.3.0/0,M2.3.0/0");
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    const QDate day(2018, 10, 21);
    s->Execute(QStringLiteral("create table D(V datetime null, K int null)"));
    // By name (a variable) and by position (a bound value).
    s->Execute(QStringLiteral("insert D values(@V, 1)"), QList<TSqlParam>{{QStringLiteral("V"), day}});
    s->Execute(QStringLiteral("insert D values(?, 2)"), QList<TSqlParam>{{QString(), day}});
    const TSqlBatchResult r = s->Execute(QStringLiteral("select K, convert(varchar(23), V, 121) from D where V = ? "
                                                        "and V = @V order by K"),
                                         QList<TSqlParam>{{QString(), day}, {QStringLiteral("V"), day}});
    const QList<QVariantList> rows = r.ResultSets().value(0).Rows;
    ASSERT_EQ(rows.size(), 2);
    for (const QVariantList &row : rows)
        EXPECT_EQ(row.value(1).toString(), QStringLiteral("2018-10-21 00:00:00.000")) << row.value(0).toInt();
}

// The server's clock set by a test: getdate(), current_timestamp and
// getutcdate() give that moment, also inside a trigger; an invalid moment
// gives the wall clock back.
TEST(StandinDates, TheServersClockGivesTheMomentSet)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    const QDateTime moment(QDate(2030, 6, 1), QTime(23, 15, 30));
    db->SetClock(moment);
    s->Execute(QStringLiteral("create table T(K int null, V datetime null)"));
    s->Execute(QStringLiteral("create trigger tT on T for insert as update T set V = getdate()"));
    s->Execute(QStringLiteral("insert T(K) values(1)"));
    const QString sql = QStringLiteral(
        "select convert(varchar(19), getdate(), 120), convert(varchar(19), current_timestamp, 120), "
        "datediff(minute, getutcdate(), getdate()), (select convert(varchar(19), V, 120) from T)");
    const QVariantList row = s->Execute(sql).ResultSets().value(0).Rows.value(0);
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("2030-06-01 23:15:30"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("2030-06-01 23:15:30"));
    EXPECT_EQ(row.value(2).toInt(), moment.offsetFromUtc() / 60);
    EXPECT_EQ(row.value(3).toString(), QStringLiteral("2030-06-01 23:15:30"));
    db->SetClock(QDateTime());
    const QVariantList wall = s->Execute(QStringLiteral("select datediff(second, getdate(), ?)"),
                                         QList<TSqlParam>{{QString(), QDateTime::currentDateTime()}})
                                  .ResultSets()
                                  .value(0)
                                  .Rows.value(0);
    EXPECT_LE(qAbs(wall.value(0).toInt()), 60);
}
