// The DATABASE steps 70001 to 70050: the guards, the renamed tables, the
// template forms moved from EDITOR.INI, the glossary INI, the service codes
// made unique, the insurance kinds, the warehouses' document kinds, the
// replication keys split per database, the language branches with the
// Boolean fill carried between steps, and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70001_cpp {

// Fixture of the tests below. It adds to StepRows short ways to ask the database for a single
// value and to read or write files of the database folder. The tests share one course:
// OpenBefore(n) gives the database as it stands ahead of step n, the test puts in its own rows and
// files, the steps run, and rows() gives the outcome as one text, with "|" between the columns and
// ";" between the rows.
class Steps70001 : public stepdb::StepRows
{
protected:
    QVariant value(const QString &sql) { return test_support::Value(access, sql); }
    // object_id gives null for a name the server doesn't know, so the null test is the answer. The
    // name goes into the SQL text as it is and must hold no quote.
    bool exists(const QString &object) { return !value(QStringLiteral("select object_id('%1')").arg(object)).isNull(); }
    QString file(const QString &name) const { return QDir(DatabaseFolder()).filePath(name); }
    // Opened without the Text flag, so the "\r\n" in the tests' strings reaches the disk unchanged
    // on any platform. A failed ASSERT_TRUE leaves this helper alone: the test that called it runs
    // on, already marked as failed.
    void writeFile(const QString &name, const QByteArray &text)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A file that cannot be opened gives the same empty array as an empty file, so compare the
    // result with a text that isn't empty, or check the file's existence separately.
    QByteArray readFile(const QString &name)
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The sections of an INI file of the folder, with their keys.
    QString iniText(const QString &name)
    {
        // The values are left out: a section [Printing] with FRM=1 comes out as "Printing:FRM".
        // Sections are joined with ";" and the keys within one with ",".
        TIniFileFake ini(file(name));
        TStringList sections;
        ini.ReadSections(&sections);
        QStringList out;
        for (const QString &s : sections.ToStringList()) {
            TStringList keys;
            ini.ReadSection(s, &keys);
            out << s + u':' + keys.ToStringList().join(u',');
        }
        return out.join(u';');
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70001);
    db->SetJournalLimit(0);
    // Taken after the database is opened and before the steps run, so the check on the journal
    // below starts at the first entry of this run.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(70050);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70001 to 70050: " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList tables = {
        "COMPUTERS",        "DM_MEDS_WRITEOFF",      "DM_MEDS_WRITEOFF_TRANSFERS", "EXAMENS",
        "FM_BILL",          "FM_BILLDET",            "FM_CLINK",                   "FM_CLINK_EXTORG",
        "FM_CLINK_ORG",     "FM_CLINK_PATIENTS",     "FM_CONTR",                   "FM_DEVISE",
        "FM_DIR_SERV",      "FM_PROG",               "FM_SERV",                    "IMG_INFO",
        "LAB_BIOTYPE",      "LAB_CONTTYPE",          "LAB_METHODBIO",              "MEDECINS",
        "PL_EXAM",          "PR_DRUG_EXTCODES",      "PR_GROUPS",                  "PR_PRESCRIPTIONS",
        "PR_PRESCRIPTIONS_PLAN", "PR_TEMPLATES",     "PR_TEMPLATES_DRUGS",         "PR_TEMPLATES_EXAMS",
        "PR_TEMPLATES_EX_GR", "PR_TEMPLATES_GROUPS", "RM_SCHEMES"};
    // Lines are joined with a newline and one more closes the text, so the reviewed file has to
    // end with a newline too. A deliberate change of one of the tables listed above needs that
    // file changed with it.
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70001_schema.txt"));
    // Five of these are old names that step 70002 renames. PR_TEMPLATES_DETAIL is different: it
    // still exists right after 70002, as the test of the renamed tables shows, and is gone by
    // 70050. PR_PRESCRIPTIONS is not in this list because it is among the tables dumped above.
    for (const char *gone : {"PR_TEMPLATES_DETAIL", "PR_PRESCRIPTIONS_GROUPS", "PR_PRESCRIPTIONS_DETAIL",
                             "PR_PRESCRIPTIONS_DRUGS", "PR_PRESCRIPTIONS_EXAMS", "PR_PRESCRIPTIONS_EX_GR"})
        EXPECT_FALSE(exists(QLatin1String(gone))) << gone;
    // The same two versions, 10 and 4, are what the guard test below expects where 67068 is not
    // recorded.
    EXPECT_EQ(rows(QStringLiteral("select MODULE, VERSION from VERSION where MODULE in ('MESSAGING', 'JOBS') order "
                                  "by 1")),
              QStringLiteral("JOBS|4;MESSAGING|10"));
    // The referral-expiry job runs in the jobs module, no longer in the
    // Agent.
    EXPECT_EQ(rows(QStringLiteral("select j.CODE, j.JOB_NAME, cast(j.SQL_BODY as varchar(100)), s.KIND, s.INTERVAL "
                                  "from JOBS j join JOB_SHEDULE s on s.JOBS_ID = j.JOBS_ID where j.CODE = "
                                  "'CancelExceedPatdir'")),
              QStringLiteral("CancelExceedPatdir|Отмена просроченных направлений|exec sp_CancelExceedPatdir|1|0"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from msdb.dbo.sysjobs where name like "
                                  "'JOB_CANCELING_EXCEED_PATDIR_%'")),
              QStringLiteral("0"));
    // The database already stands at 70050, so a second run to the same number must succeed and
    // report that there is nothing to do.
    const stepdb::TChainRun again = RunTo(70050);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

// Each guard and the steps that run only while another series' number is
// not recorded: what the steps leave with the number recorded and without.
TEST_F(Steps70001, TheGuardsPassTheirStepsOver)
{
    // A case records the number alias or leaves it out, opens the database ahead of step from,
    // runs up to step to and compares the answer of sql with one of the two texts. To add a guard,
    // add a row here; the seed rows in the loop must then give its query something to find.
    const struct
    {
        const char *name;
        int alias, from, to;
        // Where a query divides isnull(object_id(T), 0) by isnull(object_id(T), 1), it turns an
        // object number that differs between databases into a fixed 1 or 0: an existing table
        // gives n / n = 1, a missing one 0 / 1 = 0.
        const char *sql, *without, *with;
    } cases[] = {
        {"67068: the messaging and jobs modules", 67068, 70009, 70045,
         "select isnull((select VERSION from VERSION where MODULE = 'MESSAGING'), 0), isnull((select VERSION from "
         "VERSION where MODULE = 'JOBS'), 0), isnull(object_id('JOBS'), 0) / isnull(object_id('JOBS'), 1)",
         "10|4|1", "1|0|0"},
        {"67070: the doctors' record type filled and the workstations", 67070, 70026, 70029,
         "select isnull((select TYPE from MEDECINS where MEDECINS_ID = 7), -1), isnull(object_id('COMPUTERS'), 0) "
         "/ isnull(object_id('COMPUTERS'), 1)",
         "0|1", "-1|0"},
        {"67530: the examinations' insurance kind filled", 67530, 70048, 70049,
         "select isnull((select INSURANCE_TYPE from PL_EXAM where PL_EXAM_ID = 7), '-')", "D", "-"},
        {"67051: the automatic service flag", 67051, 70003, 70003,
         "select count(*) from syscolumns where id = object_id('FM_BILLDET') and name = 'AUTOSERV'", "1", "0"},
        {"67088: the replication keys", 67088, 70043, 70043, "select count(*) from RM_KEYS", "0", "1"},
    };
    for (const auto &c : cases) {
        // The database is opened anew in each round, so a number recorded in one round cannot
        // reach the next. Five cases taken twice make ten openings.
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.from);
            // TYPE and INSURANCE_TYPE are not given here. With the guard recorded they are still
            // null at the end and the queries show -1 and "-"; without it the steps fill them with
            // 0 and "D".
            insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID"), QStringLiteral("7"));
            insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID"), QStringLiteral("7"));
            // Database 5 becomes the one listed database and the key row below belongs to it. The
            // keys of a database that isn't listed stay in RM_KEYS, so without this row the count
            // would be 1 with the guard and without it.
            access.ExecSQL(QStringLiteral("delete RM_DATABASES"));
            insert(QStringLiteral("RM_DATABASES"), QStringLiteral("RM_DATABASES_ID,DBNAME"), QStringLiteral("5,'R'"));
            access.ExecSQL(QStringLiteral("delete RM_KEYS insert RM_KEYS(RM_DATABASES_ID, TABLE_NAME, EXT_REC_ID, "
                                          "REC_ID) values(5, 'PATIENTS', 1, 2)"));
            // It has to come after OpenBefore, which sets up the database, and before the run,
            // where the steps look for the number.
            if (recorded)
                record(c.alias);
            runTo(c.to);
            EXPECT_EQ(rows(QLatin1String(c.sql)).toStdString(), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ renamed tables

// The template tables and their keys take the new prefix with their rows
// and the links between them.
TEST_F(Steps70001, TheRenamedTemplateTablesKeepTheirRows)
{
    // Group 3, template 4 and parts 5 have different keys, so a column copied into the wrong place
    // would show up in the texts compared below.
    OpenBefore(70002);
    insert(QStringLiteral("PR_PRESCRIPTIONS_GROUPS"), QStringLiteral("PR_PRESCRIPTIONS_GROUPS_ID,CODE"),
           QStringLiteral("3,'G'"));
    insert(QStringLiteral("PR_PRESCRIPTIONS"),
           QStringLiteral("PR_PRESCRIPTIONS_ID,PR_PRESCRIPTIONS_GROUPS_ID,TEMPLATE_NAME,PRESCRIPTIONS_TYPE,"
                          "TEMPLATE_TYPE,TEMPLATE_LINE"),
           QStringLiteral("4,3,'N',1,2,'L'"));
    for (const char *part : {"DETAIL", "DRUGS", "EXAMS", "EX_GR"})
        insert(QStringLiteral("PR_PRESCRIPTIONS_") + QLatin1String(part),
               QStringLiteral("PR_PRESCRIPTIONS_%1_ID,PR_PRESCRIPTIONS_ID").arg(QLatin1String(part)),
               QStringLiteral("5,4"));
    runTo(70002);
    EXPECT_EQ(rows(QStringLiteral("select PR_TEMPLATES_GROUPS_ID, CODE from PR_TEMPLATES_GROUPS")),
              QStringLiteral("3|G"));
    // Four columns change their names along with the table: TEMPLATE_NAME is read back as NAME,
    // PRESCRIPTIONS_TYPE as INTERVAL_TYPE, TEMPLATE_TYPE as TYPE and TEMPLATE_LINE as LINE. The
    // values 1 and 2 differ so that the two type columns cannot be swapped unnoticed.
    EXPECT_EQ(rows(QStringLiteral("select PR_TEMPLATES_ID, PR_TEMPLATES_GROUPS_ID, NAME, INTERVAL_TYPE, TYPE, LINE "
                                  "from PR_TEMPLATES")),
              QStringLiteral("4|3|N|1|2|L"));
    for (const char *part : {"DETAIL", "DRUGS", "EXAMS", "EX_GR"})
        EXPECT_EQ(rows(QStringLiteral("select PR_TEMPLATES_%1_ID, PR_TEMPLATES_ID from PR_TEMPLATES_%1")
                           .arg(QLatin1String(part))),
                  QStringLiteral("5|4"))
            << part;
    // The program's own list of tables has to follow the rename as well; an entry left under the
    // old prefix would name a table that is no longer there at this step.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from METATABLE where TABLE_NAME like 'PR_PRESCRIPTIONS%'")),
              QStringLiteral("0"));
    // Both ends are filtered by the new prefix, so links to other tables don't matter here. Five
    // remain: the templates under their groups, and the four part tables under the templates.
    EXPECT_EQ(rows(QStringLiteral("select PARENT, CHILD, KEY_FIELDS, REF_FIELDS from TABLELINK where CHILD like "
                                  "'PR_TEMPLATES%' and PARENT like 'PR_TEMPLATES%' order by CHILD")),
              QStringLiteral("PR_TEMPLATES_GROUPS|PR_TEMPLATES|PR_TEMPLATES_GROUPS_ID|PR_TEMPLATES_GROUPS_ID;"
                             "PR_TEMPLATES|PR_TEMPLATES_DETAIL|PR_TEMPLATES_ID|PR_TEMPLATES_ID;"
                             "PR_TEMPLATES|PR_TEMPLATES_DRUGS|PR_TEMPLATES_ID|PR_TEMPLATES_ID;"
                             "PR_TEMPLATES|PR_TEMPLATES_EXAMS|PR_TEMPLATES_ID|PR_TEMPLATES_ID;"
                             "PR_TEMPLATES|PR_TEMPLATES_EX_GR|PR_TEMPLATES_ID|PR_TEMPLATES_ID"));
}

// ------------------------------------------------------------ template forms

// The forms of three templates (without page rows, with the title page
// alone, with all three) move from EDITOR.INI into EXAMENS: page rows,
// form file names, the tables on each form, the parents of the forms a
// title page lists; the form sections leave EDITOR.INI, whose copy is kept.
TEST_F(Steps70001, TheTemplateFormsMoveFromEditorIniIntoExamens)
{
    OpenBefore(70007);
    for (int m : {1, 2, 3})
        insert(QStringLiteral("MODELS"), QStringLiteral("MODELS_ID"), QString::number(m));
    // Key, template, number.
    for (const char *e : {"20,2,-1", "21,2,5", "30,3,-1", "31,3,-2", "32,3,-3", "33,3,1", "34,3,2", "35,3,3"})
        insert(QStringLiteral("EXAMENS"), QStringLiteral("EXAMENS_ID,Models_ID,Examen_Number"), QLatin1String(e));
    // Row 35 is template 3, number 3, whose form E3-3.FRM has no line under [Forms]. The result
    // below shows "-" for it, so the step replaces an old list of tables even where the INI file
    // offers none.
    access.ExecSQL(QStringLiteral("update EXAMENS set TABLE_NAMES = 'OLD' where EXAMENS_ID = 35"));
    // The odd lines are deliberate. E2-5.FRM has empty brackets and gives no tables, E3-1.FRM
    // lacks its closing bracket and still gives DATA_ANALYSES, and E3-2.FRM has two lists, of
    // which the first, A,B, counts. Under [ANT3.FRM] one key has blanks around it, and E9-9.FRM
    // belongs to no row of EXAMENS.
    const QByteArray editor = "[DataBases]\r\nDATA_PATDIREC=,2310,X\r\n"
                              "[Forms]\r\nANT2.FRM=(PATIENTS,MOTCONSU)DEF_FORM\r\nE2-5.FRM=()DEF_FORM\r\n"
                              "E3-1.FRM=(DATA_ANALYSES\r\nE3-2.FRM=(A,B)DEF_FORM(C)DEF_FORM\r\n"
                              "[ANT3.FRM]\r\nE3-2.FRM=1\r\n E3-1.FRM =1\r\nE9-9.FRM=1\r\n"
                              "[ANT2.FRM]\r\nE2-5.FRM=1\r\n"
                              "[E3-3.FRM]\r\nX=1\r\n[Printing]\r\nFRM=1\r\n";
    writeFile(QStringLiteral("EDITOR.INI"), editor);
    runTo(70007);
    // The file name follows from template and number: -1 gives ANT, -2 PAT and -3 MED with the
    // template's key, while a positive number gives E, so template 2 with number 5 is E2-5.FRM.
    // Page rows the step adds carry a number, a name and both flags; rows that were there keep
    // their nulls. Row 21 gets parent 20 because [ANT2.FRM] lists its form; E3-3.FRM is listed
    // nowhere, so row 35 has none.
    EXPECT_EQ(rows(QStringLiteral("select Models_ID, Examen_Number, isnull(Number, 0), isnull(Short_Name, '-'), "
                                  "isnull(cast(Glossaire as int), -1), isnull(cast(Enabled as int), -1), FRM_NAME, "
                                  "isnull(TABLE_NAMES, '-'), isnull(PARENT_EXAMENS_ID, 0) from EXAMENS where "
                                  "Models_ID in (1, 2, 3) order by 1, 2")),
              QStringLiteral("1|-3|-3|Рабочий стол пользователя|1|1|MED1.FRM|-|0;"
                             "1|-2|-2|Титульный лист пациента|1|1|PAT1.FRM|-|0;"
                             "1|-1|-1|Медицинский титульный лист|1|1|ANT1.FRM|-|0;"
                             "2|-3|-3|Рабочий стол пользователя|1|1|MED2.FRM|-|0;"
                             "2|-2|-2|Титульный лист пациента|1|1|PAT2.FRM|-|0;"
                             "2|-1|0|-|-1|-1|ANT2.FRM|PATIENTS,MOTCONSU|0;"
                             "2|5|0|-|-1|-1|E2-5.FRM|-|20;"
                             "3|-3|0|-|-1|-1|MED3.FRM|-|0;"
                             "3|-2|0|-|-1|-1|PAT3.FRM|-|0;"
                             "3|-1|0|-|-1|-1|ANT3.FRM|-|0;"
                             "3|1|0|-|-1|-1|E3-1.FRM|DATA_ANALYSES|30;"
                             "3|2|0|-|-1|-1|E3-2.FRM|A,B|30;"
                             "3|3|0|-|-1|-1|E3-3.FRM|-|0"));
    // A comparison with null is not true in SQL, so the rows put in without names are not counted;
    // the check bears on the page rows the step added with both names.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from EXAMENS where Examen <> Short_Name")), QStringLiteral("0"));
    EXPECT_EQ(iniText(QStringLiteral("EDITOR.INI")), QStringLiteral("DataBases:DATA_PATDIREC;Printing:FRM"));
    // The copy is compared byte for byte with the text before the step, including the form
    // sections that have left EDITOR.INI.
    EXPECT_EQ(readFile(QStringLiteral("BackupEditor.ini")), editor);
}

// A copy that cannot be made stops the step before anything changed; a
// folder without EDITOR.INI and a run without a database folder move the
// rows alone.
TEST_F(Steps70001, TheFormsMoveStopsWhereEditorIniCannotBeKept)
{
    // Template 1 starts without any row, so the count tells whether the step did its work: 0 when
    // it stopped early, 3 once the page rows are in.
    const QString pageRows = QStringLiteral("select count(*) from EXAMENS where Models_ID = 1");
    {
        SCOPED_TRACE("a backup that cannot be written");
        OpenBefore(70007);
        insert(QStringLiteral("MODELS"), QStringLiteral("MODELS_ID"), QStringLiteral("1"));
        writeFile(QStringLiteral("EDITOR.INI"), "[Forms]\r\nANT1.FRM=(PATIENTS)DEF_FORM\r\n");
        // A folder bearing the backup's name makes the copy fail without touching any access
        // rights.
        ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("BackupEditor.ini"))));
        const stepdb::TChainRun run = RunTo(70007);
        EXPECT_FALSE(run.Ok);
        // Checked in two pieces because the path of the file stands between them and depends on
        // the database folder.
        EXPECT_TRUE(run.Error.contains(QStringLiteral("Copy backup file \"EDITOR.INI\" failed.\nCheck access rights on "
                                                      "file ")) &&
                    run.Error.contains(QStringLiteral("EDITOR.INI\n")))
            << run.Error.toStdString();
        // The stored version is still that of the step before, so the next run starts with 70007
        // again. The row count and the unchanged file show that the copy is attempted ahead of the
        // other work.
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 70006);
        EXPECT_EQ(rows(pageRows), QStringLiteral("0"));
        EXPECT_EQ(readFile(QStringLiteral("EDITOR.INI")), QByteArray("[Forms]\r\nANT1.FRM=(PATIENTS)DEF_FORM\r\n"));
    }
    {
        SCOPED_TRACE("no EDITOR.INI");
        OpenBefore(70007);
        // Clears the folder that the block above made under the backup's name. QFile::exists is
        // true for folders too, so a leftover would fail the last check of this block.
        QDir(file(QStringLiteral("BackupEditor.ini"))).removeRecursively();
        insert(QStringLiteral("MODELS"), QStringLiteral("MODELS_ID"), QStringLiteral("1"));
        QFile::remove(file(QStringLiteral("EDITOR.INI")));
        const stepdb::TChainRun run = RunTo(70007);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString();
        EXPECT_TRUE(run.Log.contains(QStringLiteral("EDITOR.INI not found: no backup copy made."))) << run.Log.toStdString();
        EXPECT_EQ(rows(pageRows), QStringLiteral("3"));
        for (const char *none : {"BackupEditor.ini", "EDITOR.INI"})
            EXPECT_FALSE(QFile::exists(file(QLatin1String(none)))) << none;
    }
    {
        SCOPED_TRACE("no database folder");
        OpenBefore(70007);
        insert(QStringLiteral("MODELS"), QStringLiteral("MODELS_ID"), QStringLiteral("1"));
        // This run goes through runInLanguage, where no database folder is known. The step then
        // warns instead of stopping, and the file names are still filled, since they need nothing
        // from the INI file.
        const QString log = runInLanguage(70007, QStringLiteral("RUS"));
        EXPECT_TRUE(log.contains(QStringLiteral("Warning: no database folder is known; EDITOR.INI is not written.")))
            << log.toStdString();
        EXPECT_EQ(rows(QStringLiteral("select FRM_NAME, isnull(TABLE_NAMES, '-') from EXAMENS where Models_ID = 1 "
                                      "order by Examen_Number")),
                  QStringLiteral("MED1.FRM|-;PAT1.FRM|-;ANT1.FRM|-"));
    }
}

// The glossary INI without its empty values and the sections they leave
// empty, as the clients' INI engine reads it (empty values and sections
// without keys are no part of its text, so a file holding nothing else is
// not rewritten); a folder without one gets none.
TEST_F(Steps70001, TheGlossaryIniKeepsItsNonEmptySections)
{
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "GLOSS.INI" : "no GLOSS.INI");
        OpenBefore(70008);
        // Removed in both rounds, so the file written in the first one cannot pass for one made by
        // the step in the second.
        QFile::remove(file(QStringLiteral("GLOSS.INI")));
        if (present)
            writeFile(QStringLiteral("GLOSS.INI"), "[A]\r\nk=\r\n[B]\r\nk=v\r\nempty=\r\n[C]\r\n[D]\r\nx=1\r\n");
        runTo(70008);
        // Holds in both directions: an existing file is not deleted and a missing one is not
        // created.
        EXPECT_EQ(QFile::exists(file(QStringLiteral("GLOSS.INI"))), present);
        if (!present)
            continue;
        TIniFileFake gloss(file(QStringLiteral("GLOSS.INI")));
        TStringList sections, values;
        gloss.ReadSections(&sections);
        QStringList all;
        for (const QString &section : sections.ToStringList()) {
            gloss.ReadSectionValues(section, &values);
            // Sections without values are kept out of the compared text, so it makes no difference
            // here whether the headers of A and C are still in the file. B loses its key "empty"
            // and keeps k=v.
            if (values.Count() > 0)
                all << section + u':' + values.ToStringList().join(u',');
        }
        EXPECT_EQ(all.join(u';'), QStringLiteral("B:k=v;D:x=1"));
    }
}

// ------------------------------------------------------------ finance

// Duplicate service codes of an organisation among the kinds other than
// "O": the "D" one (else the first) keeps the code, the others get one "!"
// more each, more where the code is taken; the values go in as parameters
// (a code with a quote).  With 67060 recorded the codes are made unique
// all the same, and the declarations are passed over.
TEST_F(Steps70001, DuplicateServiceCodesAreMadeUniqueBeforeTheUniqueIndex)
{
    for (bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "67060 recorded" : "no guard");
        OpenBefore(70032);
        if (guarded)
            record(67060);
        // The index is built again without "unique", as the rows below repeat codes within one
        // organisation; rows 1 and 2 are both 101 with "A".
        access.ExecSQL(QStringLiteral("drop index FM_SERV.idxAKCode"));
        access.ExecSQL(QStringLiteral("create index idxAKCode on FM_SERV(FM_ORG_ID, CODE)"));
        // The kinds other than "D" and "O": null where no declaration of the
        // required kind follows.
        const QString other = guarded ? QStringLiteral("null") : QStringLiteral("'X'");
        // In the guarded round the kind may be null, so the same rows also show that null counts
        // as a kind other than "O".
        if (guarded)
            access.ExecSQL(QStringLiteral("alter table FM_SERV alter column INSURANCE_TYPE varchar(1) null"));
        for (int org : {101, 102})
            insert(QStringLiteral("FM_ORG"), QStringLiteral("FM_ORG_ID,CODE"), QStringLiteral("%1,'O%1'").arg(org));
        // Key, organisation, code, kind.
        for (const char *s : {"1,101,'A',?", "2,101,'A','D'", "3,101,'A',?", "4,101,'A','O'", "5,101,'A!',?",
                              "6,102,'A',?", "7,102,'A','X'", "8,null,'B',?", "9,null,'B','D'", "10,101,'C','O'",
                              "11,101,'C','D'", "12,101,'Q''1','D'", "13,101,'Q''1','D'"})
            insert(QStringLiteral("FM_SERV"), QStringLiteral("FM_SERV_ID,FM_ORG_ID,CODE,INSURANCE_TYPE"),
                   QString::fromUtf8(s).replace(u'?', other));
        runTo(70032);
        // In organisation 101, row 2 is "D" and keeps A. Row 1 would become A!, but row 5 has that
        // code, so it gets A!!, and row 3 then A!!!. Row 4 is "O" and stays out of it, as does row
        // 10, which leaves C to row 11. Organisation 102 has no "D", so its first row keeps the
        // code. Rows 8 and 9 show that a null organisation is treated as a group of its own.
        EXPECT_EQ(rows(QStringLiteral("select FM_SERV_ID, CODE from FM_SERV where FM_SERV_ID <= 13 order by 1")),
                  QStringLiteral("1|A!!;2|A;3|A!!!;4|A;5|A!;6|A;7|A!;8|B!;9|B;10|C;11|C;12|Q'1;13|Q'1!"));
        // This column comes with the declarations, so it tells whether they ran, while the codes
        // above are the same in both rounds.
        EXPECT_EQ(rows(QStringLiteral("select count(*) from syscolumns where id = object_id('FM_CONTR') and name = "
                                      "'INSURANCE_TYPE'")),
                  guarded ? QStringLiteral("0") : QStringLiteral("1"));
    }
}

// Every insurance kind becomes "D" or "O" (letter case and trailing blanks
// as the server compares them), in one transaction: a failure on the last
// table leaves the others as they were.
TEST_F(Steps70001, TheInsuranceKindsAreNormalisedInOneTransaction)
{
    // FM_SERV's kind is required (and in its unique index): no null there.
    const QStringList kinds = {"null", "'D'", "'O'", "'X'", "''", "'o'"};
    // Null, "X" and the empty text become "D". Row 6 stays a small "o": the server takes it as
    // equal to "O", so it is not rewritten.
    const QString expected = QStringLiteral("1|D;2|D;3|O;4|D;5|D;6|o");
    const char *tables[] = {"FM_CONTR", "FM_BILL", "FM_PROG", "FM_SERV"};
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the last statement fails" : "all statements run");
        OpenBefore(70033);
        for (const char *t : tables) {
            const QString table = QLatin1String(t);
            // col_length gives null where the table has no such column. Tables that have CODE get
            // a different one for each row, K1 to K6.
            const bool code = !value(QStringLiteral("select col_length('%1', 'CODE')").arg(table)).isNull();
            for (int k = 1; k <= kinds.size(); ++k)
                insert(table, table + (code ? QStringLiteral("_ID,CODE,INSURANCE_TYPE") : QStringLiteral("_ID,INSURANCE_TYPE")),
                       (code ? QStringLiteral("%1,'K%1',%2") : QStringLiteral("%1,%2")).arg(k).arg(k == 1 && table == QLatin1String("FM_SERV") ? QStringLiteral("'Z'") : kinds[k - 1]));
        }
        // The error strikes the update of FM_SERV, the last table of the list, when the other
        // three have had their turn. Their old values below therefore show that the earlier
        // updates were undone.
        if (failing)
            db->InjectError(1205, 1, QStringLiteral("update FM_SERV set INSURANCE_TYPE"));
        const stepdb::TChainRun run = RunTo(70033);
        EXPECT_EQ(run.Ok, !failing) << run.Error.toStdString();
        for (const char *t : tables)
            EXPECT_EQ(rows(QStringLiteral("select %1_ID, isnull(INSURANCE_TYPE, '-') from %1 where %1_ID <= 6 "
                                          "order by 1")
                               .arg(QLatin1String(t))),
                      failing ? (QLatin1String(t) == QLatin1String("FM_SERV") ? QStringLiteral("1|Z;2|D;3|O;4|X;5|;6|o")
                                                                              : QStringLiteral("1|-;2|D;3|O;4|X;5|;6|o"))
                              : expected)
                << t;
    }
}

// Warehouses that take incoming documents take outgoing ones, those that
// take "d" or "4" take "p".
TEST_F(Steps70001, WarehousesTakeTheDocumentKindsThatGoWithTheirs)
{
    OpenBefore(70025);
    // The blank in the second column only sets off what the step adds and is removed before
    // comparing: "id o p" stands for "idop". A kind already present is not added twice, so "io"
    // and "dp" stay as they are, and null stays null.
    const struct
    {
        const char *before, *after;
    } cases[] = {{"'i'", "i o"}, {"'io'", "io"}, {"'d'", "d p"}, {"'4'", "4 p"}, {"'dp'", "dp"},
                 {"'id'", "id o p"}, {"null", "NULL"}, {"'x'", "x"}};
    int key = 0;
    for (const auto &c : cases)
        insert(QStringLiteral("DM_WAREHOUSES"), QStringLiteral("DM_WAREHOUSES_ID,DOC_TYPES"),
               QStringLiteral("%1,%2").arg(++key).arg(QLatin1String(c.before)));
    runTo(70025);
    // Counting starts again so that the second pass over the cases meets the same keys, from 1 up,
    // as the first.
    key = 0;
    for (const auto &c : cases)
        EXPECT_EQ(rows(QStringLiteral("select isnull(DOC_TYPES, 'NULL') from DM_WAREHOUSES where DM_WAREHOUSES_ID = "
                                      "%1")
                           .arg(++key)),
                  QString::fromUtf8(c.after).remove(u' '))
            << c.before;
}

// ------------------------------------------------------------ replication

// The keys of each remote database move into its own table (one that
// exists keeps its rows); keys of no listed database stay.  A failure on
// the second database keeps the first one moved and stops the step.
TEST_F(Steps70001, TheReplicationKeysMoveIntoATablePerDatabase)
{
    const struct
    {
        const char *name;
        bool databases, failing;
    } cases[] = {{"no database", false, false}, {"two databases", true, false}, {"a failure on the second", true, true}};
    const QString keys = QStringLiteral("select RM_DATABASES_ID, REC_ID from RM_KEYS order by 1, 2");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(70043);
        access.ExecSQL(QStringLiteral("delete RM_DATABASES delete RM_KEYS"));
        // The first number is the database, the second serves as both EXT_REC_ID and REC_ID.
        // Database 3 is never listed in RM_DATABASES, so its key 31 has to stay in RM_KEYS in all
        // three cases.
        for (const char *k : {"1,11", "2,21", "2,22", "3,31"})
            access.ExecSQL(QStringLiteral("insert RM_KEYS(RM_DATABASES_ID, TABLE_NAME, EXT_REC_ID, REC_ID) values(%1, "
                                          "'PATIENTS', %2, %3)")
                               .arg(QString::fromLatin1(k).section(u',', 0, 0), QString::fromLatin1(k).section(u',', 1, 1),
                                    QString::fromLatin1(k).section(u',', 1, 1)));
        if (c.databases) {
            insert(QStringLiteral("RM_DATABASES"), QStringLiteral("RM_DATABASES_ID,DBNAME"), QStringLiteral("1,'ONE'"));
            insert(QStringLiteral("RM_DATABASES"), QStringLiteral("RM_DATABASES_ID,DBNAME"), QStringLiteral("2,'TWO'"));
            // The table of database 2 exists beforehand with a row 9, so the step has to add to it
            // rather than create it. It has no RM_DATABASES_ID column, as the table's name already
            // says whose keys it holds.
            access.ExecSQL(QStringLiteral("create table RM_KEYS_2 (TABLE_NAME varchar(30) not null, EXT_REC_ID int not "
                                          "null, REC_ID int not null, DATE_MODIFY datetime null, NEED_SYNC bit null, "
                                          "EXT_KRN_GUID varchar(36) null, KRN_GUID varchar(36) null)"));
            access.ExecSQL(QStringLiteral("insert RM_KEYS_2(TABLE_NAME, EXT_REC_ID, REC_ID) values('MEDECINS', 9, 9)"));
        }
        // The failure hits the removal of database 2's keys from RM_KEYS. Afterwards RM_KEYS_2
        // still has just its row 9 and keys 21 and 22 are back where they were, so a database is
        // moved as a whole or not at all; key 11 of database 1 stays moved.
        if (c.failing)
            db->InjectError(1205, 1, QStringLiteral("delete from RM_KEYS where RM_DATABASES_ID=2"));
        const stepdb::TChainRun run = RunTo(70043);
        EXPECT_EQ(run.Ok, !c.failing) << run.Error.toStdString();
        if (!c.databases) {
            EXPECT_EQ(rows(keys), QStringLiteral("1|11;2|21;2|22;3|31"));
            EXPECT_FALSE(exists(QStringLiteral("RM_KEYS_1")));
            // Without listed databases no table RM_KEYS_1 is made, so the queries below would have
            // nothing to read.
            continue;
        }
        EXPECT_EQ(rows(QStringLiteral("select REC_ID from RM_KEYS_1")), QStringLiteral("11"));
        EXPECT_EQ(rows(QStringLiteral("select REC_ID from RM_KEYS_2 order by 1")),
                  c.failing ? QStringLiteral("9") : QStringLiteral("9;21;22"));
        EXPECT_EQ(rows(keys), c.failing ? QStringLiteral("2|21;2|22;3|31") : QStringLiteral("3|31"));
    }
}

// ------------------------------------------------------------ languages

// 70015 by language: the doctors' French flags outside French and Spanish
// installations (the fill switched off), the link of CPGEST to CPMAIN in
// those that have both tables.  The price flag of
// 70016, declared on the table 70015 leaves, is required and so false in
// the services there either way.
TEST_F(Steps70001, TheLanguageBranchesOf70015And70016)
{
    // The flag latin marks the languages in which the link is made and the two French labels are
    // not set. CPGEST is missing in one French case, to reach the message logged instead of the
    // link.
    const struct
    {
        const char *lang;
        bool cpgest, latin;
    } cases[] = {{"ENG", true, false}, {"FRA", true, true}, {"FRA", false, true}, {"ESP", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + (c.cpgest ? "" : " without CPGEST"));
        OpenBefore(70015);
        table(QStringLiteral("CPMAIN"), {QStringLiteral("MEDECINS_ID")});
        if (c.cpgest)
            table(QStringLiteral("CPGEST"), {QStringLiteral("CPMAIN_ID")});
        metadataChanged();
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID"), QStringLiteral("7"));
        // The service is there before the steps run and is given no price flag, so the 0 read back
        // below is what the new required column gives to an existing row.
        insert(QStringLiteral("FM_SERV"), QStringLiteral("FM_SERV_ID,CODE"), QStringLiteral("7,'S7'"));
        const QString log = runInLanguage(70016, QLatin1String(c.lang));
        EXPECT_EQ(rows(QStringLiteral("select cast(PRICE_FOR_CHANGE as int) from FM_SERV where FM_SERV_ID = 7")),
                  QStringLiteral("0"));
        EXPECT_EQ(rows(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'MEDECINS' and ((FIELD_NAME = "
                                      "'NOEMIE' and CUSTOM like '%Label=Активизировать управление возвратами в "
                                      "бухгалтерии (франц)%') or (FIELD_NAME = 'SECTEUR2' and CUSTOM like "
                                      "'%Label=Сектор 2 (франц)%'))")),
                  c.latin ? QStringLiteral("0") : QStringLiteral("2"));
        // In the English case both tables exist and yet no link may appear; rows() then gives an
        // empty text, which equals QString().
        EXPECT_EQ(rows(QStringLiteral("select KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM from TABLELINK where CHILD = "
                                      "'CPGEST' and PARENT = 'CPMAIN'")),
                  c.latin && c.cpgest ? QStringLiteral("CPMAIN_ID|CPMAIN_ID|C|Label=Compta") : QString());
        EXPECT_EQ(log.contains(QStringLiteral("CPGEST not linked to CPMAIN: the database has no table CPGEST.")),
                  c.latin && !c.cpgest)
            << log.toStdString();
    }
}

// ------------------------------------------------------------ Oracle

TEST_F(Steps70001, OnAnOracleServerTheTableStatementsRefuse)
{
    OpenBefore(70001);
    // Three steps called by name, without a chain run; the same refusal is expected once for each
    // of them, in a list as long as this one.
    const QStringList steps = {"SetVersion70025", "SetVersion70027", "SetVersion70049"};
    EXPECT_EQ(messagesOnOracle(steps), QStringList(steps.size(), QStringLiteral("Oracle sql not supported.")));
}

} // namespace test_steps_70001_cpp
