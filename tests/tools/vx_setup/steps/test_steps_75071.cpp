// The DATABASE steps from 75071 on: the schema they leave, their guards,
// the signed records and their delete check, the lookup file of MOTCONSU,
// the minimum-dose and measure-factor functions, SendMessage and the
// insert checks of the messaging tables, deleted invoices, the roots of
// movement chains, and other servers.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75071_cpp {

constexpr int FirstStep = 75071;
constexpr int LastStep = 75104;

class Steps75071 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The message of the statement's failure, empty when it ran.
    std::string failure(const QString &sql)
    {
        try {
            access.ExecSQL(sql);
        } catch (const Exception &e) {
            return e.Message().toStdString();
        }
        return std::string();
    }
    std::string failure(const char *sql) { return failure(QString::fromUtf8(sql)); }
    // The native error numbers the statement raised, as the journal holds
    // them.
    QList<int> errorsOf(const QString &sql)
    {
        db->SetJournalLimit(0);
        const qsizetype from = db->Journal().size();
        failure(sql);
        QList<int> out;
        const QList<TSqlJournalEntry> journal = db->Journal();
        for (qsizetype i = from; i < journal.size(); ++i)
            if (journal[i].Error != 0)
                out << journal[i].Error;
        return out;
    }
    QString folderFile(const char *name) const { return QDir(DatabaseFolder()).filePath(QLatin1String(name)); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75071, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(FirstStep);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps " << FirstStep << " to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DATA_TRANSFERS", "DIR_ANSW_TRANSFERS", "DM_COUNTRY",     "DM_GROUPS",
                                "DM_MANUF",       "DM_MEASURE",         "DM_MEDS",        "DS_ITEMS",
                                "DS_RESTESTS",    "FM_BILLDET_PAY",     "FM_INVOICE",     "LAB_DEVS",
                                "LAB_METHODS",    "LAB_WLCARCFG",       "LAB_WLCARRIERS", "LAB_WLCARTYPES",
                                "LAB_WLDATA",     "LOC_REQ",            "MEDIVALS",       "MOTCONSU",
                                "MSG_MESSAGES",   "MSG_RECEIVING",      "NORM_PRM",       "NORM_RNG",
                                "PATIENTS_DATA_SYNC", "PL_EXAM",        "PL_PARAM",       "PL_SUBJ",
                                "RM_DATABASES",   "VALEURS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75071_schema.txt"));
    EXPECT_EQ(value("select name from sysobjects where name in ('SendMessage', 'SendRPL_message', 'dmCalcMinDose', "
                    "'dmCalcMeasureFactor', 'pl_SearchVisitTime', 'pl_AddVisit') order by name"),
              "dmCalcMeasureFactor;dmCalcMinDose;pl_AddVisit;pl_SearchVisitTime;SendMessage;SendRPL_message");
    EXPECT_EQ(StoredVersion(QStringLiteral("REPLICATION")) >= 5, true);
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// A recorded alternative keeps each step from its change; the step's
// version is recorded all the same.
TEST_F(Steps75071, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
    } cases[] = {
        {"72222: the signed records", 72222, 75071, "select REC_STATUS from MOTCONSU where MOTCONSU_ID = 1", "W", "A"},
        {"72307: the message procedure", 72307, 75072,
         "select count(*) from syscomments where id = object_id('SendMessage') and text like '%@SenderType%'", "1",
         "0"},
        {"72207: the minimum dose", 72207, 75085, "select count(*) from sysobjects where name = 'dmCalcMinDose'", "1",
         "0"},
        {"72241: the roots of the movements", 72241, 75104,
         "select isnull(ROOT_TRANSFERS_ID, 0) from DATA_TRANSFERS where DATA_TRANSFERS_ID = 1", "1", "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.step);
            if (c.step == 75071)
                fixture("insert MOTCONSU(MOTCONSU_ID, REC_STATUS) values (1, 'A')");
            if (c.step == 75104)
                fixture("insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE) values (1, 1)");
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ the signing of records

// Signed records lose their signature; the new delete check refuses a
// signed or a changed record with 50002 and keeps the section stored
// before it, which still runs after it.
TEST_F(Steps75071, SignedRecordsAreResetAndTheDeleteCheckComesFirst)
{
    for (bool storedSection : {false, true}) {
        SCOPED_TRACE(storedSection ? "with a stored delete section" : "without a stored delete section");
        OpenBefore(75071);
        fixtures({"insert MOTCONSU(MOTCONSU_ID, REC_STATUS, CHANGED) values (1, 'A', 0)",
                  "insert MOTCONSU(MOTCONSU_ID, REC_STATUS, CHANGED) values (2, 'D', 0)",
                  "insert MOTCONSU(MOTCONSU_ID, REC_STATUS, CHANGED) values (3, 'W', 0)",
                  "insert MOTCONSU(MOTCONSU_ID, REC_STATUS, CHANGED) values (4, NULL, NULL)",
                  "insert MOTCONSU(MOTCONSU_ID, REC_STATUS, CHANGED) values (5, 'W', 1)",
                  "insert MOTCONSU(MOTCONSU_ID, REC_STATUS, CHANGED) values (6, 'A', 0)"});
        if (storedSection) {
            // A section of the table's own that stamps the deleted keys.
            exec("create table DELETED_RECORDS (MOTCONSU_ID int)");
            exec("update METATABLE set DELETE_BODY = 'insert DELETED_RECORDS select MOTCONSU_ID from deleted' where "
                 "TABLE_NAME = 'MOTCONSU'");
        }
        runTo(75071);
        EXPECT_EQ(value("select MOTCONSU_ID, isnull(REC_STATUS, '-') from MOTCONSU where MOTCONSU_ID between 1 and 6 "
                        "order by 1"),
                  "1|W;2|D;3|W;4|-;5|W;6|W");
        const QStringList section = TextLines(
            test_support::Value(access, QStringLiteral("select DELETE_BODY from METATABLE where TABLE_NAME = 'MOTCONSU'"))
                .toString());
        ASSERT_GE(section.size(), 7);
        EXPECT_EQ(section.first(), QStringLiteral("/* Контроль удаления подтвержденной записи */"));
        EXPECT_EQ(section.at(6), QStringLiteral("end"));
        // An empty line, then the old section.
        EXPECT_EQ(section.mid(7).join(u'|'),
                  storedSection ? QStringLiteral("|insert DELETED_RECORDS select MOTCONSU_ID from deleted") : QString());
        exec("update MOTCONSU set REC_STATUS = 'A' where MOTCONSU_ID = 6");
        for (const char *sql : {"delete from MOTCONSU where MOTCONSU_ID = 6", "delete from MOTCONSU where MOTCONSU_ID = 5"})
            EXPECT_TRUE(errorsOf(QString::fromUtf8(sql)).contains(50002)) << sql;
        EXPECT_EQ(failure("delete from MOTCONSU where MOTCONSU_ID in (1, 2, 4)"), "");
        EXPECT_EQ(value("select MOTCONSU_ID from MOTCONSU where MOTCONSU_ID between 1 and 6 order by 1"), "3;5;6");
        if (storedSection) {
            EXPECT_EQ(value("select MOTCONSU_ID from DELETED_RECORDS order by 1"), "1;2;4");
        }
    }
}

// ------------------------------------------------------------ the lookup file

// 75073 and 75101 write their keys into MOTCONSU.FLD of the database
// folder: a missing file is made, other sections and keys stay, a key of
// theirs is replaced; without a database folder nothing is written and the
// log names the file.
TEST_F(Steps75071, TheLookupFileGetsItsKeysAndKeepsTheRest)
{
    const char *const flags[] = {"REC_STATUS",         "CHANGED",          "PUBLISHED", "APPROVED_DATE_TIME",
                                 "MEDECINS_APPROVED_ID", "CANCEL_DATE_TIME", "MEDECINS_CANCEL_ID"};
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "a file with other sections" : "no file");
        OpenBefore(75073);
        QFile::remove(folderFile("MOTCONSU.FLD"));
        if (existing) {
            TIniFileFake own(DatabaseFolderText() + QStringLiteral("MOTCONSU.FLD"));
            own.WriteString(QStringLiteral("MEDDEP_ID"), QStringLiteral("SearchTable"), QStringLiteral("MEDDEP"));
            own.WriteString(QStringLiteral("MEDECINS_CANCEL_ID"), QStringLiteral("SearchCodes"), QStringLiteral("CODE"));
            own.WriteString(QStringLiteral("MEDECINS_CANCEL_ID"), QStringLiteral("Mode"), QStringLiteral("Tree"));
            own.WriteInteger(QStringLiteral("Flags"), QStringLiteral("MEDDEP_ID"), 0);
            own.WriteInteger(QStringLiteral("Flags"), QStringLiteral("REC_STATUS"), 0);
            own.UpdateFile();
        }
        runTo(75101);
        ASSERT_TRUE(QFile::exists(folderFile("MOTCONSU.FLD")));
        TIniFileFake fld(DatabaseFolderText() + QStringLiteral("MOTCONSU.FLD"));
        const QString cancel = QStringLiteral("MEDECINS_CANCEL_ID");
        EXPECT_EQ(QStringList({fld.ReadString(cancel, QStringLiteral("SearchTable"), QString()),
                               fld.ReadString(cancel, QStringLiteral("SearchKey"), QString()),
                               fld.ReadString(cancel, QStringLiteral("SearchCodes"), QString()),
                               fld.ReadString(cancel, QStringLiteral("LabelFields"), QString())})
                      .join(u'|'),
                  QStringLiteral("MEDECINS|MEDECINS_ID|NOM|NOM"));
        for (const char *f : flags)
            EXPECT_EQ(fld.ReadInteger(QStringLiteral("Flags"), QLatin1String(f), -1), 1) << f;
        EXPECT_EQ(fld.ReadString(cancel, QStringLiteral("Mode"), QStringLiteral("-")),
                  existing ? QStringLiteral("Tree") : QStringLiteral("-"));
        EXPECT_EQ(fld.ReadString(QStringLiteral("MEDDEP_ID"), QStringLiteral("SearchTable"), QStringLiteral("-")),
                  existing ? QStringLiteral("MEDDEP") : QStringLiteral("-"));
        EXPECT_EQ(fld.ReadInteger(QStringLiteral("Flags"), QStringLiteral("MEDDEP_ID"), -1), existing ? 0 : -1);
    }
    // No database folder: each step runs, its log line names the file.
    for (int step : {75073, 75101}) {
        SCOPED_TRACE(step);
        OpenBefore(step);
        QFile::remove(folderFile("MOTCONSU.FLD"));
        const QString log = runInLanguage(step, QStringLiteral("RUS"));
        EXPECT_FALSE(QFile::exists(folderFile("MOTCONSU.FLD")));
        EXPECT_EQ(log.count(QStringLiteral("MOTCONSU.FLD")), 1) << log.toStdString();
    }
}

// 75073 declares with the Boolean fill off for its own table only: the
// Boolean that 75080 adds is filled with false in the rows there.
TEST_F(Steps75071, TheBooleanFillIsOffOnlyFor75073)
{
    OpenBefore(75073);
    fixtures({"insert MOTCONSU(MOTCONSU_ID, PUBLISHED, CHANGED) values (1, NULL, NULL)",
              "insert DIR_ANSW_TRANSFERS(DIR_ANSW_TRANSFERS_ID) values (1)"});
    runTo(75080);
    EXPECT_EQ(value("select isnull(convert(varchar, PUBLISHED), 'null'), isnull(convert(varchar, CHANGED), 'null') "
                    "from MOTCONSU where MOTCONSU_ID = 1"),
              "null|null");
    EXPECT_EQ(value("select isnull(convert(varchar, ACCEPTED), 'null') from DIR_ANSW_TRANSFERS"), "0");
}

// ------------------------------------------------------------ the drug-stock functions

// Each version of the minimum dose and the measure factor over goods with
// and without alternative measures and drug rows, a null minimum dose, a
// missing goods row and the unit measure as the target.
TEST_F(Steps75071, TheMinimumDoseAndTheMeasureFactorInEachVersion)
{
    OpenBefore(75085);
    // Measures 1 (the unit), 2, 3; goods 10 (minimum 2 in measure 2), 11
    // (null minimum), 12 (minimum in the unit measure), 13 (no
    // alternative rows); drug 100 of goods 10 in measure 3, drug 101 of
    // goods 12 in the unit measure, drug 102 of goods 10 in measure 2.
    for (int m = 1; m <= 3; ++m)
        if (value(QStringLiteral("select count(*) from DM_MEASURE where DM_MEASURE_ID = %1").arg(m)) == "0")
            insert(QStringLiteral("DM_MEASURE"), QStringLiteral("DM_MEASURE_ID"), QString::number(m));
    fixtures({"insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (10, 1, 2, 2)",
              "insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (11, 1, 2, NULL)",
              "insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (12, 1, 1, 3)",
              "insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID, MIN_MEASURE_ID, MIN_DOZE) values (13, 1, 2, 5)",
              "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
              "MEDS_MEASURE_FACTOR) values (1, 10, 2, 4, 2)",
              "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
              "MEDS_MEASURE_FACTOR) values (2, 10, 3, 0, 5)",
              "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
              "MEDS_MEASURE_FACTOR) values (3, 12, 3, 2, NULL)",
              "insert PR_DRUGS(PR_DRUGS_ID) values (100)", "insert PR_DRUGS(PR_DRUGS_ID) values (101)",
              "insert PR_DRUGS(PR_DRUGS_ID) values (102)",
              "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values "
              "(1, 100, 10, 3, 10)",
              "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values "
              "(2, 101, 12, 1, 7)",
              "insert PR_DRUGS_MEDS(PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR) values "
              "(3, 102, 10, 2, NULL)"});
    const struct
    {
        const char *name;
        int meds, drug, measure;
        const char *first, *second, *third;
    } doses[] = {
        // v1: min factor of the target (alt 3 = 5/1), drug factor 10;
        // v2: alt(2) * alt(3) = 0.5 * 5; v3: 2 * factor(100, 10, 3) = 1/10.
        {"a drug in the target measure", 10, 100, 3, "100", "5", "0.2"},
        // the target is the unit measure: no drug factor; v3 factor 1
        {"the unit measure as the target", 10, 100, 1, "2", "1", "2"},
        // the target is the minimum measure: v1 alt(2) = 0.5; v2, v3 the dose
        {"the minimum measure as the target", 10, 102, 2, "1", "2", "2"},
        {"a null minimum dose", 11, 100, 3, "1", "1", "1"},
        {"a missing goods row", 99, 100, 3, "1", "1", "1"},
        // minimum in the unit measure: v1 drug row of measure 3 missing
        // (1); v2 alt(1) none, alt(3) = 1/2; v3 factor(101, 12, 3) = 7 *
        // alt(1) = 7
        {"the minimum in the unit measure", 12, 101, 3, "3", "1.5", "21"},
        {"goods without alternative rows", 13, 100, 3, "5", "5", "5"},
    };
    const auto doseText = [&](const auto &c) {
        return value(QStringLiteral("select round(dbo.dmCalcMinDose(%1, %2, %3), 6)").arg(c.meds).arg(c.drug).arg(c.measure));
    };
    runTo(75085);
    for (const auto &c : doses)
        EXPECT_EQ(doseText(c), c.first) << "first version: " << c.name;
    runTo(75091);
    for (const auto &c : doses)
        EXPECT_EQ(doseText(c), c.second) << "second version: " << c.name;
    runTo(75092);
    for (const auto &c : doses)
        EXPECT_EQ(doseText(c), c.third) << "third version: " << c.name;
    const struct
    {
        const char *name;
        int drug, meds, measure;
        const char *factor;
    } factors[] = {
        {"the unit measure", 100, 10, 1, "1"},
        {"no drug row for the goods", 101, 10, 3, "1"},
        {"the drug's measure is the unit measure", 101, 12, 3, "7"},
        {"the drug's measure is the target", 100, 10, 3, "0.1"},
        // drug 100 in measure 3 (factor 10), alt(3) of goods 10 = 5
        {"another measure", 100, 10, 2, "50"},
        // a null drug factor counts as 1: alt(2) of goods 10 = 0.5
        {"a null drug factor", 102, 10, 3, "0.5"},
    };
    for (const auto &c : factors)
        EXPECT_EQ(value(QStringLiteral("select round(dbo.dmCalcMeasureFactor(%1, %2, %3), 6)")
                            .arg(c.drug)
                            .arg(c.meds)
                            .arg(c.measure)),
                  c.factor)
            << c.name;
    EXPECT_EQ(value("select object_name(p.major_id), p.permission_name from sys.database_permissions p join "
                    "sys.database_principals u on u.principal_id = p.grantee_principal_id where u.name = 'public' and "
                    "p.major_id in (object_id('dmCalcMinDose'), object_id('dmCalcMeasureFactor')) order by 1"),
              "dmCalcMeasureFactor|EXECUTE;dmCalcMinDose|EXECUTE");
}

// ------------------------------------------------------------ messaging

// SendMessage stores the sender's and the receiver's type and address; a
// letter without a receiver has no receiving row.  SendRPL_message sends
// from a user to a user.
TEST_F(Steps75071, SendMessageWithTypesAndANullReceiver)
{
    OpenBefore(75072);
    fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (901, 'M901')", "insert MEDECINS(MEDECINS_ID, NOM) values (902, 'M902')"});
    runTo(75097);
    exec("exec SendMessage 2, NULL, 'a@b.c', 0, NULL, 0, 901, '', 'Subject 1', 'Body 1', 0, '2027-01-01', NULL, "
         "NULL");
    exec("exec SendMessage 0, 901, '', 0, NULL, 3, NULL, 'x@y.z', 'Subject 2', 'Body 2', 1, '2027-01-01', NULL, NULL");
    exec("exec SendRPL_message 902, 0, NULL, 901, 'Subject 3', 'Body 3', 0, '2027-01-01'");
    EXPECT_EQ(value("select SUBJECT, isnull(SENDER_ID, 0), SENDER_TYPE, SENDER_ADDRESS, BODY_PLAIN from MSG_MESSAGES "
                    "order by SUBJECT"),
              "Subject 1|0|2|a@b.c|Body 1;Subject 2|901|0||Body 2;Subject 3|902|0||Body 3");
    EXPECT_EQ(value("select M.SUBJECT, R.USER_ID, R.USER_TYPE, R.USER_ADDERSS from MSG_RECEIVING R join MSG_MESSAGES M "
                    "on M.MSG_MESSAGES_ID = R.MESSAGES_ID order by M.SUBJECT"),
              "Subject 1|901|0|;Subject 3|901|0|");
}

// The insert sections of the two tables: a sender or receiver of type 0
// must be a user, of type 1 a patient (refused with 50001); a message
// without sender passes, one with a sender of another type does not.
TEST_F(Steps75071, TheMessagingInsertChecks)
{
    OpenBefore(75088);
    fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (901, 'M901')", "insert PATIENTS(PATIENTS_ID, NOM) values (905, 'P905')"});
    runTo(75094);
    const auto message = [](int id, const char *sender, int type) {
        return QStringLiteral("insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, SENDER_TYPE, SENDER_ADDRESS, "
                              "CREATE_DATE_TIME, DEAD_DATE_TIME, PRIORITY, CATEGORY) values (%1, %2, %3, '', getdate(), "
                              "getdate(), 0, 0)")
            .arg(id)
            .arg(QLatin1String(sender))
            .arg(type);
    };
    const auto receiving = [](int id, int user, int type) {
        return QStringLiteral("insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, USER_TYPE, USER_ADDERSS, "
                              "DELETED, READED, SAVED) values (%1, 1, %2, %3, '', 0, 0, 0)")
            .arg(id)
            .arg(user)
            .arg(type);
    };
    const struct
    {
        const char *name;
        QString sql;
        bool refused;
    } cases[] = {
        {"a user as sender", message(1, "901", 0), false},
        {"a patient as sender", message(2, "905", 1), false},
        {"no sender", message(3, "NULL", 2), false},
        {"an unknown user", message(4, "905", 0), true},
        {"an unknown patient", message(5, "901", 1), true},
        {"a sender of an address type", message(6, "901", 2), true},
        {"a user as receiver", receiving(1, 901, 0), false},
        {"a patient as receiver", receiving(2, 905, 1), false},
        {"an unknown user as receiver", receiving(3, 905, 0), true},
        {"an unknown patient as receiver", receiving(4, 901, 1), true},
    };
    for (const auto &c : cases) {
        const QList<int> errors = errorsOf(c.sql);
        EXPECT_EQ(errors.contains(50001), c.refused) << c.name;
        EXPECT_EQ(errors.isEmpty(), !c.refused) << c.name;
    }
    EXPECT_EQ(value("select MSG_MESSAGES_ID from MSG_MESSAGES order by 1"), "1;2;3");
    EXPECT_EQ(value("select MSG_RECEIVING_ID from MSG_RECEIVING order by 1"), "1;2");
}

// ------------------------------------------------------------ invoices

// A deleted invoice keeps a negative amount of its payment lines and
// clears a positive or null one, the reference going in every case.
TEST_F(Steps75071, ADeletedInvoiceLeavesItsPaymentLines)
{
    OpenBefore(75096);
    fixtures({"insert FM_INVOICE(FM_INVOICE_ID) values (1)", "insert FM_INVOICE(FM_INVOICE_ID) values (2)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_INVOICE_ID, INVOICE_AMOUNT) values (1, 1, -10)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_INVOICE_ID, INVOICE_AMOUNT) values (2, 1, 25)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_INVOICE_ID, INVOICE_AMOUNT) values (3, 1, NULL)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_INVOICE_ID, INVOICE_AMOUNT) values (4, 1, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_INVOICE_ID, INVOICE_AMOUNT) values (5, 2, 30)"});
    runTo(75096);
    EXPECT_EQ(failure("delete from FM_INVOICE where FM_INVOICE_ID = 1"), "");
    EXPECT_EQ(value("select FM_BILLDET_PAY_ID, isnull(convert(varchar, FM_INVOICE_ID), 'null'), "
                    "isnull(convert(varchar, convert(int, INVOICE_AMOUNT)), 'null') from FM_BILLDET_PAY where "
                    "FM_BILLDET_PAY_ID between 1 and 5 order by 1"),
              "1|null|-10;2|null|null;3|null|null;4|null|null;5|2|30");
}

// ------------------------------------------------------------ roots of movements

// Every transfer below a root gets the root; a lone root its own id; a
// cycle and a row under a missing parent keep their value; a chain longer
// than one statement's list is updated whole.
TEST_F(Steps75071, TheRootsOfMovementChains)
{
    OpenBefore(75104);
    std::vector<std::string> sqls;
    const auto transfer = [&](int id, const char *parent, const char *root = "NULL") {
        sqls.push_back(QStringLiteral("insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, PARENT_TRANSFERS_ID, "
                                      "ROOT_TRANSFERS_ID) values (%1, %1, %2, %3)")
                           .arg(id)
                           .arg(QLatin1String(parent), QLatin1String(root))
                           .toStdString());
    };
    // Root 1: 2 and 3 below it, 4 below 3, 5 below 4; root 6 alone; root
    // 7 with 8; a cycle 20 -> 21 -> 20; 30 under the missing 99, 31 under
    // 30; each of the kept ones holds 77 beforehand.
    transfer(1, "NULL");
    transfer(2, "1");
    transfer(3, "1");
    transfer(4, "3");
    transfer(5, "4");
    transfer(6, "NULL");
    transfer(7, "NULL");
    transfer(8, "7");
    transfer(20, "21", "77");
    transfer(21, "20", "77");
    transfer(30, "99", "77");
    transfer(31, "30", "77");
    // A chain of 1200 below root 1000: more than two statements' lists.
    transfer(1000, "NULL");
    for (int id = 1001; id < 2200; ++id)
        transfer(id, QByteArray::number(id - 1).constData());
    std::vector<const char *> pointers;
    for (const std::string &s : sqls)
        pointers.push_back(s.c_str());
    exec("alter table DATA_TRANSFERS nocheck constraint all");
    fixtures(pointers);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    runTo(75104);
    EXPECT_EQ(value("select DATA_TRANSFERS_ID, isnull(ROOT_TRANSFERS_ID, 0) from DATA_TRANSFERS where "
                    "DATA_TRANSFERS_ID < 1000 order by 1"),
              "1|1;2|1;3|1;4|1;5|1;6|6;7|7;8|7;20|77;21|77;30|77;31|77");
    EXPECT_EQ(value("select count(*), min(ROOT_TRANSFERS_ID), max(ROOT_TRANSFERS_ID) from DATA_TRANSFERS where "
                    "DATA_TRANSFERS_ID >= 1000"),
              "1200|1000|1000");
    int updates = 0;
    const QList<TSqlJournalEntry> journal = db->Journal();
    for (qsizetype i = from; i < journal.size(); ++i)
        if (journal[i].Statement.startsWith(QLatin1String("update DATA_TRANSFERS set ROOT_TRANSFERS_ID = 1000 ")))
            ++updates;
    EXPECT_EQ(updates, 3);
}

// ------------------------------------------------------------ other servers

// On Oracle the batched updates refuse and the server objects are passed
// over.
TEST_F(Steps75071, OnOracleTheServerSpecificStepsRunNothing)
{
    OpenBefore(FirstStep);
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75071"), QStringLiteral("SetVersion75081"),
                                QStringLiteral("SetVersion75072"),
                                QStringLiteral("SetVersion75085"), QStringLiteral("SetVersion75091"),
                                QStringLiteral("SetVersion75092"), QStringLiteral("SetVersion75097")}),
              QStringList({"Oracle sql not supported.", "Oracle sql not supported.", "", "", "", "", ""}));
}

} // namespace test_steps_75071_cpp
