// The DATABASE steps from 62036 on: the users' schedule models, the
// user-object mark of the patient data tables, the currency types, the
// counters of codes, the guards and the schema the steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/steps_62036.h"


#include <gtest/gtest.h>

namespace test_steps_62036_cpp {

class Steps62036 : public stepdb::StepRows
{
protected:
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    QString custom(const char *table)
    {
        return test_support::Value(access, QStringLiteral("select replace(replace(CUSTOM, char(13), ''), char(10), '/') "
                                                          "from METATABLE where TABLE_NAME = '%1'")
                                               .arg(QLatin1String(table)))
            .toString();
    }
};

// Working users whose flags begin with "*us" get every schedule model they
// have not got; archived users and others get none; a pair that is there
// stays single.
TEST_F(Steps62036, WorkingUsersGetEveryScheduleModel)
{
    OpenBefore(62036);
    access.ExecSQL(QStringLiteral("delete MED_PLPARAM"));
    access.ExecSQL(QStringLiteral("delete PL_PARAM"));
    const struct
    {
        int id;
        int archive;
        const char *flags;
    } users[] = {{901, 0, "*us"}, {902, 1, "*us"}, {903, 0, "*xx"}, {904, 0, "*us*ad"}, {905, 0, "us"}};
    for (const auto &u : users)
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,ARCHIVE,SYSTEM_FLAGS"),
               QStringLiteral("%1,%2,'%3'").arg(u.id).arg(u.archive).arg(QLatin1String(u.flags)));
    for (int p : {71, 72})
        insert(QStringLiteral("PL_PARAM"), QStringLiteral("PL_PARAM_ID"), QString::number(p));
    insert(QStringLiteral("MED_PLPARAM"), QStringLiteral("MED_PLPARAM_ID,MEDECINS_ID,PL_PARAM_ID"),
           QStringLiteral("1,904,71"));
    runTo(62036);
    EXPECT_EQ(rows(QStringLiteral("select MEDECINS_ID, PL_PARAM_ID from MED_PLPARAM where MEDECINS_ID > 900 order by "
                                  "MEDECINS_ID, PL_PARAM_ID")),
              rows(QStringLiteral("select 901, 71 union all select 901, 72 union all select 904, 71 union all "
                                  "select 904, 72")));
    EXPECT_EQ(count(QStringLiteral("select count(distinct MED_PLPARAM_ID) from MED_PLPARAM")),
              count(QStringLiteral("select count(*) from MED_PLPARAM")));
}

// Tables named DATA... in any letter case are marked after their own
// custom lines; views, derived tables and other names are not.
TEST_F(Steps62036, PatientDataTablesBecomeUserObjects)
{
    OpenBefore(62039);
    table(QStringLiteral("data_lower"), {});
    table(QStringLiteral("DATA_VIEWLIKE"), {}, QStringLiteral("V"));
    table(QStringLiteral("DATA_DERIVED"), {}, QStringLiteral("T"), QStringLiteral("DATA_HL7"));
    table(QStringLiteral("NODATA_X"), {});
    access.ExecSQL(QStringLiteral("update METATABLE set CUSTOM = 'Label=Мои данные' where TABLE_NAME = 'data_lower'"));
    const QString hl7Before = custom("DATA_HL7");
    runTo(62039);
    EXPECT_EQ(custom("data_lower"), QStringLiteral("Label=Мои данные/IsUserObject=T"));
    EXPECT_TRUE(custom("DATA_HL7").endsWith(QLatin1String("IsUserObject=T"))) << custom("DATA_HL7").toStdString();
    EXPECT_TRUE(custom("DATA_HL7").startsWith(hl7Before.left(10)));
    for (const char *t : {"DATA_VIEWLIKE", "DATA_DERIVED", "NODATA_X"})
        EXPECT_FALSE(custom(t).contains(QLatin1String("IsUserObject"))) << t;
}

// The currencies that were there get the type 0 before the column becomes
// required.
TEST_F(Steps62036, CurrenciesGetTheUndefinedType)
{
    OpenBefore(62043);
    insert(QStringLiteral("FM_DEVISE"), QStringLiteral("FM_DEVISE_ID"), QStringLiteral("81"));
    insert(QStringLiteral("FM_DEVISE"), QStringLiteral("FM_DEVISE_ID"), QStringLiteral("82"));
    runTo(62045);
    EXPECT_EQ(rows(QStringLiteral("select FM_DEVISE_ID, DEVISE_TYPE from FM_DEVISE where FM_DEVISE_ID in (81, 82) "
                                  "order by 1")),
              rows(QStringLiteral("select 81, 0 union all select 82, 0")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'FM_DEVISE' and FIELD_NAME = "
                                   "'DEVISE_TYPE' and REQUIRED = 1")),
              1);
}

// The three counters go in once each; one that is there keeps its row,
// and a key is drawn for it all the same.
TEST_F(Steps62036, TheCodeCountersGoInOnce)
{
    OpenBefore(62051);
    access.ExecSQL(QStringLiteral("delete COUNTERS where KEY_NAME in ('FM_CONTR.CODE', 'FM_CLINK.CODE', "
                                  "'FM_CLINK_PATIENTS.POLICE')"));
    insert(QStringLiteral("COUNTERS"), QStringLiteral("COUNTERS_ID,NAME,KEY_NAME,TEMPLATE,IS_SYSTEM"),
           QStringLiteral("7001,'Mine','FM_CLINK.CODE','L-%VALUE%',0"));
    runTo(62051);
    EXPECT_EQ(rows(QStringLiteral("select NAME, KEY_NAME, TEMPLATE, cast(IS_SYSTEM as int) from COUNTERS where KEY_NAME in "
                                  "('FM_CONTR.CODE', 'FM_CLINK.CODE', 'FM_CLINK_PATIENTS.POLICE') order by KEY_NAME")),
              rows(QStringLiteral("select 'Mine', 'FM_CLINK.CODE', 'L-%VALUE%', 0 union all "
                                  "select 'Patients police', 'FM_CLINK_PATIENTS.POLICE', '%VALUE%', 1 union all "
                                  "select 'Contr code', 'FM_CONTR.CODE', '%VALUE%', 1")));
    EXPECT_EQ(count(QStringLiteral("select count(distinct COUNTERS_ID) from COUNTERS")),
              count(QStringLiteral("select count(*) from COUNTERS")));
}

// Under their guards the address links and the macro columns are not made.
TEST_F(Steps62036, GuardedStepsPassOver)
{
    OpenBefore(62047);
    for (int n : {61116, 61113})
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(n));
    runTo(62048);
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD where (TABLE_NAME = 'FM_ORG' and FIELD_NAME = "
                                   "'FM_ADR_GO_ID') or (TABLE_NAME = 'FM_CONTR' and FIELD_NAME = 'MACRO')")),
              0);
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select col_length('FM_CLINK', 'MACRO')")).isNull());
}

// ------------------------------------------------------------ parent forms

TEST(ParseFormFileName, TheFormsOfNames)
{
    const struct
    {
        const char *name;
        int model;
        int number;
    } cases[] = {
        {"", -1, -1},          {"   ", -1, -1},         {"  e12-3.frm ", 12, 3}, {"MED12.FRM", 12, -1},
        {"pat7.frm", 7, -1},   {"ANT40.X", 40, -1},     {"ANTX.FRM", -1, -1},    {"MED12", -1, -1},
        {"E12.FRM", -1, -1},   {"E12-X.FRM", 12, -1},   {"E12-3", 12, -1},       {"EX-3.FRM", -1, 3},
        {"Settings", -1, -1},
    };
    for (const auto &c : cases) {
        const steps_62036_cpp::TFormFile f = steps_62036_cpp::ParseFormFileName(QString::fromUtf8(c.name));
        EXPECT_EQ(f.ModelId, c.model) << c.name;
        EXPECT_EQ(f.Number, c.number) << c.name;
    }
}

// ------------------------------------------------------------ rooms and beds

// One declaration named twice makes the second name's table with the
// columns of both; 62056 and 62057 leave each table with its own columns,
// and 62055's indexes land on the services.
TEST_F(Steps62036, ADeclarationNamedTwiceMakesTheSecondTable)
{
    OpenBefore(62054);
    runTo(62054);
    const QString columns = QStringLiteral("select name from syscolumns where id = object_id('%1') and name not like "
                                           "'KRN%' order by name");
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('HO_BED_USER_INFO')")).isNull());
    EXPECT_EQ(rows(columns.arg(QLatin1String("HO_ROOM_USER_INFO"))),
              QStringLiteral("HO_BED_ID;HO_BED_USER_INFO_ID;HO_ROOM_ID;HO_ROOM_USER_INFO_ID"));
    runTo(62057);
    EXPECT_EQ(rows(columns.arg(QLatin1String("HO_BED_USER_INFO"))), QStringLiteral("HO_BED_ID;HO_BED_USER_INFO_ID"));
    EXPECT_EQ(rows(columns.arg(QLatin1String("HO_ROOM_USER_INFO"))), QStringLiteral("HO_ROOM_ID;HO_ROOM_USER_INFO_ID"));
    EXPECT_EQ(rows(QStringLiteral("select name from sysindexes where id = object_id('FM_SERV') and name in "
                                  "('idxFM_SERV_ID', 'idxCODE') order by name")),
              QStringLiteral("idxCODE;idxFM_SERV_ID"));
}

TEST_F(Steps62036, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenAt(62058);
    const QStringList tables = {"COUNTERS",     "DATA_HL7",         "DM_DEMANDS",       "EXAMENS",   "FM_CLINK",
                                "FM_CONTR",     "FM_DEVISE",        "FM_DISCOUNT",      "FM_ORG",    "FM_SERV",
                                "HEADFOOT",     "HO_BED_USER_INFO", "HO_ROOM_USER_INFO", "HO_BEDS_SERV",
                                "HO_RESERV",    "MEDRUBR",          "PL_SUBJ"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_62036_schema.txt"));
    const stepdb::TChainRun again = RunTo(62058);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_62036_cpp
