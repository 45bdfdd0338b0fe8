// The DATABASE steps from 75341 on: the schema they leave, the patient's
// number for a message under both versions of its rules, the queueing of a
// message, the clustered keys of the replication key tables, the unique
// codes of programme links, the sections of bill lines, bills and stock
// documents, the job that confirms web appointments, the classification of
// directions, the field properties and what SQL Server work does on
// another server.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDateTime>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75341_cpp {

constexpr int LastStep = 75369;

class Steps75341 : public stepdb::StepRows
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
    // The custom lines of a field in the metadata, joined by "|".
    std::string custom(const char *table, const char *field)
    {
        return rows(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = %1 and FIELD_NAME = %2")
                        .arg(SqlStr(QLatin1String(table)), SqlStr(QLatin1String(field))))
            .replace(QLatin1String("\r\n"), QLatin1String("|"))
            .toStdString();
    }
    // The patient's number for a message of the type, asked as the client
    // asks it.
    std::string phone(int patient, int type)
    {
        return value(QStringLiteral("declare @r varchar(20) exec @r = dbo.GetPatientMobilePhone %1, %2 select @r")
                         .arg(patient)
                         .arg(type));
    }
    // The calling session as a user's (USER_ID) or as none.
    void session(int user)
    {
        exec("delete KRN_SYS_SESSIONS where SESSION_ID = @@SPID");
        if (user > 0)
            access.ExecSQL(QStringLiteral("insert KRN_SYS_SESSIONS(SESSION_ID, USER_ID) values (@@SPID, %1)").arg(user));
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75341, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75341);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75341 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"CALL_CENTER_PARAMS", "CP_PLAN",  "FM_CLINK",       "FM_PROG_SERV",
                                "FM_PROG_SERV_DISCOUNT", "FM_SERV", "PATDIREC",     "PATIENTS",
                                "PLANNING",           "SEND_SMS_RULES", "SMS_MESSAGES"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75341_schema.txt"));
    // The one settings row, the job, the hooks' new parameter.
    EXPECT_EQ(value("select CALL_CENTER_PARAMS_ID, cast(AUTO_SMS_REM_ON_RECEPTION as int) from CALL_CENTER_PARAMS"), "1|0");
    EXPECT_EQ(value("select cast(j.ACTIVE as int), s.KIND, s.INTERVAL from JOBS j join JOB_SHEDULE s on s.JOBS_ID = j.JOBS_ID "
                    "where j.CODE = 'PLANNING_SMS_NOTIFY'"),
              "1|0|10");
    EXPECT_EQ(value("exec pd_AfterProcessDeleteDuplicate 1, 2, 'a', 'b', 1"), "NULL");
    // The fields made system and editable, a repeated field written once.
    for (const auto &[table, field] : std::initializer_list<std::pair<const char *, const char *>>{
             {"MOTCONSU", "EV_NAME"},
             {"MOTCONSU", "REC_NAME"},
             {"MOTCONSU", "EV_GOSP"},
             {"PATIENTS_DISCOUNT", "FM_DISCOUNT_ID"},
             {"DATA_HL7", "HL7_PROTOCOL"}}) {
        SCOPED_TRACE(std::string(table) + "." + field);
        const std::string lines = custom(table, field);
        EXPECT_NE(lines.find("System=T"), std::string::npos) << lines;
        EXPECT_NE(lines.find("CanEdit=T"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("System=T", lines.find("System=T") + 1), std::string::npos) << lines;
    }
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// A field the metadata lacks stops 75341 with the helper's message; the
// keys written before it stay.
TEST_F(Steps75341, AMissingFieldStopsTheFieldPropertiesAfterTheKeysBeforeIt)
{
    OpenBefore(75341);
    exec("delete METAFIELD where TABLE_NAME = 'MOTCONSU' and FIELD_NAME = 'EV_GOSP'");
    metadataChanged();
    const stepdb::TChainRun run = RunTo(75341);
    ASSERT_FALSE(run.Ok);
    EXPECT_TRUE((run.Error + run.Log).contains(QStringLiteral("UpdateFieldPropsKey: Field not found by name "
                                                              "[MOTCONSU.EV_GOSP]")))
        << run.Error.toStdString();
    EXPECT_NE(custom("MOTCONSU", "REC_NAME").find("CanEdit=T"), std::string::npos);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75340);
}

// ------------------------------------------------------------ the patient's number

// Patient 1 has a number and no flags, 2 refuses SMS, 3 refuses
// mailings, 4 has no number; 5 does not exist.
const std::vector<const char *> Patients = {
    "insert PATIENTS(PATIENTS_ID, MOBIL_TELEFON) values (1, '+7 (495) 123-45-67')",
    "insert PATIENTS(PATIENTS_ID, MOBIL_TELEFON, NOT_SEND_SMS) values (2, '74951234567', 1)",
    "insert PATIENTS(PATIENTS_ID, MOBIL_TELEFON, NOT_SEND_MAILING_SMS) values (3, '74951234567', 1)",
    "insert PATIENTS(PATIENTS_ID) values (4)"};

TEST_F(Steps75341, TheFirstVersionGivesTheStoredNumberWhenThePatientConsents)
{
    OpenAt(75343);
    fixtures(Patients);
    const struct
    {
        int patient, type;
        const char *result;
    } cases[] = {
        {1, 0, "+7 (495) 123-45-67"}, {1, 1, "+7 (495) 123-45-67"}, {1, 2, "+7 (495) 123-45-67"}, {1, 3, ""},
        {1, -1, ""},                  {2, 0, "74951234567"},        {2, 1, ""},                   {2, 2, "74951234567"},
        {3, 1, "74951234567"},        {3, 2, ""},                   {4, 0, "NULL"},               {5, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.patient) + " type " + std::to_string(c.type));
        EXPECT_EQ(phone(c.patient, c.type), c.result);
        EXPECT_EQ(value(QStringLiteral("select dbo.GetPatientMobilePhone(%1, %2)").arg(c.patient).arg(c.type)),
                  c.result);
    }
}

// Version 75363 reads the stored text as a list of numbers and gives the
// first one the rules of the countries accept, digits only with "+".
TEST_F(Steps75341, TheRulesPickTheFirstAcceptedNumber)
{
    const std::vector<const char *> russia = {"insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL, DENY_CODES) values "
                                              "(1, ' 7 ', '11, x, 0', ' 9 ,')"};
    const struct
    {
        const char *name;
        std::vector<const char *> rules;
        const char *phones;
        int type;
        const char *result;
    } cases[] = {
        {"no rules", {}, "74951234567", 0, ""},
        {"a rule without a country code",
         {"insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (1, '  ', '11')"}, "74951234567", 0, ""},
        {"the second number of two", russia, "8 (912) 345-67-89; 7 (495) 123-45-67", 0, "+74951234567"},
        {"a forbidden prefix after the code", russia, "7 912 345 67 89", 0, ""},
        {"a length not allowed", russia, "7495123456, 749512345678", 0, ""},
        {"both separators and blanks", russia, " 12,  ;+7(495)123-45-67 ; 74950000000", 0, "+74951234567"},
        {"another country's code", russia, "380441234567", 0, ""},
        {"two rule rows, the second code with its own length",
         {"insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL, DENY_CODES) values (1, '7', '11', '9')",
          "insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (2, '380', '12')"},
         "79123456789;380441234567", 0, "+380441234567"},
        {"a length of one code not taken by another",
         {"insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (1, '7', '11')",
          "insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (2, '380', '12')"},
         "749512345678", 0, ""},
        {"a code given twice adds its lengths",
         {"insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (1, '7', '11')",
          "insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (2, '7', '10')"},
         "7495123456", 0, "+7495123456"},
        {"a number longer than 20 characters is cut", russia, "7-4-9-5-1-2-3-4-5-6-7", 0, ""},
        {"consent refused", russia, "74951234567", 1, ""},
        {"type 3", russia, "74951234567", 3, ""},
        {"type 2 consents", russia, "74951234567", 2, "+74951234567"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenAt(75363);
        fixtures(c.rules);
        access.ExecSQL(QStringLiteral("insert PATIENTS(PATIENTS_ID, MOBIL_TELEFON, NOT_SEND_SMS) values (1, %1, 1)")
                           .arg(SqlStr(QString::fromUtf8(c.phones))));
        access.ExecSQL(QStringLiteral("update PATIENTS set NOT_SEND_SMS = %1 where PATIENTS_ID = 1")
                           .arg(c.type == 1 ? 1 : 0));
        EXPECT_EQ(phone(1, c.type), c.result);
    }
    OpenAt(75363);
    fixtures(russia);
    EXPECT_EQ(phone(1, 0), "");
    fixture("insert PATIENTS(PATIENTS_ID) values (1)");
    EXPECT_EQ(phone(1, 0), "");
}

// Called inside queries (a select list, a WHERE, a cursor's query) the
// version with the rules gives each patient the number it gives when asked
// alone: every call reads the rules into lists of its own.
TEST_F(Steps75341, TheRulesGiveTheSameNumbersInsideAQuery)
{
    OpenAt(75363);
    fixtures({"insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL, DENY_CODES) values (1, '7', '11', '9')",
              "insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (2, '380', '12')"});
    const char *const phones[] = {"8 (912) 345-67-89; 7 (495) 123-45-67", "380441234567", "79123456789",
                                  "74951234567"};
    for (int i = 0; i < 4; ++i)
        access.ExecSQL(QStringLiteral("insert PATIENTS(PATIENTS_ID, MOBIL_TELEFON, NOT_SEND_SMS) values (%1, %2, %3)")
                           .arg(QString::number(i + 1), SqlStr(QString::fromUtf8(phones[i])),
                                QString::number(i == 1 ? 1 : 0)));
    exec("insert PATIENTS(PATIENTS_ID) values (5)");
    const struct
    {
        int type;
        const char *numbers, *having;
    } cases[] = {
        {0, "1|+74951234567;2|+380441234567;3|;4|+74951234567;5|", "1;2;4"},
        {1, "1|+74951234567;2|;3|;4|+74951234567;5|", "1;4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        QStringList alone;
        for (int id = 1; id <= 5; ++id)
            alone << QStringLiteral("%1|%2").arg(QString::number(id), QString::fromStdString(phone(id, c.type)));
        EXPECT_EQ(alone.join(u';').toStdString(), c.numbers);
        const QString type = QString::number(c.type);
        EXPECT_EQ(value(QStringLiteral("select PATIENTS_ID, dbo.GetPatientMobilePhone(PATIENTS_ID, %1) from PATIENTS "
                                       "order by PATIENTS_ID").arg(type)),
                  c.numbers);
        EXPECT_EQ(value(QStringLiteral("select PATIENTS_ID from PATIENTS where dbo.GetPatientMobilePhone(PATIENTS_ID, "
                                       "%1) <> '' order by PATIENTS_ID").arg(type)),
                  c.having);
        EXPECT_EQ(value(QStringLiteral(
                      "declare @id int, @p varchar(20), @all varchar(200) set @all = '' "
                      "declare c cursor local for select PATIENTS_ID, dbo.GetPatientMobilePhone(PATIENTS_ID, %1) "
                      "from PATIENTS order by PATIENTS_ID "
                      "open c fetch next from c into @id, @p "
                      "while @@fetch_status = 0 begin "
                      "  set @all = @all + case when @all = '' then '' else ';' end + cast(@id as varchar) + '|' + @p "
                      "  fetch next from c into @id, @p "
                      "end close c deallocate c select @all").arg(type)),
                  c.numbers);
    }
}

// ------------------------------------------------------------ queueing a message

// Each version queues one waiting message of the session's user (none
// without a session row) for its sending time.
TEST_F(Steps75341, AMessageIsQueuedByTheSessionsUser)
{
    const struct
    {
        int version;
        const char *call, *expected;
    } cases[] = {
        {75343, "exec CreateSMS 1, '79001112233', 'text'", "1|79001112233|text|%1|1|today"},
        {75351, "exec CreateSMS 1, '79001112233', '20270105 10:00', 'text'",
         "1|79001112233|text|%1|1|2027-01-05 10:00"},
        {75369, "exec CreateSMS 1, '79001112233', '20270105 10:00', 'text', 12, 'PLANNING'",
         "1|79001112233|text|%1|1|2027-01-05 10:00|12|PLANNING"},
        {75369, "exec CreateSMS 1, '79001112233', '20270105 10:00', 'text'",
         "1|79001112233|text|%1|1|2027-01-05 10:00|NULL|NULL"},
    };
    for (const auto &c : cases)
        for (int user : {7, 0}) {
            SCOPED_TRACE(std::string(c.call) + " user " + std::to_string(user));
            OpenAt(c.version);
            fixtures({"insert PATIENTS(PATIENTS_ID) values (1)", "insert MEDECINS(MEDECINS_ID) values (7)"});
            session(user);
            exec(c.call);
            const QString columns = c.version == 75369 ? QStringLiteral(", isnull(cast(REC_ID as varchar(10)), "
                                                                        "'NULL'), isnull(REC_TYPE, 'NULL')")
                                                       : QString();
            const QString sent = c.version == 75343
                                     ? QStringLiteral("case when datediff(day, SENDED_DATETIME, getdate()) = 0 then "
                                                      "'today' else 'another day' end")
                                     : QStringLiteral("convert(varchar(16), SENDED_DATETIME, 120)");
            EXPECT_EQ(rows(QStringLiteral("select PATIENTS_ID, PHONE, BODY, isnull(cast(MEDECINS_ID as varchar(10)), "
                                          "'NULL'), STATUS, %1%2 from SMS_MESSAGES")
                               .arg(sent, columns)),
                      QString::fromUtf8(c.expected).arg(user ? QStringLiteral("7") : QStringLiteral("NULL")));
            EXPECT_EQ(value("select count(*) from SMS_MESSAGES where SMS_MESSAGES_ID > 0"), "1");
        }
}

// ------------------------------------------------------------ replication keys

// Table 1 has the old index, 2 none, 3 a clustered index already, 5 a
// primary key that is not clustered (as the common table RM_KEYS); table 4
// holds a duplicate pair: the step stops with the server's error, table 4
// keeps its index and the tables before it keep their keys; with the
// duplicate gone the step runs again to its end.
TEST_F(Steps75341, TheReplicationKeyTablesGetAClusteredKey)
{
    OpenBefore(75345);
    const char *columns = "(TABLE_NAME varchar(30) not null, EXT_REC_ID int not null, REC_ID int not null)";
    for (const char *t : {"RM_KEYS_1", "RM_KEYS_2", "RM_KEYS_3", "RM_KEYS_4", "RM_KEYS_5"})
        access.ExecSQL(QStringLiteral("create table %1 %2").arg(QLatin1String(t), QLatin1String(columns)));
    exec("alter table RM_KEYS_5 add primary key nonclustered (TABLE_NAME, REC_ID)");
    exec("create index idxExtRec_ID on RM_KEYS_5 (TABLE_NAME, EXT_REC_ID)");
    exec("create index idxExtRec_ID on RM_KEYS_1 (TABLE_NAME, EXT_REC_ID)");
    exec("create clustered index idxOwn on RM_KEYS_3 (TABLE_NAME, REC_ID)");
    exec("create index idxExtRec_ID on RM_KEYS_4 (TABLE_NAME, EXT_REC_ID)");
    exec("insert RM_KEYS_4 values ('PATIENTS', 1, 1)");
    exec("insert RM_KEYS_4 values ('PATIENTS', 1, 2)");
    const char *indexes = "select object_name(id), name, indid from sysindexes where object_name(id) like 'RM_KEYS_%' "
                          "and indid > 0 order by 1, 2";
    const stepdb::TChainRun failed = RunTo(75345);
    ASSERT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75344);
    const std::string after = value(indexes);
    EXPECT_NE(after.find("RM_KEYS_4|idxExtRec_ID"), std::string::npos) << after;
    EXPECT_EQ(after.find("RM_KEYS_1|idxExtRec_ID"), std::string::npos) << after;
    EXPECT_EQ(value("select count(*) from sysindexes where object_name(id) = 'RM_KEYS_1' and indid = 1"), "1");
    exec("delete RM_KEYS_4 where REC_ID = 2");
    runTo(75345);
    for (const char *t : {"RM_KEYS_1", "RM_KEYS_2", "RM_KEYS_4"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(value(QStringLiteral("select count(*) from sysindexes where object_name(id) = '%1' and (indid = 1 "
                                       "or name = 'idxExtRec_ID')")
                            .arg(QLatin1String(t))),
                  "1");
        // The key refuses a second row of a pair.
        const QByteArray pair = QStringLiteral("insert %1 values ('MEDECINS', 5, 9)").arg(QLatin1String(t)).toUtf8();
        EXPECT_EQ(failure(pair.constData()), "");
        EXPECT_NE(failure(pair.constData()), "");
    }
    EXPECT_EQ(value("select name from sysindexes where object_name(id) = 'RM_KEYS_3' and indid = 1"), "idxOwn");
    EXPECT_EQ(value("select count(*) from sysindexes where object_name(id) = 'RM_KEYS_5' and (indid = 1 or name = "
                    "'idxExtRec_ID')"),
              "1");
}

// ------------------------------------------------------------ programme links

// Links 1 to 3 share a code in contract 1, 4 has it in contract 2, 5 and
// 6 differ from each other only in letter case, 7 is alone: the codes are
// unique per contract after 75349 and the unique index follows.
TEST_F(Steps75341, TheCodesOfProgrammeLinksBecomeUniquePerContract)
{
    OpenBefore(75349);
    fixtures({"insert FM_CONTR(FM_CONTR_ID, CODE) values (1, 'K1')", "insert FM_CONTR(FM_CONTR_ID, CODE) values (2, 'K2')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID, CODE) values (1, 1, 'A')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID, CODE) values (2, 1, 'A')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID, CODE) values (3, 1, 'A')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID, CODE) values (4, 2, 'A')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID, CODE) values (5, 2, 'Bx')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID, CODE) values (6, 2, 'bX')",
              "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID, CODE) values (7, 2, 'C')"});
    runTo(75350);
    const std::string codes = value("select FM_CLINK_ID, CODE from FM_CLINK where FM_CLINK_ID between 1 and 7 order by 1");
    EXPECT_EQ(codes.substr(0, 22), "1|A_1;2|A_2;3|A_3;4|A;") << codes;
    EXPECT_EQ(value("select count(distinct upper(CODE)) from FM_CLINK where FM_CLINK_ID in (5, 6)"), "2") << codes;
    EXPECT_EQ(value("select CODE from FM_CLINK where FM_CLINK_ID = 7"), "C");
    EXPECT_NE(failure("insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID, CODE) values (8, 2, 'C')"), "");
}

// ------------------------------------------------------------ bill lines and bills

// Bill 1 of record 1 and doctor 3, bill 2 without a record; service 1 has
// the price row 10 for any date and doctor.  Appointment row 1 points to
// bill 1, row 2 to bill 2.
const std::vector<const char *> Bills = {
    "insert MEDECINS(MEDECINS_ID, NOM) values (3, 'N3')",
    "insert MEDECINS(MEDECINS_ID, NOM) values (4, 'N4')",
    "insert PATIENTS(PATIENTS_ID) values (1)",
    "insert PATIENTS(PATIENTS_ID) values (2)",
    "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, FM_DEP_ID) values (1, 4, null)",
    "insert FM_SERV(FM_SERV_ID) values (1)",
    "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, CREATION_DATE) values (10, 1, 'N', '20000101')",
    "insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT) values (11, 1, 'F')",
    "insert FM_BILL(FM_BILL_ID, PATIENTS_ID, MOTCONSU_ID, MEDECINS1_ID, BILL_DATE) values (1, 1, 1, 4, '20260301')",
    "insert FM_BILL(FM_BILL_ID, PATIENTS_ID, BILL_DATE) values (2, 2, '20260301')",
    "insert PATDIREC(PATDIREC_ID) values (1)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values (1, 1, 1)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values (2, 1, 2)"};

TEST_F(Steps75341, TheSectionsOfBillLines)
{
    OpenAt(75353);
    fixtures(Bills);
    const char *lines = "select FM_BILLDET_ID, FM_BILL_ID, PATIENTS_ID, isnull(DM_SERVPRICE_ID, 0), DONE from "
                        "FM_BILLDET order by 1";
    const char *answers = "select DIR_ANSW_ID, isnull(FM_BILL_ID, 0) from DIR_ANSW order by 1";
    // A line without a price row gets the service's; lines take their
    // bill's patient and are done by their bill's record unless forced.
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, PATIENTS_ID) values (1, 1, 1, 2)", true);
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID, DONE) values (2, 2, 1, 11, 1)", true);
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID, FORCE_DONE, DONE) values (3, 2, "
         "1, 10, 1, 1)", true);
    EXPECT_EQ(value(lines), "1|1|1|10|1;2|2|2|11|0;3|2|2|10|1");
    EXPECT_EQ(value(answers), "1|1;2|2");
    // Cancelled and free lines are not payable: bill 2 loses its rows.
    exec("update FM_BILLDET set CANCEL = 1 where FM_BILLDET_ID = 2");
    EXPECT_EQ(value(answers), "1|1;2|2");
    exec("update FM_BILLDET set FREE_PAY = 1 where FM_BILLDET_ID = 3");
    EXPECT_EQ(value(answers), "1|1;2|0");
    // A line moved to another bill takes its patient.
    exec("update FM_BILLDET set FM_BILL_ID = 2 where FM_BILLDET_ID = 1");
    EXPECT_EQ(value(lines), "1|2|2|10|1;2|2|2|11|0;3|2|2|10|1");
    EXPECT_EQ(value(answers), "1|0;2|0");
    // A line inserted into a bill without a payable line releases it.
    exec("update DIR_ANSW set FM_BILL_ID = 1 where DIR_ANSW_ID = 1");
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID, CANCEL) values (4, 1, 1, 10, 1)", true);
    EXPECT_EQ(value(answers), "1|0;2|0");
    // Deleting a line: its fact price row goes, a bill left without a
    // payable line releases its rows.
    exec("update DIR_ANSW set FM_BILL_ID = 2 where DIR_ANSW_ID = 2");
    exec("delete FM_BILLDET where FM_BILLDET_ID = 2");
    EXPECT_EQ(value("select DM_SERVPRICE_ID from DM_SERVPRICE order by 1"), "10");
    EXPECT_EQ(value(answers), "1|0;2|2");
    exec("delete FM_BILLDET where FM_BILLDET_ID = 1");
    EXPECT_EQ(value(answers), "1|0;2|0");
}

// A prepaid line's payment state renders its attachment period once per
// statement.
TEST_F(Steps75341, APrepaidLineIsRenderedWhenItsPaymentChanges)
{
    OpenAt(75353);
    fixtures(Bills);
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID, IS_PREPAID) values (1, 1, 1, 10, "
         "1)", true);
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID) values (2, 1, 1, 10)", true);
    // The renderer is replaced by one that counts its calls.
    exec("create table RENDER_CALLS (FM_BILLDET_ID int)");
    exec("drop procedure RenderPrepaiedBilldet");
    exec("create procedure RenderPrepaiedBilldet @id int as insert RENDER_CALLS values (@id)");
    exec("update FM_BILLDET set RENDERED = 1");
    EXPECT_EQ(value("select FM_BILLDET_ID from RENDER_CALLS"), "1");
}

TEST_F(Steps75341, TheSectionOfBills)
{
    OpenAt(75354);
    fixtures(Bills);
    fixtures({"insert DM_SERVPRICE(DM_SERVPRICE_ID, FM_SERV_ID, IS_FACT, CREATION_DATE, MEDECINS_ID) values (12, 1, 'N', "
              "'20000101', 3)",
              "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, MOTCONSU_EV_ID) values (2, 3, 50)"});
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID) values (1, 1, 1, 10)", true);
    fixture("insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, DM_SERVPRICE_ID) values (2, 1, 1, 11)", true);
    const char *lines = "select FM_BILLDET_ID, PATIENTS_ID, DM_SERVPRICE_ID, DONE from FM_BILLDET order by 1";
    const char *bill = "select MEDECINS1_ID, isnull(MOTCONSU_ID, 0), isnull(MOTCONSU_EV_ID, 0) from FM_BILL where "
                       "FM_BILL_ID = 1";
    const std::string composed = value("declare @p int exec GetComposition 1, '20260301', 3, @p output select @p");
    ASSERT_EQ(composed, "12") << "the fixture's price rows";
    const struct
    {
        const char *name, *statement, *lines, *bill;
    } steps[] = {
        {"the doctor changed: the fixed-price line keeps its row", "update FM_BILL set MEDECINS1_ID = 3 where "
                                                                   "FM_BILL_ID = 1",
         "1|1|12|1;2|1|11|1", "3|1|0"},
        {"the patient changed", "update FM_BILL set PATIENTS_ID = 2 where FM_BILL_ID = 1", "1|2|12|1;2|2|11|1",
         "3|1|0"},
        {"the record cleared", "update FM_BILL set MOTCONSU_ID = null where FM_BILL_ID = 1", "1|2|12|0;2|2|11|0",
         "3|0|0"},
        {"another record set: its doctor, event and done", "update FM_BILL set MOTCONSU_ID = 1 where FM_BILL_ID = 1",
         "1|2|10|1;2|2|11|1", "4|1|0"},
        {"the record of another doctor", "update FM_BILL set MOTCONSU_ID = 2 where FM_BILL_ID = 1",
         "1|2|12|1;2|2|11|1", "3|2|50"},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.name);
        exec(c.statement);
        EXPECT_EQ(value(lines), c.lines);
        EXPECT_EQ(value(bill), c.bill);
    }
}

// ------------------------------------------------------------ stock documents

// A verified document keeps its heading; a verified write-off of
// production (type 13) may change its dates; an accepted one nothing.
TEST_F(Steps75341, AVerifiedProductionWriteOffMayChangeItsDates)
{
    const struct
    {
        int type, accepted, verified;
        const char *statement, *error;
    } cases[] = {
        {13, 0, 1, "update DM_DOC set CREATION_DATE = '20260302', DISCHARGE_DATE = '20260303'", ""},
        {13, 0, 1, "update DM_DOC set DOC_NUM = 'X'", "Attemp to modify of verified document."},
        {2, 0, 1, "update DM_DOC set CREATION_DATE = '20260302'", "Attemp to modify of verified document."},
        {2, 0, 1, "update DM_DOC set DISCHARGE_DATE = '20260302'", "Attemp to modify of verified document."},
        {13, 0, 1, "update DM_DOC set CREATION_DATE = '20260302', DM_DOC_TYPE_ID = 2",
         "Attemp to modify of verified document."},
        {13, 1, 1, "update DM_DOC set CREATION_DATE = '20260302'", "Attemp to modify of accepted document."},
        {2, 0, 0, "update DM_DOC set CREATION_DATE = '20260302'", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.statement) + " type " + std::to_string(c.type));
        OpenAt(75352);
        insert(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID,ACCEPTED,VERIFIED,CREATION_DATE"),
               QStringLiteral("1,%1,%2,%3,'20260301'").arg(c.type).arg(c.accepted).arg(c.verified));
        const std::string error = failure(c.statement);
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(value("select convert(varchar(10), CREATION_DATE, 120) from DM_DOC where DM_DOC_ID = 1"),
                      "2026-03-01");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(value("select convert(varchar(10), CREATION_DATE, 120) from DM_DOC where DM_DOC_ID = 1"),
                      "2026-03-02");
        }
    }
}

// ------------------------------------------------------------ the confirmation job

// Subjects 1, 2, 3 ask for confirmation 0, 1 and 2, each with both time
// limits; appointments with and without a patient, past and within their
// limits.
TEST_F(Steps75341, TheJobConfirmsWaitingWebAppointments)
{
    OpenAt(75356);
    const QString body = test_support::Value(access, QStringLiteral("select SQL_BODY from JOBS where CODE = "
                                                                    "'PLANNING_SMS_NOTIFY'"))
                             .toString();
    ASSERT_FALSE(body.isEmpty());
    for (int subject = 1; subject <= 3; ++subject)
        insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,WEB_ACCEPT,MAX_ACCEPT_TIME,MAX_ACCEPT_TIME_BEFORE"),
               QStringLiteral("%1,%2,2,24").arg(subject).arg(subject - 1));
    fixture("insert PATIENTS(PATIENTS_ID) values (1)");
    const QDateTime now = QDateTime::currentDateTime();
    const auto at = [&now](qint64 hours) {
        return QStringLiteral("'%1'").arg(now.addSecs(hours * 3600).toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
    };
    // Key = subject * 10 + n: 1 created 3 hours ago, 2 created now and
    // starting in 12 hours, 3 created now and starting in 3 days, each
    // without a patient; 4 as 1 with a patient; 5 as 1 already confirmed.
    const QString kinds[] = {QString(),
                             at(-3) + u',' + at(120) + QStringLiteral(",null,1"),
                             at(0) + u',' + at(12) + QStringLiteral(",null,1"),
                             at(0) + u',' + at(72) + QStringLiteral(",null,1"),
                             at(-3) + u',' + at(120) + QStringLiteral(",1,1"),
                             at(-3) + u',' + at(120) + QStringLiteral(",null,0")};
    for (int subject = 1; subject <= 3; ++subject)
        for (int n = 1; n <= 5; ++n)
            insert(QStringLiteral("PLANNING"),
                   QStringLiteral("PLANNING_ID,PL_SUBJ_ID,KRN_CREATE_DATE,DATE_START,PATIENTS_ID,NOT_ACCEPTED"),
                   QStringLiteral("%1,%2,").arg(subject * 10 + n).arg(subject) + kinds[n]);
    access.ExecSQL(body);
    EXPECT_EQ(value("select PLANNING_ID from PLANNING where NOT_ACCEPTED = 1 order by 1"),
              "11;12;13;14;23;24;33");
}

// ------------------------------------------------------------ directions

TEST_F(Steps75341, DirectionsAreClassifiedByTypeAndKind)
{
    OpenBefore(75362);
    fixtures({"insert PL_EX_GR(PL_EX_GR_ID, TYPE) values (1, 0)", "insert PL_EX_GR(PL_EX_GR_ID, TYPE) values (2, 1)",
              "insert PL_EXAM(PL_EXAM_ID, PL_EX_GR_ID) values (1, 1)",
              "insert PL_EXAM(PL_EXAM_ID, PL_EX_GR_ID) values (2, 2)", "insert PATIENTS(PATIENTS_ID) values (1)",
              "insert MOTCONSU(MOTCONSU_ID) values (1)", "insert PLANNING(PLANNING_ID) values (1)"});
    // Key, patient, appointment, record, exam, type and kind before.
    const struct
    {
        const char *name, *values, *classified;
    } cases[] = {
        {"no patient, no exam", "1, null, null, null, null, null, null", "1|0"},
        {"no patient, an exam of a drug group", "2, 0, 1, null, 2, null, null", "1|1"},
        {"an appointment and a record", "3, 1, 1, 1, 2, null, null", "0|1"},
        {"an appointment without a record", "4, 1, 1, 0, 1, null, null", "2|0"},
        {"neither", "5, 1, 0, null, 2, null, null", "0|1"},
        {"classified before: kept", "6, 1, 1, null, 1, 0, 1", "0|1"},
    };
    for (const auto &c : cases)
        access.ExecSQL(QStringLiteral("alter table PATDIREC disable trigger all insert PATDIREC(PATDIREC_ID, "
                                      "PATIENTS_ID, PLANNING_ID, MOTCONSU_ID, PL_EXAM_ID, PATDIREC_TYPE, "
                                      "PATDIREC_KIND) values (%1) alter table PATDIREC enable trigger all")
                           .arg(QString::fromUtf8(c.values)));
    runTo(75362);
    QStringList expected;
    for (const auto &c : cases)
        expected << QString::fromUtf8(c.classified);
    EXPECT_EQ(rows(QStringLiteral("select PATDIREC_TYPE, PATDIREC_KIND from PATDIREC where PATDIREC_ID between 1 and "
                                  "6 order by PATDIREC_ID")),
              expected.join(u';'));
}

// ------------------------------------------------------------ another server

// SQL Server work runs nothing on another server.
TEST_F(Steps75341, OnOracle)
{
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75345")}), QStringList({QString()}));
}

} // namespace test_steps_75341_cpp
