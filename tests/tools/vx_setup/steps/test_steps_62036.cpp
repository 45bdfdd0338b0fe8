// The DATABASE steps from 62036 on: the users' schedule models, the
// user-object mark of the patient data tables, the currency types, the
// counters of codes, the guards and the schema the steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/database/s06/steps_62036.h"


#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"
#include "tests/support/recording_dialog.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/steps.h"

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
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,ARCHIVE,SYSTEM_FLAGS"),
               QStringLiteral("%1,'U%1',%2,'%3'").arg(u.id).arg(u.archive).arg(QLatin1String(u.flags)));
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
    // Short names of their own: the short name is a unique key.
    insert(QStringLiteral("FM_DEVISE"), QStringLiteral("FM_DEVISE_ID,ABBRNAME"), QStringLiteral("81,'C81'"));
    insert(QStringLiteral("FM_DEVISE"), QStringLiteral("FM_DEVISE_ID,ABBRNAME"), QStringLiteral("82,'C82'"));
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
// names stay in Forms.
TEST_F(Steps62036, ParentFormsMoveFromTheClientFile)
{
    OpenBefore(62059);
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

// ------------------------------------------------------------ bills

// The rendered services that were there get their bill's patient; then
// the triggers keep it: a new service takes its bill's patient and its
// composition, a service moved to another bill the new bill's patient, a
// bill's new patient reaches its services, and a new doctor of the bill
// the doctor's composition.
TEST_F(Steps62036, RenderedServicesFollowTheirBillsPatient)
{
    OpenBefore(62061);
    for (const char *m : {"0,'U0'", "5,'U5'"})
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM"), QLatin1String(m));
    for (const char *p : {"0", "41", "42", "43"})
        insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"), QLatin1String(p));
    insert(QStringLiteral("FM_SERV"), QStringLiteral("FM_SERV_ID"), QStringLiteral("1"));
    for (const char *h : {"1,1,'N',null,'2020-01-01'", "2,1,'N',5,'2020-02-01'"})
        insert(QStringLiteral("DM_SERVPRICE"), QStringLiteral("DM_SERVPRICE_ID,FM_SERV_ID,IS_FACT,MEDECINS_ID,CREATION_DATE"),
               QLatin1String(h));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,BILL_DATE,MEDECINS1_ID,PATIENTS_ID"),
           QStringLiteral("1,'2020-06-01',0,41"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,BILL_DATE,MEDECINS1_ID,PATIENTS_ID"),
           QStringLiteral("2,'2020-06-01',0,42"));
    insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID"), QStringLiteral("1,1,1"));
    insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID"), QStringLiteral("2,2,1"));
    runTo(62062);
    const auto details = [&] {
        return rows(QStringLiteral("select FM_BILLDET_ID, FM_BILL_ID, PATIENTS_ID, isnull(DM_SERVPRICE_ID, 0) from "
                                   "FM_BILLDET order by 1"))
            .toStdString();
    };
    EXPECT_EQ(details(), "1|1|41|0;2|2|42|0");
    insertLive(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_BILL_ID,FM_SERV_ID"),
               QStringLiteral("3,1,1"));
    EXPECT_EQ(details(), "1|1|41|0;2|2|42|0;3|1|41|1");
    access.ExecSQL(QStringLiteral("update FM_BILLDET set FM_BILL_ID = 2 where FM_BILLDET_ID = 1"));
    EXPECT_EQ(details(), "1|2|42|0;2|2|42|0;3|1|41|1");
    access.ExecSQL(QStringLiteral("update FM_BILL set PATIENTS_ID = 43 where FM_BILL_ID = 2"));
    EXPECT_EQ(details(), "1|2|43|0;2|2|43|0;3|1|41|1");
    access.ExecSQL(QStringLiteral("update FM_BILL set MEDECINS1_ID = 5 where FM_BILL_ID = 1"));
    EXPECT_EQ(details(), "1|2|43|0;2|2|43|0;3|1|41|2");
}

// ------------------------------------------------------------ visibility

TEST(VisibilityToExpr, TheFormsOfLines)
{
    const struct
    {
        const char *list, *expr;
    } cases[] = {
        {"", ""},
        {"  \r\n ", ""},
        {"NOM", "{PATIENTS.NOM}"},
        {"  NOM (TRUE) ", "(NOT {PATIENTS.NOM})"},
        {"NOM(VISIBLE)", "(NOT {PATIENTS.NOM})"},
        {"NOM(TRUE)(VISIBLE)", "{PATIENTS.NOM}"},
        {"NOM(true)", "{PATIENTS.NOM}"},
        {"DATA_X.FIELD(TRUE)", "(NOT {DATA_X.FIELD})"},
        {"(TRUE)\r\n\r\nA\r\nB.C (VISIBLE)", "{PATIENTS.A} OR \r\n(NOT {B.C})"},
        {"A\nB\nC", "{PATIENTS.A} OR \r\n{PATIENTS.B} OR \r\n{PATIENTS.C}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(steps_62036_cpp::VisibilityToExpr(QString::fromUtf8(c.list)).toStdString(), c.expr) << c.list;
}

// A form with a visibility list gets its condition (replacing one it
// had); a form with an empty or blank list keeps what it had.
TEST_F(Steps62036, FormsWithAVisibilityListGetTheirCondition)
{
    OpenBefore(62065);
    const struct
    {
        int id;
        const char *visibility, *expr, *expected;
    } cases[] = {
        {601, "'NOM(TRUE)' + char(13) + char(10) + 'MOTCONSU.X'", "null", "(NOT {PATIENTS.NOM}) OR |{MOTCONSU.X}"},
        {602, "'A'", "'{OLD}'", "{PATIENTS.A}"},
        {603, "'   '", "'{KEPT}'", "{KEPT}"},
        {604, "null", "'{KEPT}'", "{KEPT}"},
        {605, "''", "null", "NULL"},
    };
    for (const auto &c : cases)
        access.ExecSQL(QStringLiteral("insert EXAMENS(EXAMENS_ID, Visibility, ExamVisibleExpr) values(%1, %2, %3)")
                           .arg(QString::number(c.id), QLatin1String(c.visibility), QLatin1String(c.expr)));
    runTo(62065);
    for (const auto &c : cases)
        EXPECT_EQ(rows(QStringLiteral("select replace(replace(ExamVisibleExpr, char(13), ''), char(10), '|') from "
                                      "EXAMENS where EXAMENS_ID = %1")
                           .arg(c.id))
                      .toStdString(),
                  c.expected)
            << c.id;
}

// ------------------------------------------------------------ guards

// The indexes of 62066 are made unless CACHESYS holds either alias.
TEST_F(Steps62036, TheIndexesOfPaymentsAndDirectionsUnderTheirGuards)
{
    const struct
    {
        int alias;
        int made;
    } cases[] = {{0, 5}, {61118, 0}, {62066, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alias);
        OpenBefore(62066);
        if (c.alias)
            access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(c.alias));
        runTo(62066);
        EXPECT_EQ(count(QStringLiteral("select count(*) from sysindexes where (id = object_id('FM_PROG_SERV') and name "
                                       "= 'idxFM_CLINK_ID') or (id = object_id('FM_PAYMENTS') and name in "
                                       "('idxFM_INVOICE_ID', 'idxFM_ACCOUNT_TRAN_ID')) or (id = "
                                       "object_id('FM_ACCOUNT_TRAN') and name = 'idxTRAN_DATE') or (id = "
                                       "object_id('PATDIREC') and name = 'idxPLANNING_ID')")),
                  c.made);
    }
}

// ------------------------------------------------------------ rights

// Every role and every user whose role is there get the debt check right
// equal to the record card checks right, as the profile reads it (a user
// without a value of his own reads his role's); a profile whose two values
// are equal is written back as it was; a user whose role is
// missing is told about, in the log of a silent run too, and left as he
// is; the other rights stay.
TEST_F(Steps62036, TheDebtCheckRightFollowsTheRecordCardChecks)
{
    OpenBefore(62067);
    RegisterDomainRightsSchema();
    const QString checking = QStringLiteral("emkChecking"), debt = QStringLiteral("emkCheckingDebt"),
                  contract = QStringLiteral("emkCheckingCLink");
    const auto roleText = [&](int id, bool check, bool debtValue) {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(id);
        p.ResetToDefaults();
        p.GetValue(checking)->SetAsBoolean(check);
        p.GetValue(debt)->SetAsBoolean(debtValue);
        p.GetValue(contract)->SetAsBoolean(true);
        return p.SaveToText();
    };
    const QByteArray role1 = roleText(1, true, false), role2 = roleText(2, false, false);
    // -1: no value of the user's own.
    const auto userText = [&](int id, int role, const QByteArray &roleData, int check) {
        TRTUserProfile p(QStringLiteral("RT_ROLE"));
        p.SetUserId(id);
        p.SetRoleId(role);
        p.LoadFromText(QByteArray(), roleData);
        if (check >= 0)
            p.GetValue(checking)->SetAsBoolean(check != 0);
        return p.SaveToText();
    };
    const auto hex = [](const QByteArray &b) { return QStringLiteral("0x") + QString::fromLatin1(b.toHex()); };
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("1,'R1',") + hex(role1));
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("2,'R2',") + hex(role2));
    const struct
    {
        int user, role, check;
        bool debtAfter, ownDebt;
    } users[] = {{10, 1, -1, true, true},
                 // Equal values over the role's old profile stay inherited,
                 // and the role's copy is made after the users': this user
                 // then reads the role's new value.
                 {11, 1, 0, true, false},
                 {12, 2, 1, true, true},
                 {13, 2, -1, false, false}};
    const QByteArray orphan = userText(14, 99, role1, 0);
    for (const auto &u : users)
        insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
               QStringLiteral("%1,%1,%2,").arg(QString::number(u.user), QString::number(u.role)) +
                   hex(userText(u.user, u.role, u.role == 1 ? role1 : role2, u.check)));
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
           QStringLiteral("14,14,99,") + hex(orphan));
    const stepdb::TChainRun run = RunTo(62067);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Роль [99] пользователя не найдена"))) << run.Log.toStdString();

    const auto data = [&](const QString &sql) { return test_support::Value(access, sql).toByteArray(); };
    QHash<int, QByteArray> roleData;
    for (const auto &[id, debtAfter] : {std::pair{1, true}, std::pair{2, false}}) {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(id);
        roleData[id] = data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = %1").arg(id));
        p.LoadFromText(roleData[id]);
        EXPECT_EQ(p.GetValue(debt)->AsBoolean(), debtAfter) << id;
        EXPECT_TRUE(p.GetValue(contract)->AsBoolean()) << id;
    }
    // Role 2's values were equal: its text is written back as it was.
    EXPECT_EQ(roleData[2], role2);
    for (const auto &u : users) {
        TRTUserProfile p(QStringLiteral("RT_ROLE"));
        p.SetUserId(u.user);
        p.SetRoleId(u.role);
        p.LoadFromText(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = %1").arg(u.user)),
                       roleData[u.role]);
        EXPECT_EQ(p.GetValue(debt)->AsBoolean(), u.debtAfter) << u.user;
        EXPECT_EQ(p.GetValue(debt)->IsOwn(), u.ownDebt) << u.user;
        EXPECT_TRUE(p.GetValue(contract)->AsBoolean()) << u.user;
    }
    EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 14")), orphan);
}

// With the application's dialog the missing role is an information
// message, answered without stopping the run.
TEST_F(Steps62036, AMissingRoleIsAnInformationMessage)
{
    OpenBefore(62067);
    RegisterDomainRightsSchema();
    TRTProfile role(QStringLiteral("RT_ROLE"));
    role.ResetToDefaults();
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
           QStringLiteral("20,20,77,0x") + QString::fromLatin1(role.SaveToText().toHex()));
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    dialog->recordAll = true;
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    metadataChanged();
    InitSchemaEngine();
    TStringList log;
    {
        TStepRunHost host(&access, &log);
        std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
        dm->SetHost(&host);
        dm->Log = [&log](const QString &line) { log.Add(line); };
        dm->SetCatalog(&ProgramStepCatalog());
        dm->RunningStep = QStringLiteral("SetVersion62067");
        ProgramStepCatalog().Find(dm->RunningStep)->Step(*dm);
    }
    TOrvAppComponentFactory::Instance().Reset();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Debt check right copied"))) << log.Text().toStdString();
    EXPECT_EQ(dialog->messages.join(u'|').toStdString(), "Роль [77] пользователя не найдена");
    ASSERT_EQ(dialog->types.size(), 1);
    EXPECT_EQ(dialog->types.first(), mtInformation);
}

// ------------------------------------------------------------ Oracle

// On an Oracle server the counters refuse with the step's own message and
// the table statements with the helpers' one.
TEST_F(Steps62036, OnAnOracleServerTheStepsRefuse)
{
    OpenBefore(62044);
    const QStringList steps = {"SetVersion62044", "SetVersion62051", "SetVersion62062"};
    const QStringList expected = {"Oracle sql not supported.",
                                  "SetVersion62051 is supported only for Microsoft SQL Server.",
                                  "Oracle sql not supported."};
    EXPECT_EQ(messagesOnOracle(steps), expected);
}

TEST_F(Steps62036, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenAt(62067);
    const QStringList tables = {"COUNTERS",     "DATA_HL7",         "DM_DEMANDS",       "EXAMENS",   "FM_ACCOUNT_TRAN",
                                "FM_BILL",      "FM_BILLDET",       "FM_CLINK",         "FM_CONTR",  "FM_DEVISE",
                                "FM_DISCOUNT",  "FM_ORG",           "FM_PAYMENTS",      "FM_PROG_SERV", "FM_SERV",
                                "HEADFOOT",     "HO_BED_USER_INFO", "HO_ROOM_USER_INFO", "HO_BEDS_SERV",
                                "HO_RESERV",    "MEDMODEL_DENIED",  "MEDRUBR",          "PATDIREC",  "PL_SUBJ"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_62036_schema.txt"));
    const stepdb::TChainRun again = RunTo(62067);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_62036_cpp
