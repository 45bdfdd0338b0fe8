// The DATABASE steps from 65051 on: the write-off triggers, the default
// attachment and the service-line marks, the display fields of the
// reference books, the HTML export settings, the lock tables' link, the
// batched marks, the French columns, the document types, the guards and
// the schema the steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_65051.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/steps/engine/stephost.h"

#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_steps_65051_cpp {

// The schedule grid report and the reference-book registry that these
// steps alter come from earlier steps of the program; a catalogue without those steps gets them from here, declared
// as the program declares them.
void SetVersion65006(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PL_GRID_REPORT", "Таблица для построения отчета по сетке расписания")
        .AddField("PL_GRID_REPORT_ID", st::Autoinc, "R")
        .Pk("PL_GRID_REPORT_ID")
        .AddField("PL_SUBJ_ID", st::Integer, "R")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач")
        .AddField("GRID_DATE_TIME", st::DateTime)
        .AddField("GRID_TEXT", st::String(255))
        .AddField("GRID_PLANNING_ID", st::Integer)
        .Link("GRID_PLANNING_ID", "PLANNING", daCascade, "", "Запись в расписании", "PLANNING_ID")
        .AddField("GRID_DUREE_TEXT", st::String(32))
        .AddField("GRID_HEURE_TEXT", st::String(5));
}

void SetVersion65025(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("EXT_GUID_GROUPS", "Внешние справочники")
        .AddField("EXT_GUID_GROUPS_ID", st::Autoinc, "R")
        .Pk("EXT_GUID_GROUPS_ID")
        .AddField("NAME", st::String(100), "R", "Название группы")
        .CreateTable("EXT_GUIDS", "Внешние справочники")
        .AddField("EXT_GUIDS_ID", st::Autoinc, "R")
        .Pk("EXT_GUIDS_ID")
        .AddField("TABLE_NAME", st::String(30), "R", "Физическое имя таблицы")
        .AddField("DISPLAY_FIELDS", st::String(255), "", "Поля для отображения")
        .AddField("SORT_ORDER", st::Integer, "", "Порядок сортировки")
        .AddField("EXT_GUID_GROUPS_ID", st::Integer)
        .Link("EXT_GUID_GROUPS_ID", "EXT_GUID_GROUPS", daSetNull, "", "Группа")
        .AddField("FIELD_COUNTERS", st::Memo, "", "Счетчики для полей справочника")
        .AddField("REQUEST", st::String(100), "", "Подключаемый запрос");
}

const TStepEntry Preconditions[] = {{"SetVersion65006", &SetVersion65006},
                                    {"SetVersion65025", &SetVersion65025}};

QList<const TStepTable *> chainTables()
{
    static const TStepTable preconditions = StepTable("test_steps_65051.cpp", Preconditions);
    QList<const TStepTable *> tables = ProgramStepTables();
    if (!ProgramStepCatalog().FindStep(QStringLiteral("SetVersion65006")))
        tables.insert(tables.size() - 1, &preconditions);
    return tables;
}

stepdb::TStepSnapshots &snapshots()
{
    static stepdb::TStepSnapshots s(chainTables(), QStringLiteral(ORV_STEPDB_FOLDER));
    return s;
}

class Steps65051 : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        UseSnapshots(&snapshots());
        StepRows::SetUp();
    }
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    // The database before 65059 with no HTML export settings, templates or
    // configurations but the settings of Russian (11, 12, 13).
    void openBeforeHtmlExport()
    {
        OpenBefore(65059);
        access.ExecSQL(QStringLiteral("delete EXP_HTML_SETUP delete MODEL_TEMPLATES delete GP_TEMPLATES delete "
                                      "GP_MODELS delete GP_CONFIGURATIONS"));
        insert(QStringLiteral("EXP_HTML_SETUP"),
               QStringLiteral("EXP_HTML_SETUP_ID,LANG,ANAMNEZ_TEMPLATE_ID,TIT_LIST_ID,RECOMMEND_TEMPLATE_ID"),
               QStringLiteral("1,'rus',11,12,13"));
    }
    QString value(const QString &sql) { return test_support::Value(access, sql).toString(); }
    QString writeOffs()
    {
        return rows(QStringLiteral("select DM_MEDS_WRITEOFF_ID, cast(QUANTITY_PROVIDED as varchar(20)) from "
                                   "DM_MEDS_WRITEOFF order by 1"));
    }
};

// ------------------------------------------------------------ the write-off triggers

// Insert and update recompute the provided quantity of the write-offs
// concerned from all their transfers; after 65074 a delete recomputes it
// from the transfers left (a write-off left without any keeps its value),
// after 65098 it subtracts what the deleted transfers provided.
TEST_F(Steps65051, TheTransfersKeepTheProvidedQuantities)
{
    OpenBefore(65051);
    runTo(65074);
    for (int w : {1, 2, 3})
        insert(QStringLiteral("DM_MEDS_WRITEOFF"), QStringLiteral("DM_MEDS_WRITEOFF_ID,QUANTITY_TOTAL"),
               QStringLiteral("%1,10").arg(w));
    const struct
    {
        const char *name, *sql, *after;
    } cases74[] = {
        {"insert of two rows", "insert DM_MEDS_WRITEOFF_TRANSFERS(DM_MEDS_WRITEOFF_TRANSFERS_ID, DM_MEDS_WRITEOFF_ID, "
                               "QUANTITY) select 1, 1, 2.5 union all select 2, 1, 1.0 union all select 3, 2, 4.0",
         "1|3.5000;2|4.0000;3|0.0000"},
        {"update moves a transfer", "update DM_MEDS_WRITEOFF_TRANSFERS set QUANTITY = 6 where "
                                    "DM_MEDS_WRITEOFF_TRANSFERS_ID = 2",
         "1|8.5000;2|4.0000;3|0.0000"},
        {"delete recomputes", "delete DM_MEDS_WRITEOFF_TRANSFERS where DM_MEDS_WRITEOFF_TRANSFERS_ID = 1",
         "1|6.0000;2|4.0000;3|0.0000"},
        {"delete of the last transfer keeps the value",
         "delete DM_MEDS_WRITEOFF_TRANSFERS where DM_MEDS_WRITEOFF_TRANSFERS_ID = 3", "1|6.0000;2|4.0000;3|0.0000"},
    };
    for (const auto &c : cases74) {
        access.ExecSQL(QLatin1String(c.sql));
        EXPECT_EQ(writeOffs(), QLatin1String(c.after)) << c.name;
    }
    runTo(65098);
    const struct
    {
        const char *name, *sql, *after;
    } cases98[] = {
        {"insert", "insert DM_MEDS_WRITEOFF_TRANSFERS(DM_MEDS_WRITEOFF_TRANSFERS_ID, DM_MEDS_WRITEOFF_ID, QUANTITY) "
                   "select 4, 1, 1.00 union all select 5, 3, 2 union all select 6, 3, 0.25",
         "1|7.0000;2|4.0000;3|2.2500"},
        {"delete subtracts", "delete DM_MEDS_WRITEOFF_TRANSFERS where DM_MEDS_WRITEOFF_TRANSFERS_ID in (2, 6)",
         "1|1.0000;2|4.0000;3|2.0000"},
        {"delete of the last transfer subtracts all", "delete DM_MEDS_WRITEOFF_TRANSFERS where DM_MEDS_WRITEOFF_ID = 3",
         "1|1.0000;2|4.0000;3|0.0000"},
        {"a write-off's delete takes its transfers", "delete DM_MEDS_WRITEOFF where DM_MEDS_WRITEOFF_ID = 1",
         "2|4.0000;3|0.0000"},
    };
    for (const auto &c : cases98) {
        access.ExecSQL(QLatin1String(c.sql));
        EXPECT_EQ(writeOffs(), QLatin1String(c.after)) << c.name;
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from DM_MEDS_WRITEOFF_TRANSFERS where DM_MEDS_WRITEOFF_ID = 1")), 0);
}

// A new default attachment, or one made default, clears the default mark
// of the patient's other attachments and keeps its own; other patients'
// marks stay.  A new attachment and a change of its dates mark it changed.
TEST_F(Steps65051, OneDefaultAttachmentPerPatient)
{
    OpenBefore(65051);
    runTo(65067);
    insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"), QStringLiteral("1"));
    insert(QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"), QStringLiteral("2"));
    insert(QStringLiteral("FM_CLINK"), QStringLiteral("FM_CLINK_ID"), QStringLiteral("1"));
    const QString add = QStringLiteral("insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, PATIENTS_ID, FM_CLINK_ID, "
                                       "DEF_CP, CANCEL, FORCED_ORGS, FORCED_EXTORGS) values(%1, %2, 1, %3, 0, 0, 0)");
    const QString marks = QStringLiteral("select FM_CLINK_PATIENTS_ID, cast(DEF_CP as int) from FM_CLINK_PATIENTS "
                                         "order by 1");
    const struct
    {
        const char *name;
        QString sql;
        const char *after;
    } cases[] = {
        {"first default", add.arg(1).arg(1).arg(1), "1|1"},
        {"another patient's default", add.arg(2).arg(2).arg(1), "1|1;2|1"},
        {"a plain attachment", add.arg(3).arg(1).arg(0), "1|1;2|1;3|0"},
        {"a new default", add.arg(4).arg(1).arg(1), "1|0;2|1;3|0;4|1"},
        {"made default", QStringLiteral("update FM_CLINK_PATIENTS set DEF_CP = 1 where FM_CLINK_PATIENTS_ID = 3"),
         "1|0;2|1;3|1;4|0"},
        {"unmarked", QStringLiteral("update FM_CLINK_PATIENTS set DEF_CP = 0 where FM_CLINK_PATIENTS_ID = 3"),
         "1|0;2|1;3|0;4|0"},
    };
    for (const auto &c : cases) {
        access.ExecSQL(c.sql);
        EXPECT_EQ(rows(marks), QLatin1String(c.after)) << c.name;
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from FM_CLINK_PATIENTS where CHANGED = 1")), 4);
    access.ExecSQL(QStringLiteral("update FM_CLINK_PATIENTS set CHANGED = 0"));
    access.ExecSQL(QStringLiteral("update FM_CLINK_PATIENTS set POLICE = 'P' where FM_CLINK_PATIENTS_ID = 1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from FM_CLINK_PATIENTS where CHANGED = 1")), 0);
    access.ExecSQL(QStringLiteral("update FM_CLINK_PATIENTS set DATE_TO = '20300101' where FM_CLINK_PATIENTS_ID = 1"));
    EXPECT_EQ(rows(QStringLiteral("select FM_CLINK_PATIENTS_ID from FM_CLINK_PATIENTS where CHANGED = 1")),
              QStringLiteral("1"));
}

// ------------------------------------------------------------ the service-line marks

// A service line is cancelled (blocked) while one of its payment lines is;
// the payment lines' insert and update set the marks, and 65097 sets them
// for every line there is, in key ranges that a failed run resumes after
// the last one done.
TEST_F(Steps65051, TheMarksOfServiceLinesFollowTheirPaymentLines)
{
    OpenBefore(65051);
    runTo(65096);
    // The lines 1, 2 and 20000 to 29999 make the first key range of the
    // batched update, the lines 30001 to 30003 the second.
    access.ExecSQL(QStringLiteral("create table #D(n int)"));
    for (int i = 0; i < 10; ++i)
        access.ExecSQL(QStringLiteral("insert #D values(%1)").arg(i));
    access.ExecSQL(QStringLiteral("alter table FM_BILLDET disable trigger all"));
    access.ExecSQL(QStringLiteral("insert FM_BILLDET(FM_BILLDET_ID, MEDECINS_ID, MEDECINS_MODIFY_ID, DATE_MODIFY, "
                                  "FM_DEVISE_ID, FM_ORG_ID) select a.n + 10*b.n + 100*c.n + 1000*d.n + 20000, 0, 0, "
                                  "getdate(), 0, 0 from #D a, #D b, #D c, #D d"));
    access.ExecSQL(QStringLiteral("alter table FM_BILLDET enable trigger all"));
    for (int l : {1, 2, 30001, 30002, 30003})
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID"), QString::number(l));
    const struct
    {
        int pay, line, cancel, blocked;
    } pays[] = {{1, 1, 1, 0}, {2, 1, 0, 0}, {3, 2, 0, 1}, {4, 30001, 1, 1}, {5, 30003, 0, 0}};
    // Written with the triggers off: the marks are the batched update's.
    for (const auto &p : pays)
        insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,CANCEL,BLOCKED"),
               QStringLiteral("%1,%2,%3,%4").arg(p.pay).arg(p.line).arg(p.cancel).arg(p.blocked));
    const QString marks = QStringLiteral("select FM_BILLDET_ID, isnull(cast(CANCEL as int), -1), "
                                         "isnull(cast(BLOCKED as int), -1) from FM_BILLDET where FM_BILLDET_ID in "
                                         "(1, 2, 30001, 30002, 30003) order by 1");
    EXPECT_EQ(rows(marks), QStringLiteral("1|-1|-1;2|-1|-1;30001|-1|-1;30002|-1|-1;30003|-1|-1"));

    // The second range fails: the first stays done, the run stops.
    db->InjectError(1205, 1, QStringLiteral("BETWEEN 30001"));
    const stepdb::TChainRun failed = RunTo(65097);
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 65096);
    EXPECT_EQ(rows(marks), QStringLiteral("1|1|0;2|0|1;30001|-1|-1;30002|-1|-1;30003|-1|-1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from FM_BILLDET where CANCEL = 0 and BLOCKED = 0")), 10000);
    // Again: the first range is not run twice.
    access.ExecSQL(QStringLiteral("update FM_BILLDET set CANCEL = 0 where FM_BILLDET_ID = 1"));
    runTo(65097);
    EXPECT_EQ(rows(marks), QStringLiteral("1|0|0;2|0|1;30001|1|1;30002|0|0;30003|0|0"));

    runTo(65098);
    const struct
    {
        const char *name, *sql, *after;
    } cases[] = {
        {"an update of a payment line", "update FM_BILLDET_PAY set CANCEL = 1 where FM_BILLDET_PAY_ID = 1",
         "1|1|0;2|0|1;30001|1|1;30002|0|0;30003|0|0"},
        {"a new payment line", "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, CANCEL, BLOCKED) "
                               "values(6, 30002, 0, 1)",
         "1|1|0;2|0|1;30001|1|1;30002|0|1;30003|0|0"},
        {"all payment lines released", "update FM_BILLDET_PAY set CANCEL = 0, BLOCKED = 0",
         "1|0|0;2|0|0;30001|0|0;30002|0|0;30003|0|0"},
        {"a delete leaves the marks", "update FM_BILLDET_PAY set BLOCKED = 1 where FM_BILLDET_PAY_ID = 5 "
                                      "delete FM_BILLDET_PAY where FM_BILLDET_PAY_ID = 5",
         "1|0|0;2|0|0;30001|0|0;30002|0|0;30003|0|1"},
    };
    for (const auto &c : cases) {
        access.ExecSQL(QLatin1String(c.sql));
        EXPECT_EQ(rows(marks), QLatin1String(c.after)) << c.name;
    }
}

TEST(MarksUpdate, TheBatchedTextNamesTheRange)
{
    const QString sql = steps_65051_cpp::MarksBatchedUpdateSQL();
    EXPECT_TRUE(sql.endsWith(QLatin1String("\r\nfrom FM_BILLDET\r\nwhere FM_BILLDET.FM_BILLDET_ID BETWEEN :FIRST_VALUE AND "
                                           ":LAST_VALUE")));
    EXPECT_EQ(sql.count(QLatin1String("\r\n")), 12);
}

// ------------------------------------------------------------ reference books

// A reference book of a table with a gloss gets the gloss's name field as
// its display fields; one that has display fields, one of a view or a
// derived table, and a gloss table without a registry row stay as they are.
TEST_F(Steps65051, ReferenceBooksShowTheirGlossNames)
{
    OpenBefore(65056);
    const struct
    {
        const char *table, *kind, *base, *custom, *display, *after;
    } cases[] = {
        {"REF_PLAIN", "T", "", "GlossTable=REF_PLAIN/GlossNameField=NAME", nullptr, "NAME"},
        {"REF_SHOWN", "T", "", "GlossTable=REF_SHOWN/GlossNameField=NAME", "CODE;NAME", "CODE;NAME"},
        {"REF_VIEW", "V", "", "GlossTable=REF_VIEW/GlossNameField=NAME", nullptr, "-"},
        {"REF_DERIVED", "T", "REF_PLAIN", "GlossTable=REF_DERIVED/GlossNameField=NAME", nullptr, "-"},
        {"REF_NONAME", "T", "", "GlossTable=REF_NONAME", nullptr, "-"},
        {"REF_NOGLOSS", "T", "", "GlossNameField=NAME", nullptr, "-"},
        {"REF_NOROW", "T", "", "GlossTable=REF_NOROW/GlossNameField=NAME", "", ""},
    };
    int key = 900;
    for (const auto &c : cases) {
        table(QLatin1String(c.table), {}, QLatin1String(c.kind), QLatin1String(c.base));
        access.ExecSQL(QStringLiteral("update METATABLE set CUSTOM = replace('%1', '/', char(13) + char(10)) where "
                                      "TABLE_NAME = '%2'")
                           .arg(QLatin1String(c.custom), QLatin1String(c.table)));
        if (!c.display || *c.display)
            insert(QStringLiteral("EXT_GUIDS"), QStringLiteral("EXT_GUIDS_ID,TABLE_NAME,DISPLAY_FIELDS"),
                   QStringLiteral("%1,'%2',%3")
                       .arg(++key)
                       .arg(QLatin1String(c.table),
                            c.display ? u'\'' + QLatin1String(c.display) + u'\'' : QStringLiteral("null")));
    }
    metadataChanged();
    runTo(65056);
    for (const auto &c : cases) {
        if (c.display && !*c.display) {
            EXPECT_EQ(count(QStringLiteral("select count(*) from EXT_GUIDS where TABLE_NAME = '%1'")
                                .arg(QLatin1String(c.table))),
                      0);
            continue;
        }
        EXPECT_EQ(value(QStringLiteral("select isnull(DISPLAY_FIELDS, '-') from EXT_GUIDS where TABLE_NAME = '%1'")
                            .arg(QLatin1String(c.table))),
                  QLatin1String(c.after))
            << c.table;
    }
}

// ------------------------------------------------------------ HTML export

// Each language's export settings go into its settings file, its record
// types and templates into one print configuration; a language without
// settings or templates gets its folder and nothing else.  The keys come
// from the key pool.
TEST_F(Steps65051, TheHtmlExportSettingsMoveIntoFilesAndConfigurations)
{
    openBeforeHtmlExport();
    insert(QStringLiteral("EXP_HTML_SETUP"), QStringLiteral("EXP_HTML_SETUP_ID,LANG,ANAMNEZ_TEMPLATE_ID"),
           QStringLiteral("2,'Fra',21"));
    const struct
    {
        int id, model, templ;
        const char *formule, *lang;
    } templates[] = {{1, 7, 71, "f1", "RUS"}, {2, 7, 72, "f2", "rus"}, {3, 8, 81, "", "RUS"},
                     {4, 7, 73, "en", "ENG"}, {5, 9, 91, "x", "ESP"}};
    for (const auto &t : templates)
        insert(QStringLiteral("MODEL_TEMPLATES"), QStringLiteral("MODEL_TEMPLATES_ID,MODELS_ID,TEMPLATE_ID,FORMULE,LANG"),
               QStringLiteral("%1,%2,%3,'%4','%5'").arg(t.id).arg(t.model).arg(t.templ).arg(QLatin1String(t.formule),
                                                                                           QLatin1String(t.lang)));
    for (int m : {7, 8, 9})
        insert(QStringLiteral("MODELS"), QStringLiteral("MODELS_ID"), QString::number(m));
    for (int t : {71, 72, 73, 81, 91})
        if (count(QStringLiteral("select count(*) from TEMPLATE where TEMPLATE_ID = %1").arg(t)) == 0)
            insert(QStringLiteral("TEMPLATE"), QStringLiteral("TEMPLATE_ID"), QString::number(t));
    runTo(65059);

    const QDir html(QDir(DatabaseFolder()).filePath(QStringLiteral("HtmlTemplates")));
    for (const char *code : {"ERR", "FRA", "RUS", "ENG", "???"})
        EXPECT_TRUE(QFileInfo(html.filePath(QLatin1String(code))).isDir()) << code;
    const auto settings = [&](const char *code) {
        const QString file = html.filePath(QLatin1String(code) + QStringLiteral("/Settings.INI"));
        if (!QFileInfo::exists(file))
            return QStringLiteral("none");
        TIniFileFake ini(DatabaseFolderText() + QStringLiteral("HtmlTemplates\\") + QLatin1String(code) +
                         QStringLiteral("\\Settings.INI"));
        QStringList out;
        for (const char *key : {"ANAMNEZ_TEMPLATE_ID", "TIT_LIST_ID", "RECOMMEND_TEMPLATE_ID"})
            out << ini.ReadString(QStringLiteral("Daz2Html"), QLatin1String(key), QStringLiteral("-"));
        return out.join(u',');
    };
    EXPECT_EQ(settings("RUS"), QStringLiteral("11,12,13"));
    EXPECT_EQ(settings("FRA"), QStringLiteral("21,0,0"));
    for (const char *code : {"ERR", "ENG", "???"})
        EXPECT_EQ(settings(code), QStringLiteral("none")) << code;

    EXPECT_EQ(rows(QStringLiteral("select c.NAME, m.MODELS_ID, t.TEMPLATE_ID, isnull(cast(t.FORMULE as varchar(10)), "
                                  "'-') from GP_CONFIGURATIONS c join GP_MODELS m on m.GP_CONFIGURATIONS_ID = "
                                  "c.GP_CONFIGURATIONS_ID join GP_TEMPLATES t on t.GP_MODELS_ID = m.GP_MODELS_ID "
                                  "order by 1, 2, 3")),
              QStringLiteral("Export to HTML (ENG)|7|73|en;Export to HTML (RUS)|7|71|f1;Export to HTML (RUS)|7|72|f2;"
                             "Export to HTML (RUS)|8|81|"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from GP_CONFIGURATIONS")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from GP_MODELS")), 3);
    // The keys are the pool's: its counters stand at or above them.
    for (const char *t : {"GP_CONFIGURATIONS", "GP_MODELS", "GP_TEMPLATES"})
        EXPECT_GE(count(QStringLiteral("select isnull(max(LAST_VALUE), 0) from ID_VALUES where KEY_NAME = '%1'")
                            .arg(QLatin1String(t))),
                  count(QStringLiteral("select max(%1_ID) from %1").arg(QLatin1String(t))))
            << t;
}

// ------------------------------------------------------------ record locks

// With both lock tables the locks go and the link is made anew with a
// cascading delete; with one or none the step changes nothing.
// A link planted at HtmlTemplates that leads out of the database folder:
// no language's folder or settings file is written through it, each is
// named in a warning line, and the step ends well with its configurations.
TEST_F(Steps65051, TheHtmlExportSettingsWriteNothingThroughALinkOutOfTheFolder)
{
    openBeforeHtmlExport();
    insert(QStringLiteral("MODELS"), QStringLiteral("MODELS_ID"), QStringLiteral("7"));
    if (count(QStringLiteral("select count(*) from TEMPLATE where TEMPLATE_ID = 71")) == 0)
        insert(QStringLiteral("TEMPLATE"), QStringLiteral("TEMPLATE_ID"), QStringLiteral("71"));
    insert(QStringLiteral("MODEL_TEMPLATES"), QStringLiteral("MODEL_TEMPLATES_ID,MODELS_ID,TEMPLATE_ID,FORMULE,LANG"),
           QStringLiteral("1,7,71,'f1','RUS'"));
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), QDir(DatabaseFolder()).filePath(QStringLiteral("HtmlTemplates"))));
    const stepdb::TChainRun run = RunTo(65059);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 65059);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    for (const char *code : {"ERR", "FRA", "RUS", "ENG", "???"})
        EXPECT_TRUE(run.Log.contains(QStringLiteral("Warning: ") + DatabaseFolderText() + QStringLiteral("HtmlTemplates\\") +
                                     QLatin1String(code) + QStringLiteral("\\Settings.INI leads out of the database folder")))
            << code << run.Log.toStdString();
    EXPECT_EQ(rows(QStringLiteral("select NAME from GP_CONFIGURATIONS")), QStringLiteral("Export to HTML (RUS)"));
}

TEST_F(Steps65051, TheLockTablesLinkIsMadeAnew)
{
    const struct
    {
        const char *name, *drop;
        bool rebuilt;
    } cases[] = {{"both tables", "", true},
                 {"no parameters", "drop table BLOCK_PARAMS", false},
                 {"none", "drop table BLOCK_PARAMS drop table BLOCK", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(65080);
        access.ExecSQL(QStringLiteral("insert BLOCK(BLOCK_ID, PROCESS_ID, BLOCK_ITEM_ID, CREATION_DATE) values(1, 1, 1, "
                                      "getdate()) insert BLOCK_PARAMS(BLOCK_PARAMS_ID, BLOCK_ID, PARAM_ID, PARAM_TYPE, "
                                      "PARAM_CRITERIUM) values(1, 1, 1, 1, 1)"));
        if (*c.drop)
            access.ExecSQL(QLatin1String(c.drop));
        const int tables = count(QStringLiteral("select count(*) from sysobjects where name in ('BLOCK', "
                                                "'BLOCK_PARAMS') and xtype = 'U'"));
        runTo(65080);
        EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where name in ('BLOCK', 'BLOCK_PARAMS') and "
                                       "xtype = 'U'")),
                  tables);
        if (tables == 0)
            continue;
        EXPECT_EQ(count(QStringLiteral("select count(*) from BLOCK")), c.rebuilt ? 0 : 1);
        if (!c.rebuilt)
            continue;
        EXPECT_EQ(count(QStringLiteral("select count(*) from BLOCK_PARAMS")), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from sysindexes where id = object_id('BLOCK_PARAMS') and name = "
                                       "'IDX_BLOCK_ID'")),
                  1);
        access.ExecSQL(QStringLiteral("insert BLOCK(BLOCK_ID, PROCESS_ID, BLOCK_ITEM_ID, CREATION_DATE) values(2, 1, 1, "
                                      "getdate()) insert BLOCK_PARAMS(BLOCK_PARAMS_ID, BLOCK_ID, PARAM_ID, PARAM_TYPE, "
                                      "PARAM_CRITERIUM) values(2, 2, 1, 1, 1)"));
        access.ExecSQL(QStringLiteral("delete BLOCK where BLOCK_ID = 2"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from BLOCK_PARAMS")), 0);
    }
}

// ------------------------------------------------------------ language and document types

// Under a French interface the French installations' columns are not
// added; under any other language they are, hidden.
TEST_F(Steps65051, TheFrenchColumnsGoToOtherLanguages)
{
    for (const char *code : {"FRA", "fra", "RUS"}) {
        SCOPED_TRACE(code);
        OpenBefore(65072);
        runInLanguage(65072, code);
        const bool added = QLatin1String(code) == QLatin1String("RUS");
        EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, FIELD_NAME, cast(VISIBLE as int) from METAFIELD where "
                                      "FIELD_NAME in ('NOEMIE', 'SECTEUR2', 'ALSAC', 'MEDECIN_REFERENT') order by 1, 2")),
                  added ? QStringLiteral("MEDECINS|NOEMIE|0;MEDECINS|SECTEUR2|0;PATIENTS|ALSAC|0;PATIENTS|MEDECIN_REFERENT|0")
                        : QString());
        EXPECT_EQ(test_support::Value(access, QStringLiteral("select col_length('PATIENTS', 'ALSAC')")).isNull(), !added);
    }
}

// After 65061 type 10 is the mass and type 11 the personal write-off, and
// type 12 is gone, also when 65060 ran in an earlier run.
TEST_F(Steps65051, TheWriteOffDocumentTypes)
{
    OpenBefore(65057);
    const QString types = QStringLiteral("select DM_DOC_TYPE_ID, LABEL from DM_DOC_TYPE where DM_DOC_TYPE_ID in (10, 11, "
                                         "12) order by 1");
    const QString expected = QStringLiteral("10|Массовое списание на основании оказанных услуг;11|Персонифицированное "
                                            "списание на основании оказанных услуг");
    runTo(65060);
    EXPECT_EQ(rows(types), QStringLiteral("11|Персонифицированное списание на основании оказанных услуг;12|Массовое "
                                          "списание на основании оказанных услуг"));
    runTo(65061);
    EXPECT_EQ(rows(types), expected);
}

// ------------------------------------------------------------ guards

// A database that went through the parallel line of steps gets none of
// the guarded changes, and still the unguarded ones.
TEST_F(Steps65051, GuardedStepsPassOver)
{
    OpenBefore(65051);
    for (int n : {62093, 62094, 62096, 62097, 62098, 62099, 62100, 62101, 62102, 62103, 62106, 62107, 62108, 62109,
                  62110})
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(n));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,OWNER_ID"), QStringLiteral("5,-1"));
    runTo(65098);
    const QString indexes = QStringLiteral("select o.name, i.name from sysindexes i join sysobjects o on o.id = i.id "
                                           "where i.name in ('idx_PLANNING_DATE_SUBJ', 'idx_PLANNING_PAT_DATE', "
                                           "'idx_PL_GR_REPORT_MEDID', 'idx_PL_EXCL_FROM_DATE', 'idx_PL_EXAM_GR_ID') "
                                           "order by 1, 2");
    EXPECT_EQ(rows(indexes), QStringLiteral("PL_GRID_REPORT|idx_PL_GR_REPORT_MEDID"));
    // The replication tables keep the shape their module gave them.
    for (const char *c : {"RM_QUERIES_PARAMS.EMPTY_VALUE", "RM_QUERIES_TEMPLATES.SQL_TEXT"}) {
        const QStringList tc = QString::fromLatin1(c).split(u'.');
        EXPECT_FALSE(test_support::Value(access, QStringLiteral("select col_length('%1', '%2')").arg(tc[0], tc[1]))
                         .isNull())
            << c;
    }
    // The rubric link stays the restricting one MEDRUBR was created with.
    EXPECT_EQ(value(QStringLiteral("select DEL_ACT from TABLELINK where CHILD = 'MEDRUBR' and PARENT = 'RUBRICS'")),
              QStringLiteral("R"));
    EXPECT_EQ(value(QStringLiteral("select OWNER_ID from PL_SUBJ where PL_SUBJ_ID = 5")), QStringLiteral("-1"));
}

// 65037, 65062, 65065 and 65086 make the replication filter and query
// tables with their first columns: on a new database over the (empty)
// tables that the replication module made with all of its columns, on an
// older one where its module had none of them.  Either way, from 66017 on,
// the tables have every column the replication documents read.
TEST_F(Steps65051, TheReplicationQueryTablesEndWithTheColumnsTheProgramsRead)
{
    const struct
    {
        const char *table, *columns;
    } read[] = {
        {"RM_QUERIES_TEMPLATES", "RM_QUERIES_TEMPLATES_ID,RM_SCHEMES_ID,TEMPLATE_CODE,TEMPLATE_NAME,ENTITY_NAME,"
                                 "PRIORITY,ALL_RECORDS,SQL_TEXT,IS_GROUP"},
        {"RM_QUERIES_PARAMS", "RM_QUERIES_PARAMS_ID,RM_QUERIES_TEMPLATES_ID,PARAM_NAME,PARAM_TYPE,PARAM_REQUIRED,"
                              "LABEL,EMPTY_VALUE"},
        {"RM_QUERIES_TEMPLATES_GROUPS", "RM_QUERIES_TEMPLATES_GROUPS_ID,RM_QUERIES_TEMPLATES_MASTER_ID,"
                                        "RM_QUERIES_TEMPLATES_DETAIL_ID"},
        {"RM_FILTER_PARAMS", "RM_FILTER_PARAMS_ID,RM_SCHEMES_ID,PARAM_NAME,PARAM_VALUE,LABEL,EDITABLE"},
    };
    const auto missing = [&] {
        QStringList out;
        for (const auto &r : read)
            for (const QString &c : QString::fromLatin1(r.columns).split(u','))
                if (test_support::Value(access, QStringLiteral("select col_length('%1', '%2')").arg(QLatin1String(r.table), c))
                        .isNull())
                    out << QLatin1String(r.table) + u'.' + c;
        return out.join(u' ');
    };
    for (const bool newDatabase : {true, false}) {
        SCOPED_TRACE(newDatabase ? "new database" : "older database");
        OpenBefore(65037);
        if (newDatabase) {
            EXPECT_EQ(missing(), QString());
        } else {
            for (const char *t :
                 {"RM_QUERIES_TEMPLATES_GROUPS", "RM_QUERIES_PARAMS", "RM_QUERIES_TEMPLATES", "RM_FILTER_PARAMS"})
                access.ExecSQL(QStringLiteral("drop table %1 delete METAFIELD where TABLE_NAME = '%1' "
                                              "delete TABLELINK where CHILD = '%1' or PARENT = '%1' "
                                              "delete METATABLE where TABLE_NAME = '%1'")
                                   .arg(QLatin1String(t)));
        }
        runTo(66017);
        EXPECT_EQ(missing(), QString());
    }
}

// Without the guards: the owners at or below 0 become null.
TEST_F(Steps65051, OwnersAtOrBelowZeroBecomeNull)
{
    OpenBefore(65084);
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,OWNER_ID"), QStringLiteral("5,-1"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,OWNER_ID"), QStringLiteral("6,3"));
    insert(QStringLiteral("PL_EXCL"), QStringLiteral("PL_EXCL_ID,OWNER_ID"), QStringLiteral("7,0"));
    insert(QStringLiteral("PL_DAY"), QStringLiteral("PL_DAY_ID,PL_SUBJ_ID"), QStringLiteral("8,0"));
    runTo(65085);
    EXPECT_EQ(rows(QStringLiteral("select PL_SUBJ_ID, isnull(OWNER_ID, -9) from PL_SUBJ where PL_SUBJ_ID in (5, 6) "
                                  "order by 1")),
              QStringLiteral("5|-9;6|3"));
    EXPECT_EQ(value(QStringLiteral("select isnull(OWNER_ID, -9) from PL_EXCL where PL_EXCL_ID = 7")), QStringLiteral("-9"));
    EXPECT_EQ(value(QStringLiteral("select isnull(PL_SUBJ_ID, -9) from PL_DAY where PL_DAY_ID = 8")), QStringLiteral("-9"));
}

// ------------------------------------------------------------ the schema

TEST_F(Steps65051, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(65051);
    // The database is held open through the run, so that its journal keeps
    // every statement of the steps.
    const std::shared_ptr<TSqlServerStandin> held = db;
    held->SetJournalLimit(0);
    const qsizetype mark = held->Journal().size();
    runTo(65098);
    for (const TSqlJournalEntry &e : held->Journal().mid(mark))
        EXPECT_FALSE(e.NotRun) << "stored without running: " << e.Statement.left(300).toStdString();
    const QStringList tables = {"DM_MEASURES_INTERACTION", "DM_MEDS_WRITEOFF", "DM_MEDS_WRITEOFF_TRANSFERS",
                                "DM_RESERVE", "DM_SERV_MEDS", "EXT_BILL", "FM_BILLDET", "FM_BILLDET_PAY",
                                "FM_CLINK_PATIENTS", "FM_SERV", "GP_CONFIGURATIONS", "MEDECINS", "MEDRUBR",
                                "PATDIREC", "PATIENTS", "PL_CONFL_REPORT", "PL_EXAM", "PL_EXCL", "PL_GRID_REPORT",
                                "PL_SUBJ", "PLANNING", "RM_FILTER_PARAMS", "RM_QUERIES_PARAMS",
                                "RM_QUERIES_TEMPLATES", "RM_QUERIES_TEMPLATES_GROUPS", "RM_QUERY_PARAMS",
                                "RM_SCHEMES", "VIP_ACCESS_LOG", "VIP_DENY_MODELS", "VIP_DENY_MODELS_DET",
                                "VIP_GR_ADMINS", "VIP_GR_DIR_RULES", "VIP_GROUPS", "VIP_PAT_ACCESS",
                                "VIP_PATIENTS"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    dump << QStringLiteral("constraints of BLOCK_PARAMS")
         << rows(QStringLiteral("select name from sysobjects where parent_obj = object_id('BLOCK_PARAMS') and xtype = "
                                "'F'"));
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_65051_schema.txt"));
    const stepdb::TChainRun again = RunTo(65098);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_steps_65051_cpp
