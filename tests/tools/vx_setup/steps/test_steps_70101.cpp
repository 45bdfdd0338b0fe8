// The DATABASE steps from 70101 on: the guards, the specialisations of
// doctors and posts, the record types of users, the patient and record
// tables' procedures, the write-off trigger, the access level in every
// rights profile, the Oracle refusals, and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"

#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70101_cpp {

// The whole-schema test and the bar-code test both run the chain up to this number, and the schema
// text compared below describes the state after it. Raising it therefore changes what both of them
// check.
constexpr int LastStep = 70149;

// Adds nothing to its base and gives the tests below a common name. They follow one pattern: open
// the database as it stands before a step, put in rows, run to the step, then compare query
// results as text. In that text columns are parted by a bar, rows by a semicolon, and a null reads
// NULL, so "101|5;103|NULL" is two rows.
class Steps70101 : public stepdb::StepRows
{
protected:
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70101, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70101);
    db->SetJournalLimit(0);
    // Taken before the run, so that expectEveryObjectRan is given the point where this run's
    // journal entries begin. Taken after the run it would leave nothing of the run to look at.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    // An assertion and not an expectation: after a chain that broke off, the schema comparison
    // would only bury the real error under differences.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70101 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // The dump is asked for these names alone. A table changed by a step but left out of this list
    // does not reach the comparison, so a new table needs both its name here and its part in the
    // expected text.
    const QStringList tables = {
        "DM_DOC", "DM_MEDS_WRITEOFF", "DM_MEDS_WRITEOFF_TEMP", "DM_MEDS_WRITEOFF_TRANSFERS", "DS_RESTESTS",
        "FM_BILLDET",       "FM_CLINK_PATIENTS_EXTORG", "FM_CLINK_PATIENTS_ORG", "FM_CONTR",
        "FM_PROG_SERV",     "FM_SERV",               "HL7_EVENTS",           "HL7_EVENTS_LOG",
        "HO_COMING_PERIODS", "HO_PASS_TYPE",         "HO_RESDET",            "HO_RESERV",
        "HO_ROOM",          "IMP_ADO_TEMPLATES",     "IMP_CONFIGS",          "IMP_FIELDS",
        "IMP_GROUPS",       "IMP_INDEXES",           "IMP_MACROS",           "IMP_SEARCH_KEYS",
        "IMP_TABLES",       "IMP_USERS",             "LAB_CONTTYPE",         "LAB_QC_CARDOPTIONS",
        "LAB_QC_CM",        "LAB_QC_CMMETHODS",      "LAB_QC_CMSERIES",      "MEDDEP",
        "MEDECINS",         "MOTCONSU",              "PATIENTS",             "PLANNING",
        "PL_AGEND",         "PL_CONFL_REPORT",       "PL_PARAM",             "PL_SUBJ",
        "RM_SCHEMES",       "DIR_ANSW",              "BC_REGISTER_TABLES"};
    // join puts line ends only between the lines, so the last one is added by hand to make the
    // text end in a newline.
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70101_schema.txt"));
    // No where clause, so a second row in the table would show up in the text and fail the test.
    // The five rule flags are cast to int because SQL Server does not add bit values; the final 5
    // means that all five are set, and a null in one of them would turn the sum into NULL.
    EXPECT_EQ(rows(QStringLiteral("select LAB_QC_CARDOPTIONS_ID, LAB_METHODBIO_ID, CONTROLCARDCALCTYPE, "
                                  "cast(IS_BOTHCM as int), cast(IS_RECALCCONTROL as int), RECALCPERIOD, RESULTCOUNT, "
                                  "cast(IS_13S as int) + cast(IS_22S as int) + cast(IS_R4S as int) + cast(IS_41S as "
                                  "int) + cast(IS_10X as int) from LAB_QC_CARDOPTIONS")),
              QStringLiteral("1|NULL|3|1|1|30|20|5"));
    EXPECT_EQ(rows(QStringLiteral("select ALIAS from CACHESYS where ALIAS in ('MESSAGING#10', 'MESSAGING#11') order "
                                  "by 1")),
              QStringLiteral("MESSAGING#10;MESSAGING#11"));
    // A second run to the same number starts from a database already there. It has to succeed and
    // say in its log that there was nothing to do, which shows that the first run recorded its
    // last step.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

// Each guard with its number recorded and without: what its step leaves.
// 70109 runs only where 67103 is not recorded.
TEST_F(Steps70101, TheGuardsPassTheirStepsOver)
{
    // The alias is the number that gets recorded, the step is the one that looks for it, and the
    // two last texts are the query's result without and with that record. col_length gives a
    // column's size in bytes, or null where there is no such column: without 67507, step 70110
    // leaves a 4-byte MEDECINS_ID in HO_ROOM, and with it the column is absent. Step 70114 appears
    // twice because either 65187 or 67100 alone is enough to pass it over.
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
    } cases[] = {
        {"67507: the ward posts", 67507, 70110, "select col_length('HO_ROOM', 'MEDECINS_ID')", "4", "NULL"},
        {"67103: the record types", 67103, 70109, "select TYPE from MEDECINS where MEDECINS_ID = 7", "2", "5"},
        {"65187: the service limits", 65187, 70114, "select col_length('FM_PROG_SERV', 'CNT_DAY')", "4", "NULL"},
        {"67100: the service limits", 67100, 70114, "select col_length('FM_PROG_SERV', 'CNT_DAY')", "4", "NULL"},
        {"67118: the answers' update part", 67118, 70144,
         "select count(*) from METATABLE where TABLE_NAME = 'DIR_ANSW' and UPDATE_BODY like '%END -> if UPDATE%'", "1",
         "0"},
        {"67512: the bar-code register", 67512, 70145, "select count(*) from sysobjects where name = 'BC_REGISTER_TABLES'", "1", "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            // Opened anew for every pass, since a number recorded in one pass must not be seen by
            // the next and the same doctor 7 is inserted each time.
            OpenBefore(c.step);
            // Only the 67103 case reads this row. Its type 5 is neither 1 nor null and the row has
            // no flags, so step 70109 turns it into 2 if it runs and leaves 5 if it is passed
            // over.
            insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,TYPE"), QStringLiteral("7,'N7',5"));
            if (recorded)
                record(c.alias);
            runTo(c.step);
            // The result is made a std::string so that the comparison with the table's char
            // pointer goes by content.
            EXPECT_EQ(rows(QLatin1String(c.sql)).toStdString(), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ staff

// A doctor's specialisation is the largest key whose code is the doctor's
// text trimmed and in lower case, null without a match; a post takes its
// doctor's.
TEST_F(Steps70101, DoctorsAndPostsTakeTheirSpecialisations)
{
    OpenBefore(70102);
    // Existing rows go first: a specialisation already there could match a doctor's text or hold a
    // larger key, and the final query on MEDDEP has no filter, so other posts would appear in it.
    access.ExecSQL(QStringLiteral("delete MEDDEP delete SPECIALISATION"));
    // The code cardio is there twice, under 3 and 5, to show that the larger key wins whatever
    // else matches.
    for (const char *s : {"3,'cardio'", "5,'cardio'", "4,'neuro'"})
        insert(QStringLiteral("SPECIALISATION"), QStringLiteral("SPECIALISATION_ID,CODE"), QLatin1String(s));
    // The first text trims and lowers to cardio and gets 5, the last to neuro and gets 4. The code
    // surgeon is not in the table and the fourth doctor has no text, so both end with null.
    const char *const doctors[] = {"101,'N101',' CarDio '", "102,'N102','neuro'", "103,'N103','surgeon'",
                                   "104,'N104',null", "105,'N105','NEURO  '"};
    for (const char *d : doctors)
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,SPECIALISATION"), QLatin1String(d));
    runTo(70102);
    EXPECT_EQ(rows(QStringLiteral("select MEDECINS_ID, SPECIALISATION_ID from MEDECINS where MEDECINS_ID > 100 "
                                  "order by 1")),
              QStringLiteral("101|5;102|4;103|NULL;104|NULL;105|4"));
    // The posts are added once step 70102 has filled in the doctors' keys, and the same database
    // then goes on to 70107, which copies them. Post 3 belongs to doctor 103, who matched nothing,
    // and so it stays null.
    for (const char *p : {"1,101", "2,102", "3,103"})
        insert(QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID,MEDECINS_ID"), QLatin1String(p));
    runTo(70107);
    EXPECT_EQ(rows(QStringLiteral("select MEDDEP_ID, SPECIALISATION_ID from MEDDEP order by 1")),
              QStringLiteral("1|5;2|4;3|NULL"));
}

// The record types: a type other than 1 without "US" becomes 2, a null
// type stays null, "US" makes 0 whatever the type.
TEST_F(Steps70101, TheRecordTypesOfUsers)
{
    OpenBefore(70109);
    // User 105 shows that "US" counts anywhere within the flags and even with a null type, which
    // gives 0. User 106 has null flags, which count as having no "US", so its type 3 becomes 2.
    // User 103 shows that a 0 without "US" does not survive either: it becomes 2.
    const char *const users[] = {"101,'N101',1,'US'",  "102,'N102',1,'A'", "103,'N103',0,'AB'",
                                 "104,'N104',null,'A'", "105,'N105',null,'xUSx'", "106,'N106',3,null",
                                 "107,'N107',2,'US'"};
    for (const char *u : users)
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,TYPE,SYSTEM_FLAGS"), QLatin1String(u));
    runTo(70109);
    // The filter keeps to the users inserted here, so rows the database already had do not enter
    // the text.
    EXPECT_EQ(rows(QStringLiteral("select MEDECINS_ID, TYPE from MEDECINS where MEDECINS_ID > 100 order by 1")),
              QStringLiteral("101|0;102|1;103|2;104|NULL;105|0;106|2;107|0"));
}

// ------------------------------------------------------------ record tables

// Two patient and record tables of the list, one with a date of
// consultation and a record reference, one with neither.
class Steps70101Filled : public Steps70101
{
protected:
    // Called after the step has run, so the procedure exists before these two tables do. It can
    // name them only by reading the table list when it is called, not from a list fixed when it
    // was created.
    void tablesWithRows()
    {
        // The table list is emptied so that the results can name only the two tables made here.
        access.ExecSQL(QStringLiteral("delete EDITOR_TABLES insert METATABLE(TABLE_NAME, KEY_FIELDS) values('T_DATED', "
                                      "'T_DATED_ID') insert METATABLE(TABLE_NAME, KEY_FIELDS) values('T_PLAIN', "
                                      "'T_PLAIN_ID')"));
        access.ExecSQL(QStringLiteral("create table T_DATED (T_DATED_ID int, PATIENTS_ID int, MOTCONSU_ID int, "
                                      "DATE_CONSULTATION datetime)"));
        access.ExecSQL(QStringLiteral("create table T_PLAIN (T_PLAIN_ID int, PATIENTS_ID int)"));
        // These rows describe which fields each table has. T_PLAIN is described with a patient
        // field alone, matching its definition, so it has neither a date to compare nor a record
        // reference to search by.
        access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME) values('T_DATED', 'PATIENTS_ID') "
                                      "insert METAFIELD(TABLE_NAME, FIELD_NAME) values('T_DATED', 'MOTCONSU_ID') "
                                      "insert METAFIELD(TABLE_NAME, FIELD_NAME) values('T_DATED', 'DATE_CONSULTATION') "
                                      "insert METAFIELD(TABLE_NAME, FIELD_NAME) values('T_PLAIN', 'PATIENTS_ID')"));
        access.ExecSQL(QStringLiteral("insert EDITOR_TABLES(EDITOR_TABLES_ID, TABLE_NAME) values(1, 'T_DATED') "
                                      "insert EDITOR_TABLES(EDITOR_TABLES_ID, TABLE_NAME) values(2, 'T_PLAIN')"));
        // Patient 1: a dated row (record 5) and a plain one; patient 2: a
        // plain row only; patient 3: nothing.
        access.ExecSQL(QStringLiteral("insert T_DATED values(1, 1, 5, '20200115') insert T_PLAIN values(1, 1) "
                                      "insert T_PLAIN values(2, 2)"));
    }
    // The procedure's row.
    QString filled(const QString &call) { return rows(QStringLiteral("exec ") + call); }
};

// Both versions of the patient tables' procedure: the zero date counts
// every row, a later date only the dated tables' rows after it; both
// versions of the record tables' one: only tables with a record reference.
TEST_F(Steps70101Filled, ThePatientsAndRecordsTablesWithData)
{
    // Patient 1's dated row is of 15 January 2020: it lies after 1 January, so T_DATED is listed,
    // but not after 1 February, so it drops out. T_PLAIN has no date and stays listed for any date
    // given. Patient 3 has no rows at all and gets an empty text.
    const struct
    {
        const char *call, *result;
    } patient[] = {
        {"GetFilledPatientTables 1, '18991230'", "T_DATED;T_PLAIN;"},
        {"GetFilledPatientTables 1, '19000101'", "T_DATED;T_PLAIN;"},
        {"GetFilledPatientTables 1, '20200101'", "T_DATED;T_PLAIN;"},
        {"GetFilledPatientTables 1, '20200201'", "T_PLAIN;"},
        {"GetFilledPatientTables 2, '20200201'", "T_PLAIN;"},
        {"GetFilledPatientTables 3, '18991230'", ""},
    };
    // Record 5 is named by the one row of T_DATED, record 6 by none. T_PLAIN never appears, as it
    // has no record reference.
    const struct
    {
        const char *call, *result;
    } record[] = {{"GetFilledMotconsuTables 5", "T_DATED;"}, {"GetFilledMotconsuTables 6", ""}};
    // Steps 70117 and 70126 are tested with the patient calls, 70124 and 70125 with the record
    // calls. Each step gets its own opening and the run stops right at it, so each version is
    // called as that step leaves it; a single run to the end would show only the later ones.
    for (int step : {70117, 70124, 70125, 70126}) {
        SCOPED_TRACE(step);
        OpenBefore(step);
        runTo(step);
        tablesWithRows();
        if (step == 70117 || step == 70126)
            for (const auto &c : patient)
                EXPECT_EQ(filled(QLatin1String(c.call)).toStdString(), c.result) << c.call;
        else
            for (const auto &c : record)
                EXPECT_EQ(filled(QLatin1String(c.call)).toStdString(), c.result) << c.call;
    }
}

// ------------------------------------------------------------ write-offs

// The write-offs provided nothing go; deleting transfers lowers the
// quantity provided of their write-offs (per write-off, once) and removes
// those left with none.
TEST_F(Steps70101, DeletedTransfersLowerAndRemoveTheirWriteOffs)
{
    OpenBefore(70128);
    access.ExecSQL(QStringLiteral("delete DM_MEDS_WRITEOFF_TRANSFERS delete DM_MEDS_WRITEOFF"));
    // The values are key, total quantity and quantity provided. Write-off 3 has nothing provided
    // and is removed by the step itself, while 4 with a half stays, so a fraction must not be
    // taken for zero.
    for (const char *w : {"1,5,1", "2,4,1", "3,1,0", "4,1,0.5"})
        insert(QStringLiteral("DM_MEDS_WRITEOFF"),
               QStringLiteral("DM_MEDS_WRITEOFF_ID,QUANTITY_TOTAL,QUANTITY_PROVIDED"), QLatin1String(w));
    runTo(70128);
    EXPECT_EQ(rows(QStringLiteral("select DM_MEDS_WRITEOFF_ID from DM_MEDS_WRITEOFF order by 1")),
              QStringLiteral("1;2;4"));
    for (const char *t : {"1,1,2", "2,1,3", "3,2,4", "4,4,0.5"})
        insertLive(QStringLiteral("DM_MEDS_WRITEOFF_TRANSFERS"),
                   QStringLiteral("DM_MEDS_WRITEOFF_TRANSFERS_ID,DM_MEDS_WRITEOFF_ID,QUANTITY"), QLatin1String(t));
    // The quantity provided is now the sum of the transfers: 2 + 3 = 5 for write-off 1. The 1 it
    // was inserted with is not added on top, which would give 6.
    EXPECT_EQ(rows(QStringLiteral("select DM_MEDS_WRITEOFF_ID, QUANTITY_PROVIDED from DM_MEDS_WRITEOFF order by 1")),
              QStringLiteral("1|5;2|4;4|0.5"));
    // One statement deletes transfers of two write-offs, so the trigger has to work on a set of
    // rows. Write-off 1 falls from 5 to 3 and stays; write-off 2 falls from 4 to 0 and is removed.
    access.ExecSQL(QStringLiteral("delete DM_MEDS_WRITEOFF_TRANSFERS where DM_MEDS_WRITEOFF_TRANSFERS_ID in (1, 3)"));
    EXPECT_EQ(rows(QStringLiteral("select DM_MEDS_WRITEOFF_ID, QUANTITY_PROVIDED from DM_MEDS_WRITEOFF order by 1")),
              QStringLiteral("1|3;4|0.5"));
    // The last transfer of write-off 4 takes its half down to zero, so a fractional quantity also
    // ends in removal, and write-off 1 is untouched.
    access.ExecSQL(QStringLiteral("delete DM_MEDS_WRITEOFF_TRANSFERS where DM_MEDS_WRITEOFF_TRANSFERS_ID = 4"));
    EXPECT_EQ(rows(QStringLiteral("select DM_MEDS_WRITEOFF_ID, QUANTITY_PROVIDED from DM_MEDS_WRITEOFF order by 1")),
              QStringLiteral("1|3"));
}

// ------------------------------------------------------------ rights

// The access level 2 becomes 3 in every role and in a user's own value; a
// user inheriting 2 keeps inheriting (the role's new 3); another level
// stays; a user whose role is gone is told and left; a profile text that
// does not load stops the run with nothing changed.
TEST_F(Steps70101, TheAccessLevelIsRaisedInEveryProfile)
{
    const QString right = QStringLiteral("emkAccs");
    const auto data = [&](const QString &sql) { return test_support::Value(access, sql).toByteArray(); };
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "a corrupt profile" : "sound profiles");
        OpenBefore(70142);
        RegisterDomainRightsSchema();
        const QByteArray role1 = roleRightsText(1, right, 2), role2 = roleRightsText(2, right, 1);
        insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("1,'R1',") + sqlBytes(role1));
        insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("2,'R2',") + sqlBytes(role2));
        // Two bytes that do not load as a profile. The row has a higher key than two sound roles,
        // so the comparison further down also shows that role 1, which would otherwise be raised,
        // was left as it was.
        if (corrupt)
            insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("3,'R3',0x0102"));
        // A level of -1 gives the user no value of their own. User 10 owns a 2 and gets an own 3;
        // 11 inherits from role 1 and sees 3 without owning it; 12 owns a 1 and keeps it although
        // the role now has 3; 13 inherits the unchanged 1 of role 2.
        const struct
        {
            int user, role, level, after;
            bool own;
        } users[] = {{10, 2, 2, 3, true}, {11, 1, -1, 3, false}, {12, 1, 1, 1, true}, {13, 2, -1, 1, false}};
        for (const auto &u : users)
            insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
                   QStringLiteral("%1,%1,%2,").arg(QString::number(u.user), QString::number(u.role)) +
                       sqlBytes(userRightsText(u.user, u.role, u.role == 1 ? role1 : role2, right, u.level)));
        // Role 99 has no row in RT_ROLE. This user owns a level 2, which would be raised if the
        // role were there, so finding the text unchanged at the end shows that the user was really
        // passed over.
        const QByteArray orphan = userRightsText(14, 99, role1, right, 2);
        insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
               QStringLiteral("14,14,99,") + sqlBytes(orphan));
        // Taken after all inserts and just before the run. Users and roles are joined into one
        // text, so a change to either shows in the corrupt pass.
        const QString before = rows(QStringLiteral("select RT_USER_ID, DATA from RT_USER order by 1")) +
                               rows(QStringLiteral("select RT_ROLE_ID, DATA from RT_ROLE order by 1"));
        // Uses the call that returns the outcome, because one of the two passes is expected to
        // fail.
        const stepdb::TChainRun run = RunTo(70142);
        if (corrupt) {
            EXPECT_FALSE(run.Ok);
            EXPECT_EQ(rows(QStringLiteral("select RT_USER_ID, DATA from RT_USER order by 1")) +
                          rows(QStringLiteral("select RT_ROLE_ID, DATA from RT_ROLE order by 1")),
                      before);
            continue;
        }
        ASSERT_TRUE(run.Ok) << run.Error.toStdString();
        EXPECT_TRUE(run.Log.contains(QStringLiteral("Роль [99] пользователя не найдена"))) << run.Log.toStdString();
        // Holds the role texts as they are after the step. A user's profile is loaded over its
        // role's text, so inherited values come out right only with the new ones.
        QHash<int, QByteArray> roleData;
        for (const auto &[id, after] : {std::pair{1, 3}, std::pair{2, 1}}) {
            TRTProfile p(QStringLiteral("RT_ROLE"));
            p.SetId(id);
            roleData[id] = data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = %1").arg(id));
            p.LoadFromText(roleData[id]);
            EXPECT_EQ(p.GetValue(right)->AsEnum(), after) << id;
        }
        for (const auto &u : users) {
            TRTUserProfile p(QStringLiteral("RT_ROLE"));
            p.SetUserId(u.user);
            p.SetRoleId(u.role);
            p.LoadFromText(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = %1").arg(u.user)),
                           roleData[u.role]);
            EXPECT_EQ(p.GetValue(right)->AsEnum(), u.after) << u.user;
            // Users 10 and 11 both end at 3, and only this check tells a raised own value from an
            // inherited one. It would catch a step that wrote the new level into every user.
            EXPECT_EQ(p.GetValue(right)->IsOwn(), u.own) << u.user;
        }
        EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 14")), orphan);
    }
}

// ------------------------------------------------------------ answers to referrals

// An answer's record takes the event of the referral's record; the record
// it no longer answers loses its event once no answer names it; a bill
// re-pointed takes the event.  Each client statement writes each record's
// event once, though the kernel's audit update fires the trigger again.
TEST_F(Steps70101, TheAnswersKeepTheEventOfTheirRecords)
{
    OpenBefore(70144);
    runTo(70144);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = 'DIR_ANSW' and UPDATE_BODY like "
                                  "'%END -> if UPDATE(MOTCONSU_RESP_ID)%'")),
              QStringLiteral("1"));
    // Referral 10 belongs to record 1, whose event is 1. Record 2 starts with that event and
    // record 3 with none; answer 20 names record 2, while answer 21 names no record and only bill
    // 100.
    insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,MOTCONSU_EV_ID"), QStringLiteral("1,1"));
    insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,MOTCONSU_EV_ID"), QStringLiteral("2,1"));
    insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID"), QStringLiteral("3"));
    insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,MOTCONSU_ID"), QStringLiteral("10,1"));
    for (const char *b : {"100", "101"})
        insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QLatin1String(b));
    insert(QStringLiteral("DIR_ANSW"), QStringLiteral("DIR_ANSW_ID,PATDIREC_ID,MOTCONSU_RESP_ID"),
           QStringLiteral("20,10,2"));
    insert(QStringLiteral("DIR_ANSW"), QStringLiteral("DIR_ANSW_ID,PATDIREC_ID,FM_BILL_ID"), QStringLiteral("21,10,100"));
    access.ExecSQL(QStringLiteral("create table EV_WRITES (MOTCONSU_ID int)"));
    // Created after the rows above, so it counts only the writes of the cases below. In SQL
    // Server, update() is true whenever the column is assigned, even to the same value, and
    // inserted is empty when no row was hit. A record written twice would therefore appear twice.
    access.ExecSQL(QStringLiteral("create trigger EV_WRITES_COUNT on MOTCONSU for update as if update(MOTCONSU_EV_ID) "
                                  "insert EV_WRITES select MOTCONSU_ID from inserted"));
    const QString ev = QStringLiteral("select MOTCONSU_ID, isnull(MOTCONSU_EV_ID, 0) from MOTCONSU where MOTCONSU_ID "
                                      "> 0 order by 1");
    const QString bills = QStringLiteral("select FM_BILL_ID, isnull(MOTCONSU_EV_ID, 0) from FM_BILL where FM_BILL_ID > "
                                         "0 order by 1");
    // The cases build on one another and must keep their order. The first moves answer 20 from
    // record 2 to 3; the second points answer 21 at record 2, giving it the event back. After the
    // third both answers name record 3, so clearing answer 20 writes nothing, and clearing answer
    // 21 then takes the event from record 3.
    const struct
    {
        const char *name, *sql, *motconsu, *bills, *writes;
    } cases[] = {
        {"answered by another", "update DIR_ANSW set MOTCONSU_RESP_ID = 3 where DIR_ANSW_ID = 20", "1|1;2|0;3|1",
         "100|0;101|0", "2;3"},
        {"an answer from none", "update DIR_ANSW set MOTCONSU_RESP_ID = 2 where DIR_ANSW_ID = 21", "1|1;2|1;3|1",
         "100|0;101|0", "2"},
        {"another answer names it still", "update DIR_ANSW set MOTCONSU_RESP_ID = 3 where DIR_ANSW_ID = 21",
         "1|1;2|0;3|1", "100|0;101|0", "2;3"},
        {"cleared, named by another", "update DIR_ANSW set MOTCONSU_RESP_ID = null where DIR_ANSW_ID = 20",
         "1|1;2|0;3|1", "100|0;101|0", ""},
        {"cleared, named by none", "update DIR_ANSW set MOTCONSU_RESP_ID = null where DIR_ANSW_ID = 21",
         "1|1;2|0;3|0", "100|0;101|0", "3"},
        {"a bill re-pointed", "update DIR_ANSW set FM_BILL_ID = 101 where DIR_ANSW_ID = 21", "1|1;2|0;3|0",
         "100|0;101|1", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each statement, so the last column of a case lists the writes of that
        // statement alone.
        access.ExecSQL(QStringLiteral("delete EV_WRITES"));
        access.ExecSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(rows(ev).toStdString(), c.motconsu);
        EXPECT_EQ(rows(bills).toStdString(), c.bills);
        EXPECT_EQ(rows(QStringLiteral("select MOTCONSU_ID from EV_WRITES order by 1")).toStdString(), c.writes);
    }
}

// ------------------------------------------------------------ bar codes

// The register gets the codes it is missing, each under a key of its own,
// a code it holds kept as it stands; then every row is a system one.
TEST_F(Steps70101, TheBarCodeRegisterGetsTheMissingCodes)
{
    for (bool holdsSome : {false, true}) {
        SCOPED_TRACE(holdsSome ? "holding some codes" : "empty");
        OpenBefore(70147);
        // The row takes the code PAT under another table name and remark, so it can be told apart
        // from the one the step would add.
        if (holdsSome)
            insert(QStringLiteral("BC_REGISTER_TABLES"), QStringLiteral("BC_REGISTER_TABLES_ID,TABLE_NAME,TABLE_CODE,REMARK"),
                   QStringLiteral("1000,'X','PAT','own'"));
        runTo(LastStep);
        // Both passes end with 15 rows, so the row already there counts as one of them and only 14
        // are added. Equal counts of distinct keys and codes rule out duplicates, the sum of 15
        // shows that every row is a system one, the existing row included, and the last sum shows
        // that the two type columns add up to 0.
        EXPECT_EQ(rows(QStringLiteral("select count(*), count(distinct BC_REGISTER_TABLES_ID), count(distinct "
                                      "TABLE_CODE), sum(cast(IS_SYSTEM as int)), sum(BAR_CODE_TYPE + "
                                      "TABLE_CODE_TYPE) from BC_REGISTER_TABLES")),
                  QStringLiteral("15|15|15|15|0"));
        EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, REMARK from BC_REGISTER_TABLES where TABLE_CODE = 'PAT'")),
                  holdsSome ? QStringLiteral("X|own") : QStringLiteral("PATIENTS|Пациенты"));
        // The text as it stands, its first letter a Latin C.
        EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, REMARK from BC_REGISTER_TABLES where TABLE_CODE = 'WRTOF'")),
                  QStringLiteral("DM_DOC|C") + QString::fromUtf8("писание товаров по оказанным услугам"));
    }
}

// ------------------------------------------------------------ Oracle

TEST_F(Steps70101, OnAnOracleServerTheServerStepsRefuse)
{
    // Four steps are named and four messages expected, one for each in the same order, so adding a
    // step to the list needs a message added too.
    OpenBefore(70101);
    EXPECT_EQ(messagesOnOracle({"SetVersion70102", "SetVersion70103", "SetVersion70107", "SetVersion70109"}),
              QStringList({"Oracle sql not supported.", "Oracle sql not supported.", "Oracle sql not supported.",
                           "Oracle sql not supported."}));
}

} // namespace test_steps_70101_cpp
