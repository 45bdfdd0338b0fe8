// The drug units taken from the old drug cache on a database of the chain:
// the rows each kind of cache row leaves, a second run, the questions after
// a failed insertion, Stop in the wait window, and the step body's log file
// (none without the cache's description or without a database folder, the
// offer to open it, a silent run).
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/progressint.h"
#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/recording_dialog.h"
#include "tools/vx_setup/migrations/migratedrugs.h"
#include "tools/vx_setup/support/setupsilence.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <gtest/gtest.h>

namespace test_drugmigration_cpp {

QString u(const char *s) { return QString::fromUtf8(s); }

// The wait window with a Stop button, as the step sees it: what it was
// told, and Stop pressed before the row StopAt (from 1).
struct StopWindow : IProgress
{
    QString caption;
    int maximum = 0, steps = 0, asked = 0, stopAt = 0;
    QStringList messages;
    bool closed = false;
    void SetMessage(const QString &Text) override { messages << Text; }
    void SetMax(int N) override { maximum = N; }
    void SetPosition(int) override {}
    void StepIt() override { ++steps; }
    void GetBounds(QRect &) const override {}
    void SetBounds(const QRect &) override {}
    bool IsStopRequested() override { return ++asked == stopAt; }
    void ShowProgress(const QString &, int) override {}
    void Close() override { closed = true; }
};

// The event sink of a silent run: its notifications and log lines.
struct Events : IAppEvent
{
    QStringList lines;
    void ShowError(const std::exception &E) override { lines << QString::fromLocal8Bit(E.what()); }
    void WriteLog(const QString &Text) override { lines << Text; }
    void Notify(const QString &Text) override { lines << Text; }
};

class DrugMigration : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        StepRows::SetUp();
        OpenAt(75200);
        host = std::make_unique<TStepRunHost>(&access);
        host->SetDatabaseFolder(DatabaseFolderText());
        dm.reset(CreateDataModule<TdmMedicine>());
        dm->SetHost(host.get());
        dm->Log = [this](const QString &line) { runLog << line; };
        dialog = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        savedMaker = TStepProgress::StopWindowMaker();
        TStepProgress::SetStopWindowMaker([this](const QString &Caption, int Maximum) -> std::shared_ptr<IProgress> {
            window = std::make_shared<StopWindow>();
            window->caption = Caption;
            window->maximum = Maximum;
            window->stopAt = stopAt;
            return window;
        });
        SetShellExecuteFunc([this](const QString &File, const QString &, const QString &, int Show) -> quint32 {
            opened << QStringLiteral("%1 (%2)").arg(File).arg(Show);
            return shellResult;
        });
        fixtureRows();
        // As the step has them: the metadata reloaded.
        access.LoadMetadata();
    }
    void TearDown() override
    {
        dm.reset();
        host.reset();
        TStepProgress::SetStopWindowMaker(savedMaker);
        SetShellExecuteFunc({});
        TOrvAppComponentFactory::Instance().Reset();
        FreeMigrateDrugs();
        StepRows::TearDown();
    }

    // Rows straight into a table, its triggers off.
    void insert(const char *table, const char *columns, std::initializer_list<const char *> values)
    {
        const QString t = QLatin1String(table);
        QString sql = QStringLiteral("alter table %1 disable trigger all\r\n").arg(t);
        for (const char *v : values)
            sql += QStringLiteral("insert %1 (%2) values(%3)\r\n").arg(t, QLatin1String(columns), QString::fromUtf8(v));
        access.ExecSQL(sql + QStringLiteral("alter table %1 enable trigger all").arg(t));
    }
    // Units 901 (the active one) and 902 (a goods item's); release form
    // 801 (a bottle, whose packing unit is added as "фл."); goods 701 in
    // unit 902 and 702 in a unit that is gone; release form 50 a real one,
    // 60 the placeholder.  Drugs 1 (on form 50), 2 (on the placeholder),
    // 3, 5 to 8 (none); the cache rows: 1 a drug with a real form, 2 and 3
    // migrated (3's goods unit is missing), 4 a drug that is gone, 5 an
    // old form that is gone, 6 an old unit that is gone, 7 without a form,
    // 8 without a unit.
    void fixtureRows()
    {
        for (const char *key : {"DM_MEASURE", "DM_PACK_RELEASE", "DM_MEASURE_PACKING", "DM_MEASURE_ACTIVE",
                                "PR_DRUGS_MEDS"})
            access.ExecSQL(QStringLiteral("delete ID_VALUES where KEY_NAME = '%1' "
                                          "insert ID_VALUES (KEY_NAME, LAST_VALUE) values('%1', 1000)")
                               .arg(QLatin1String(key)));
        insert("DM_MEASURE", "DM_MEASURE_ID, LABEL, CODE, FULL_NAME",
               {"901, 'мг', 'MG', 'миллиграмм'", "902, 'шт.', 'PC', 'штука'"});
        insert("DM_PACK_MEAS", "DM_PACK_MEAS_ID, LABEL, CODE, FULL_NAME", {"801, 'Флакон', 'FL', 'Флакон'"});
        insert("DM_MEDS", "DM_MEDS_ID, LABEL, DM_MEASURE_ID, DM_PACK_MEAS_ID, CODE, DM_GROUPS_ID",
               {"701, 'Goods 701', 902, 801, 'G701', 1", "702, 'Goods 702', 999, 801, 'G702', 1"});
        insert("DM_PACK_RELEASE", "DM_PACK_RELEASE_ID, LABEL", {"50, 'Таблетки'", "60, ' '"});
        insert("PR_DRUGS", "PR_DRUGS_ID, CODE, FULL_NAME, DM_PACK_RELEASE_ID",
               {"1, 101, 'Drug 1', 50", "2, 102, 'Drug 2', 60", "3, 103, 'Drug 3', null", "5, 105, 'Drug 5', null",
                "6, 106, 'Drug 6', null", "7, 107, 'Drug 7', null", "8, 108, 'Drug 8', null"});
        insert("OLD_PR_DRUGS", "OLD_PR_DRUGS_ID, CODE, FULL_NAME, DM_PACK_MEAS_ID, DM_MEASURE_ID, DM_MEDS_ID",
               {"1, 'C1', 'Drug 1', 801, 901, 701", "2, 'C2', 'Drug 2', 801, 901, 701",
                "3, 'C3', 'Drug 3', 801, 901, 702", "4, 'C4', 'Drug 4', 801, 901, null",
                "5, 'C5', 'Drug 5', 888, 901, null", "6, 'C6', 'Drug 6', 801, 777, null",
                "7, 'C7', 'Drug 7', null, 901, 701", "8, 'C8', 'Drug 8', 801, null, 701"});
    }
    // Only the cache rows of these drugs.
    void keepCacheRows(const char *keys)
    {
        access.ExecSQL(QStringLiteral("delete OLD_PR_DRUGS where OLD_PR_DRUGS_ID not in (%1)").arg(QLatin1String(keys)));
    }

    // The units of the drugs up to a key (packing by label), the packing
    // and active units of release forms and the goods links.
    std::string drugs(int upTo = 8)
    {
        return rows(QStringLiteral("select D.PR_DRUGS_ID, M.LABEL, D.ACTIVE_MEASURE_ID, D.DM_PACK_RELEASE_ID from "
                                   "PR_DRUGS D left join DM_MEASURE M on M.DM_MEASURE_ID = D.PACKING_MEASURE_ID "
                                   "where D.PR_DRUGS_ID <= %1 order by 1")
                        .arg(upTo))
            .toStdString();
    }
    std::string links()
    {
        return rows("select 'P', P.DM_PACK_RELEASE_ID, M.LABEL from DM_MEASURE_PACKING P "
                    "join DM_MEASURE M on M.DM_MEASURE_ID = P.DM_MEASURE_ID "
                    "union all select 'A', DM_PACK_RELEASE_ID, cast(DM_MEASURE_ID as varchar(10)) from "
                    "DM_MEASURE_ACTIVE "
                    "union all select 'G', PR_DRUGS_ID, cast(DM_MEDS_ID as varchar(10)) + '/' + "
                    "cast(DM_MEASURE_ID as varchar(10)) from PR_DRUGS_MEDS order by 1, 2, 3")
            .toStdString();
    }
    // The migration itself; its error's message, empty when none.
    QString migrate(TStringList &log)
    {
        try {
            dm->MigrateDrugsFromOldDrugsCache(log);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    QString migrationRun()
    {
        try {
            dm->UpgradeDrugsMeds();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    // The log files in the database folder.
    QStringList logFiles() const
    {
        return QDir(DatabaseFolder()).entryList({QStringLiteral("UpgradeDrugsMeds*")}, QDir::Files);
    }
    static QString fileText(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("(no file)");
        QStringDecoder cp1251("windows-1251");
        return cp1251(f.readAll());
    }

    std::unique_ptr<TStepRunHost> host;
    std::unique_ptr<TdmMedicine> dm;
    std::shared_ptr<test_support::RecordingDialog> dialog;
    TStepProgress::TStopWindowMaker savedMaker;
    std::shared_ptr<StopWindow> window;
    int stopAt = 0;
    QStringList opened, runLog;
    quint32 shellResult = 42;
};

const char *const Problems[] = {
    "Невозможно обработать аптечный товар медикамента\r\n"
    "Не найдена единица измерения товара (ID : 999) в текущей базе данных",
    "Не найден медикамент (ID : 4 ; Код : \"C4\" ; Полное название : \"Drug 4\") в текущей базе данных",
    "Невозможно обработать единицу измерения фасовки. Не найдена единица измерения фасовки старого медикамента "
    "[DM_PACK_MEAS_ID] (ID : 888)",
    "Невозможно обработать eдиницу измерения активного вещества. Не найдена единица измерения активного "
    "вещества старого медикамента [DM_MEASURE_ID] (ID : 777)"};

QStringList problems()
{
    QStringList lines;
    for (const char *p : Problems)
        lines << u(p);
    return lines;
}

// ------------------------------------------------------------ the migration

TEST_F(DrugMigration, EachKindOfCacheRowLeavesItsRowsAndASecondRunAddsNoSecondLink)
{
    const char *const expectedDrugs = "1|NULL|NULL|50;2|фл.|901|60;3|фл.|901|60;5|NULL|NULL|NULL;6|NULL|NULL|NULL;"
                                      "7|NULL|NULL|NULL;8|NULL|NULL|NULL";
    const char *const expectedLinks = "A|60|901;G|2|701/902;P|60|фл.";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        TStringList log;
        log.Add(QStringLiteral("left from before"));
        EXPECT_EQ(migrate(log), QString());
        EXPECT_EQ(log.ToStringList(), problems());
        EXPECT_EQ(drugs(), expectedDrugs);
        EXPECT_EQ(links(), expectedLinks);
        // The packing unit is added once, and the placeholder is found.
        EXPECT_EQ(rows("select count(*) from DM_MEASURE where LABEL = 'фл.'"), "1");
        EXPECT_EQ(rows("select DM_PACK_RELEASE_ID from DM_PACK_RELEASE where LABEL = ' '"), "60");
        // Every row asked for Stop and stepped the window once.
        ASSERT_TRUE(window);
        EXPECT_EQ(window->caption, u("Обработка медикаментов Тессарон..."));
        EXPECT_EQ(window->maximum, 8);
        EXPECT_EQ(window->asked, 8);
        EXPECT_EQ(window->steps, 8);
        EXPECT_EQ(window->messages.first(), u("ID : 1 ; Код : \"C1\""));
        EXPECT_TRUE(window->closed);
        EXPECT_TRUE(dialog->messages.isEmpty()) << dialog->messages.join(u'|').toStdString();
    }
}

TEST_F(DrugMigration, TheMissingPlaceholderIsMadeAndNullsEnterTheStatementsAsNumbers)
{
    access.ExecSQL("update PR_DRUGS set DM_PACK_RELEASE_ID = null where PR_DRUGS_ID = 2 "
                   "delete DM_PACK_RELEASE where DM_PACK_RELEASE_ID = 60");
    keepCacheRows("2");
    const qsizetype from = db->Journal().size();
    TStringList log;
    EXPECT_EQ(migrate(log), QString());
    EXPECT_EQ(log.Count(), 0);
    EXPECT_EQ(rows("select DM_PACK_RELEASE_ID from DM_PACK_RELEASE where LABEL = ' '"), "1001");
    EXPECT_EQ(drugs(2), "1|NULL|NULL|50;2|фл.|901|1001");
    // Every value is a decimal integer in the statement's text.
    QStringList sent;
    const QList<TSqlJournalEntry> journal = db->Journal();
    for (qsizetype i = from; i < journal.size(); ++i)
        if (journal[i].Statement.startsWith(QLatin1String("insert DM_MEASURE_ACTIVE")) ||
            journal[i].Statement.startsWith(QLatin1String("update PR_DRUGS")) ||
            journal[i].Statement.startsWith(QLatin1String("insert DM_PACK_RELEASE")))
            sent << journal[i].Statement;
    EXPECT_EQ(sent.join(u'|').toStdString(),
              "insert DM_PACK_RELEASE (DM_PACK_RELEASE_ID, LABEL) values(1001, ' ')|"
              "insert DM_MEASURE_ACTIVE (DM_MEASURE_ACTIVE_ID, DM_PACK_RELEASE_ID, DM_MEASURE_ID) values(1001, "
              "1001, 901)|"
              "update PR_DRUGS set PACKING_MEASURE_ID = 1001, ACTIVE_MEASURE_ID = 901, DM_PACK_RELEASE_ID = 1001\r\n"
              "where PR_DRUGS_ID = 2");
}

// A failed insertion asks; Yes goes on with the row's next operation, No
// ends the migration with what ran before it kept.
TEST_F(DrugMigration, AFailedInsertionAsksWhetherToGoOn)
{
    keepCacheRows("2, 3");
    const struct
    {
        bool yes;
        const char *drugs, *links;
    } cases[] = {
        {true, "1|NULL|NULL|50;2|фл.|901|60;3|фл.|901|60", "A|60|901;G|2|701/902"},
        {false, "1|NULL|NULL|50;2|NULL|NULL|60;3|NULL|NULL|NULL", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yes);
        access.ExecSQL("delete DM_MEASURE_PACKING delete DM_MEASURE_ACTIVE delete PR_DRUGS_MEDS "
                       "update PR_DRUGS set PACKING_MEASURE_ID = null, ACTIVE_MEASURE_ID = null where PR_DRUGS_ID < 9 "
                       "update PR_DRUGS set DM_PACK_RELEASE_ID = null where PR_DRUGS_ID = 3");
        dialog = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        dialog->answers = {c.yes};
        db->InjectError(547, 1, QStringLiteral("insert DM_MEASURE_PACKING"));
        TStringList log;
        const QString error = migrate(log);
        db->ClearInjectedErrors();
        ASSERT_GE(log.Count(), 1);
        const QString line = log[0];
        ASSERT_TRUE(line.startsWith(u("Ошибка : "))) << line.toStdString();
        const QString message = line.mid(9);
        EXPECT_FALSE(message.isEmpty());
        EXPECT_EQ(dialog->messages, QStringList{u("Ошибка : ") + message + u("\r\nХотите продолжить?")});
        EXPECT_EQ(dialog->types.value(0), mtConfirmation);
        if (c.yes) {
            // The second row's packing went in: the failure was the first row's.
            EXPECT_EQ(error, QString());
            EXPECT_EQ(log.ToStringList(), (QStringList{line, u(Problems[0])}));
            EXPECT_EQ(links(), std::string(c.links) + ";P|60|фл.");
        } else {
            EXPECT_EQ(error, u("Ошибка : ") + message + u("\r\nОперация прервана пользователем"));
            EXPECT_EQ(log.ToStringList(), (QStringList{line, u("Операция прервана пользователем")}));
            EXPECT_EQ(links(), c.links);
        }
        EXPECT_EQ(drugs(3), c.drugs);
    }
}

TEST_F(DrugMigration, StopEndsTheMigrationAtTheNextRow)
{
    keepCacheRows("2, 3");
    stopAt = 2;
    TStringList log;
    EXPECT_EQ(migrate(log), u("Операция прервана пользователем"));
    EXPECT_EQ(log.ToStringList(), QStringList{u("Операция прервана пользователем")});
    EXPECT_EQ(drugs(3), "1|NULL|NULL|50;2|фл.|901|60;3|NULL|NULL|NULL");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->maximum, 2);
    EXPECT_EQ(window->messages, QStringList{u("ID : 2 ; Код : \"C2\"")});
    EXPECT_EQ(window->steps, 1);
    EXPECT_TRUE(window->closed);
}

TEST_F(DrugMigration, AnEmptyCacheShowsNoWindow)
{
    access.ExecSQL("delete OLD_PR_DRUGS");
    TStringList log;
    EXPECT_EQ(migrate(log), QString());
    EXPECT_EQ(log.Count(), 0);
    EXPECT_FALSE(window);
    // The placeholder is there all the same.
    EXPECT_EQ(rows("select count(*) from DM_PACK_RELEASE where LABEL = ' '"), "1");
}

// ------------------------------------------------------------ the step body

TEST_F(DrugMigration, TheStepSavesTheLogAndOffersToOpenIt)
{
    const QString question = u("В процессе обработки медикаментов возникли ошибки.\r\n"
                               "Журнал ошибок хранится в файле \"%1\".\r\n"
                               "Хотите посмотреть журнал ошибок?");
    const struct
    {
        const char *name;
        bool problems, open;
        quint32 shell;
        const char *shown; // the error shown after the opening ("": none)
    } cases[] = {
        {"opened", true, true, 42, ""},
        {"not opened", true, false, 42, ""},
        {"the file cannot be opened", true, true, 2, "x"},
        {"no problems", false, true, 42, ""},
    };
    const QRegularExpression name(QStringLiteral("^UpgradeDrugsMeds \\(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d-\\d\\d-\\d\\d\\)\\.log$"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &f : logFiles())
            QFile::remove(QDir(DatabaseFolder()).filePath(f));
        keepCacheRows(c.problems ? "2, 3, 4, 5, 6" : "2");
        dialog = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        dialog->recordAll = true;
        dialog->answers = {c.open};
        opened.clear();
        shellResult = c.shell;
        EXPECT_EQ(migrationRun(), QString());
        const QStringList files = logFiles();
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(name.match(files.first()).hasMatch()) << files.first().toStdString();
        const QString local = QDir(DatabaseFolder()).filePath(files.first());
        const QString windows = DatabaseFolderText() + files.first();
        if (!c.problems) {
            EXPECT_EQ(QFileInfo(local).size(), 0);
            EXPECT_TRUE(dialog->messages.isEmpty());
            continue;
        }
        EXPECT_EQ(fileText(local), problems().mid(0, 4).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        ASSERT_GE(dialog->messages.size(), 1);
        EXPECT_EQ(dialog->messages.first(), question.arg(windows));
        EXPECT_EQ(opened, c.open ? QStringList{local + QStringLiteral(" (1)")} : QStringList());
        if (*c.shown) {
            ASSERT_EQ(dialog->messages.size(), 2);
            EXPECT_EQ(dialog->messages[1], ShellExecuteErrorMessage(2, windows));
            EXPECT_EQ(dialog->types[1], mtError);
        } else {
            EXPECT_EQ(dialog->messages.size(), 1);
        }
    }
}

// The migration's error ends the step after the log was saved and offered.
TEST_F(DrugMigration, AFailedMigrationStillOffersItsLog)
{
    keepCacheRows("2");
    dialog->recordAll = true;
    dialog->answers = {false, true};
    db->InjectError(547, 1, QStringLiteral("insert DM_MEASURE_PACKING"));
    const QString error = migrationRun();
    EXPECT_TRUE(error.endsWith(u("\r\nОперация прервана пользователем"))) << error.toStdString();
    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1);
    const QString text = fileText(QDir(DatabaseFolder()).filePath(files.first()));
    EXPECT_TRUE(text.startsWith(u("Ошибка : "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u("\r\nОперация прервана пользователем\r\n"))) << text.toStdString();
    ASSERT_EQ(dialog->messages.size(), 2);
    EXPECT_TRUE(dialog->messages[1].startsWith(u("В процессе обработки медикаментов возникли ошибки.")));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(DrugMigration, WithoutTheCachesDescriptionTheStepDoesNothing)
{
    access.ExecSQL("delete METAFIELD where TABLE_NAME = 'OLD_PR_DRUGS' delete METATABLE where TABLE_NAME = 'OLD_PR_DRUGS'");
    access.InvalidateMetadataCache();
    const qsizetype from = db->Journal().size();
    EXPECT_EQ(migrationRun(), QString());
    EXPECT_TRUE(logFiles().isEmpty());
    EXPECT_TRUE(dialog->messages.isEmpty());
    const QList<TSqlJournalEntry> journal = db->Journal();
    for (qsizetype i = from; i < journal.size(); ++i)
        EXPECT_FALSE(journal[i].Statement.contains(QLatin1String("PR_DRUGS"))) << journal[i].Statement.toStdString();
    EXPECT_EQ(drugs(3), "1|NULL|NULL|50;2|NULL|NULL|60;3|NULL|NULL|NULL");
}

// Without a database folder there is no file: the run's log names it and
// takes the problems instead, and nothing is asked.
TEST_F(DrugMigration, WithoutADatabaseFolderTheProblemsGoToTheRunsLog)
{
    host->SetDatabaseFolder(QString());
    dialog->recordAll = true;
    EXPECT_EQ(migrationRun(), QString());
    EXPECT_TRUE(logFiles().isEmpty());
    EXPECT_TRUE(dialog->messages.isEmpty());
    ASSERT_EQ(runLog.size(), 5);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Warning: no database folder is known; UpgradeDrugsMeds \\(.*\\)\\.log "
                                                  "is not written\\.$"))
                    .match(runLog.first())
                    .hasMatch())
        << runLog.first().toStdString();
    EXPECT_EQ(runLog.mid(1), problems());
}

// Silent: no window, the rows' texts in the run's log, every question
// answered Yes (the migration goes on after a failed insertion, the log
// is opened), the failure to open it written out.
TEST_F(DrugMigration, ASilentRunAnswersYesAndLogsItsWindow)
{
    keepCacheRows("2, 3");
    auto events = std::make_shared<Events>();
    TOrvAppComponentFactory &factory = TOrvAppComponentFactory::Instance();
    factory.SetMode(AppModeSilent);
    factory.SetAppEvent(events);
    factory.SetDialog(std::make_shared<TAppDialogSilence>());
    shellResult = 2;
    db->InjectError(547, 1, QStringLiteral("insert DM_MEASURE_ACTIVE"));
    const QString error = migrationRun();
    factory.SetMode(AppModeWindow);
    EXPECT_EQ(error, QString());
    EXPECT_FALSE(window);
    EXPECT_EQ(drugs(3), "1|NULL|NULL|50;2|фл.|901|60;3|фл.|901|60");
    EXPECT_EQ(links(), "A|60|901;G|2|701/902;P|60|фл.");
    EXPECT_EQ(runLog.mid(0, 3), (QStringList{u("Обработка медикаментов Тессарон..."), u("ID : 2 ; Код : \"C2\""),
                                             u("ID : 3 ; Код : \"C3\"")}));
    EXPECT_EQ(opened.size(), 1);
    const QString said = events->lines.join(u'\n');
    EXPECT_TRUE(said.contains(u("Хотите продолжить?"))) << said.toStdString();
    EXPECT_TRUE(said.contains(u("Хотите посмотреть журнал ошибок?"))) << said.toStdString();
    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(said.contains(ShellExecuteErrorMessage(2, DatabaseFolderText() + files.first()))) << said.toStdString();
    const QString text = fileText(QDir(DatabaseFolder()).filePath(files.first()));
    EXPECT_TRUE(text.startsWith(u("Ошибка : "))) << text.toStdString();
}

} // namespace test_drugmigration_cpp
