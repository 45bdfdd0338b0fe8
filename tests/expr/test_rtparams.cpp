// Run-time parameters by level and language constants on the stand-in.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/macroinfo.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/expr/langconsts.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include "tests/dbkernel/meta_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/query_rows.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_rtparams_cpp {

// Each test gets its own in-memory server, registered under "rttest", filled with one small user,
// level and parameter model and reached through a connected TDBAccess. The parameter values and
// the language constants are reached through global functions and both work over this access, so
// SetUp installs the loader last and TearDown detaches them before the access goes. Tests change
// rows behind the caches with raw(), read stored rows back with value() and count the queries made
// with journalCount().
class RtParamsDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters here: the server has to exist and be registered before the access can
        // be pointed at it by name, and the tables and rows must be in place before Connect.
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("rttest"), db);
        access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, QStringLiteral("rttest"), db->DatabaseName());
        access->UserTableName = QStringLiteral("MEDECINS");
        // Language 2 picks the #rus# part of a language constant and language 1 the #fra# part;
        // LanguageConstants switches between them.
        access->Language = 2;
        access->CacheFolder = cacheDir.path();
        // The key pools start at 100 and 500, so an id above those shows that it came from the
        // pool. The user rows form one chain: post 100 belongs to department 5 and doctor 7,
        // department 5 to organisation 9, and doctor 7 has role 3.
        raw(QStringLiteral(
            "create table VERSION(MODULE varchar(30), VERSION int)\n"
            "create table CACHESYS(ALIAS varchar(60), VERSION int)\n"
            "create table ID_VALUES(KEY_NAME varchar(60), LAST_VALUE int)\n"
            "insert into ID_VALUES values ('RT_PARAMS', 100)\n"
            "insert into ID_VALUES values ('RT_PARAMS_VALUES', 500)\n"
            "create table MEDECINS(MEDECINS_ID int not null primary key, LOGIN varchar(30))\n"
            "create table MEDDEP(MEDDEP_ID int, MEDECINS_PROFILE_ID int, FM_DEP_ID int, MEDECINS_ID int)\n"
            "create table FM_DEP(FM_DEP_ID int, MAIN_ORG_ID int)\n"
            "create table RT_USER(RT_USER_ID int, MEDECINS_ID int, RT_ROLE_ID int)\n"
            "insert into MEDDEP values (100, 0, 5, 7)\ninsert into FM_DEP values (5, 9)\n"
            "insert into RT_USER values (1, 7, 3)\n"
            "create table RT_LEVELS(RT_LEVELS_ID int, TYPE_LEVEL int, CODE varchar(30), PRIORITY int, FM_ORG int, "
            "FM_DEP int, RT_ROLE int, MEDECINS_TU int, MEDDEP int, MEDECINS int)\n"
            "create table RT_PARAMS(RT_PARAMS_ID int, CODE varchar(60), LABEL varchar(100), DESCRIPTION text, "
            "PARAM_TYPE int, PARAM_SOURCE varchar(10), TYPE_CUSTOM text, ARCHIVE int)\n"
            "create table RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID int, RT_PARAMS_ID int, RT_LEVELS_ID int, "
            "DATE_FROM datetime, FM_ORG_ID int, FM_DEP_ID int, RT_ROLE_ID int, MEDECINS_TU_ID int, MEDDEP_ID int, "
            "MEDECINS_ID int, EXPRESSION text, EXPRESSION_NUM float, EXPRESSION_DATE datetime, EXPRESSION_BIT bit, "
            "IS_FORMULA int, IS_CALC_ONETIME int, ARCHIVE int)\n"
            "create table RT_PARAMS_LW(RT_PARAMS_ID int, RT_LEVELS_ID int, PRIORITY int)\n"
            "create table LANG_CONST(LANG_CONST_ID int, CODE varchar(60), VALUE text)"));
        // The value chosen for a code and a user context: matching context,
        // highest level priority (the parameter's own first), latest date.
        raw(QStringLiteral(
            "create function dbo.GetRtParamInternal(@code varchar(60), @filial int, @role int, @dep int, @med int, "
            "@meddep int, @medProfile int) returns int\n"
            "as\nbegin\n"
            "  declare @id int\n"
            "  select top 1 @id = v.RT_PARAMS_VALUES_ID\n"
            "  from RT_PARAMS_VALUES v\n"
            "  join RT_PARAMS p on p.RT_PARAMS_ID = v.RT_PARAMS_ID\n"
            "  join RT_LEVELS l on l.RT_LEVELS_ID = v.RT_LEVELS_ID\n"
            "  left join RT_PARAMS_LW w on w.RT_PARAMS_ID = v.RT_PARAMS_ID and w.RT_LEVELS_ID = v.RT_LEVELS_ID\n"
            "  where p.CODE = @code and isnull(p.ARCHIVE, 0) = 0 and isnull(v.ARCHIVE, 0) = 0\n"
            "    and v.DATE_FROM <= getdate()\n"
            "    and (@filial is null or v.FM_ORG_ID is null or v.FM_ORG_ID = @filial)\n"
            "    and (@role is null or v.RT_ROLE_ID is null or v.RT_ROLE_ID = @role)\n"
            "    and (@dep is null or v.FM_DEP_ID is null or v.FM_DEP_ID = @dep)\n"
            "    and (@med is null or v.MEDECINS_ID is null or v.MEDECINS_ID = @med)\n"
            "    and (@meddep is null or v.MEDDEP_ID is null or v.MEDDEP_ID = @meddep)\n"
            "    and (@medProfile is null or v.MEDECINS_TU_ID is null or v.MEDECINS_TU_ID = @medProfile)\n"
            "  order by isnull(w.PRIORITY, l.PRIORITY) desc, v.DATE_FROM desc\n"
            "  return @id\n"
            "end"));
        // P1 has six values that differ in one respect each. Rows 10, 11 and 12 sit on the system
        // level with different start dates, the last in 2999; rows 20 and 21 belong to departments
        // 5 and 6; row 30 belongs to doctor 7. The level priorities are 0, 10 and 20, so a more
        // specific match outranks a later date.
        raw(QStringLiteral(
            "insert into RT_LEVELS values (1, 0, 'CORE_SYS', 0, 0, 0, 0, 0, 0, 0)\n"
            "insert into RT_LEVELS values (2, 1, 'DEP', 10, 0, 1, 0, 0, 0, 0)\n"
            "insert into RT_LEVELS values (3, 2, 'DOC', 20, 0, 0, 0, 0, 0, 1)\n"
            "insert into RT_LEVELS values (4, 3, 'O''Brien', 5, 0, 0, 0, 0, 0, 0)\n"
            "insert into RT_PARAMS(RT_PARAMS_ID, CODE, PARAM_TYPE) values (1, 'P1', 5)\n"
            "insert into RT_PARAMS(RT_PARAMS_ID, CODE, PARAM_TYPE) values (2, 'TXT', 1)\n"
            "insert into RT_PARAMS(RT_PARAMS_ID, CODE, PARAM_TYPE, TYPE_CUSTOM) values (3, "
            "'PROTECTED_DATA_CATEGORY', 8, '1=Diagnoses,x=Bad,2=Infections,-1=None')\n"
            "insert into RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID, RT_PARAMS_ID, RT_LEVELS_ID, DATE_FROM, EXPRESSION_NUM) "
            "values (10, 1, 1, '2000-01-01', 1)\n"
            "insert into RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID, RT_PARAMS_ID, RT_LEVELS_ID, DATE_FROM, EXPRESSION_NUM) "
            "values (11, 1, 1, '2001-01-01', 2)\n"
            "insert into RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID, RT_PARAMS_ID, RT_LEVELS_ID, DATE_FROM, EXPRESSION_NUM) "
            "values (12, 1, 1, '2999-01-01', 99)\n"
            "insert into RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID, RT_PARAMS_ID, RT_LEVELS_ID, DATE_FROM, FM_DEP_ID, "
            "EXPRESSION_NUM) values (20, 1, 2, '2000-01-01', 5, 3)\n"
            "insert into RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID, RT_PARAMS_ID, RT_LEVELS_ID, DATE_FROM, FM_DEP_ID, "
            "EXPRESSION_NUM) values (21, 1, 2, '2000-01-01', 6, 4)\n"
            "insert into RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID, RT_PARAMS_ID, RT_LEVELS_ID, DATE_FROM, MEDECINS_ID, "
            "EXPRESSION_NUM) values (30, 1, 3, '2000-01-01', 7, 5)\n"
            "insert into RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID, RT_PARAMS_ID, RT_LEVELS_ID, DATE_FROM, EXPRESSION, "
            "EXPRESSION_BIT, IS_FORMULA, IS_CALC_ONETIME) values (40, 2, 1, '2000-01-01', 'abc', 1, 1, 1)\n"
            "insert into LANG_CONST values (1, 'HELLO', '#rus#Привет#fra#Bonjour')\n"
            "insert into LANG_CONST values (2, 'ONLYRU', '#rus#Только')"));
        access->Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, which therefore has to cope with a loader that was never installed.
        ASSERT_TRUE(access->GetConnected());
        // The factory captures the fixture and hands its loader a borrowed access pointer, so
        // neither may be used after the test; TearDown takes the factory out again.
        SetRtParamLoader([this] {
            return new TSQLPrmDataLoader(access.get());
        }, nullptr);
    }
    // The loader and the language constants point to the access, so both let go of it before
    // access.reset(). Clearing the constants also drops the texts read by this test, since the
    // next one reaches the same object.
    void TearDown() override
    {
        SetRtParamLoader({}, nullptr);
        LangConsts().SetAccess(nullptr);
        LangConsts().Clear();
        access.reset();
        UnregisterStandinDatabase(QStringLiteral("rttest"));
    }
    // Runs a batch in a session of its own, past the access and its caches. A test that changes a
    // parameter this way must call Invalidate before it reads the value again.
    void raw(const QString &sql)
    {
        auto s = db->Connect();
        s->Execute(sql);
    }
    // Reads straight from the server, so it shows what was really stored and not what a cache
    // remembers.
    QVariant value(const QString &sql) { return test_support::Value(*db, sql); }
    // Counts the journal entries that contain the text, ignoring case. The count covers the whole
    // journal so far, the fixture's own statements included where they are logged, so tests take a
    // number first and compare with it afterwards.
    int journalCount(const QString &text)
    {
        int n = 0;
        for (const TSqlJournalEntry &e : db->Journal())
            if (e.Statement.contains(text, Qt::CaseInsensitive))
                ++n;
        return n;
    }

    // Declared first and so destroyed last: the folder is removed only after the access that was
    // given its path is gone.
    QTemporaryDir cacheDir;
    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TDBAccess> access;
};

} // namespace test_rtparams_cpp

using test_rtparams_cpp::RtParamsDb;

TEST_F(RtParamsDb, ValuesByLevelPriorityDateAndContext)
{
    // Without a post, rows 10 and 11 compete at priority 0 and the later start wins, which gives
    // 2; row 12 has not begun. In the SQL function a null argument switches its test off, so a
    // null @med would let row 30 in and give 5 instead.
    TRtParamVals &vals = RtParamVals();
    // No post: context-free rows only; the latest that has begun.
    EXPECT_EQ(vals.GetNumber(QStringLiteral(" P1 ")), 2);
    // An unknown code is not an error: it reads as 0 or as an empty text.
    EXPECT_EQ(vals.GetNumber(QStringLiteral("UNKNOWN")), 0);
    EXPECT_EQ(vals.GetExpressionText(QStringLiteral("UNKNOWN")), QString());
    // The cache answers a second read without a query.
    const int before = journalCount(QStringLiteral("GetRtParamInternal"));
    // The first read asked for " P1 " with spaces and this one for "P1". No new query means that
    // both spellings share one cache entry.
    EXPECT_EQ(vals.GetNumber(QStringLiteral("P1")), 2);
    EXPECT_EQ(journalCount(QStringLiteral("GetRtParamInternal")), before);

    // A post of department 5 for doctor 7: the doctor's level wins.
    access->MedDepartmentID = 100;
    // Nothing is invalidated here although 2 was cached, so the values follow a change of post by
    // themselves. Rows 11, 20 and 30 now match with priorities 0, 10 and 20, and row 30 gives 5;
    // row 21 is out because its department is 6.
    EXPECT_EQ(vals.GetNumber(QStringLiteral("P1")), 5);
    // The cast holds because the fixture's factory creates no other loader class. The context is
    // the chain from SetUp, followed from post 100.
    auto *loader = static_cast<TSQLPrmDataLoader *>(vals.Loader());
    EXPECT_EQ(loader->Context.DepId, 5);
    EXPECT_EQ(loader->Context.FilialId, 9);
    EXPECT_EQ(loader->Context.RoleID, 3);
    EXPECT_EQ(loader->Context.MedId, 7);
    // Archived: the department's value; the parameter's own priority for a
    // level overrides the level's.
    raw(QStringLiteral("update RT_PARAMS_VALUES set ARCHIVE = 1 where RT_PARAMS_VALUES_ID = 30"));
    // The update went past the cache, so the entry for this code and column has to be dropped.
    // With row 30 archived the best match is row 20 at priority 10, which gives 3.
    vals.Invalidate(QStringLiteral("P1"), QStringLiteral("EXPRESSION_NUM"));
    EXPECT_EQ(vals.GetNumber(QStringLiteral("P1")), 3);
    raw(QStringLiteral("update RT_PARAMS_VALUES set ARCHIVE = 0 where RT_PARAMS_VALUES_ID = 30\n"
                       "insert into RT_PARAMS_LW values (1, 2, 30)"));
    // The expected value is the same as before, so only this call makes the next read a fresh
    // choice. Row 30 is back at priority 20, but RT_PARAMS_LW lifts level 2 from 10 to 30 for this
    // parameter, and row 20 wins again.
    vals.Invalidate(QStringLiteral("P1"), QStringLiteral("EXPRESSION_NUM"));
    EXPECT_EQ(vals.GetNumber(QStringLiteral("P1")), 3);
    // Back to no post: the cache was emptied.
    access->MedDepartmentID = 0;
    vals.SetMedDepId(0);
    EXPECT_EQ(vals.GetNumber(QStringLiteral("P1")), 2);
}

TEST_F(RtParamsDb, TypedValuesAndTheExpressionRecord)
{
    TRtParamVals &vals = RtParamVals();
    // Everything in this test comes from row 40, which has a text and a bit but no date. The kind
    // of a value follows the column asked for: 1 for the text, 2 for the bit.
    TRtVal *text = vals.GetFieldValue(QStringLiteral("TXT"), QStringLiteral("EXPRESSION"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Kind, 1);
    EXPECT_EQ(text->AsText(), QStringLiteral("abc"));
    EXPECT_EQ(text->ValueId, 40);
    // A name that begins with an underscore is the short form of a column, so "_BIT" reads
    // EXPRESSION_BIT.
    TRtVal *bit = vals.GetFieldValue(QStringLiteral("TXT"), QStringLiteral("_BIT"));
    EXPECT_EQ(bit->Kind, 2);
    EXPECT_TRUE(bit->Value.toBool());
    // A null column still yields an object, which the caller asks with IsNull.
    TRtVal *missing = vals.GetFieldValue(QStringLiteral("TXT"), QStringLiteral("_DATE"));
    EXPECT_TRUE(missing->IsNull());
    // The record brings the text together with the row's formula flags, where GetFieldValue reads
    // one column at a time.
    TRtExpr *e = vals.GetExprRecord(QStringLiteral("TXT"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Text, QStringLiteral("abc"));
    EXPECT_EQ(e->IsFormula, 1);
    EXPECT_EQ(e->CalcOnce, 1);
    EXPECT_EQ(e->Kind, 0);
    int id = -1;
    QString t;
    vals.GetExpression(QStringLiteral("TXT"), id, t);
    EXPECT_EQ(id, 40);
    EXPECT_EQ(t, QStringLiteral("abc"));
    // A miss overwrites both results. Without that, id and t would still hold 40 and "abc" from
    // the call before.
    vals.GetExpression(QStringLiteral("NONE"), id, t);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(t.isEmpty());
    // Column names are plain names.
    EXPECT_THROW(vals.GetFieldValue(QStringLiteral("TXT"), QStringLiteral("EXPRESSION from X--")), ERtParamsErr);
    EXPECT_EQ(GetRtParamTypeCaption(5), QStringLiteral("Число"));
    // 0x105 is 0x100 + 5: the extra bit above the low byte does not change the caption.
    EXPECT_EQ(GetRtParamTypeCaption(0x105), QStringLiteral("Число"));
}

TEST_F(RtParamsDb, SaveValueCreatesRowsWithPoolKeys)
{
    auto *loader = static_cast<TSQLPrmDataLoader *>(RtParamVals().Loader());
    // The arguments are code, label, level, overwrite, value, type and description. Neither the
    // parameter nor a value exists yet, so one call creates a row in both tables, each with a key
    // from its own pool.
    const int id = loader->SaveValue(QStringLiteral("NEW"), QStringLiteral("New one"), 0, false, 42.0, 5,
                                     QStringLiteral("d"));
    EXPECT_GT(id, 500);
    const int paramId = value(QStringLiteral("select RT_PARAMS_ID from RT_PARAMS where CODE = 'NEW'")).toInt();
    EXPECT_GT(paramId, 100);
    EXPECT_EQ(value(QStringLiteral("select PARAM_SOURCE from RT_PARAMS where CODE = 'NEW'")).toString(),
              QStringLiteral("SYS"));
    EXPECT_EQ(value(QStringLiteral("select EXPRESSION_NUM from RT_PARAMS_VALUES where RT_PARAMS_VALUES_ID = ") +
                    QString::number(id))
                  .toDouble(),
              42);
    EXPECT_EQ(RtParamVals().GetNumber(QStringLiteral("NEW")), 42);
    // Existing row: kept without overwrite, changed with it.
    EXPECT_EQ(loader->SaveValue(QStringLiteral("NEW"), QString(), 0, false, 7.0, 5, QString()), id);
    // The same id came back and the 7 was ignored: with overwrite off, an existing value wins over
    // the one passed in.
    EXPECT_EQ(value(QStringLiteral("select EXPRESSION_NUM from RT_PARAMS_VALUES where RT_PARAMS_VALUES_ID = ") +
                    QString::number(id))
                  .toDouble(),
              42);
    // Overwriting changes the row in place, so the id stays valid for whoever holds it.
    EXPECT_EQ(loader->SaveValue(QStringLiteral("NEW"), QString(), 0, true, 7.0, 5, QString()), id);
    EXPECT_EQ(value(QStringLiteral("select EXPRESSION_NUM from RT_PARAMS_VALUES where RT_PARAMS_VALUES_ID = ") +
                    QString::number(id))
                  .toDouble(),
              7);
    // A level keyed on the department needs a post, then records it.
    EXPECT_THROW(loader->SaveValue(QStringLiteral("NEW"), QString(), 2, false, 1.0, 5, QString()), ERtParamsErr);
    // Level 2 has its FM_DEP flag set, so a value on it must name a department. Post 100 supplies
    // department 5, which is stored in FM_DEP_ID.
    access->MedDepartmentID = 100;
    // A text value goes to EXPRESSION, where the number before went to EXPRESSION_NUM.
    const int dep = loader->SaveValue(QStringLiteral("NEW"), QString(), 2, false, QStringLiteral("x"), 0, QString());
    EXPECT_EQ(value(QStringLiteral("select FM_DEP_ID from RT_PARAMS_VALUES where RT_PARAMS_VALUES_ID = ") +
                    QString::number(dep))
                  .toInt(),
              5);
    EXPECT_EQ(value(QStringLiteral("select EXPRESSION from RT_PARAMS_VALUES where RT_PARAMS_VALUES_ID = ") +
                    QString::number(dep))
                  .toString(),
              QStringLiteral("x"));
    // Type 7 is a system object.
    loader->SaveValue(QStringLiteral("BLOB"), QString(), 0, false, QStringLiteral("b"), 7, QString());
    EXPECT_EQ(value(QStringLiteral("select PARAM_SOURCE from RT_PARAMS where CODE = 'BLOB'")).toString(),
              QStringLiteral("SYS_OBJ"));
    // The row is addressed by its value id, and the quote has to arrive in the column unchanged.
    loader->SetExpressionText(dep, QStringLiteral("it's"));
    EXPECT_EQ(value(QStringLiteral("select EXPRESSION from RT_PARAMS_VALUES where RT_PARAMS_VALUES_ID = ") +
                    QString::number(dep))
                  .toString(),
              QStringLiteral("it's"));
}

TEST_F(RtParamsDb, LevelsAndTheSystemLevel)
{
    auto *loader = static_cast<TSQLPrmDataLoader *>(RtParamVals().Loader());
    EXPECT_EQ(loader->GetLevelIdByCode(QStringLiteral("O'Brien")), 4);
    // The search ignores case, an empty code means the system level, and an unknown code gives 0
    // without an exception.
    EXPECT_EQ(loader->GetLevelId(QStringLiteral("doc")), 3);
    EXPECT_EQ(loader->GetLevelId(QString()), 1);
    EXPECT_EQ(loader->GetLevelId(QStringLiteral("NONE")), 0);
    QStringList conditions;
    // The DOC level is keyed on the doctor, who is known only through a post: 100 leads to doctor
    // 7 and so to the condition MEDECINS_ID=7.
    access->MedDepartmentID = 100;
    EXPECT_TRUE(loader->GetLevelConditions(3, conditions));
    EXPECT_EQ(conditions, QStringList{QStringLiteral("MEDECINS_ID=7")});
    conditions.clear();
    // Level 1 has all its flags at 0, so there is nothing to restrict by and the answer is false.
    EXPECT_FALSE(loader->GetLevelConditions(1, conditions));

    raw(QStringLiteral("delete from RT_LEVELS where CODE = 'CORE_SYS'"));
    // A new loader is used so that nothing the first one has looked up can answer for the deleted
    // row.
    TSQLPrmDataLoader fresh(access.get());
    // Written out by hand because the message is checked as well; FAIL() ends the test if nothing
    // is thrown.
    try {
        fresh.GetSystemLevelId();
        FAIL();
    } catch (const ERtParamsErr &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("not exists system RT_LEVELS \"ORV_SYS\""));
    }
    // The same loader finds the level now, so a failed search is not remembered. The system level
    // may carry either code: CORE_SYS served above and ORV_SYS serves here.
    raw(QStringLiteral("insert into RT_LEVELS(RT_LEVELS_ID, CODE, PRIORITY) values (9, 'ORV_SYS', 0)"));
    EXPECT_EQ(fresh.GetSystemLevelId(), 9);
}

TEST_F(RtParamsDb, ProtectedDataCategoriesAndMasks)
{
    TStringList items(true);
    LoadProtectedDataCategories(access.get(), items);
    // Of the four entries in TYPE_CUSTOM two remain: "x=Bad" has no number and "-1=None" no
    // positive one.
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Get(0), QStringLiteral("Diagnoses"));
    EXPECT_EQ(CategoryOfItem(items, 0), 1);
    EXPECT_EQ(items.Get(1), QStringLiteral("Infections"));
    EXPECT_EQ(CategoryOfItem(items, 1), 2);
    // Category n is bit n - 1, so 1, 3 and 32 give 0x1 + 0x4 + 0x80000000 = 0x80000005.
    const quint32 mask = CategoriesToMask(QStringLiteral("1,3,32"));
    EXPECT_EQ(mask, 0x80000005u);
    struct Case
    {
        int category;
        bool in;
    };
    // The last three categories lie outside 1 to 32 and are chosen to catch a missing range check.
    // If the shift count wrapped at 32, 33 and -31 would land on bit 0 and 0 on bit 31, all of
    // which are set in this mask.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{3, true}, Case{32, true}, Case{33, false},
                         Case{0, false}, Case{-31, false}})
        EXPECT_EQ(IsCategoryInMask(c.category, mask), c.in) << c.category;
    // Position i stands for bit i: the first and third flags give 1 + 4 = 5.
    EXPECT_EQ(BooleansToMask({true, false, true}), 5u);
}

TEST_F(RtParamsDb, LanguageConstants)
{
    TLangConsts &lc = LangConsts();
    EXPECT_EQ(lc.GetText(QStringLiteral("HELLO")), QString()); // no access yet
    // A question asked without an access leaves no entry behind; otherwise the missing text would
    // hide the real one once the access is set.
    EXPECT_EQ(lc.Count(), 0);
    lc.SetAccess(access.get());
    EXPECT_EQ(lc.GetText(QStringLiteral("HELLO")), QStringLiteral("Привет"));
    EXPECT_EQ(lc.Find(QStringLiteral("HELLO"))->Id, 1);
    // The default language's text when the current one has none.
    access->Language = 1;
    EXPECT_EQ(lc.GetText(QStringLiteral("ONLYRU")), QStringLiteral("Только"));
    // HELLO was read while the language was 2. Clear drops that entry, so the text is chosen anew
    // for language 1.
    lc.Clear();
    EXPECT_EQ(lc.GetText(QStringLiteral("HELLO")), QStringLiteral("Bonjour"));
    // A missing code is asked once.
    const int before = journalCount(QStringLiteral("from LANG_CONST"));
    EXPECT_EQ(lc.GetText(QStringLiteral("NOPE")), QString());
    EXPECT_EQ(lc.GetText(QStringLiteral("NOPE")), QString());
    EXPECT_FALSE(lc.Find(QStringLiteral("NOPE"))->Found);
    // Two reads and a Find cost one query, because the miss itself is kept as an entry whose Found
    // is false.
    EXPECT_EQ(journalCount(QStringLiteral("from LANG_CONST")), before + 1);
}

TEST_F(RtParamsDb, EventFormulasStoredAsAParameter)
{
    TExprsOfContent content;
    // The parameter's code is "expr_" followed by this name, so the name alone links a stored set
    // of formulas to its owner.
    content.Name = QStringLiteral("TfPatient");
    EXPECT_FALSE(content.LoadFromRtParam());
    content.AddFormula(QStringLiteral("[Cache.A] + 1"), 5, QStringLiteral("B"), QStringLiteral("Cache"));
    content.SaveToRtParam();
    // ParamId is the id of the value row, which is why it lies above the 500 of that pool and not
    // just above 100.
    const int id = content.ParamId;
    EXPECT_GT(id, 500);
    EXPECT_EQ(value(QStringLiteral("select PARAM_SOURCE from RT_PARAMS where CODE = 'expr_TfPatient'")).toString(),
              QStringLiteral("SYS_OBJ"));
    // A second object shares no memory with the first, so whatever it holds came back through the
    // parameter.
    TExprsOfContent loaded;
    loaded.Name = QStringLiteral("TfPatient");
    ASSERT_TRUE(loaded.LoadFromRtParam());
    EXPECT_EQ(loaded.ParamId, id);
    ASSERT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetFormulaText(0), QStringLiteral("[Cache.A] + 1"));
    // Saved again into the same row.
    loaded.AddFormula(QStringLiteral("'x'"), 7, QString(), QStringLiteral("Cache"));
    loaded.SaveToRtParam();
    EXPECT_EQ(loaded.ParamId, id);
    // The third object sees both formulas, so a load after a save does not get the older text.
    TExprsOfContent again;
    again.Name = QStringLiteral("TfPatient");
    ASSERT_TRUE(again.LoadFromRtParam());
    EXPECT_EQ(again.GetCount(), 2);
}
