// The DATABASE steps from 62001 on: the HL7 event blocks as text and on the
// database, the event link of directions and answers, the counters, the
// client files of the RIS examinations, the guards and the schema the steps
// leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/database/s06/steps_62001.h"

#include "orv_lib/common/ini/inifiles.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

namespace test_steps_62001_cpp {

using steps_62001_cpp::THl7Block;
using steps_62001_cpp::THl7Body;

class Steps62001 : public stepdb::StepRows
{
protected:
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    // The database with every step up to Version run.
    void openAt(int version)
    {
        OpenBefore(62001);
        if (version >= 62001)
            runTo(version);
    }
    QString events()
    {
        return rows(QStringLiteral("select REC_ID, REC_TYPE, ACTION_TYPE, isnull(EXT_CODE, '-') from HL7_EVENTS "
                                   "order by HL7_EVENTS_ID"));
    }
    void hl7(bool on)
    {
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = 'ISCHECKHL7'"));
        access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('ISCHECKHL7', '%1')")
                           .arg(on ? QLatin1Char('1') : QLatin1Char('0')));
    }
};

// ------------------------------------------------------------ the block as text

// Each variant of the block, one reviewed text: with and without the row
// count, with and without columns, inserted or deleted rows, the
// examinations' declarations before the column test, lines inside the
// block, one or two events per row.
TEST(Hl7EventBlock, TheVariantsAreTheReviewedTexts)
{
    const auto make = [](const char *table, THl7Body body, QStringList columns, const char *types, bool rowCount,
                         QStringList inside) {
        THl7Block b;
        b.Table = QLatin1String(table);
        b.Body = body;
        b.Columns = columns;
        b.RecordTypes = QLatin1String(types);
        b.RowCount = rowCount;
        b.Inside = inside;
        return b;
    };
    const struct
    {
        const char *name;
        THl7Block block;
    } cases[] = {
        {"patients insert", make("PATIENTS", THl7Body::Insert, {"NOM", "N_OMON"}, "P", true, {})},
        {"patients delete", make("PATIENTS", THl7Body::Delete, {}, "P", true, {})},
        {"patients delete without row count", make("PATIENTS", THl7Body::Delete, {}, "P", false, {})},
        {"planning update with inner lines", make("PLANNING", THl7Body::Update, {"PL_SUBJ_ID"}, "B", true, {"-- inner"})},
        {"examinations insert with protocol", make("DATA_HL7", THl7Body::Insert, {"HL7_NEED_SEND", "CONS_STATE"}, "S",
                                                   true, steps_62001_cpp::Hl7ProtocolBlock(THl7Body::Insert))},
        {"examinations update, two events", make("DATA_HL7", THl7Body::Update, {"HL7_NEED_SEND"}, "SR", true, {})},
        {"examinations delete", make("DATA_HL7", THl7Body::Delete, {}, "S", true, {})},
    };
    QString text;
    for (const auto &c : cases)
        text += QStringLiteral("==== %1\n").arg(QLatin1String(c.name)) +
                steps_62001_cpp::Hl7EventBlock(c.block).join(u'\n') + u'\n';
    stepdb::ExpectReviewedText(text, QStringLiteral("steps_62001_hl7blocks.txt"));
}

// ------------------------------------------------------------ the blocks on the database

// After the last step: patients, schedule entries and examinations queue
// their events as the switch, the modality and the row say.
TEST_F(Steps62001, TheHl7BlocksQueueTheirEvents)
{
    openAt(62035);
    insert(QStringLiteral("HL7_MODALITY"), QStringLiteral("HL7_MODALITY_ID,CODE,HL7_ENABLED"), QStringLiteral("1,'ON',1"));
    insert(QStringLiteral("HL7_MODALITY"), QStringLiteral("HL7_MODALITY_ID,CODE,HL7_ENABLED"), QStringLiteral("2,'OFF',0"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,HL7_MODALITY_ID"), QStringLiteral("1,1"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,HL7_MODALITY_ID"), QStringLiteral("2,2"));
    insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID"), QStringLiteral("1"));
    const struct
    {
        const char *name;
        bool on;
        const char *sql, *events;
    } cases[] = {
        {"switch off", false, "insert PATIENTS(PATIENTS_ID, NOM, N_OMON) values(1, 'A', 'E1')", ""},
        {"patient insert", true, "insert PATIENTS(PATIENTS_ID, NOM, N_OMON) values(2, 'B', 'E2')", "2|P|C|E2"},
        {"patients named column, two rows", true, "update PATIENTS set NOM = 'X' where PATIENTS_ID in (1, 2)",
         "1|P|U|E1;2|P|U|E2"},
        {"patient other column", true, "update PATIENTS set MEDECINS_MODIFY_ID = null where PATIENTS_ID = 1", ""},
        {"patient delete", true, "delete PATIENTS where PATIENTS_ID = 1", "1|P|D|E1"},
        {"patient delete, switch off", false, "delete PATIENTS where PATIENTS_ID = 2", ""},
        {"entry of an enabled modality", true,
         "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, HL7_ACCESSION_NUMBER) values(1, 1, 'A1')", "1|B|C|A1"},
        {"entry of a disabled modality", true,
         "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, HL7_ACCESSION_NUMBER) values(2, 2, 'A2')", ""},
        {"entry moved", true, "update PLANNING set HEURE = 900 where PLANNING_ID in (1, 2)", "1|B|U|A1"},
        {"entry deleted", true, "delete PLANNING where PLANNING_ID in (1, 2)", "1|B|D|A1"},
        {"examination to send: S and R", true,
         "insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID, HL7_MODALITY_ID, PL_EXAM_ID, HL7_NEED_SEND, "
         "HL7_ACCESSION_NUMBER) values(1, 1, 1, 1, 1, 1, 'X1')",
         "1|S|C|X1;1|R|C|X1"},
        {"examination not to send", true,
         "insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID, HL7_MODALITY_ID, PL_EXAM_ID, HL7_NEED_SEND) "
         "values(2, 1, 2, 1, 1, 0)",
         ""},
        {"examination without kind", true,
         "insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID, HL7_MODALITY_ID, HL7_NEED_SEND) values(3, 1, 3, 1, 1)",
         ""},
        {"examination of a disabled modality", true,
         "insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID, HL7_MODALITY_ID, PL_EXAM_ID, HL7_NEED_SEND) "
         "values(4, 1, 4, 2, 1, 1)",
         ""},
        {"examination: another column", true, "update DATA_HL7 set CONS_STATE = 1", ""},
        {"examination to send again", true, "update DATA_HL7 set HL7_NEED_SEND = 1 where DATA_HL7_ID = 2",
         "2|S|U|-;2|R|U|-"},
        {"examinations deleted", true, "delete DATA_HL7 where DATA_HL7_ID in (1, 4)", "1|S|D|X1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hl7(c.on);
        access.ExecSQL(QStringLiteral("delete HL7_EVENTS"));
        access.ExecSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(events().toStdString(), c.events);
    }
    // Every event its own key.
    hl7(true);
    access.ExecSQL(QStringLiteral("delete HL7_EVENTS"));
    access.ExecSQL(QStringLiteral("update DATA_HL7 set HL7_NEED_SEND = 1 where DATA_HL7_ID = 2"));
    EXPECT_EQ(count(QStringLiteral("select count(distinct HL7_EVENTS_ID) from HL7_EVENTS")), 2);
}

// The examinations' blocks of 62024: the protocol's own event on a change of
// the protocol; the accession number of an entry goes to its examinations.
TEST_F(Steps62001, TheProtocolAndTheAccessionNumber)
{
    openAt(62024);
    hl7(true);
    insert(QStringLiteral("HL7_MODALITY"), QStringLiteral("HL7_MODALITY_ID,CODE,HL7_ENABLED"), QStringLiteral("1,'ON',1"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,HL7_MODALITY_ID"), QStringLiteral("1,1"));
    insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID"), QStringLiteral("1"));
    insert(QStringLiteral("PLANNING"), QStringLiteral("PLANNING_ID,PL_SUBJ_ID"), QStringLiteral("1,1"));
    insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,PLANNING_ID"), QStringLiteral("1,1"));
    const struct
    {
        const char *name, *sql, *events;
    } cases[] = {
        {"insert: S, then R", "insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID, HL7_MODALITY_ID, PL_EXAM_ID, "
                              "HL7_NEED_SEND) values(1, 1, 1, 1, 1, 1)",
         "1|S|C|-;1|R|C|-"},
        {"protocol only", "update DATA_HL7 set HL7_PROTOCOL = 'text'", "1|R|U|-"},
        {"state", "update DATA_HL7 set CONS_STATE = 2", "1|S|U|-"},
        // (Not a column the entry's block names; the examination's blocks
        // do not name it either.)
        {"accession number of the entry", "update PLANNING set HL7_ACCESSION_NUMBER = 'N1'", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        access.ExecSQL(QStringLiteral("delete HL7_EVENTS"));
        access.ExecSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(events().toStdString(), c.events);
    }
    EXPECT_EQ(rows(QStringLiteral("select HL7_ACCESSION_NUMBER from DATA_HL7")).toStdString(), "N1");
}

// A statement before the block inside the trigger touches no row: the
// block still queues the events of the triggering statement.
TEST_F(Steps62001, TheBlockTestsTheTriggeringStatementsRowCount)
{
    openAt(62035);
    hl7(true);
    THl7Block b;
    b.Table = QStringLiteral("PATIENTS");
    b.Body = THl7Body::Update;
    b.RecordTypes = QStringLiteral("P");
    QStringList lines = {QStringLiteral("create trigger tU_TEST_PATIENTS on PATIENTS for UPDATE as"), QStringLiteral("begin"),
                         QStringLiteral("declare @numrows int"), QStringLiteral("set @numrows = @@rowcount"),
                         QStringLiteral("update HL7_EVENTS set EXT_CODE = EXT_CODE where 1 = 0")};
    lines << steps_62001_cpp::Hl7EventBlock(b) << QStringLiteral("end");
    insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID,N_OMON"), QStringLiteral("7,'E7'"));
    access.ExecSQL(lines.join(QStringLiteral("\r\n")));
    access.ExecSQL(QStringLiteral("alter table PATIENTS disable trigger all"));
    access.ExecSQL(QStringLiteral("alter table PATIENTS enable trigger tU_TEST_PATIENTS"));
    access.ExecSQL(QStringLiteral("delete HL7_EVENTS"));
    access.ExecSQL(QStringLiteral("update PATIENTS set NOM = 'Y' where PATIENTS_ID = 7"));
    EXPECT_EQ(events().toStdString(), "7|P|U|E7");
}

// ------------------------------------------------------------ directions and answers

// The event of a consultation reaches the answers of its directions and
// their bills; an answer that goes takes the event of the answering
// consultation with it when it was the last.
TEST_F(Steps62001, TheEventFollowsDirectionsAndAnswers)
{
    openAt(62021);
    // Consultation 1 (the event) with direction 10; consultations 2 and 3
    // answer it; bills 100 (of answer 21, no consultation) and 101 (of
    // consultation 1).
    for (int id : {1, 2, 3})
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID"), QString::number(id));
    insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,MOTCONSU_ID"), QStringLiteral("10,1"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QStringLiteral("100"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,MOTCONSU_ID"), QStringLiteral("101,1"));
    const QString ev = QStringLiteral("select MOTCONSU_ID, isnull(MOTCONSU_EV_ID, 0) from MOTCONSU order by 1");
    const QString bills = QStringLiteral("select FM_BILL_ID, isnull(MOTCONSU_EV_ID, 0) from FM_BILL order by 1");
    const struct
    {
        const char *name, *sql, *motconsu, *bills;
    } cases[] = {
        // (The consultation's own new event reaches its bill through the
        // trigger its own update fires.)
        {"becomes an event", "update MOTCONSU set EV_NAME = 'E' where MOTCONSU_ID = 1", "1|1;2|0;3|0",
         "100|0;101|1"},
        {"an answer", "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, MOTCONSU_RESP_ID) values(20, 10, 2)", "1|1;2|1;3|0",
         "100|0;101|1"},
        {"an answer with a bill", "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values(21, 10, 100)",
         "1|1;2|1;3|0", "100|1;101|1"},
        {"the event moves", "update MOTCONSU set MOTCONSU_EV_ID = 5 where MOTCONSU_ID = 1", "1|5;2|5;3|0",
         "100|5;101|5"},
        {"answered by another", "update DIR_ANSW set MOTCONSU_RESP_ID = 3 where DIR_ANSW_ID = 20", "1|5;2|0;3|5",
         "100|5;101|5"},
        {"the answer goes", "delete DIR_ANSW where DIR_ANSW_ID = 20", "1|5;2|0;3|0", "100|5;101|5"},
        // (The answers go first: the bill of answer 21 keeps its event.)
        {"no event any more", "update MOTCONSU set EV_NAME = null where MOTCONSU_ID = 1", "1|0;2|0;3|0",
         "100|5;101|0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        access.ExecSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(rows(ev).toStdString(), c.motconsu);
        EXPECT_EQ(rows(bills).toStdString(), c.bills);
    }
    // The direction without examination kind went with its answers.
    EXPECT_EQ(count(QStringLiteral("select count(*) from PATDIREC")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from DIR_ANSW")), 0);
}

// ------------------------------------------------------------ data steps

TEST_F(Steps62001, TheDataStepsSetTheirColumns)
{
    openAt(62004);
    insert(QStringLiteral("FM_CLINK_PATIENTS"), QStringLiteral("FM_CLINK_PATIENTS_ID,CHANGED"), QStringLiteral("1,0"));
    for (const char *key : {"LAB", "OTHER"})
        access.ExecSQL(QStringLiteral("insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME, IS_SYSTEM) "
                                      "select isnull(max(COUNTERS_ID), 0) + 1, '%1', '%1', 0 from COUNTERS")
                           .arg(QLatin1String(key)));
    runTo(62008);
    EXPECT_EQ(rows(QStringLiteral("select CHANGED from FM_CLINK_PATIENTS")).toStdString(), "True");
    EXPECT_EQ(rows(QStringLiteral("select KEY_NAME, IS_SYSTEM from COUNTERS where KEY_NAME in ('LAB', 'OTHER') "
                                  "order by 1"))
                  .toStdString(),
              "LAB|True;OTHER|False");
    runTo(62026);
    insert(QStringLiteral("HO_BEDS_SERV"), QStringLiteral("HO_BEDS_SERV_ID"), QStringLiteral("1"));
    access.ExecSQL(QStringLiteral("update HO_BEDS_SERV set BEDS_SERV_TYPE = null"));
    runTo(62028);
    EXPECT_EQ(rows(QStringLiteral("select BEDS_SERV_TYPE from HO_BEDS_SERV")).toStdString(), "B");
}

// ------------------------------------------------------------ guards

// A database that received a change under the parallel series' number does
// not get it again; the engine still records the step.  62024 skips only
// its index under its guard.
TEST_F(Steps62001, GuardedStepsPassOver)
{
    openAt(62002);
    // (With 61097 held, 61100 is too: 62006 alters what 62003 makes.)
    for (int n : {61097, 61100, 61109})
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(n));
    runTo(62024);
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('FM_PAY_PERIODS')")).isNull());
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'FM_CONTR' and FIELD_NAME = "
                                   "'PERIOD_CALC_TYPE'")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysindexes where id = object_id('MOTCONSU') and name = "
                                   "'idxPLANNING_ID'")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = 'PATIENTS' and INSERT_BODY like "
                                   "'%ISCHECKHL7%'")),
              1);
}

// ------------------------------------------------------------ client files

// 62023 writes its keys and keeps the others of both files.
TEST_F(Steps62001, TheExaminationsGetTheirClientFiles)
{
    openAt(62022);
    {
        TIniFileFake editor(DatabaseFolderText() + QStringLiteral("EDITOR.INI"));
        editor.WriteString(QStringLiteral("DataBases"), QStringLiteral("PATIENTS"), QStringLiteral(",1,Пациенты"));
        editor.WriteString(QStringLiteral("DataBases"), QStringLiteral("DATA_HL7"), QStringLiteral("old"));
        TIniFileFake fld(DatabaseFolderText() + QStringLiteral("DATA_HL7.FLD"));
        fld.WriteString(QStringLiteral("Fields"), QStringLiteral("NOTE"), QStringLiteral("Примечание"));
    }
    runTo(62023);
    TIniFileFake editor(DatabaseFolderText() + QStringLiteral("EDITOR.INI"));
    EXPECT_EQ(editor.ReadString(QStringLiteral("DataBases"), QStringLiteral("DATA_HL7"), QString()),
              QStringLiteral(",2340,RIS исследования"));
    EXPECT_EQ(editor.ReadString(QStringLiteral("DataBases"), QStringLiteral("PATIENTS"), QString()),
              QStringLiteral(",1,Пациенты"));
    TIniFileFake fld(DatabaseFolderText() + QStringLiteral("DATA_HL7.FLD"));
    QStringList read;
    for (const char *f : {"HL7_MODALITY_ID", "PL_EXAM_ID"}) {
        const QString field = QLatin1String(f);
        read << fld.ReadString(QStringLiteral("Flags"), field, QStringLiteral("?"))
             << fld.ReadString(QStringLiteral("Fields"), field, QStringLiteral("?"));
        for (const char *k : {"SearchTable", "SearchKey", "SearchCodes", "LabelFields", "Mode", "CodeWidth"})
            read << fld.ReadString(field, QLatin1String(k), QStringLiteral("?"));
    }
    EXPECT_EQ(read.join(u'|').toStdString(),
              "?|Прибор|HL7_MODALITY|HL7_MODALITY_ID|CODE|?|Table|60|0|Вид исследования|PL_EXAM|PL_EXAM_ID|CODE|?|"
              "Table|60");
    EXPECT_EQ(fld.ReadString(QStringLiteral("Flags"), QStringLiteral("DATA_HL7_ID"), QString()), QStringLiteral("0"));
    EXPECT_EQ(fld.ReadString(QStringLiteral("Fields"), QStringLiteral("NOTE"), QString()), QStringLiteral("Примечание"));
}

// A client file that cannot be written stops the run with the step's own
// text, and the step is not recorded.
TEST_F(Steps62001, AClientFileThatCannotBeWrittenStopsTheStep)
{
    openAt(62022);
    // A folder where the lookup file should be: the file cannot be written.
    ASSERT_TRUE(QDir(DatabaseFolder()).mkdir(QStringLiteral("DATA_HL7.FLD")));
    const stepdb::TChainRun run = RunTo(62023);
    EXPECT_FALSE(run.Ok);
    EXPECT_TRUE(run.Error.contains(QStringLiteral("Can not save metainformation in file Editor.ini\r\nCheck access to "
                                                  "file for write.\r\n")))
        << run.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 62022);
}

// ------------------------------------------------------------ schema

TEST_F(Steps62001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    openAt(62035);
    const QStringList tables = {"DATA_HL7", "DIR_ANSW", "DIR_STATUS", "FM_BILLDET", "FM_CLINK", "FM_CLINK_PATIENTS",
                                "FM_CLINK_PERIODS", "FM_CONTR", "FM_PAY_PERIODS", "FM_SERV", "GP_CONFIGURATIONS",
                                "GP_MODELS", "GP_PRINTTYPES", "GP_TEMPLATES", "HL7_EVENTS", "HL7_EVENTS_LOG",
                                "HL7_MODALITY", "HO_BED", "HO_BEDS_SERV", "HO_RESERV", "HO_ROOM", "IMAGES",
                                "MED_PLPARAM", "MED_PLSUBJ", "MOTCONSU", "PATDIREC", "PATIENTS", "PLANNING", "PL_EXAM",
                                "PL_SUBJ", "TEMPLATE"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_62001_schema.txt"));
    // Again: nothing is pending.
    const stepdb::TChainRun again = RunTo(62035);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_62001_cpp
