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
