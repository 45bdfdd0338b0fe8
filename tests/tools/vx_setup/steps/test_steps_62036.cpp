// The DATABASE steps from 62036 on: the users' schedule models, the
// user-object mark of the patient data tables, the currency types, the
// counters of codes, the guards and the schema the steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/steps_62036.h"


#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/classes.h"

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

// Children of a known form get it as parent and leave its section; a
// model-only child stays; unknown children go without a change; a form
// that names no examination goes with its section; keys that are no form
// names stay in Forms.  (The chain's EXAMENS has no form columns yet: the
// test adds them.)
TEST_F(Steps62036, ParentFormsMoveFromTheClientFile)
{
    OpenBefore(62059);
    access.ExecSQL(QStringLiteral("alter table EXAMENS add MODELS_ID int null, EXAMEN_NUMBER int null"));
    int ord = 100;
    for (const char *f : {"MODELS_ID", "EXAMEN_NUMBER"})
        access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, DATATYPE, "
                                      "FSIZE, FPREC, ORD) select 'EXAMENS', '%1', 0, 1, METATYPE, 1, 0, 0, %2 from "
                                      "METAFIELD where TABLE_NAME = 'PATIENTS' and FIELD_NAME = 'PATIENTS_ID'")
                           .arg(QLatin1String(f))
                           .arg(++ord));
    metadataChanged();
    for (const char *v : {"501,12,1", "502,12,2", "503,13,5", "504,14,1"})
        insert(QStringLiteral("EXAMENS"), QStringLiteral("EXAMENS_ID,MODELS_ID,EXAMEN_NUMBER"), QLatin1String(v));
    const QString file = DatabaseFolderText() + QStringLiteral("EDITOR.INI");
    {
        TIniFileFake editor(file);
        editor.EraseSection(QStringLiteral("Forms"));
        for (const char *f : {"E12-1.FRM", "E99-9.FRM", "Settings", "MED12.FRM"})
            editor.WriteString(QStringLiteral("Forms"), QLatin1String(f), QStringLiteral("1"));
        for (const char *k : {"E12-2.FRM", "MED12.FRM", "E13-5.FRM", "E77-7.FRM", "Junk"})
            editor.WriteString(QStringLiteral("E12-1.FRM"), QLatin1String(k), QStringLiteral("1"));
        editor.WriteString(QStringLiteral("E99-9.FRM"), QStringLiteral("E14-1.FRM"), QStringLiteral("1"));
    }
    runTo(62059);
    EXPECT_EQ(rows(QStringLiteral("select EXAMENS_ID, isnull(PARENT_EXAMENS_ID, 0) from EXAMENS where EXAMENS_ID > "
                                  "500 order by 1")),
              QStringLiteral("501|0;502|501;503|501;504|0"));
    TIniFileFake editor(file);
    const auto keys = [&](const char *section) {
        TStringList l;
        editor.ReadSection(QLatin1String(section), &l);
        return l.ToStringList().join(u',');
    };
    EXPECT_EQ(keys("Forms"), QStringLiteral("E12-1.FRM,Settings,MED12.FRM"));
    EXPECT_EQ(keys("E12-1.FRM"), QStringLiteral("MED12.FRM"));
    EXPECT_EQ(keys("E99-9.FRM"), QString());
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
    OpenAt(62060);
    const QStringList tables = {"COUNTERS",     "DATA_HL7",         "DM_DEMANDS",       "EXAMENS",   "FM_CLINK",
                                "FM_CONTR",     "FM_DEVISE",        "FM_DISCOUNT",      "FM_ORG",    "FM_SERV",
                                "HEADFOOT",     "HO_BED_USER_INFO", "HO_ROOM_USER_INFO", "HO_BEDS_SERV",
                                "HO_RESERV",    "MEDMODEL_DENIED",  "MEDRUBR",          "PL_SUBJ"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_62036_schema.txt"));
    const stepdb::TChainRun again = RunTo(62060);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_62036_cpp
