// The statistical aggregates STDEV, STDEVP, VAR and VARP: the SQLite
// aggregates t_stdev, t_stdevp, t_var and t_varp over the values as floats
// (NULLs left out).  The sample forms answer NULL for fewer than two
// values, the population forms 0 for one; no value gives NULL.
#include "tsql_engine.h"

#include <cmath>
#include <sqlite3.h>

namespace tsql_statistics_cpp {

// Running mean and sum of squared deviations (Welford).
struct Acc {
    qint64 n = 0;
    double mean = 0;
    double m2 = 0;
};

void step(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto *a = static_cast<Acc *>(sqlite3_aggregate_context(ctx, sizeof(Acc)));
    if (!a)
        return;
    const double x = sqlite3_value_double(argv[0]);
    ++a->n;
    const double d = x - a->mean;
    a->mean += d / double(a->n);
    a->m2 += d * (x - a->mean);
}

// kind: bit 1 the sample form (n - 1), bit 2 the standard deviation.
template <int kind> void final(sqlite3_context *ctx)
{
    auto *a = static_cast<Acc *>(sqlite3_aggregate_context(ctx, 0));
    const bool sample = kind & 1;
    if (!a || a->n == 0 || (sample && a->n < 2)) {
        sqlite3_result_null(ctx);
        return;
    }
    const double variance = a->m2 / double(sample ? a->n - 1 : a->n);
    sqlite3_result_double(ctx, (kind & 2) ? std::sqrt(variance) : variance);
}

} // namespace tsql_statistics_cpp

namespace TSql {

void RegisterStatisticalAggregates(sqlite3 *db)
{
    using namespace tsql_statistics_cpp;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "t_stdev", 1, flags, nullptr, nullptr, step, final<3>, nullptr);
    sqlite3_create_function_v2(db, "t_stdevp", 1, flags, nullptr, nullptr, step, final<2>, nullptr);
    sqlite3_create_function_v2(db, "t_var", 1, flags, nullptr, nullptr, step, final<1>, nullptr);
    sqlite3_create_function_v2(db, "t_varp", 1, flags, nullptr, nullptr, step, final<0>, nullptr);
}

} // namespace TSql
