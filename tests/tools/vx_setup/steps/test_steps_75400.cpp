// The DATABASE steps from 75400 on: the schema they leave, the release
// bookkeeping from its first row on, the copy of the user-settings right,
// the change of a product's unit, the stock check, the debt texts, the
// currency fills of payment shares, the GUID indexes of the replication
// key tables, the sections of directions, their appointment rows, invoices
// and bills, and what SQL Server work does on another server.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"
#include "tools/vx_setup/support/releasetasks.h"
#include "tools/vx_setup/support/setupvalues.h"

#include <iostream>
#include <optional>

#include <gtest/gtest.h>

namespace test_steps_75400_cpp {

constexpr int LastStep = 75430;

class Steps75400 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The statement's error message (empty when it ran).
    std::string failure(const char *sql)
    {
        try {
            exec(sql);
        } catch (const Exception &e) {
            return e.Message().toStdString();
        }
        return {};
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75400, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75400);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75400 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DM_DOC",     "DM_TRANSFERS",   "DM_WAREHOUSE", "DS_RESTESTS",
                                "FM_BILL",    "FM_BILLDET_PAY", "FM_CLINK_PATIENTS", "FM_CONTR",
                                "FM_INVOICE", "DIR_ANSW",       "MD_RELEASE_LOG", "MD_TASKLIST",
                                "MD_VERSION", "MEDECINS",       "MED_ICONS",    "MODELS",
                                "MOTCONSU_EVENT_TYPES_DET",     "NORM_VALS",    "PATDIREC",
                                "PL_EXAM",    "PLANNING",       "RM_COMMANDS",  "SRV_PATSEARCH"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75400_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}


// ------------------------------------------------------------ the release bookkeeping

// From 75406 on a database holds the program's release: every run records
// its release rows after the steps, and the setup's release check reads
// the row, refusing a database of a later release.
TEST_F(Steps75400, TheFirstReleaseRowIsTheProgramsRelease)
{
    OpenBefore(75405);
    runTo(75404);
    EXPECT_EQ(value("select count(*) from sysobjects where name = 'MD_RELEASE_LOG'"), "0");
    runTo(75406);
    EXPECT_EQ(rows(QStringLiteral("select MODULE, VERSION from MD_VERSION")),
              QStringLiteral("Release|") + GetProgramRelease());
    EXPECT_EQ(rows(QStringLiteral("select RELEASE_CODE, DBVERSION from MD_RELEASE_LOG")),
              GetProgramRelease() + u'|' + QString::number(ReleaseDatabaseVersion));
    EXPECT_NE(value("select count(*) from MD_TASKLIST"), "0");
    const std::string tasks = value("select count(*) from MD_TASKLIST");
    runTo(75407);
    EXPECT_EQ(value("select count(*) from MD_RELEASE_LOG"), "1");
    EXPECT_EQ(value("select count(*) from MD_TASKLIST"), tasks);
    exec("update MD_VERSION set VERSION = '99.50.22.R' where MODULE = 'Release'");
    const stepdb::TChainRun refused = RunTo(75408);
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE((refused.Error + refused.Log).contains(QStringLiteral("99.50.22.R"))) << refused.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75407);
}

// ------------------------------------------------------------ steps without changes

// 75411 and 75412 change nothing, whether or not their guard finds the
// other series' version; their versions are recorded all the same.
TEST_F(Steps75400, TheStepsWithoutChangesOnlyRecordTheirVersions)
{
    for (bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded" : "not guarded");
        OpenAt(75410);
        if (guarded) {
            record(72431);
            record(72433);
        }
        db->SetJournalLimit(0);
        const qsizetype from = db->Journal().size();
        runTo(75412);
        const QList<TSqlJournalEntry> journal = db->Journal();
        for (qsizetype i = from; i < journal.size(); ++i) {
            const QString st = journal[i].Statement.trimmed();
            EXPECT_FALSE(st.startsWith(QLatin1String("create"), Qt::CaseInsensitive) ||
                         st.startsWith(QLatin1String("alter"), Qt::CaseInsensitive) ||
                         st.startsWith(QLatin1String("drop"), Qt::CaseInsensitive))
                << st.left(200).toStdString();
        }
        EXPECT_EQ(value("select count(*) from CACHESYS where ALIAS in ('DATABASE#75411', 'DATABASE#75412')"), "2");
    }
}

// ------------------------------------------------------------ stock documents

// The section of 75401 changes the totals and the reserve of a stock row
// once per statement, although the trigger's own audit update runs the
// section a second time: a receipt of 5 packs of 2 (sum 100, tax 10), a
// write-off of 3.
TEST_F(Steps75400, TheStockDocumentSectionCountsOncePerStatement)
{
    OpenAt(75401);
    fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (1, 'a')", "insert DM_MEDS(DM_MEDS_ID) values (1)",
              "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (10, 1)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY, UNCONFIRMED_EXPENSE, "
              "INCOME_CNT, INCOME_SUM, INCOME_NDS) values (1, 1, 10, 0, 0, 0, 0, 0)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, VERIFIED) values (1, 1, 1, 0, 0)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, VERIFIED) values (2, 2, 1, 0, 0)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
              "TRANSFERS_NDS) values (1, 1, 10, 5, 2, 100, 10)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
              "TRANSFERS_NDS) values (2, 2, 10, 3, 1, 30, 3)"});
    const char *row = "select cast(INCOME_CNT as int), cast(INCOME_SUM as int), cast(INCOME_NDS as int), "
                      "cast(UNCONFIRMED_EXPENSE as int) from DM_WAREHOUSE where DM_WAREHOUSE_ID = 1";
    const struct
    {
        const char *statement, *row;
    } steps[] = {
        {"update DM_DOC set ACCEPTED = 1, ACCEPT_DATE = '20260301' where DM_DOC_ID = 1", "10|100|10|0"},
        {"update DM_DOC set VERIFIED = 1 where DM_DOC_ID = 2", "10|100|10|3"},
        {"update DM_DOC set VERIFIED = 0 where DM_DOC_ID = 2", "10|100|10|0"},
        {"update DM_DOC set ACCEPTED = 0 where DM_DOC_ID = 1", "0|0|0|0"},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.statement);
        exec(c.statement);
        EXPECT_EQ(value(row), c.row);
    }
}

// ------------------------------------------------------------ the user-settings rights

class Steps75400Rights : public Steps75400
{
protected:
    static QByteArray roleText(int id, bool value)
    {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(id);
        p.ResetToDefaults();
        p.GetValue(QStringLiteral("dskCfgUser"))->SetAsBoolean(value);
        return p.SaveToText();
    }
    // A user's text over his role's: his own value of the right, or none.
    static QByteArray userText(int id, int role, const QByteArray &roleText, std::optional<bool> own)
    {
        TRTUserProfile p(QStringLiteral("RT_ROLE"));
        p.SetUserId(id);
        p.SetRoleId(role);
        p.LoadFromText(QByteArray(), roleText);
        if (own)
            p.GetValue(QStringLiteral("dskCfgUser"))->SetAsBoolean(*own);
        return p.SaveToText();
    }
    QByteArray data(const QString &sql) { return test_support::Value(access, sql).toByteArray(); }
    // The two new rights of a stored profile, "own value" or "-" when
    // inherited, joined by "|".
    std::string targets(int id, bool user, const QByteArray &roleText = {})
    {
        std::unique_ptr<TRTProfile> p;
        if (user) {
            auto u = std::make_unique<TRTUserProfile>(QStringLiteral("RT_ROLE"));
            u->SetUserId(id);
            u->LoadFromText(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = %1").arg(id)), roleText);
            p = std::move(u);
        } else {
            p = std::make_unique<TRTProfile>(QStringLiteral("RT_ROLE"));
            p->SetId(id);
            p->LoadFromText(data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = %1").arg(id)));
        }
        std::string out;
        for (const char *right : {"dskUserCfgUserParams", "dskUserCfgStaffUnits"}) {
            const IRTValuePtr v = p->GetValue(QLatin1String(right));
            out += (out.empty() ? "" : "|") + std::string(!v->IsOwn() && user ? "-" : v->AsBoolean() ? "T" : "F");
        }
        return out;
    }
};

// Role 1 allows the users' settings, role 2 does not; user 10 inherits
// role 1's value, 11 set it himself over role 2, 12 inherits role 2's, 13
// belongs to a role that is missing.
TEST_F(Steps75400Rights, TheUserSettingsRightIsCopiedIntoItsTwoNewRights)
{
    OpenBefore(75402);
    RegisterDomainRightsSchema();
    const QByteArray role1 = roleText(1, true), role2 = roleText(2, false);
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("1,'R1',") + sqlBytes(role1));
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("2,'R2',") + sqlBytes(role2));
    const struct
    {
        int id, role;
        std::optional<bool> own;
        const char *expected;
    } users[] = {{10, 1, std::nullopt, "-|-"}, {11, 2, true, "T|T"}, {12, 2, std::nullopt, "-|-"}};
    for (const auto &u : users)
        insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
               QStringLiteral("%1,%1,%2,").arg(u.id).arg(u.role) +
                   sqlBytes(userText(u.id, u.role, u.role == 1 ? role1 : role2, u.own)));
    const QByteArray orphan = userText(13, 99, role1, true);
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
           QStringLiteral("13,13,99,") + sqlBytes(orphan));
    const stepdb::TChainRun run = RunTo(75402);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Роль [99] пользователя не найдена"))) << run.Log.toStdString();
    EXPECT_EQ(targets(1, false), "T|T");
    EXPECT_EQ(targets(2, false), "F|F");
    for (const auto &u : users) {
        SCOPED_TRACE(u.id);
        EXPECT_EQ(targets(u.id, true, u.role == 1 ? data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = 1"))
                                                  : data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = 2"))),
                  u.expected);
    }
    EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 13")), orphan);
}

// A profile text that fails its checks stops the step: nothing is written,
// the version stays behind.
TEST_F(Steps75400Rights, AFailingProfileRollsEveryProfileBack)
{
    OpenBefore(75402);
    RegisterDomainRightsSchema();
    const QByteArray role1 = roleText(1, true);
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("1,'R1',") + sqlBytes(role1));
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("2,'R2',0x0102030405"));
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
           QStringLiteral("10,10,1,") + sqlBytes(userText(10, 1, role1, true)));
    const QByteArray user = data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 10"));
    const stepdb::TChainRun run = RunTo(75402);
    EXPECT_FALSE(run.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75401);
    EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 10")), user);
    EXPECT_EQ(data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = 1")), role1);
}

// Rights of different value classes refuse the copy with the rights'
// error: the schema is given, for this test, an enumeration as the class
// of the staff units' right.
TEST_F(Steps75400Rights, RightsOfDifferentClassesRefuseTheCopy)
{
    OpenBefore(75402);
    RegisterDomainRightsSchema();
    TRTSchema *schema = FindRightsSchema(QStringLiteral("RT_ROLE"));
    ASSERT_NE(schema, nullptr);
    int pos = 0;
    ASSERT_TRUE(schema->FindNode(QStringLiteral("dskUserCfgStaffUnits"), pos));
    const TRTTree::RRTItem saved = schema->NodeAt(pos);
    const IRTValuePtr enumeration = DomainDefaultValue(QStringLiteral("IdsblEnumVal"));
    {
        auto restore = OnScopeExit([&] { schema->NodeAt(pos) = saved; });
        schema->NodeAt(pos).ValueClass = enumeration->ValueClass();
        schema->NodeAt(pos).Default = enumeration->Data();
        const QByteArray role = roleText(1, true);
        insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("1,'R1',") + sqlBytes(role));
        const stepdb::TChainRun run = RunTo(75402);
        EXPECT_FALSE(run.Ok);
        EXPECT_TRUE((run.Error + run.Log).contains(QStringLiteral("Can not assign value of \"TRTEnumVal\" class from "
                                                                  "value \"TRTBoolVal\" class")))
            << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75401);
        EXPECT_EQ(data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = 1")), role);
    }
}

// ------------------------------------------------------------ the accounting unit

// Product 1 counted in unit 10 has no row of it; its rows: unit 20 (10 of
// unit 10), 30 (the default), 31, 50 (factor 0) and 60 (factor 1 over 1).
// Lot 1, its stock row with a reserve, backlog, movements and demand lines
// are the product's; lot 2 is another product's.  Unit 99 has no row.
class Steps75400Measure : public Steps75400
{
protected:
    void products()
    {
        fixtures({"insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID) values (1, 10)",
                  "insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID) values (2, 10)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (1, 1, 20, 10, 1, 0)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (2, 1, 30, 30.05, 1, 1)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (3, 1, 31, 33.3, 1, 0)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (4, 1, 50, 0, 1, 0)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (5, 1, 60, 2, 2, 0)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, PRICE, DEV_PRICE, SALE_SUM) values (1, 1, 100, 50, 120)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, PRICE, DEV_PRICE, SALE_SUM) values (2, 2, 100, 50, 120)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY, UNCONFIRMED_EXPENSE) "
                  "values (1, 1, 1, 7, 3)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY, UNCONFIRMED_EXPENSE) "
                  "values (2, 2, 1, 7, 3)",
                  "insert DM_MED_BACKLOG(DM_MED_BACKLOG_ID, DM_MEDS_ID, QUANTITY) values (1, 1, 20)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE, SUM_NDS, "
                  "NDS_IN_MONEY, SUM_WOUT_NDS, SALE_SUM) values (1, 1, 30, 2, 10, 10, 1, 9, 12)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE, SUM_NDS, "
                  "NDS_IN_MONEY, SUM_WOUT_NDS, SALE_SUM) values (2, 1, 20, 10, 40, 40, 4, 36, 48)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE, SUM_NDS, "
                  "NDS_IN_MONEY, SUM_WOUT_NDS, SALE_SUM) values (3, 1, 99, 3, 10, 10, 1, 9, 12)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE, SUM_NDS, "
                  "NDS_IN_MONEY, SUM_WOUT_NDS, SALE_SUM) values (4, 2, 30, 2, 10, 10, 1, 9, 12)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE) values "
                  "(1, 1, 30, 2, 10)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE) values "
                  "(2, 1, 20, 10, 40)",
                  "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, PRICE) values "
                  "(3, 1, 99, 3, 10)",
                  "delete ID_VALUES where KEY_NAME = 'DM_MEDS_MEASURES' insert ID_VALUES(KEY_NAME, LAST_VALUE) "
                  "values('DM_MEDS_MEASURES', 100)"});
    }
    // The figures of the product, to 4 decimals: its unit; its unit rows
    // (unit, factor, default); lots; stock and reserve; backlog; movements
    // (factor, prices); demand lines (factor, price).
    std::string figures()
    {
        QStringList out;
        for (const char *q :
             {"select DM_MEASURE_ID from DM_MEDS where DM_MEDS_ID = 1",
              "select DM_MEASURE_ID, cast(MEASURE_FACTOR as decimal(20,4)), IS_DEFAULT from DM_MEDS_MEASURES "
              "where DM_MEDS_ID = 1 order by DM_MEASURE_ID",
              "select DM_LOTS_ID, cast(PRICE as decimal(20,4)), cast(DEV_PRICE as decimal(20,4)), cast(SALE_SUM as "
              "decimal(20,4)) from DM_LOTS order by 1",
              "select DM_WAREHOUSE_ID, cast(QUANTITY as decimal(20,4)), cast(UNCONFIRMED_EXPENSE as decimal(20,4)) "
              "from DM_WAREHOUSE order by 1",
              "select cast(QUANTITY as decimal(20,4)) from DM_MED_BACKLOG",
              "select DM_TRANSFERS_ID, cast(MEASURE_FACTOR as decimal(20,4)), cast(PRICE as decimal(20,4)), "
              "cast(SUM_NDS as decimal(20,4)), cast(NDS_IN_MONEY as decimal(20,4)), cast(SUM_WOUT_NDS as "
              "decimal(20,4)), cast(SALE_SUM as decimal(20,4)) from DM_TRANSFERS order by 1",
              "select DM_DEM_GOODS_ID, cast(MEASURE_FACTOR as decimal(20,4)), cast(PRICE as decimal(20,4)) from "
              "DM_DEM_GOODS order by 1"})
            out << rows(QString::fromUtf8(q));
        return out.join(QStringLiteral("\n")).toStdString();
    }
    std::string disabledTriggers()
    {
        return value("select count(*) from sysobjects where xtype = 'TR' and OBJECTPROPERTY(id, 'ExecIsTriggerDisabled') "
                     "= 1");
    }
};

TEST_F(Steps75400Measure, TheAccountingUnitOfAProductChanges)
{
    OpenAt(75409);
    products();
    const std::string before = figures();
    // Unit 60 (factor 1): the rows and the unit change, no figure.
    const std::string rest = before.substr(before.find('\n', before.find('\n') + 1));
    const std::string unitOnly = "60\n10|1|False;20|10|False;30|30.05|True;31|33.3|False;50|0|False" + rest;
    // Unit 20 (factor 10): one of unit 20 is ten of unit 10, so figures
    // per unit are multiplied by 10 and quantities and the reserve divided;
    // 3.005 is taken as 3, 3.33 is not.  A movement and a demand line take
    // the factor of their unit's row, 1 in the new unit; those of a unit
    // without a row stay as they are.
    const std::string converted = "20\n"
                                  "10|0.1|False;30|3|True;31|3.33|False;50|0|False;60|0.2|False\n"
                                  "1|1000|500|1200;2|100|50|120\n"
                                  "1|0.7|0.3;2|7|3\n"
                                  "2\n"
                                  "1|3|100|100|10|90|120;2|1|400|400|40|360|480;3|3|10|10|1|9|12;4|2|10|10|1|9|12\n"
                                  "1|3|100;2|1|400;3|3|10";
    const struct
    {
        const char *name;
        int unit;
        const std::string &expected;
    } cases[] = {
        {"already the accounting unit", 10, before}, {"no row of the unit", 40, before},
        {"a zero factor", 50, before},               {"a factor of 1", 60, unitOnly},
        {"a real conversion", 20, converted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenAt(75409);
        products();
        EXPECT_EQ(value(QStringLiteral("exec dm_update_meds_measure 1, %1\r\nselect @@TRANCOUNT").arg(c.unit)), "0");
        EXPECT_EQ(figures(), c.expected);
        EXPECT_EQ(disabledTriggers(), "0");
    }
}

// A statement that fails halfway undoes the whole conversion and enables
// the triggers again; in a caller's transaction only the procedure's own
// work is undone and the caller's transaction goes on.
TEST_F(Steps75400Measure, AFailedConversionLeavesEverythingAsItWas)
{
    for (const char *failing : {"update T set measure_factor", "update G set measure_factor"})
        for (bool inCallersTransaction : {false, true}) {
            SCOPED_TRACE(std::string(failing) + (inCallersTransaction ? " in a caller's transaction" : " alone"));
            OpenAt(75409);
            products();
            const std::string before = figures();
            db->InjectError(50000, 1, QLatin1String(failing));
            const QString batch =
                QStringLiteral("declare @error nvarchar(2048)\r\n") +
                (inCallersTransaction ? QStringLiteral("begin tran\r\nupdate DM_LOTS set SERIES = 'caller' where "
                                                       "DM_LOTS_ID = 2\r\n")
                                      : QString()) +
                QStringLiteral("begin try\r\n  exec dm_update_meds_measure 1, 20\r\nend try\r\nbegin catch\r\n"
                               "  set @error = ERROR_MESSAGE()\r\nend catch\r\n"
                               "select @@TRANCOUNT, case when @error is null then 'no error' else 'error' end\r\n") +
                (inCallersTransaction ? QStringLiteral("commit\r\n") : QString());
            EXPECT_EQ(value(batch), inCallersTransaction ? "1|error" : "0|error");
            db->ClearInjectedErrors();
            EXPECT_EQ(figures(), before);
            EXPECT_EQ(disabledTriggers(), "0");
            EXPECT_EQ(value("select count(*) from DM_LOTS where SERIES = 'caller'"), inCallersTransaction ? "1" : "0");
        }
}

// ------------------------------------------------------------ the stock check

// Warehouses 1 and 2; lot 10 received 5 into warehouse 1 (its stock row
// agrees) and has -2 in warehouse 2 without a movement there; lot 11 has
// no movement and 5 in warehouse 1, -1 in 2; lot 12 received 3, its row
// says 4; lot 14 moved only by a document not accepted, 2 in stock; lot
// 13 is gone, its stock row left.
TEST_F(Steps75400, TheStockCheckListsDifferencesAndNegativeStock)
{
    OpenAt(75410);
    fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (1, 'a')",
              "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (2, 'b')", "insert DM_MEDS(DM_MEDS_ID) values (1)",
              "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (10, 1)", "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (11, 1)",
              "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (12, 1)", "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (14, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (1, 1, 1, 1, "
              "'20260301')",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (2, 1, 1, 0, "
              "null)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (1, 1, 10, 5, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (2, 1, 12, 3, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (3, 2, 14, 2, 1)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (1, 1, 10, 5)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (2, 2, 10, -2)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (3, 1, 11, 5)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (4, 2, 11, -1)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (5, 1, 12, 4)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (6, 1, 14, 2)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (7, 1, 13, 7)"});
    const char *listed = "select DM_LOTS_ID, DM_WAREHOUSES_ID, cast(CALC_COUNT as decimal(20,2)), cast(CURRENT_COUNT "
                         "as decimal(20,2)) from DM_WAREHOUSE_DIFF order by 1, 2";
    const char *keys = "select min(DM_WAREHOUSE_DIFF_ID), max(DM_WAREHOUSE_DIFF_ID) from DM_WAREHOUSE_DIFF";
    exec("exec dmCalcDiffWarehouses '20990101'");
    const std::string first = value(listed);
    EXPECT_EQ(first, "10|2|0|-2;11|1|0|5;11|2|0|-1;12|1|3|4;14|1|0|2");
    EXPECT_EQ(value(keys), "2|6");
    exec("exec dmCalcDiffWarehouses '20990101'");
    EXPECT_EQ(value(listed), first);
    EXPECT_EQ(value(keys), "2|6");
}

// ------------------------------------------------------------ the debt texts

// Patient 1's bill 1 has his own share 1 (100, roubles, 40 paid), an
// organisation's shares 2 (50 roubles, 10 paid) and 3 (30 dollars) of
// contract C1, and a cancelled share; patient 2's bill 2 has share 4 (70
// roubles of C1) that patient 1 pays as a private person, and share 5 of
// an invoice not valid.
TEST_F(Steps75400, TheDebtTexts)
{
    OpenAt(75418);
    fixtures({"insert PATIENTS(PATIENTS_ID) values (1)", "insert PATIENTS(PATIENTS_ID) values (2)",
              "insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (1, 'RUB')",
              "insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (2, 'USD')",
              "insert FM_CONTR(FM_CONTR_ID, CODE, CONTROL_PAYMENTS, FM_DEVISE_ID) values (1, 'C1', 1, 1)",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (1, 1)",
              "insert FM_ORG(FM_ORG_ID, CODE, PATIENTS_ID) values (101, 'P1', 1)",
              "insert FM_ORG(FM_ORG_ID, CODE) values (102, 'O2')",
              "insert FM_BILL(FM_BILL_ID, PATIENTS_ID) values (1, 1)", "insert FM_BILL(FM_BILL_ID, PATIENTS_ID) values (2, 2)",
              "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID) values (1, 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID) values (2, 2)",
              "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (1, 'V', 1)",
              "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (2, 'V', 2)",
              "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE, FM_DEVISE_ID) values (3, 'N', 1)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (1, 1, 1, 1, 100, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, FM_CLINK_ID, "
              "INVOICE_AMOUNT, CANCEL) values (2, 1, 1, 102, 1, 50, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, FM_CLINK_ID, "
              "INVOICE_AMOUNT, CANCEL) values (3, 1, 2, 102, 1, 30, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (6, 1, 1, 1, 1000, 1)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, FM_CLINK_ID, "
              "INVOICE_AMOUNT, CANCEL) values (4, 2, 1, 101, 1, 70, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, FM_CLINK_ID, "
              "INVOICE_AMOUNT, CANCEL) values (5, 2, 3, 101, 1, 500, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (1, 1, 40, "
              "0, 0)",
              "insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, TRAN_AMOUNT, TAXE_AMOUNT, WODOLG) values (2, 2, 12, "
              "2, 0)"});
    const auto debt = [&](const char *procedure, int patient) {
        return value(QStringLiteral("declare @s varchar(255), @d varchar(255) exec %1 %2, '20990101', @s output, "
                                    "@d output select @s, @d")
                         .arg(QLatin1String(procedure))
                         .arg(patient));
    };
    const struct
    {
        const char *procedure;
        int patient;
        const char *expected;
    } cases[] = {
        // The contract's two currencies, then the patient's own shares:
        // the payments of every open share of his bills in the currency.
        {"GetPatientPatDebtStr", 1, "C1 - 40.00 RUB, C1 - 30.00 USD, BY_PATIENT - 50.00 RUB|1-40.00-1;1-30.00-2;0-50.00-1"},
        // Patient 1's organisation share on bill 2 is a debt of its contract.
        {"GetPatientPatDebtStr", 2, "C1 - 70.00 RUB|1-70.00-1"},
        {"GetPatientFizDebtStr", 1, "C1 - 70.00 RUB|1-70.00-1"},
        {"GetPatientFizDebtStr", 2, "|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.procedure) + " " + std::to_string(c.patient));
        EXPECT_EQ(debt(c.procedure, c.patient), c.expected);
    }
}

// ------------------------------------------------------------ currencies of payment shares

// Contract 1 is in currency 2, bill line 1 (of its link) and line 2 (no
// link) in 3, invoice 1 in 1.  Shares: 1 of line 1 and invoice 1, 2 of
// line 1 alone, 3 of line 2 alone, 4 of line 2 and invoice 1.
TEST_F(Steps75400, TheSharesTakeTheInvoicesThenTheContractsThenTheLinesCurrency)
{
    OpenBefore(75420);
    fixtures({"insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (1, 'A')",
              "insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (2, 'B')",
              "insert FM_DEVISE(FM_DEVISE_ID, ABBRNAME) values (3, 'C')",
              "insert FM_CONTR(FM_CONTR_ID, CODE, FM_DEVISE_ID) values (1, 'K', 2)",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (1, 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, FM_CLINK_ID, FM_DEVISE_ID) values (1, 1, 3)",
              "insert FM_BILLDET(FM_BILLDET_ID, FM_DEVISE_ID) values (2, 3)",
              "insert FM_INVOICE(FM_INVOICE_ID, FM_DEVISE_ID) values (1, 1)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID) values (1, 1, 1)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID) values (2, 1)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID) values (3, 2)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID) values (4, 2, 1)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID) values (20005, 2, 1)"});
    const char *currencies = "select FM_BILLDET_PAY_ID, FM_DEVISE_ID from FM_BILLDET_PAY order by 1";
    const char *progress = "select count(*) from SYS_UPGRADE_VALUES where ALIAS_VERSION like '%\"FM_BILLDET_PAY\"%'";
    const int before = std::stoi(value(progress));
    runTo(75420);
    EXPECT_EQ(value(currencies), "1|2;2|2;3|3;4|3;20005|3");
    runTo(75423);
    EXPECT_EQ(value(currencies), "1|1;2|2;3|3;4|1;20005|1");
    // Both fills kept their progress apart.
    EXPECT_EQ(std::stoi(value(progress)), before + 2);
    // An invoice deleted takes its shares' link with it.
    exec("delete FM_INVOICE where FM_INVOICE_ID = 1");
    EXPECT_EQ(value("select count(*) from FM_BILLDET_PAY where FM_INVOICE_ID is not null"), "0");
}

// ------------------------------------------------------------ replication keys

// Table 1 has both indexes, 2 the first, 3 none, "RM_KEYS 4" a name that
// needs brackets: each gets what it lacks, once; a second run adds nothing.
TEST_F(Steps75400, TheReplicationKeyTablesGetTheirGuidIndexes)
{
    OpenBefore(75415);
    const char *columns = "(TABLE_NAME varchar(30) not null, KRN_GUID varchar(36) null, EXT_KRN_GUID varchar(36) null)";
    for (const char *t : {"RM_KEYS_1", "RM_KEYS_2", "RM_KEYS_3", "RM_KEYS 4"})
        access.ExecSQL(QStringLiteral("create table %1 %2").arg(SqlName(QLatin1String(t)), QLatin1String(columns)));
    exec("create index idxGUID on RM_KEYS_1 (TABLE_NAME, KRN_GUID)");
    exec("create index idxExtGUID on RM_KEYS_1 (TABLE_NAME, EXT_KRN_GUID)");
    exec("create index idxGUID on RM_KEYS_2 (TABLE_NAME)");
    const char *indexes = "select object_name(id), name from sysindexes where object_name(id) like 'RM_KEYS_%' and name "
                          "like 'idx%GUID' order by 1, 2";
    runTo(75415);
    const std::string expected = "RM_KEYS 4|idxExtGUID;RM_KEYS 4|idxGUID;RM_KEYS_1|idxExtGUID;RM_KEYS_1|idxGUID;"
                                 "RM_KEYS_2|idxExtGUID;RM_KEYS_2|idxGUID;RM_KEYS_3|idxExtGUID;RM_KEYS_3|idxGUID";
    EXPECT_EQ(value(indexes), expected);
}


// ------------------------------------------------------------ directions and their appointment rows

// Direction 1 (two sessions, confirmed) is linked to plan item 1 directly
// and to item 2 as a duplicate; its appointment rows 1 and 2.
const std::vector<const char *> Directions = {
    "insert PATIENTS(PATIENTS_ID) values (1)",
    "insert CP_ITEM(CP_ITEM_ID, ITEM_STATE) values (1, 'P')",
    "insert CP_ITEM(CP_ITEM_ID, ITEM_STATE) values (2, 'P')",
    "insert PATDIREC(PATDIREC_ID, PATIENTS_ID, QUANTITY, QUANTITY_DONE, QUANTITY_CANCEL, DIR_STATE, CP_ITEM_ID) values "
    "(1, 1, 2, 0, 0, 1, 1)",
    "insert CP_ITEM_PATDIREC_DUPLICATES(CP_ITEM_PATDIREC_DUPLICATES_ID, CP_ITEM_ID, PATDIREC_ID) values (1, 2, 1)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1, 1, 0)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (2, 1, 0)"};

// Each statement acts once: the counters grow by what changed, the state
// follows them, the plan items follow the state.
TEST_F(Steps75400, TheDirectionFollowsItsAppointmentRows)
{
    OpenAt(75425);
    fixtures(Directions);
    const char *direction = "select QUANTITY_DONE, QUANTITY_CANCEL, DIR_STATE from PATDIREC where PATDIREC_ID = 1";
    const char *items = "select CP_ITEM_ID, ITEM_STATE from CP_ITEM where CP_ITEM_ID in (1, 2) order by 1";
    const struct
    {
        const char *name, *statement, *direction, *items;
    } steps[] = {
        {"one row done", "update DIR_ANSW set ANSW_STATE = 1 where DIR_ANSW_ID = 1", "1|0|1", "1|A;2|A"},
        {"the same state again", "update DIR_ANSW set ANSW_STATE = 1 where DIR_ANSW_ID = 1", "1|0|1", "1|A;2|A"},
        {"the other cancelled: every session is done", "update DIR_ANSW set ANSW_STATE = 2 where DIR_ANSW_ID = 2",
         "2|1|2", "1|E;2|E"},
        {"one more session", "update PATDIREC set QUANTITY = 3 where PATDIREC_ID = 1", "2|1|1", "1|A;2|A"},
        {"the direction cancelled", "update PATDIREC set DIR_STATE = 3 where PATDIREC_ID = 1", "2|1|3", "1|C;2|P"},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.name);
        exec(c.statement);
        EXPECT_EQ(value(direction), c.direction);
        EXPECT_EQ(value(items), c.items);
    }
    // A cancelled direction lets its duplicates go.
    EXPECT_EQ(value("select count(*) from CP_ITEM_PATDIREC_DUPLICATES"), "0");
    // A deleted direction sends its item back to planning.
    exec("update CP_ITEM set ITEM_STATE = 'E'");
    exec("delete DIR_ANSW");
    exec("delete PATDIREC where PATDIREC_ID = 1");
    EXPECT_EQ(value(items), "1|P;2|E");
}

// The expiry of a direction's result: the interval of its exam and the
// event type of the response's event, else of the exam without an event
// type; none for a direction of drugs or an exam without intervals.
TEST_F(Steps75400, TheResultOfADirectionExpires)
{
    const struct
    {
        const char *name;
        int eventType, intervalType, kind, exam;
        const char *expiry;
    } cases[] = {
        {"minutes of the event type", 5, 0, 0, 1, "2026-03-01 10:30"},
        {"hours of the event type", 5, 1, 0, 1, "2026-03-01 12:00"},
        {"days of the event type", 5, 2, 0, 1, "2026-03-03 10:00"},
        {"months of the event type", 5, 3, 0, 1, "2026-05-01 10:00"},
        {"another event type: the exam's own row", 6, 2, 0, 1, "2026-03-04 10:00"},
        {"a direction of drugs", 5, 2, 1, 1, "NULL"},
        {"an exam without intervals", 5, 2, 0, 2, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenAt(75425);
        fixtures({"insert PATIENTS(PATIENTS_ID) values (1)", "insert PL_EXAM(PL_EXAM_ID) values (1)",
                  "insert PL_EXAM(PL_EXAM_ID) values (2)",
                  "insert MOTCONSU_EVENT_TYPES(MOTCONSU_EVENT_TYPES_ID) values (5)",
                  "insert MOTCONSU_EVENT_TYPES(MOTCONSU_EVENT_TYPES_ID) values (6)"});
        access.ExecSQL(QStringLiteral("insert PL_EXAM_EXPIRATION(PL_EXAM_EXPIRATION_ID, PL_EXAM_ID, "
                                      "MOTCONSU_EVENT_TYPES_ID, EXPIRY_INTERVAL, EXPIRY_INTERVAL_TYPE) values (1, 1, 5, "
                                      "%1, %2)")
                           .arg(c.intervalType == 0 ? 30 : 2)
                           .arg(c.intervalType));
        exec("insert PL_EXAM_EXPIRATION(PL_EXAM_EXPIRATION_ID, PL_EXAM_ID, MOTCONSU_EVENT_TYPES_ID, EXPIRY_INTERVAL, "
             "EXPIRY_INTERVAL_TYPE) values (2, 1, null, 3, 2)");
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,PATIENTS_ID,MOTCONSU_EVENT_TYPES_ID"),
               QStringLiteral("11,1,%1").arg(c.eventType));
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,PATIENTS_ID,MOTCONSU_EV_ID,DATE_CONSULTATION"),
               QStringLiteral("10,1,11,'20260301 10:00'"));
        insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,PATIENTS_ID,PL_EXAM_ID,PATDIREC_KIND"),
               QStringLiteral("1,1,%1,%2").arg(c.exam).arg(c.kind));
        fixture("insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID) values (1, 1)");
        exec("update DIR_ANSW set MOTCONSU_RESP_ID = 10 where DIR_ANSW_ID = 1");
        EXPECT_EQ(value("select isnull(convert(varchar(16), RESULT_EXPIRY_DATE, 120), 'NULL') from PATDIREC"), c.expiry);
    }
}

// The response record of a row binds the row's bill; a bill bound to two
// rows is refused.
TEST_F(Steps75400, TheBillOfAnAppointmentRow)
{
    OpenAt(75425);
    fixtures(Directions);
    fixtures({"insert MOTCONSU(MOTCONSU_ID, PATIENTS_ID) values (10, 1)",
              "insert FM_BILL(FM_BILL_ID, PATIENTS_ID) values (1, 1)",
              "insert FM_BILL(FM_BILL_ID, PATIENTS_ID) values (2, 1)"});
    const char *bills = "select FM_BILL_ID, isnull(MOTCONSU_ID, 0) from FM_BILL where FM_BILL_ID in (1, 2) order by 1";
    exec("update DIR_ANSW set FM_BILL_ID = 1, MOTCONSU_RESP_ID = 10 where DIR_ANSW_ID = 1");
    EXPECT_EQ(value(bills), "1|10;2|0");
    exec("update DIR_ANSW set FM_BILL_ID = 2 where DIR_ANSW_ID = 1");
    EXPECT_EQ(value(bills), "1|0;2|10");
    const std::string refused = failure("update DIR_ANSW set FM_BILL_ID = 2 where DIR_ANSW_ID = 2");
    EXPECT_NE(refused.find("Cannot INSERT DIR_ANSW. FM_BILL can be linked to only one DIR_ANSW."), std::string::npos)
        << refused;
    EXPECT_EQ(value("select isnull(FM_BILL_ID, 0) from DIR_ANSW where DIR_ANSW_ID = 2"), "0");
}

// ------------------------------------------------------------ bills

// Bill 1 of record 1 (doctor 4); bill 2 without a record or doctor;
// service 1 has the price row 10 for any date and doctor, 12 for doctor
// 3, and the fixed-price row 11.
TEST_F(Steps75400, TheSectionOfBills)
{
    OpenAt(75430);
    fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (3, 'N3')", "insert MEDECINS(MEDECINS_ID, NOM) values (4, 'N4')",
              "insert PATIENTS(PATIENTS_ID) values (1)", "insert PATIENTS(PATIENTS_ID) values (2)",
              "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, MOTCONSU_EV_ID) values (1, 4, null)",
              "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, MOTCONSU_EV_ID) values (2, 3, 50)",
              "insert FM_SERV(FM_SERV_ID) values (1)",
              "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, CREATION_DATE) values (10, 1, 'N', '20000101')",
              "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT) values (11, 1, 'F')",
              "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, CREATION_DATE, MEDECINS_ID) values (12, 1, 'N', "
              "'20000101', 3)",
              "insert FM_BILL(FM_BILL_ID, PATIENTS_ID, MOTCONSU_ID, MEDECINS1_ID, BILL_DATE) values (1, 1, 1, 4, "
              "'20260301')",
              "insert FM_BILL(FM_BILL_ID, PATIENTS_ID, BILL_DATE) values (2, 2, '20260301')"});
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID) values (1, 1, 1, 10)", true);
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID) values (2, 1, 1, 11)", true);
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID) values (3, 2, 1, 10)", true);
    const char *lines = "select FM_BILLDET_ID, PATIENTS_ID, DM_SERVPRICE_ID, DONE from FM_BILLDET order by 1";
    const char *bills = "select FM_BILL_ID, isnull(MEDECINS1_ID, 0), isnull(MOTCONSU_ID, 0), isnull(MOTCONSU_EV_ID, 0) "
                        "from FM_BILL where FM_BILL_ID in (1, 2) order by 1";
    const struct
    {
        const char *name, *statement, *lines, *bills;
    } steps[] = {
        {"another doctor: the fixed-price line keeps its row",
         "update FM_BILL set MEDECINS1_ID = 3 where FM_BILL_ID = 1", "1|1|12|1;2|1|11|1;3|2|10|0",
         "1|3|1|0;2|0|0|0"},
        {"another patient", "update FM_BILL set PATIENTS_ID = 2 where FM_BILL_ID = 1", "1|2|12|1;2|2|11|1;3|2|10|0",
         "1|3|1|0;2|0|0|0"},
        {"a bill without a doctor bound the first time takes the record's",
         "update FM_BILL set MOTCONSU_ID = 1 where FM_BILL_ID = 2", "1|2|12|1;2|2|11|1;3|2|10|1", "1|3|1|0;2|4|1|0"},
        {"unbound from its doctor's record: the doctor goes",
         "update FM_BILL set MOTCONSU_ID = null where FM_BILL_ID = 2", "1|2|12|1;2|2|11|1;3|2|10|0",
         "1|3|1|0;2|0|0|0"},
        {"bound again to another record: the doctor stays, the event follows",
         "update FM_BILL set MOTCONSU_ID = 2 where FM_BILL_ID = 1", "1|2|12|1;2|2|11|1;3|2|10|0",
         "1|3|2|50;2|0|0|0"},
        {"unbound from a record of another doctor: the doctor stays",
         "update FM_BILL set MEDECINS1_ID = 4 where FM_BILL_ID = 1", "1|2|10|1;2|2|11|1;3|2|10|0",
         "1|4|2|50;2|0|0|0"},
        {"", "update FM_BILL set MOTCONSU_ID = null where FM_BILL_ID = 1", "1|2|10|0;2|2|11|0;3|2|10|0",
         "1|4|0|50;2|0|0|0"},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(std::string(c.name) + " " + c.statement);
        exec(c.statement);
        EXPECT_EQ(value(lines), c.lines);
        EXPECT_EQ(value(bills), c.bills);
    }
}

// ------------------------------------------------------------ the verification of attached patients

// 75426 declares the state and date of verification as changed before
// 75429 adds them: without the columns nothing is sent for them until
// 75429 adds both; with them 75429 keeps them and their values.
TEST_F(Steps75400, TheVerificationColumnsAreAddedOnceWhereMissing)
{
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "columns there" : "no columns");
        OpenBefore(75426);
        if (present) {
            exec("alter table FM_CLINK_PATIENTS add VERIFY_STATUS int null, VERIFY_DATE datetime null");
            fixture("insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, VERIFY_STATUS, VERIFY_DATE) values (1, 2, "
                    "'20260301')");
        }
        db->SetJournalLimit(0);
        const qsizetype from = db->Journal().size();
        runTo(75428);
        const QList<TSqlJournalEntry> journal = db->Journal();
        for (qsizetype i = from; i < journal.size(); ++i) {
            const QString &st = journal[i].Statement;
            if (st.contains(QLatin1String("alter table"), Qt::CaseInsensitive) &&
                st.contains(QLatin1String("FM_CLINK_PATIENTS"), Qt::CaseInsensitive)) {
                EXPECT_FALSE(st.contains(QLatin1String("VERIFY_STATUS"), Qt::CaseInsensitive) && !present)
                    << st.toStdString();
                EXPECT_FALSE(st.contains(QLatin1String("VERIFY_DATE"), Qt::CaseInsensitive) && !present)
                    << st.toStdString();
            }
        }
        EXPECT_EQ(value("select count(*) from syscolumns where id = object_id('FM_CLINK_PATIENTS') and name in "
                        "('VERIFY_STATUS', 'VERIFY_DATE')"),
                  present ? "2" : "0");
        runTo(75429);
        EXPECT_EQ(value("select name, xtype from syscolumns where id = object_id('FM_CLINK_PATIENTS') and name in "
                        "('VERIFY_STATUS', 'VERIFY_DATE') order by name"),
                  "VERIFY_DATE|61;VERIFY_STATUS|56");
        const std::string custom =
            value("select CUSTOM from METAFIELD where TABLE_NAME = 'FM_CLINK_PATIENTS' and FIELD_NAME = 'VERIFY_STATUS'");
        if (!present) {
            EXPECT_NE(custom.find("LookupKeys=0,1,2"), std::string::npos) << custom;
        } else {
            EXPECT_EQ(value("select VERIFY_STATUS, convert(varchar(10), VERIFY_DATE, 120) from FM_CLINK_PATIENTS where "
                            "FM_CLINK_PATIENTS_ID = 1"),
                      "2|2026-03-01");
        }
    }
}

// ------------------------------------------------------------ another server

// SQL Server work runs nothing on another server.
TEST_F(Steps75400, OnOracle)
{
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75410"), QStringLiteral("SetVersion75415")}),
              QStringList({QString(), QString()}));
}

} // namespace test_steps_75400_cpp
