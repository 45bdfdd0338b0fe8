/*
 * Checks that database calls reach the routines registered for the exact class of the object
 * passed in. Lambdas registered for two unrelated classes answer the calls, and those for the
 * first also append to a log whose order is compared at the end. A class without routines, or a
 * null object, gets a quiet default instead of an error. The registry outlives a single test, so
 * it is cleared at both ends.
 */
#include "orv_lib/common/data/dbcomponent.h"

#include <gtest/gtest.h>

namespace {

class AccessA : public TObject
{
};
class AccessB : public TObject
{
};
class AccessA2 : public AccessA
{
};

// These pointers are compared but never dereferenced. The 0x1000 base keeps them non-null and
// distinct: fakeSet(2) is 0x1002.
TDataSet *fakeSet(int n) { return reinterpret_cast<TDataSet *>(quintptr(0x1000 + n)); }

} // namespace

TEST(DBComponent, DispatchByExactClass)
{
    ClearDBComponentRegistry();
    AccessA a;
    EXPECT_EQ(DBOpenQuery(&a, QStringLiteral("select 1")), nullptr); // nothing registered yet
    QStringList log;
    RegisterDBComponent<AccessA>(
        [&](TObject *, const QString &sql, const QVariantList &p, const TDBParamTypes &t) {
            log << QStringLiteral("A open %1 %2 %3").arg(sql).arg(p.size()).arg(t.size());
            return fakeSet(1);
        },
        [&](TObject *, const QString &sql, const QVariantList &, const TDBParamTypes &) {
            log << QStringLiteral("A exec ") + sql;
            return true;
        },
        [&](TObject *, int kind) { log << QStringLiteral("A tran %1").arg(kind); });
    RegisterDBComponent<AccessB>(
        [&](TObject *, const QString &, const QVariantList &, const TDBParamTypes &) { return fakeSet(2); },
        [&](TObject *, const QString &, const QVariantList &, const TDBParamTypes &) { return false; }, nullptr);
    // A second registration keeps the first routines.
    RegisterDBComponent<AccessA>(nullptr, nullptr, nullptr);

    AccessB b;
    AccessA2 sub;
    EXPECT_EQ(DBOpenQueryEx(&a, QStringLiteral("q"), {1, 2}, {3, 3}), fakeSet(1));
    EXPECT_EQ(DBOpenQuery(&b, QStringLiteral("q")), fakeSet(2));
    EXPECT_EQ(DBOpenQuery(&a, QStringLiteral("q")), fakeSet(1)); // the cache follows the class
    EXPECT_TRUE(DBExecSQL(&a, QStringLiteral("x")));
    EXPECT_FALSE(DBExecSQL(&b, QStringLiteral("x")));
    DBTransaction(&a, dbtCommit);
    DBTransaction(&b, dbtBegin); // no routine: nothing
    // AccessA2 derives from a registered class and still finds no routine, because the lookup does
    // not climb to base classes.
    EXPECT_EQ(DBOpenQuery(&sub, QStringLiteral("q")), nullptr);
    EXPECT_FALSE(DBExecSQL(&sub, QStringLiteral("q")));
    EXPECT_FALSE(DBExecSQL(nullptr, QStringLiteral("q")));
    EXPECT_EQ(log, (QStringList{QStringLiteral("A open q 2 2"), QStringLiteral("A open q 0 0"), QStringLiteral("A exec x"),
                                QStringLiteral("A tran 1")}));
    ClearDBComponentRegistry();
}
