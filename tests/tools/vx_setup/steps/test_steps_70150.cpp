// The DATABASE steps from 70150 on: the guards, the client files of the
// movements and of the services rendered in a record, the referral and
// plan-line states, the movements of finished reservations, the
// organisations of service lines, the bar-code register, the quality
// levels, the trace tables' rights, the Oracle refusals, and the schema
// they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70150_cpp {

// Drives a chain of numbered database steps against a test database and compares what they leave
// with expected text. A test opens the database as it stands before one step, seeds rows, runs the
// chain to a chosen step and reads tables or client files back. Seeding has to come between
// opening and running, because the steps work on the rows they find. The tests that look at
// written files share one database folder and remove the files themselves. The number here is
// where the whole-chain run stops, so moving it also means renewing the reviewed schema text.
constexpr int LastStep = 70174;

// Adds to the shared step fixture only what these steps need: a path into the database folder and
// a way to seed reservations whose keys can be predicted.
class Steps70150 : public stepdb::StepRows
{
protected:
    QString folderFile(const char *name) const { return QDir(DatabaseFolder()).filePath(QLatin1String(name)); }
    // A reservation n in a state, with its record of patient 1000 + n, a
    // detail of that patient with places n01, n02 ..., and a detail of
    // another patient with one place n91.
    struct TReservation
    {
        // This one number gives the keys of the record, the reservation and its first detail. The
        // second detail takes id + 50, so ids used together must not lie 50 apart.
        int id;
        const char *state;
        // Places are numbered from 1 on the first detail and must stay below 91, the suffix kept
        // for the other patient's place. For details only "more than one" matters: 2 and 5 both
        // add a single extra detail.
        int places, details;
    };
    // Inserts parents before children: record, reservation, details, places. Calling it twice with
    // the same id in one database would repeat the same keys.
    void reservations(const QList<TReservation> &list)
    {
        for (const TReservation &r : list) {
            const QString n = QString::number(r.id), patient = QString::number(1000 + r.id);
            insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,PATIENTS_ID"), n + u',' + patient);
            // The fixed values here come back in the expected movements: department 7 as both the
            // arrival and the main department, 20200102 as the creation date and 20200103 as the
            // arrival date. Changing one of them means changing the expected rows too.
            insert(QStringLiteral("HO_RESERV"),
                   QStringLiteral("HO_RESERV_ID,RES_STATE,MOTCONSU_ID,CREATION_DATE,FM_DEP_ID,ARRIVE_DATE"),
                   QStringLiteral("%1,'%2',%1,'20200102',7,'20200103'").arg(n, QLatin1String(r.state)));
            // This detail belongs to the record's own patient, which is what lets its places
            // become movements: reservation 3 has patient 1003 in both the record and the detail.
            insert(QStringLiteral("HO_RESDET"), QStringLiteral("HO_RESDET_ID,HO_RESERV_ID,PATIENTS_ID"),
                   QStringLiteral("%1,%1,%2").arg(n, patient));
            // Place keys are id * 100 + p, so reservation 1 with two places gets 101 and 102. Bed
            // type 5 and room class 6 are the same for all places and are expected unchanged in
            // the movements.
            for (int p = 1; p <= r.places; ++p)
                insert(QStringLiteral("HO_RESDET_BEDS"),
                       QStringLiteral("HO_RESDET_BEDS_ID,HO_RESDET_ID,HO_BED_TYPE_ID,HO_ROOMCLASS_ID"),
                       QStringLiteral("%1,%2,5,6").arg(QString::number(r.id * 100 + p), n));
            // The counter-example: for reservation 3 this gives detail 53 of patient 2000 with
            // place 391. No movement 391 may appear, although the reservation itself is finished.
            if (r.details > 1) {
                insert(QStringLiteral("HO_RESDET"), QStringLiteral("HO_RESDET_ID,HO_RESERV_ID,PATIENTS_ID"),
                       QStringLiteral("%1,%2,2000").arg(QString::number(r.id + 50), n));
                insert(QStringLiteral("HO_RESDET_BEDS"),
                       QStringLiteral("HO_RESDET_BEDS_ID,HO_RESDET_ID,HO_BED_TYPE_ID,HO_ROOMCLASS_ID"),
                       QStringLiteral("%1,%2,5,6").arg(QString::number(r.id * 100 + 91), QString::number(r.id + 50)));
            }
        }
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70150, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70150);
    db->SetJournalLimit(0);
    // Taken after opening and before the run, so that the check of executed objects starts at the
    // first entry of the steps and not at those made while the database was prepared.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    // Stops the test here on failure, since a schema dump of a chain that broke off halfway would
    // only bury the real error under differences.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70150 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // Only these tables are dumped. A later step that touches another table goes unnoticed by the
    // comparison until its name is added here and the reviewed text is renewed.
    const QStringList tables = {
        "BC_REGISTER_TABLES", "DATA_MOTCONSU_BILLDET", "DATA_TRANSFERS", "DATA_TRANSFER_CHANGES", "DIR_ANSW",
        "DM_DOC", "FM_BILLDET", "FM_BILLDET_PAY", "FM_BILL_STAT_GEN_SETUP", "FM_BILL_STAT_GEN_USER", "FM_DIR_SERV",
        "IMAGES", "LAB_PARAMS", "LAB_QC_CSERIES", "LAB_QC_MSERIES", "LAB_QC_QUALITYLEVEL", "LAB_QC_SIGMAMETRIC",
        "LETTERS", "MEDMODEL", "MOTCONSU", "MOTCONSU_EVENT_TYPES_DET", "MOTCONSU_FLDRS", "NORM_PRM", "NORM_VALS",
        "PATDIREC", "PATDIREC_DRUGS", "PL_EXAM", "PL_EX_GR", "VALEURS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70150_schema.txt"));
    // The second run starts from the version the first one stored, so it must find nothing left to
    // do and say so in its log.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

// Each guard recorded and not: 67531 keeps 70150 from creating the
// movements and from writing their client files; the guard inside 70169
// leaves its first table changed and only keeps the register's field out.
TEST_F(Steps70150, TheGuardsPassTheirStepsOver)
{
    // Each case names the alias to record, the step it guards, a query that gives one value, and
    // the value expected without and with the alias recorded. The last flag asks for a check of
    // the client files as well.
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
        bool files;
    } cases[] = {
        {"67531: the movements", 67531, 70150, "select count(*) from sysobjects where name = 'DATA_TRANSFERS'", "1",
         "0", true},
        {"67512: the default action", 67512, 70169,
         "select isnull(cast(col_length('BC_REGISTER_TABLES', 'DEF_ACTION') as varchar), 'none')", "1", "none",
         false},
        {"67512: the closed period in every case", 67512, 70169,
         "select CUSTOM from METAFIELD where TABLE_NAME = 'DM_DOC' and FIELD_NAME = 'CREATION_DATE'",
         "ClosedPeriodDate=1\r\nLabel=Дата создания документа", "ClosedPeriodDate=1\r\nLabel=Дата создания документа",
         false},
        {"67533: the movements of reservations", 67533, 70155,
         "select count(*) from DATA_TRANSFERS", "1", "0", false},
    };
    for (const auto &c : cases) {
        // Both halves open the database anew, so an alias recorded in one half, or a table created
        // in it, does not reach the other.
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.step);
            // Without a finished reservation the count of movements would be 0 with and without
            // the guard, and the case would prove nothing. One finished reservation with one place
            // gives 1 against 0.
            if (c.step == 70155)
                reservations({{1, "D", 1, 1}});
            // Recorded after opening and before the run, since the step has to find the alias
            // already there when it looks for it.
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(rows(QString::fromUtf8(c.sql)).toStdString(), recorded ? c.with : c.without);
            if (c.files) {
                // The files follow the guard in reverse: present when the step did its work,
                // absent when it was passed over.
                EXPECT_EQ(QFile::exists(folderFile("EDITOR.INI")), !recorded);
                EXPECT_EQ(QFile::exists(folderFile("DATA_TRANSFERS.FLD")), !recorded);
            }
            // The pass without the guard leaves both files behind. If they stayed, the next pass
            // with the guard would find them and fail its check of absence.
            QFile::remove(folderFile("EDITOR.INI"));
            QFile::remove(folderFile("DATA_TRANSFERS.FLD"));
        }
    }
}

// ------------------------------------------------------------ client files

// The two tables registered in EDITOR.INI, their line numbers captioned by
// the language; the lookup files read back section by section, 70154's
// section added to what the file held.
TEST_F(Steps70150, TheClientTablesGetTheirFilesAndCaptions)
{
    // The lower-case code is there on purpose: it must give the same caption as its upper-case
    // form, so the language has to be matched without regard to letter case.
    const struct
    {
        const char *lang, *number;
    } cases[] = {{"ENG", "№"}, {"FRA", "N°"}, {"fra", "N°"}, {"ESP", "N°"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        OpenBefore(70150);
        metadataChanged();
        // Each language starts without the files, otherwise the entries read below could come from
        // the pass before.
        for (const char *name : {"EDITOR.INI", "DATA_TRANSFERS.FLD", "DATA_MOTCONSU_BILLDET.FLD"})
            QFile::remove(folderFile(name));
        {
            // A section of the file's own is written before the steps run, to show that they add
            // to an existing file instead of replacing it. The inner block ends the object's life
            // before the steps open the same file.
            TIniFileFake own(DatabaseFolderText() + QStringLiteral("DATA_TRANSFERS.FLD"));
            own.WriteString(QStringLiteral("OWN_ID"), QStringLiteral("SearchTable"), QStringLiteral("OWN"));
        }
        runInLanguage(70156, QLatin1String(c.lang), DatabaseFolderText());
        // Cuts out the text after 'Label=', which is six characters long. If CUSTOM is 13
        // characters with the label starting at position 6, then 13 - 6 - 5 leaves the last 2,
        // such as N°.
        EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, right(CUSTOM, len(CUSTOM) - charindex('Label=', CUSTOM) - 5) "
                                      "from METAFIELD where FIELD_NAME = 'N_LINE' and TABLE_NAME in "
                                      "('DATA_TRANSFERS', 'DATA_MOTCONSU_BILLDET') order by 1"))
                      .toStdString(),
                  QStringLiteral("DATA_MOTCONSU_BILLDET|%1;DATA_TRANSFERS|%1").arg(QString::fromUtf8(c.number))
                      .toStdString());
        // Read in each pass, because the entries must be the same whatever the language: only the
        // line-number captions change with it, while these table captions stay Russian.
        TIniFileFake editor(DatabaseFolderText() + QStringLiteral("EDITOR.INI"));
        EXPECT_EQ(editor.ReadString(QStringLiteral("DataBases"), QStringLiteral("DATA_TRANSFERS"), QString()),
                  QStringLiteral(",17794,Движение пациентов в стационаре"));
        EXPECT_EQ(editor.ReadString(QStringLiteral("DataBases"), QStringLiteral("DATA_MOTCONSU_BILLDET"), QString()),
                  QStringLiteral(",0,Услуги, оказанные врачом"));
    }
    // Each section: flag, caption, table, key, codes, label fields, mode, width.
    const auto section = [](TIniFileFake &fld, const QString &f) {
        // The question mark stands for an entry missing from Flags or Fields, so it cannot be
        // mistaken for an empty one. The keys of the section itself fall back to an empty string,
        // which is why a lookup without label fields shows adjoining bars.
        QStringList out = {fld.ReadString(QStringLiteral("Flags"), f, QStringLiteral("?")),
                           fld.ReadString(QStringLiteral("Fields"), f, QStringLiteral("?"))};
        for (const char *key : {"SearchTable", "SearchKey", "SearchCodes", "LabelFields", "DocFileName", "Mode",
                                "CodeWidth"})
            out << fld.ReadString(f, QLatin1String(key), QString());
        return f + u'=' + out.join(u'|');
    };
    // Lists the lookup sections of one file, one per line. Flags and Fields are left out as
    // sections of their own because their entries are already folded into each line. The test's
    // own section has neither entry, so only its table is printed.
    const auto sections = [&](const char *file) {
        TIniFileFake fld(DatabaseFolderText() + QLatin1String(file));
        TStringList names;
        fld.ReadSections(&names);
        QStringList out;
        for (int i = 0; i < names.Count(); ++i)
            if (names[i] != QLatin1String("Flags") && names[i] != QLatin1String("Fields"))
                out << (names[i] == QLatin1String("OWN_ID") ? QStringLiteral("OWN_ID=") +
                                                                  fld.ReadString(names[i], QStringLiteral("SearchTable"),
                                                                                 QString())
                                                            : section(fld, names[i]));
        return out.join(u'\n').toStdString();
    };
    // The engine keeps the sections of a file in the order of their names.
    EXPECT_EQ(sections("DATA_TRANSFERS.FLD"),
              "ARRIVE_DEP_ID=0|Отделение размещения|FM_DEP|FM_DEP_ID|CODE|LABEL||Table|100\n"
              "CIM10_ID=0|Диагноз|CIM10|CIM10_ID|CODE|LABEL||Tree|60\n"
              "DIRECT_DEP_ID=0|Направлен в отделение|FM_DEP|FM_DEP_ID|CODE|LABEL||Table|100\n"
              "HO_BED_TYPE_ID=0|Профиль койки|HO_BED_TYPE|HO_BED_TYPE_ID|CODE|LABEL||Table|100\n"
              "HO_RESERV_ID=0|Бронь|HO_RESERV|HO_RESERV_ID|HO_RESERV_ID|||Table|50\n"
              "HO_ROOMCLASS_ID=0|Класс помещения|HO_ROOMCLASS|HO_ROOMCLASS_ID|CODE|LABEL||Table|100\n"
              "INCARGE_MEDECINS_ID=0|Лечащий врач|MEDECINS|MEDECINS_ID|MEDECINS_ID|NOM,PRENOM||Table|50\n"
              "MAIN_DEP_ID=0|Основное отделение|FM_DEP|FM_DEP_ID|CODE|LABEL||Table|100\n"
              "MAIN_RECORD_ID=0|Основная запись|DATA_TRANSFERS|DATA_TRANSFERS_ID|DATA_TRANSFERS_ID|||Table|50\n"
              "MEDECINS_CREATE_ID=0|Врач, создавший запись|MEDECINS|MEDECINS_ID|MEDECINS_ID|NOM,PRENOM||Table|50\n"
              "MEDECINS_ID=0|Врач, последним изменивший запись|MEDECINS|MEDECINS_ID|MEDECINS_ID|NOM,PRENOM||Table|50\n"
              "MOTCONSU_EV_ID=0|Медицинский случай|MOTCONSU|MOTCONSU_ID|MOTCONSU_ID|||Table|50\n"
              "OWN_ID=OWN\n"
              "PARENT_TRANSFERS_ID=0|Родительское движение|DATA_TRANSFERS|DATA_TRANSFERS_ID|DATA_TRANSFERS_ID|||Table|50");
    EXPECT_EQ(sections("DATA_MOTCONSU_BILLDET.FLD"),
              "FM_BILLDET_ID=0|Услуга в талоне|FM_BILLDET|FM_BILLDET_ID|FM_BILLDET_ID|||Table|50\n"
              "FM_CLINK_ID=0|Медпрограмма|FM_CLINK|FM_CLINK_ID|FM_CLINK_ID|CODE||Table|50\n"
              "FM_CLINK_PATIENTS_ID=0|Прикрепление пациента|FM_CLINK_PATIENTS|FM_CLINK_PATIENTS_ID|FM_CLINK_PATIENTS_ID|POLICE||Table|50\n"
              "FM_SERV_ID=0|Услуга|FM_SERV|FM_SERV_ID|CODE|LABEL||Table|50");
}

// Without a database folder the steps write nothing: one warning line per
// file they would have written.
TEST_F(Steps70150, WithoutADatabaseFolderNoClientFileIsWritten)
{
    OpenBefore(70150);
    // Called without the folder argument, unlike the test above; this is the whole difference
    // between the two runs.
    const QString log = runInLanguage(70156, QStringLiteral("RUS"));
    QStringList warnings;
    for (const QString &line : log.split(QStringLiteral("\r\n")))
        if (line.startsWith(QLatin1String("Warning:")))
            warnings << line;
    // Five warnings for three files: more than one step writes to the same file and each warns for
    // itself. The loop below therefore asks for at least one warning per file, not exactly one.
    EXPECT_EQ(warnings.size(), 5) << log.toStdString();
    for (const char *file : {"EDITOR.INI", "DATA_TRANSFERS.FLD", "DATA_MOTCONSU_BILLDET.FLD"})
        EXPECT_TRUE(warnings.filter(QLatin1String(file)).size() >= 1) << file;
    // A missing folder costs only the client files; both tables must still be created.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from sysobjects where name in ('DATA_TRANSFERS', "
                                  "'DATA_MOTCONSU_BILLDET')")),
              QStringLiteral("2"));
}

// ------------------------------------------------------------ referral states

// The groups become procedures; a referral with a type: 3 cancelled, 2
// done (nulls as 0), else 1; one without a type keeps its state.  A plan
// line of a typed referral: 1 answered, 2 when the referral is cancelled,
// else 0 (active).  A run whose second update failed runs again to the
// same end.
TEST_F(Steps70150, TheReferralAndPlanLineStates)
{
    // An exam of 0 is stored as a null type. Referral 1 is fully done and yet expects 3, so
    // cancelling wins over being done. Referral 4 has only nulls, read as 0 of 0, and counts as
    // done, while referral 5 has 3 wanted against null done and stays at 1.
    const struct
    {
        int id, exam;
        const char *cancelled, *quantity, *done;
        const char *state;
    } referrals[] = {
        {1, 1, "1", "2", "2", "3"},       {2, 1, "0", "2", "2", "2"},       {3, 1, "null", "2", "1", "1"},
        {4, 1, "null", "null", "null", "2"}, {5, 1, "0", "3", "null", "1"}, {6, 0, "1", "1", "1", "NULL"},
    };
    const struct
    {
        int id, referral;
        const char *answer, *state;
    } lines[] = {{10, 1, "null", "2"}, {11, 1, "7", "1"}, {12, 2, "0", "0"}, {13, 3, "7", "1"},
                 {14, 4, "null", "0"}, {15, 6, "7", "NULL"}};
    for (bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "after an interrupted run" : "one run");
        OpenBefore(70153);
        insert(QStringLiteral("PL_EX_GR"), QStringLiteral("PL_EX_GR_ID,TYPE"), QStringLiteral("1,1"));
        for (const auto &r : referrals)
            insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,PL_EXAM_ID,CANCELLED,QUANTITY,QUANTITY_DONE"),
                   QStringLiteral("%1,%2,%3,%4,%5")
                       .arg(QString::number(r.id), r.exam ? QStringLiteral("1") : QStringLiteral("null"),
                            QLatin1String(r.cancelled), QLatin1String(r.quantity), QLatin1String(r.done)));
        for (const auto &l : lines)
            insert(QStringLiteral("DIR_ANSW"), QStringLiteral("DIR_ANSW_ID,PATDIREC_ID,MOTCONSU_RESP_ID"),
                   QStringLiteral("%1,%2,%3").arg(QString::number(l.id), QString::number(l.referral),
                                                  QLatin1String(l.answer)));
        if (interrupted) {
            // Makes the update of the plan lines fail, after the referral states have been
            // written.
            db->InjectError(50000, 1, QStringLiteral("update DIR_ANSW set ANSW_STATE"));
            EXPECT_FALSE(RunTo(70153).Ok);
            // The stored version must stay at the step before, or the next run would pass 70153
            // over and leave the plan lines without states.
            EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 70152);
        }
        // In the interrupted case this repeats the step on referrals that already carry their
        // states, so its updates must give the same result when applied twice.
        runTo(70153);
        QStringList expected;
        for (const auto &r : referrals)
            expected << QStringLiteral("%1|%2").arg(QString::number(r.id), QLatin1String(r.state));
        // The query gives columns joined by a bar and rows by a semicolon, with null as NULL. The
        // expected text is built in array order, so the arrays above must stay sorted by id to
        // match the ordering.
        EXPECT_EQ(rows(QStringLiteral("select PATDIREC_ID, DIR_STATE from PATDIREC where PATDIREC_ID between 1 and 6 "
                                      "order by 1"))
                      .toStdString(),
                  expected.join(u';').toStdString());
        expected.clear();
        for (const auto &l : lines)
            expected << QStringLiteral("%1|%2").arg(QString::number(l.id), QLatin1String(l.state));
        EXPECT_EQ(rows(QStringLiteral("select DIR_ANSW_ID, ANSW_STATE from DIR_ANSW where DIR_ANSW_ID between 10 and 15 "
                                      "order by 1"))
                      .toStdString(),
                  expected.join(u';').toStdString());
        EXPECT_EQ(rows(QStringLiteral("select TYPE from PL_EX_GR where PL_EX_GR_ID = 1")), QStringLiteral("0"));
    }
}

// ------------------------------------------------------------ movements of reservations

// One movement per reserved place of each finished reservation, for the
// record's patient (a detail of another patient or another state gives
// none); the key pool of the movements is past them, also when nothing
// was copied.
TEST_F(Steps70150, FinishedReservationsGiveTheirMovements)
{
    // A movement takes the key of its place for both its own key and its line number, so 101, 102
    // and 301 are expected twice in their rows. Place 201 is missing because reservation 2 is not
    // finished, and 391 because it belongs to another patient.
    const struct
    {
        const char *name;
        QList<TReservation> reservations;
        const char *copied;
        int atLeast;
    } cases[] = {
        {"no finished reservation", {{1, "A", 1, 1}}, "", 2},
        {"several places",
         {{1, "D", 2, 1}, {2, "A", 1, 1}, {3, "D", 1, 2}},
         "101|101|1001|1|20200102 00:00|5|6|7|7|20200103 00:00;102|102|1001|1|20200102 00:00|5|6|7|7|20200103 "
         "00:00;301|301|1003|3|20200102 00:00|5|6|7|7|20200103 00:00",
         302},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(70155);
        reservations(c.reservations);
        runTo(70155);
        // The last column takes its day from BEGIN_DATE and its time from ARRIVE_DATE, so one
        // value covers both fields.
        EXPECT_EQ(rows(QStringLiteral("select DATA_TRANSFERS_ID, N_LINE, PATIENTS_ID, HO_RESERV_ID, "
                                      "convert(varchar(8), CREATE_DATE_TIME, 112) + ' ' + convert(varchar(5), "
                                      "CREATE_DATE_TIME, 108), HO_BED_TYPE_ID, HO_ROOMCLASS_ID, ARRIVE_DEP_ID, "
                                      "MAIN_DEP_ID, convert(varchar(8), BEGIN_DATE, 112) + ' ' + convert(varchar(5), "
                                      "ARRIVE_DATE, 108) from DATA_TRANSFERS order by 1"))
                      .toStdString(),
                  c.copied);
        access.LoadMetadata();
        // A lower bound, since only a clash with copied keys matters: with 301 as the highest, the
        // next key must be 302 or more. The case without copies still expects at least 2.
        EXPECT_GE(access.GetID(QStringLiteral("DATA_TRANSFERS")), c.atLeast);
    }
}

// ------------------------------------------------------------ organisations of service lines

// A line without organisations takes its programme's contract's; a line
// without a programme, or already filled, is left as it is.
TEST_F(Steps70150, ServiceLinesTakeTheirContractsOrganisations)
{
    OpenBefore(70161);
    insert(QStringLiteral("FM_CONTR"), QStringLiteral("FM_CONTR_ID,FM_ORG1_ID,ORG1_PERC,FM_ORG2_ID,ORG2_PERC"),
           QStringLiteral("1,11,60,12,40"));
    insert(QStringLiteral("FM_CLINK"), QStringLiteral("FM_CLINK_ID,FM_CONTR_ID"), QStringLiteral("1,1"));
    // The three lines are one to fill, one without a programme and one already filled with
    // organisation 13 at 100 percent.
    for (const char *l : {"1,1,null,null", "2,null,null,null", "3,1,13,100"})
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FM_CLINK_ID,FM_ORG1_ID,ORG1_PERC"),
               QLatin1String(l));
    runTo(70161);
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, FM_ORG1_ID, ORG1_PERC, FM_ORG2_ID, ORG2_PERC from FM_BILLDET "
                                  "where FM_BILLDET_ID between 1 and 3 order by 1")),
              QStringLiteral("1|11|60|12|40;2|NULL|NULL|NULL|NULL;3|13|100|NULL|NULL"));
}

// ------------------------------------------------------------ bar codes, quality levels, trace

// The batches' code is added once, under a key of the key procedure; a
// register holding it is left alone.  Then the default action is the
// system flag.
TEST_F(Steps70150, TheBatchesCodeIsAddedWhenMissing)
{
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "present" : "missing");
        OpenBefore(70151);
        // The code is stored in small letters while the check below asks for LOT, so the register
        // must be recognised as holding it regardless of letter case.
        if (present)
            insert(QStringLiteral("BC_REGISTER_TABLES"),
                   QStringLiteral("BC_REGISTER_TABLES_ID,TABLE_NAME,TABLE_CODE,REMARK,IS_SYSTEM"),
                   QStringLiteral("500,'OWN','lot','own',0"));
        // Counted after the row above is inserted, so the difference shows only what the steps
        // add. The number of rows already in the register does not matter.
        const QString before = rows(QStringLiteral("select count(*) from BC_REGISTER_TABLES"));
        runTo(70170);
        EXPECT_EQ(rows(QStringLiteral("select count(*) - %1 from BC_REGISTER_TABLES").arg(before)),
                  present ? QStringLiteral("0") : QStringLiteral("1"));
        // Here 'new' means only a key above 15, so the test's own row 500 is reported as new too.
        // The third and fourth columns must agree, 1 and 1 or 0 and 0, because the default action
        // is taken from the system flag.
        EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, REMARK, cast(IS_SYSTEM as int), cast(DEF_ACTION as int), "
                                      "BAR_CODE_TYPE, TABLE_CODE_TYPE, case when BC_REGISTER_TABLES_ID > 15 then 'new' "
                                      "else 'old' end from BC_REGISTER_TABLES where TABLE_CODE = 'LOT'")),
                  present ? QStringLiteral("OWN|own|0|0|0|0|new") : QStringLiteral("DM_LOTS|Партии|1|1|0|0|new"));
    }
}

// The three levels under their fixed keys, every analyte on the first;
// the key pool then draws above them.
TEST_F(Steps70150, TheQualityLevelsAndTheNextKey)
{
    OpenBefore(70167);
    // Two analytes, so that the single distinct value read below shows that both were set and not
    // just one.
    for (const char *p : {"901", "902"})
        insert(QStringLiteral("LAB_PARAMS"), QStringLiteral("LAB_PARAMS_ID"), QLatin1String(p));
    runTo(70167);
    EXPECT_EQ(rows(QStringLiteral("select LAB_QC_QUALITYLEVEL_ID, LABEL, CODE, QCLEVEL from LAB_QC_QUALITYLEVEL order "
                                  "by 1")),
              QStringLiteral("1|Требования ОСТ|OST|1;2|BioDatabase|BIODATABASE1|0;3|Clia|CLIA|2"));
    EXPECT_EQ(rows(QStringLiteral("select distinct LAB_QC_QUALITYLEVEL_ID from LAB_PARAMS")), QStringLiteral("1"));
    access.LoadMetadata();
    // The levels are stored under the fixed keys 1 to 3. A pool left where it was could hand one
    // of them out again, so the next key has to be exactly 4.
    EXPECT_EQ(access.GetID(QStringLiteral("LAB_QC_QUALITYLEVEL")), 4);
}

// The clients may read both trace tables and may be granted the update of
// the log, but the log's trigger refuses every update and delete.
TEST_F(Steps70150, TheTraceLogStaysReadOnlyAfterItsGrants)
{
    OpenBefore(70171);
    // Inserted before the step runs, so there is a row for the update and the delete to hit.
    access.ExecSQL(QStringLiteral("insert KRN_SYS_TRACE_LOG(TABLE_NAME, REC_ID, USER_ID, ACTION, LOG) values('T', 1, 1, "
                                  "'U', 'kept')"));
    runTo(70171);
    for (const char *sql : {"update KRN_SYS_TRACE_LOG set LOG = 'changed'", "delete KRN_SYS_TRACE_LOG"}) {
        SCOPED_TRACE(sql);
        try {
            access.ExecSQL(QLatin1String(sql));
            // Reached only when the statement was accepted; without this line a missing refusal
            // would pass silently.
            ADD_FAILURE() << "not refused";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Table KRN_SYS_TRACE_LOG is read only."))) << e.Message().toStdString();
        }
    }
    // The message alone would not show that the change was undone, so the row must still be there
    // with its first text after both attempts.
    EXPECT_EQ(rows(QStringLiteral("select cast(LOG as varchar(10)) from KRN_SYS_TRACE_LOG where TABLE_NAME = 'T'")),
              QStringLiteral("kept"));
}

// ------------------------------------------------------------ Oracle

TEST_F(Steps70150, OnAnOracleServerTheServerStepsRefuse)
{
    OpenBefore(70150);
    // One refusal is expected per named step, in the order of the names.
    EXPECT_EQ(messagesOnOracle({"SetVersion70153", "SetVersion70155"}),
              QStringList({"Oracle sql not supported.", "Oracle sql not supported."}));
}

} // namespace test_steps_70150_cpp
