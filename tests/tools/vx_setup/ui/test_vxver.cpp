// The setup program's main form: release texts, the release and
// configuration checks on a stand-in database, the database folder's
// information and version file, and the log forwarding.
#include "tools/vx_setup/support/setupsilence.h"
#include "tests/support/recording_dialog.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tools/vx_setup/ui/setupeventgui.h"
#include "tools/vx_setup/finance/finmodules.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/ui/vxsteps.h"
#include "tools/vx_setup/ui/vxver.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <limits>

namespace test_vxver_cpp {

QString u(const char *text) { return QString::fromUtf8(text); }

TEST(ReleaseVersion, ParsedAndCompared)
{
    const TReleaseInfo program = ParseReleaseVersion(QStringLiteral("7.50.22.R"), QStringLiteral("version"));
    EXPECT_EQ(program.Number, 705022);
    EXPECT_EQ(program.Kind, 2);
    EXPECT_EQ(ParseReleaseVersion(QStringLiteral("7.50.22.beta.2"), QStringLiteral("x")).Kind, 3);

    for (const char *bad : {"7.50.22", "7.x.22.R", ""}) {
        try {
            ParseReleaseVersion(QString::fromLatin1(bad), QStringLiteral("database (table MD_VERSION)"));
            ADD_FAILURE() << bad;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Release version value in database (table MD_VERSION) has an "
                                                  "invalid format \"%1\"")
                                       .arg(QString::fromLatin1(bad)));
        }
    }

    struct Case {
        const char *program, *database;
        bool allowed;
    };
    const Case cases[] = {
        {"7.50.22.R", "7.50.22.RC", true},   {"7.50.22.R", "7.50.22.DEV", true}, {"7.50.22.R", "7.50.22.R", true},
        {"7.50.22.R", "7.50.21.BETA", true}, {"7.50.22.R", "7.50.23.DEV", false}, {"7.50.22.R", "7.50.22.BETA", false},
        {"7.50.22.RC", "7.50.22.R", false},  {"7.50.22.beta", "7.50.22.BETA", true},
        {"7.50.22.beta", "7.50.22.gamma", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsReleaseOlder(ParseReleaseVersion(QString::fromLatin1(c.database), QStringLiteral("d")),
                                 ParseReleaseVersion(QString::fromLatin1(c.program), QStringLiteral("p"))),
                  c.allowed)
            << c.program << " on " << c.database;
}

TEST(VersionFile, ReadableOnlyAsSettingsTextNamingADatabase)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("VARNODEX.VER"));
    const struct Case {
        QByteArray text;
        const char *error; // empty: readable
    } cases[] = {
        {"[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n", ""},
        // A byte-order mark, comments, blank lines, tabs and other sections.
        {"\xEF\xBB\xBF; the clinic\r\n\r\n[Database]\r\n\tName = Clinic one\r\n# note\r\n[Troubles]\r\nRVersion=1", ""},
        {"[DBKERNEL]\nServerName=srv1\nDatabaseName=CLINIC\n", ""},
        {"", "it has neither the section [DBKERNEL] nor [Database]"},
        {"Name=Clinic\r\n[Database]\r\n", "line 1 is neither a section nor a key with its value"},
        {"[DBKERNEL]\r\nServerName=srv1\r\n", "[DBKERNEL] names the server \"srv1\" but no DatabaseName"},
        {QByteArray("[DBKERNEL]\r\nDatabaseName=VARNO") + '\0' + "DEX\r\n", "it holds bytes that no settings text has"},
    };
    for (const Case &c : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        const QString error = VersionFileError(file);
        if (!*c.error)
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_EQ(error, QStringLiteral("The version file \"%1\" is damaged: ").arg(file) + QString::fromUtf8(c.error));
    }
    EXPECT_TRUE(VersionFileError(dir.filePath(QStringLiteral("none.VER"))).startsWith(QStringLiteral("The version file")));
}

class Sink : public IAppEvent
{
public:
    QStringList log, console;
    void ShowError(const std::exception &E) override
    {
        const auto *e = dynamic_cast<const Exception *>(&E);
        log << QStringLiteral("Error: ") + (e ? e->Message() : QString::fromLocal8Bit(E.what()));
    }
    void WriteLog(const QString &Text) override { log << Text; }
    void Notify(const QString &Text) override { console << Text; }
};

// The form, its access on a fresh stand-in with VERSION, silent dialogs.
class VxVerForm : public kernel_db::StandinAccessTest
{
protected:
    VxVerForm() : StandinAccessTest(QStringLiteral("vxver"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        auto &f = TOrvAppComponentFactory::Instance();
        f.Reset();
        QueryInterface<IAppModeSetup>(&f)->SetMode(AppModeSilent);
        QueryInterface<IAppDialogSetup>(&f)->SetDialog(std::make_shared<TAppDialogSilence>());
        f.SetAppEvent(sink);
        VxDomainHooks() = TVxDomainHooks();
        VxDomainHooks().ProgramVersion = [] { return TVxProgramVersion{751325, 426, QStringLiteral("7.50.22.R")}; };
        access.ExecSQL(QStringLiteral("create table VERSION(MODULE varchar(30) not null, VERSION int)"));
        form.reset(CreateForm<TfVxVer>());
        kernel_db::PointAtStandin(*form->Access, QStringLiteral("vxver"), db->DatabaseName());
        form->Access->Connect(7);
    }
    void TearDown() override
    {
        form.reset();
        VxDomainHooks() = TVxDomainHooks();
        ClearSetupFolders();
        TOrvAppComponentFactory::Instance().Reset();
        StandinAccessTest::TearDown();
    }
    // Whether the check refused (silently), with the dialog's text.
    bool refused(QString &dialog)
    {
        sink->console.clear();
        bool aborted = false;
        try {
            form->CheckReleaseCompatibility(form->Access);
        } catch (const EAbort &) {
            aborted = true;
        }
        dialog = sink->console.join(u'\n');
        return aborted;
    }
    void writeFile(const QString &name, const QByteArray &text)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    std::unique_ptr<TfVxVer> form;
    QTemporaryDir dir;
};

TEST_F(VxVerForm, ReleaseCheckRefusesANewerDatabaseRelease)
{
    QString dialog;
    EXPECT_FALSE(refused(dialog)) << "no MD_VERSION";
    access.ExecSQL(QStringLiteral("create table MD_VERSION(MD_VERSION_ID int, MODULE varchar(50), VERSION varchar(250))"));
    // A table without its Release row holds no release yet.
    EXPECT_FALSE(refused(dialog));
    access.ExecSQL(QStringLiteral("insert MD_VERSION values(1, 'Release', '.0')"));
    EXPECT_FALSE(refused(dialog));
    access.ExecSQL(QStringLiteral("update MD_VERSION set VERSION = '7.50.22.RC'"));
    EXPECT_FALSE(refused(dialog));
    access.ExecSQL(QStringLiteral("update MD_VERSION set VERSION = '7.50.23.DEV'"));
    EXPECT_TRUE(refused(dialog));
    EXPECT_TRUE(dialog.contains(u("Переход с версии \"7.50.23.DEV\" на версию \"7.50.22.R\" невозможен.")))
        << dialog.toStdString();
    access.ExecSQL(QStringLiteral("update MD_VERSION set VERSION = 'R22'"));
    EXPECT_THROW(refused(dialog), Exception);

    // A DEV build may not carry release steps.
    access.ExecSQL(QStringLiteral("update MD_VERSION set VERSION = '.0'"));
    VxDomainHooks().ProgramVersion = [] { return TVxProgramVersion{751325, 426, QStringLiteral("7.50.22.DEV")}; };
    EXPECT_TRUE(refused(dialog));
    EXPECT_TRUE(dialog.contains(u("__ReleaseVersion (version)=426."))) << dialog.toStdString();
}

TEST_F(VxVerForm, ConfigurationProblemsStopTheRunWithEveryLine)
{
    for (int i = 1; i <= 11; ++i) {
        access.ExecSQL(QStringLiteral("create table T%1(a int)").arg(i, 2, 10, QLatin1Char('0')));
        access.ExecSQL(QStringLiteral("create trigger tU_T%1 on T%1 for update as return").arg(i, 2, 10, QLatin1Char('0')));
        access.ExecSQL(QStringLiteral("alter table T%1 disable trigger tU_T%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    // Temporary tables and other trigger names do not count.
    access.ExecSQL(QStringLiteral("create table TMP_X(a int)"));
    access.ExecSQL(QStringLiteral("create trigger tU_TMP_X on TMP_X for update as return"));
    access.ExecSQL(QStringLiteral("alter table TMP_X disable trigger tU_TMP_X"));
    access.ExecSQL(QStringLiteral("exec sp_configure 'nested triggers', 0 reconfigure"));
    access.ExecSQL(QStringLiteral("alter database [%1] set compatibility_level = 80").arg(db->DatabaseName()));
    // Recursive triggers are asked for once the steps that set them ran.
    access.ExecSQL(QStringLiteral("insert VERSION values('DATABASE', 45301)"));
    try {
        form->CheckDatabaseConfiguration(form->Access);
        FAIL() << "no error";
    } catch (const Exception &e) {
        const QString m = e.Message();
        EXPECT_TRUE(m.startsWith(u("Обнаружены ошибки настройки базы данных: \r\n- На уровне SQL сервера выключены "
                                   "вложенные триггеры (sp_configure: nested triggers);\r\n- В базе данных выключены "
                                   "рекурсивные триггеры;\r\n- Уровень совместимости")))
            << m.toStdString();
        EXPECT_TRUE(m.contains(u("- Отключен триггер tU_T01 на таблице T01;")));
        EXPECT_TRUE(m.contains(u("- Отключен триггер tU_T10 на таблице T10;\r\nи еще отключено 1 триггеров")));
        EXPECT_FALSE(m.contains(QStringLiteral("T11"))) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("TMP_X")));
    }
}

TEST_F(VxVerForm, AConfiguredDatabaseGetsTheServerObjects)
{
    // A new database: recursive triggers are not asked for yet.
    access.ExecSQL(QStringLiteral("create table ID_VALUES(KEY_NAME varchar(30) not null, LAST_VALUE int)"));
    access.ExecSQL(QStringLiteral("create procedure up_get_id @KeyName varchar(30), @Shift integer, @ID integer output "
                                  "as begin raiserror 50001 'old' return 0 end"));
    // An existing service login gets its database user again.
    access.ExecSQL(QStringLiteral("create login pat_duplicate_srv with password = 'X-pass1', check_policy = off"));
    access.ExecSQL(QStringLiteral("create table KRN_SYS_DELETE_TRACE(a int)"));
    access.ExecSQL(QStringLiteral("create user pat_duplicate_srv for login pat_duplicate_srv"));
    form->CheckDatabaseConfiguration(form->Access);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select r.name from sys.database_role_members m "
                                                "join sys.database_principals r on r.principal_id = m.role_principal_id "
                                                "join sys.database_principals u on u.principal_id = m.member_principal_id "
                                                "where u.name = 'pat_duplicate_srv'"))
                  .toString(),
              QStringLiteral("db_owner"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from syscomments where id = object_id('up_get_id') "
                                                "and text like '%raiserror 50001%'"))
                  .toInt(),
              0);
    access.ExecSQL(QStringLiteral("declare @id int exec up_get_id 'K', 5, @id output exec up_get_id 'K', 1, @id output "
                                  "select @id ID into #R"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select ID from #R")).toInt(), 6);
    EXPECT_EQ(kernel_db::JournalCount(*db, QStringLiteral("sp_addmessage 50001, 16, 'Cannot INSERT %s because %s does "
                                                          "not exist.'")),
              1);
}

TEST(ServerParamsScript, TheServiceLoginsPasswordIsAQuotedLiteral)
{
    const QString script = TfVxVer::ServerParamsScript(QStringLiteral("pa'ss"));
    EXPECT_TRUE(script.contains(QStringLiteral("create login pat_duplicate_srv with password = 'pa''ss', "
                                               "check_policy = off")))
        << script.toStdString();
    // Without a password no login is made.
    EXPECT_FALSE(TfVxVer::ServerParamsScript(QString()).contains(QStringLiteral("create login")));
}

TEST_F(VxVerForm, TheFoldersInformationAndItsMaximumVersion)
{
    writeFile(QStringLiteral("VARNODEX.VER"), "[DBKERNEL]\r\nServerName=SRV\r\nDatabaseName=CLINIC\r\n"
                                              "[Database]\r\nName=Clinic one\r\nComment=Main\r\n"
                                              "[Application]\r\nProgName=Tessaron\r\nVersion=751300\r\n"
                                              "MaxVersion=751324\r\nMaxVersionWarning=Ask support\\nfirst\r\n");
    EXPECT_TRUE(form->LoadDatabaseInfo(dir.path(), false));
    EXPECT_EQ(form->lBaseName->text(), QStringLiteral("Clinic one"));
    EXPECT_EQ(form->lServerBaseName->text(), QStringLiteral("[ SRV \\ CLINIC ]"));
    EXPECT_EQ(form->lNeedBaseVersion->text(), QStringLiteral("Version 751325"));
    EXPECT_TRUE(form->lLogiciel->text().startsWith(QStringLiteral("Tessaron Version ")));
    EXPECT_TRUE(form->lCannotAccess->isHidden());
    EXPECT_TRUE(form->l1->isHidden());
    EXPECT_EQ(form->fDBName->text(), QStringLiteral("CLINIC"));
    EXPECT_EQ(TKrnUpgrade::KrnUpgradeFolder(), dir.path());
    EXPECT_EQ(form->MaxVersionError(),
              u("Версия апдейта (751325) больше разрешенной версии для данной БД (751324).\r\nAsk support\r\nfirst"));
    bool terminated = false;
    form->OnTerminate = [&] { terminated = true; };
    form->WMCheckMaxVersion();
    EXPECT_TRUE(terminated);

    for (const char *limit : {"0", "751325"}) {
        writeFile(QStringLiteral("VARNODEX.VER"), QByteArray("[Application]\r\nMaxVersion=") + limit + "\r\n");
        form->LoadDatabaseInfo(dir.path(), false);
        EXPECT_TRUE(form->MaxVersionError().isEmpty()) << limit;
    }

    // Without a version file nothing names a database: Start is off.
    QFile::remove(dir.filePath(QStringLiteral("VARNODEX.VER")));
    form->LoadDatabaseInfo(dir.path(), false);
    EXPECT_FALSE(form->lCannotAccess->isHidden());
    EXPECT_FALSE(form->bStart->isEnabled());
    EXPECT_TRUE(form->lBaseName->text().isEmpty());

    // VARNODEX.INI without a database folder.
    writeFile(QStringLiteral("VARNODEX.INI"), "[Database]\r\nWorking=\r\n");
    EXPECT_FALSE(form->LoadDatabaseInfo(dir.filePath(QStringLiteral("VARNODEX.INI")), true));
}

TEST_F(VxVerForm, TheVersionFileGetsTheReachedVersionAndRelease)
{
    writeFile(QStringLiteral("VARNODEX.VER"), "[Application]\r\nVersion=3\r\n");
    form->LoadDatabaseInfo(dir.path(), false);
    access.ExecSQL(QStringLiteral("insert VERSION values('DATABASE', 7)"));
    const auto read = [&](const char *key) {
        TIniFileFake ini(dir.filePath(QStringLiteral("VARNODEX.VER")), true);
        return ini.ReadString(QStringLiteral("Application"), QString::fromLatin1(key), QStringLiteral("-"));
    };
    // No step ran: a lower file version is raised to the database's.
    form->WriteVersionFile();
    EXPECT_EQ(read("Version"), QStringLiteral("7"));
    EXPECT_EQ(read("Release"), QStringLiteral("-")) << "no release module";
    VxDomainHooks().CurrentStepVersion = [] { return 9; };
    access.ExecSQL(QStringLiteral("insert VERSION values('RELEASE_VERSION', 12)"));
    form->WriteVersionFile();
    EXPECT_EQ(read("Version"), QStringLiteral("9"));
    EXPECT_EQ(read("Release"), QStringLiteral("12"));
}

TEST_F(VxVerForm, BasePathIsStoredWhereRunTimeParametersExist)
{
    writeFile(QStringLiteral("VARNODEX.VER"), "[Application]\r\nVersion=3\r\n");
    form->LoadDatabaseInfo(dir.path(), false);
    form->StoreBasePath();
    EXPECT_TRUE(form->LogLines()->ToStringList().join(u'\n').contains(QStringLiteral("BASEPATH not stored")));

    access.ExecSQL(QStringLiteral("create table ID_VALUES(KEY_NAME varchar(30) not null, LAST_VALUE int)"));
    access.ExecSQL(QStringLiteral("create table RT_LEVELS(RT_LEVELS_ID int, CODE varchar(30))"));
    access.ExecSQL(QStringLiteral("create table RT_PARAMS(RT_PARAMS_ID int, CODE varchar(30), LABEL varchar(100), "
                                  "DESCRIPTION varchar(250), PARAM_TYPE int, PARAM_SOURCE varchar(10))"));
    access.ExecSQL(QStringLiteral("create table RT_PARAMS_VALUES(RT_PARAMS_VALUES_ID int, RT_PARAMS_ID int, "
                                  "RT_LEVELS_ID int, DATE_FROM datetime, EXPRESSION varchar(2000))"));
    EXPECT_THROW(form->StoreBasePath(), Exception) << "no level DEF_ORG_SYS";
    access.ExecSQL(QStringLiteral("insert RT_LEVELS values(4, 'DEF_ORG_SYS')"));
    form->StoreBasePath();
    form->StoreBasePath();
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from RT_PARAMS where CODE = 'BASEPATH' and "
                                                "PARAM_SOURCE = 'SYS'"))
                  .toInt(),
              1);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select EXPRESSION from RT_PARAMS_VALUES where RT_LEVELS_ID = 4"))
                  .toString(),
              dir.path());
    access.ExecSQL(QStringLiteral("update RT_PARAMS_VALUES set EXPRESSION = 'old'"));
    form->StoreBasePath();
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from RT_PARAMS_VALUES")).toInt(), 1);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select EXPRESSION from RT_PARAMS_VALUES")).toString(), dir.path());
}

TEST_F(VxVerForm, LogLinesReachTheSinkOnceAndQueuedLinesFollowTheirHeader)
{
    form->LogForwarded = -1;
    form->LogLines()->Add(QStringLiteral("one"));
    form->LogLines()->Add(QStringLiteral("two"));
    form->QueueLogLine(QStringLiteral("queued"));
    form->QueueLogLine(QString());
    TDBVersion v;
    v.ModuleName = QStringLiteral("DATABASE");
    v.Version = 50003;
    form->ProcessExecVersion(&v);
    bool go = true;
    form->DBVBeforeExecute(go);
    form->ProcessExecVersion(&v); // the same number: no second header
    EXPECT_EQ(sink->log, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QString(55, u'='),
                                      QStringLiteral("Module: DATABASE, DBVersion: 50003"), QString(55, u'='),
                                      QStringLiteral("queued")}));
}

TEST_F(VxVerForm, TheWindowSinkWritesTheFoldersLogAndShowsErrors)
{
    SetSetupFolders(QString(), QString(), dir.path());
    TvxSetupEventGUI gui;
    gui.WriteLog(QStringLiteral("Module: DATABASE"));
    gui.ShowError(Exception(QStringLiteral("Connection lost")));
    gui.Notify(QStringLiteral("not on a console"));
    QFile f(dir.filePath(QStringLiteral("UpgradeLog.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] Module: DATABASE")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] Connection lost")));
    // The error was shown as a message box (here the silent dialog).
    EXPECT_TRUE(sink->console.join(u'\n').contains(QStringLiteral("Dialog: message - Connection lost")));
}

TEST_F(VxVerForm, DecliningTheKernelLeavesTheFolderAsItWas)
{
    writeFile(QStringLiteral("VARNODEX.VER"), "[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n");
    form->Access->Disconnect(false, false);
    form->SetUseWinNTAuth(true);
    form->LoadDatabaseInfo(dir.path(), false);
    // Every question is answered No.
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    dialog->recordAll = true;
    dialog->answer = [d = dialog.get()](int) {
        return MsgDlgBtnModalResult(d->requests.back().Buttons.contains(mbNo) ? mbNo : mbOK);
    };
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    EXPECT_FALSE(form->RunStart());
    ASSERT_FALSE(dialog->messages.isEmpty());
    EXPECT_TRUE(dialog->messages[0].contains(QStringLiteral("VARNODEX.standin"))) << dialog->messages[0].toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("VARNODEX.VER")});
}

// ---- the steps bound to the form

// A step that runs its own SQL through the step helpers.
void SetVersion40001(TdmMedicine &dm) { dm.ExecSQLScript(QStringLiteral("create table VX_STEP_T(ID int)")); }
const TStepEntry FormStepEntries[] = {{"SetVersion40001", &SetVersion40001}};
const TStepTable FormSteps = StepTable("formsteps", FormStepEntries);

TEST_F(VxVerForm, TheStepsRunOnTheFormsConnectionAndTheirVersionReachesTheVersionFile)
{
    writeFile(QStringLiteral("VARNODEX.VER"), "[Application]\r\nVersion=3\r\n");
    form->LoadDatabaseInfo(dir.path(), false);
    // A database with its kernel, brought up to date when connecting as the
    // program's connection does, and a DATABASE row (not a new database:
    // no clinical base tables); then every step runs.
    access.ExecSQL(QStringLiteral("drop table VERSION"));
    InitSchemaEngine();
    ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(form->Access, QString()));
    access.ExecSQL(QStringLiteral("insert VERSION(MODULE, VERSION) values('DATABASE', 0)"));
    form->Access->Disconnect(false, false);
    form->Access->Connect(7);
    TStepCatalog catalog({&FormSteps});
    std::unique_ptr<TdmMedicine> steps(CreateDataModule<TdmMedicine>());
    steps->SetCatalog(&catalog);
    // Only the steps: the form versions of the data module (which need the
    // clinical tables) get a number below any stored one.
    for (TDBVersion *v : steps->FormVersions)
        v->Version = std::numeric_limits<int>::min();
    {
        TVxVerSteps binding(form.get(), steps.get());
        ASSERT_TRUE(VxDomainHooks().RegisterReleaseTasks);
        bool answer = false;
        ASSERT_NO_THROW(answer = form->RunUpgrade(form->Access, form->LogLines(), nullptr))
            << form->LogLines()->Text().toStdString();
        EXPECT_TRUE(answer);
        const QString log = form->LogLines()->Text();
        EXPECT_TRUE(log.contains(QStringLiteral("Module: DATABASE, DBVersion: 40001"))) << log.toStdString();
        EXPECT_EQ(access.SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'DATABASE'")).toInt(),
                  40001);
        EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from sysobjects where name = 'VX_STEP_T'")).toInt(),
                  1);
        // A database without the release tables: the bookkeeping is passed over with one line.
        EXPECT_TRUE(log.contains(QStringLiteral("MD_RELEASE_LOG"))) << log.toStdString();
        form->WriteVersionFile();
        TIniFileFake ini(dir.filePath(QStringLiteral("VARNODEX.VER")), true);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("Version"), QString()),
                  QStringLiteral("40001"));
    }
    // The binding gone, the form's hooks are empty again.
    EXPECT_FALSE(VxDomainHooks().RegisterReleaseTasks);
    EXPECT_FALSE(VxDomainHooks().CurrentStepVersion);
}

// The step context as the form fills it.
TEST_F(VxVerForm, TheStepsContextIsTheForms)
{
    writeFile(QStringLiteral("VARNODEX.VER"), "[Application]\r\nVersion=3\r\n");
    ASSERT_TRUE(form->LoadDatabaseInfo(dir.path(), false));
    access.ExecSQL(QStringLiteral("create table CACHESYS(ALIAS varchar(50) not null, VERSION int) "
                                  "insert CACHESYS values('Database#45202', 1)"));
    std::unique_ptr<TdmMedicine> steps(CreateDataModule<TdmMedicine>());
    TVxVerSteps binding(form.get(), steps.get());
    EXPECT_EQ(steps->DatabaseFolder(), dir.path() + QLatin1Char('\\'));
    binding.Host().SetDatabaseFolder(QStringLiteral("C:\\DB"));
    EXPECT_EQ(steps->DatabaseFolder(), QStringLiteral("C:\\DB\\"));
    EXPECT_TRUE(steps->CheckAlter(QStringLiteral("DATABASE"), QStringLiteral("45201,45202")));
    EXPECT_FALSE(steps->CheckAlter(QStringLiteral("DATABASE"), QStringLiteral("45203")));
    EXPECT_EQ(steps->DBR(), form->DBR);
    EXPECT_EQ(steps->DBR()->DBAccess(), form->Access);
    EXPECT_EQ(steps->FormText(12), form->LC2->GetConst(12));
    EXPECT_TRUE(steps->FormText(12).startsWith(QString::fromUtf8("Для выполнения настройки")));
    binding.Host().SetLangCode(QStringLiteral("ESP"));
    EXPECT_TRUE(steps->LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}));
}

TEST_F(VxVerForm, TheFinanceModulesConversionStopsWhenTheOldDatabaseIsNotConverted)
{
    // An old database whose folder has no upgrade subfolder: the migration
    // refuses with its message, and version 50 must not go on.
    writeFile(QStringLiteral("VARNODEX.VER"), "[Application]\r\nVersion=400\r\n");
    form->LoadDatabaseInfo(dir.path(), false);
    access.ExecSQL(QStringLiteral("drop table VERSION"));
    ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(form->Access, QString()));
    access.ExecSQL(QStringLiteral("insert VERSION values('DATABASE', 400)"));
    std::unique_ptr<TdmMedicine> steps(CreateDataModule<TdmMedicine>());
    TVxVerSteps binding(form.get(), steps.get());
    const TdmVer1::TLegacyConversion hook = TdmVer1::LegacyConversion();
    ASSERT_TRUE(hook);
    try {
        hook(form->Access, 400);
        ADD_FAILURE() << "version 50 would go on";
    } catch (const EDBKernelError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("was not converted"))) << e.Message().toStdString();
    }
    // The migration's own message was shown first.
    EXPECT_FALSE(sink->console.isEmpty());
    EXPECT_EQ(access.SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'DATABASE'")).toInt(), 400);
}

TEST_F(VxVerForm, Screenshot)
{
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set ORV_SCREENSHOT_DIR to take the screenshot";
    writeFile(QStringLiteral("VARNODEX.VER"),
              "[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n[Database]\r\nName=City clinic No. 2\r\n"
              "Comment=Main database of the clinic\r\nCreation=17.12.2026\r\n"
              "[Application]\r\nProgName=Tessaron\r\nVersion=751300\r\n");
    writeFile(QStringLiteral("VARNODEX.INI"), "[Database]\r\nWorking=" + dir.path().toLocal8Bit() + "\r\n");
    form->ClientIniFile = dir.filePath(QStringLiteral("VARNODEX.INI"));
    InitSetupBuildTexts();
    InitSchemaEngine();
    InstallOrvGuidClr();
    form->SetUseWinNTAuth(true);
    form->show();
    QTimer::singleShot(800, [&] {
        form->grab().save(out + QStringLiteral("/vxver.png"));
        // Start: the folder's stand-in database is created, the log shows.
        form->bStart->click();
        QTimer::singleShot(500, [&] {
            form->grab().save(out + QStringLiteral("/vxver_log.png"));
            QCoreApplication::quit();
        });
    });
    QCoreApplication::exec();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("VARNODEX.standin"))));
    EXPECT_TRUE(sink->log.contains(QStringLiteral("Module KRN_SYS_PATCH : version 1"))) << sink->log.join(u'\n').toStdString();
}

} // namespace test_vxver_cpp
