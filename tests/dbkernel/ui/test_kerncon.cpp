// The connection dialog: its settings, validation texts and the connect
// sequence on a stand-in database file of a database folder.
#include "orv_lib/dbkernel/ui/kerncon.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/access/dbstandin.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_kerncon_cpp {

QString u(const char *s) { return QString::fromUtf8(s); }

// Records every dialog; questions get the answers queued (Yes when none).
using RecordingDialog = test_support::RecordingDialog;

// Makes the parent folders first, then writes the bytes unchanged: without the Text flag the \r\n
// in the callers' strings stays as it is. A failed ASSERT_TRUE leaves only this helper, not the
// test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class KernCon : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings path follows the program name: VX_setup in the temporary folder gives
        // VX_setup.ini beside it, so the tests read and write no settings outside that folder.
        SetProgramFileName(dir.filePath(QStringLiteral("VX_setup")));
        dialog = std::make_shared<RecordingDialog>();
        dialog->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        form.reset(CreateForm<TfKernCon>());
    }
    void TearDown() override
    {
        // The form is destroyed first, while the dialog and the program name it worked with are
        // still in place.
        form.reset();
        TOrvAppComponentFactory::Instance().Reset();
        // A leftover autodedect_mode would make later tests read and write the password.
        KrnEnv().CommandLineParams.Clear();
        SetProgramFileName(QString());
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // A stand-in database in the folder "db" with the login sa.
    void standinInput(const QString &database = QStringLiteral("CLINIC"))
    {
        form->fServType->setCurrentIndex(0);
        form->fServName->clear();
        form->fDBName->setText(database);
        form->fDBPath->setText(path(QStringLiteral("db")));
        form->fUserName->setText(QStringLiteral("sa"));
        // Only the folder is made here. The database file appears when a connect creates it.
        QDir().mkpath(path(QStringLiteral("db")));
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingDialog> dialog;
    std::unique_ptr<TfKernCon> form;
};

// No settings file exists in the temporary folder, so the values checked after each LoadSettings
// are the defaults, which depend on the section name.
TEST_F(KernCon, SettingsDefaultsBySection)
{
    InstallKernConForm();
    EXPECT_EQ(ClassNameOf(form.get()), QStringLiteral("TfKernCon"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Database Setup"));
    EXPECT_EQ(form->height(), form->pMain->height() + form->pRun->height());
    form->LoadSettings(QStringLiteral("DATABASE"));
    // The reference stays good across later loads: the last check reads the new SettingsFile
    // through it.
    TKernConnector &k = form->Logic();
    EXPECT_EQ(k.SettingsFile, path(QStringLiteral("VX_setup.ini")));
    EXPECT_EQ(form->fServType->currentText(), QStringLiteral("MSSQL"));
    EXPECT_TRUE(form->fServName->text().isEmpty());
    EXPECT_TRUE(form->fDBName->text().isEmpty());
    EXPECT_TRUE(form->fUserName->text().isEmpty());
    EXPECT_TRUE(k.UseADO);
    EXPECT_EQ(k.MaxQueryTime, 1000);
    EXPECT_TRUE(k.AskBeforeKernel);

    form->LoadSettings(QStringLiteral("SOURCE"));
    EXPECT_EQ(form->fDBName->text(), QStringLiteral("C:\\Tessaronis\\Base"));
    form->LoadSettings(QStringLiteral("DESTINATION"));
    EXPECT_EQ(form->fDBName->text(), QStringLiteral("Tessaronis"));
    EXPECT_EQ(form->fUserName->text(), QStringLiteral("sa"));
    EXPECT_EQ(form->fServName->text(), KrnComputerName());

    // A program named after the client reads the client's settings file.
    SetProgramFileName(path(QStringLiteral("bin/varnodex_tool")));
    form->LoadSettings(QStringLiteral("DATABASE"));
    // The folder is still the program's, but the file name is fixed: bin/varnodex_tool gives
    // bin/VARNODEX.INI, not varnodex_tool.ini.
    EXPECT_EQ(k.SettingsFile, path(QStringLiteral("bin/VARNODEX.INI")));
}

TEST_F(KernCon, SettingsRoundTripAndThePassword)
{
    // Index 1 is ORACLE and index 0 is MSSQL; the settings file stores the name, not the index.
    form->fServType->setCurrentIndex(1);
    form->fServName->setText(QStringLiteral("ORA1"));
    form->fDBName->setText(QStringLiteral("CLINIC"));
    form->fUserName->setText(QStringLiteral("admin"));
    form->fPassw->setText(QStringLiteral("Secret-1"));
    form->SaveSettings(QStringLiteral("DATABASE"));
    {
        TIniFileFake ini(path(QStringLiteral("VX_setup.ini")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("DATABASE"), QStringLiteral("Server"), QString()), QStringLiteral("ORACLE"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("DATABASE"), QStringLiteral("UserName"), QString()), QStringLiteral("admin"));
        // Without autodedect_mode the password is neither written ...
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATABASE"), QStringLiteral("SysPassword")));
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("DATABASE"), QStringLiteral("DbProvider")));
        // Planted by hand so that the second form has a stored password to ignore now and to read
        // once the mode is on.
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SysPassword"), ScrambleSAPassword(QStringLiteral("Stored-2")));
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DbProvider"), QStringLiteral("bde"));
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("MaxQueryTime"), QStringLiteral("120"));
    }
    // A fresh form, so what its fields show can only come from the file.
    std::unique_ptr<TfKernCon> other(CreateForm<TfKernCon>());
    other->LoadSettings(QStringLiteral("DATABASE"));
    EXPECT_EQ(other->fServType->currentText(), QStringLiteral("ORACLE"));
    EXPECT_EQ(other->fServName->text(), QStringLiteral("ORA1"));
    EXPECT_EQ(other->fDBName->text(), QStringLiteral("CLINIC"));
    EXPECT_EQ(other->fUserName->text(), QStringLiteral("admin"));
    EXPECT_TRUE(other->fPassw->text().isEmpty()); // ... nor read
    // DbProvider=bde turns ADO off; without the entry UseADO is true.
    EXPECT_FALSE(other->Logic().UseADO);
    // The logic keeps the 120 as read. A low limit is raised only when ApplyConnectionParams
    // passes it on.
    EXPECT_EQ(other->Logic().MaxQueryTime, 120);

    // With autodedect_mode the stored password is read and written scrambled.
    KrnEnv().CommandLineParams.Add(QStringLiteral("autodedect_mode"));
    other->LoadSettings(QStringLiteral("DATABASE"));
    EXPECT_EQ(other->fPassw->text(), QStringLiteral("Stored-2"));
    other->fPassw->setText(QStringLiteral("New-3"));
    other->SaveSettings(QStringLiteral("DATABASE"));
    TIniFileFake ini(path(QStringLiteral("VX_setup.ini")));
    const QString stored = ini.ReadString(QStringLiteral("DATABASE"), QStringLiteral("SysPassword"), QString());
    EXPECT_NE(stored, QStringLiteral("New-3"));
    EXPECT_EQ(UnscrambleSAPassword(stored), QStringLiteral("New-3"));
}

TEST_F(KernCon, TheDatabaseFoldersVersionFile)
{
    writeFile(path(QStringLiteral("base1/VARNODEX.VER")), "[DBKERNEL]\r\nServerName=SRV1\r\nDatabaseName=CLINIC1\r\n");
    writeFile(path(QStringLiteral("base2/VARNODEX.VER")), "[OTHER]\r\nX=1\r\n");
    // The settings name ORACLE, A and B, but DBPath leads to a folder with a version file, and
    // that file wins: the fields end up as MSSQL, SRV1 and CLINIC1.
    writeFile(path(QStringLiteral("VX_setup.ini")),
              QStringLiteral("[DATABASE]\r\nServer=ORACLE\r\nServerName=A\r\nDatabaseName=B\r\nDBPath=%1\r\n")
                  .arg(path(QStringLiteral("base1")))
                  .toUtf8());
    form->LoadSettings(QStringLiteral("DATABASE"));
    EXPECT_EQ(form->fServType->currentText(), QStringLiteral("MSSQL"));
    EXPECT_EQ(form->fServName->text(), QStringLiteral("SRV1"));
    EXPECT_EQ(form->fDBName->text(), QStringLiteral("CLINIC1"));
    // The file name is joined with a backslash even though the folder path here uses forward
    // slashes.
    EXPECT_EQ(form->Logic().VerFileRead, path(QStringLiteral("base1")) + QStringLiteral("\\VARNODEX.VER"));

    // A file without the section DBKERNEL empties server and database.
    form->fDBPath->setText(path(QStringLiteral("base2")));
    // The result tells that a file was read, not that it held a server: base2 has only the section
    // OTHER and still gives true.
    EXPECT_TRUE(form->ReadVerFileServer());
    EXPECT_TRUE(form->fServName->text().isEmpty());
    EXPECT_TRUE(form->fDBName->text().isEmpty());
    // No file: nothing changes.
    form->fServName->setText(QStringLiteral("KEPT"));
    form->fDBPath->setText(path(QStringLiteral("nowhere")));
    EXPECT_FALSE(form->ReadVerFileServer());
    EXPECT_EQ(form->fServName->text(), QStringLiteral("KEPT"));
}

TEST_F(KernCon, ValidationTexts)
{
    // One row is one input with its expected message and the field that gets the focus. Checks run
    // in the order type, server, database, user, and only the first failure is reported. For MSSQL
    // a folder replaces the server name, so an empty server with C:\Base fails on the database
    // instead. ORACLE needs a server but no database, and the user name is required only while the
    // login group is shown.
    struct Case {
        int type;
        const char *server, *database, *folder, *user;
        bool loginShown;
        const char *text; // nullptr: passes
        const char *focus;
    } cases[] = {
        {-1, "S", "D", "", "sa", true, "Укажите пожалуйста тип сервера.", "fServType"},
        {0, "", "D", "", "sa", true, "Укажите пожалуйста имя сервера MSSQL.", "fServName"},
        {0, "S", "", "", "sa", true, "Укажите пожалуйста имя базы данных MSSQL.", "fDBName"},
        {0, "", "", "C:\\Base", "sa", true, "Укажите пожалуйста имя базы данных MSSQL.", "fDBName"},
        {1, "", "", "", "sa", true, "Укажите пожалуйста имя сервера ORACLE.", "fServName"},
        {1, "ORA", "", "", "sa", true, nullptr, nullptr},
        {0, "S", "D", "", "", true, "Укажите пожалуйста имя пользователя.", "fUserName"},
        {0, "S", "D", "", "", false, nullptr, nullptr},
        {0, "", "D", "C:\\Base", "sa", true, nullptr, nullptr}, // the stand-in of the folder
    };
    // Qt reports the children of a hidden window as not visible, so the form is shown before the
    // rows that switch the login group.
    form->show();
    for (const Case &c : cases) {
        dialog->messages.clear();
        form->fServType->setCurrentIndex(c.type);
        form->fServName->setText(QString::fromUtf8(c.server));
        form->fDBName->setText(QString::fromUtf8(c.database));
        form->fDBPath->setText(QString::fromUtf8(c.folder));
        form->fUserName->setText(QString::fromUtf8(c.user));
        form->GroupBox2->setVisible(c.loginShown);
        // Moves the focus away from the input fields, so that the field left focused by the
        // previous row cannot satisfy the check.
        form->bStart->setFocus();
        const bool ok = form->ValidateInput();
        EXPECT_EQ(ok, c.text == nullptr) << c.server << "/" << c.database;
        if (!c.text) {
            EXPECT_TRUE(dialog->messages.isEmpty());
            continue;
        }
        // An ASSERT, because the next lines index the lists and must not run on empty ones.
        ASSERT_EQ(dialog->messages.size(), 1);
        EXPECT_EQ(dialog->messages[0], u(c.text));
        EXPECT_EQ(dialog->types[0], mtError);
        EXPECT_EQ(form->focusWidget() ? form->focusWidget()->objectName() : QString(),
                  QString::fromLatin1(c.focus));
    }
    // Bad input never reaches a server.
    form->fServType->setCurrentIndex(0);
    form->fServName->clear();
    form->fDBPath->clear();
    // The last row left database D and user sa in the fields. With server and folder now empty the
    // server check fails, and Connect returns false instead of throwing.
    EXPECT_FALSE(form->Connect(true));
    EXPECT_FALSE(form->Access->GetConnected());
}

TEST_F(KernCon, EmptyServerNameSelectsTheStandinFileOfTheFolder)
{
    standinInput();
    form->fPassw->setText(QStringLiteral("pw"));
    // Passes the fields to Access without connecting, so the parameters can be checked alone.
    form->ApplyConnectionParams();
    // The same parameter object is changed by the later calls, so p shows each new state.
    TDBConnectionParams &p = form->Access->GetConnectionParams();
    EXPECT_TRUE(ParamsUseStandin(p));
    EXPECT_EQ(p.GetServerName(), path(QStringLiteral("db")) + QStringLiteral("/CLINIC.standin"));
    EXPECT_EQ(form->Access->Login, QStringLiteral("sa"));
    EXPECT_EQ(form->Access->Password, QStringLiteral("pw"));
    EXPECT_EQ(p.GetMaxQueryTime(), 1000);

    // A named server is that server, without the stand-in driver.
    form->fServName->setText(QStringLiteral("SRV1"));
    form->Logic().MaxQueryTime = 100;
    form->ApplyConnectionParams();
    EXPECT_FALSE(ParamsUseStandin(p));
    EXPECT_EQ(p.GetServerName(), QStringLiteral("SRV1"));
    // The limit has a floor: 100 comes out as 300, while the 1000 above passed unchanged.
    EXPECT_EQ(p.GetMaxQueryTime(), 300);

    // ORACLE, then MSSQL again: the parameters follow the choice.
    form->fServType->setCurrentIndex(1);
    form->ApplyConnectionParams();
    // The kind is not the list index: index 1 gives kind 2, and index 0 gives kind 1.
    EXPECT_EQ(p.GetServerKind(), 2);
    form->fServType->setCurrentIndex(0);
    form->ApplyConnectionParams();
    EXPECT_EQ(p.GetServerKind(), 1);
}

// The stand-in file of a folder keeps the folder's kind of separator.
TEST(StandinFile, NamedInTheFolderWithItsOwnSeparator)
{
    // A separator at the end of the folder is not doubled, a blank name becomes VARNODEX, and a
    // blank folder gives an empty path whatever the name is.
    const struct {
        const char *folder, *name, *file;
    } cases[] = {
        {"/srv/db", "", "/srv/db/VARNODEX.standin"},  {"/srv/db/", "CLINIC", "/srv/db/CLINIC.standin"},
        {"C:\\DB", "CLINIC", "C:\\DB\\CLINIC.standin"}, {"C:\\DB\\", " ", "C:\\DB\\VARNODEX.standin"},
        {"  ", "CLINIC", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StandinDatabaseFile(QLatin1String(c.folder), QLatin1String(c.name)), QLatin1String(c.file)) << c.folder;
}

// A descendant that connects without the module-version check after the
// kernel check (its own connect options).
class TfNoCheckKernCon : public TfKernCon
{
    ORV_COMPONENT_CLASS(TfNoCheckKernCon, TfKernCon)
public:
    explicit TfNoCheckKernCon(QWidget *parent = nullptr) : TfKernCon(parent) {}
    // Counts the calls of DoDatabaseReady, so that a test can check that one connect reports the
    // database ready exactly once.
    int readyCalls = 0;

protected:
    // Replaces the dialog's own options as a whole; the inherited method is not called.
    quint8 GetConnectOptions() override { return TDBAccess::coSkipMetadata | TDBAccess::coSkipVersionCheck; }
    // Does not call the inherited method, so whatever the dialog does at this point is left out
    // for this form.
    void DoDatabaseReady() override { ++readyCalls; }
};

TEST_F(KernCon, StartConnectsAndClosesTheDialog)
{
#ifdef ORV_KRNVER_STUB
    // GTEST_SKIP returns from the test body, but the fixture's TearDown still runs.
    GTEST_SKIP() << "kernel creation has not landed yet";
#endif
    // The new form is created before reset destroys the fixture's one, so both exist for a moment.
    form.reset(CreateForm<TfNoCheckKernCon>());
    standinInput();
    form->show();
    // click() runs the handler before it returns, so the result can be checked on the next line.
    form->bStart->click();
    EXPECT_EQ(form->ModalResult, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Access->GetConnected());
    // No answers are queued, so each question is answered Yes and the kernel gets created. A
    // message of another type would mean that something went wrong on the way.
    for (int i = 0; i < dialog->messages.size(); ++i)
        EXPECT_EQ(dialog->types[i], mtConfirmation) << dialog->messages[i].toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("db/CLINIC.standin"))));
}

TEST_F(KernCon, ReusedConnectionWithTheSameInput)
{
    standinInput();
    ASSERT_TRUE(form->Connect(false)); // no kernel check, no version check
    EXPECT_TRUE(dialog->messages.isEmpty());
    EXPECT_FALSE(form->IsSameConnection()); // ReuseConnection is off by default
    // Both conditions are needed for reuse: this flag and unchanged input. The same fields gave
    // false just above.
    form->Logic().ReuseConnection = true;
    dialog->messages.clear();
    EXPECT_TRUE(form->IsSameConnection());
    // This database has no kernel, so a full connect would ask to create it. The empty message
    // list shows that the open connection was taken without that check.
    EXPECT_TRUE(form->Connect(true));
    EXPECT_TRUE(dialog->messages.isEmpty());
    form->fDBName->setText(QStringLiteral("OTHER"));
    EXPECT_FALSE(form->IsSameConnection());
}

TEST_F(KernCon, ConnectCreatesTheKernelWhenAsked)
{
#ifdef ORV_KRNVER_STUB
    GTEST_SKIP() << "kernel creation has not landed yet";
#endif
    // The second pointer is kept for readyCalls, which the base type of form does not have; form
    // owns the object.
    auto *checked = CreateForm<TfNoCheckKernCon>();
    form.reset(checked);
    standinInput();
    // Without this flag the missing file is created without a question, and the kernel question
    // comes first.
    checked->Logic().CreateMissingDatabase = true;
    // Answers are used in the order of the questions: the first creates the database, the second
    // the kernel.
    dialog->answers = {true, true};
    ASSERT_TRUE(form->Connect(true));
    // The missing database was asked for first, then the kernel.
    EXPECT_EQ(checked->readyCalls, 1);
    ASSERT_GE(dialog->messages.size(), 2);
    EXPECT_EQ(dialog->messages[0], u("База данных CLINIC не существует - создать новую ?"));
    // Drops the database question, so that the kernel question becomes message 0.
    dialog->messages.removeFirst();
    EXPECT_TRUE(form->Access->GetConnected());
    ASSERT_GE(dialog->messages.size(), 1);
    EXPECT_TRUE(dialog->messages[0].startsWith(u("Системные таблицы DBKernel не обнаружены в схеме  ")));
    // The schema is named by server and database. The server is the file itself, so CLINIC appears
    // twice.
    EXPECT_TRUE(dialog->messages[0].contains(QStringLiteral("CLINIC.standin.CLINIC")));
    EXPECT_TRUE(TdmKernel::IsKernelInstalled(form->Access));
    EXPECT_EQ(form->Access->SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'DBKERNEL'")).toInt(), 7);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("db/CLINIC.standin"))));

    // Connected again: the kernel is there, nothing is asked.
    form->Access->Disconnect(false, false);
    // An unexpected question would now be answered Yes and the connect would still succeed, so
    // only the empty list proves that none was asked.
    dialog->messages.clear();
    ASSERT_TRUE(form->Connect(true));
    EXPECT_TRUE(dialog->messages.isEmpty());
}

TEST_F(KernCon, KernelRefusedEndsWithText8)
{
    standinInput();
    // CreateMissingDatabase is off, so the only question is the one about the kernel, and this No
    // declines it. The information text follows as the second message.
    dialog->answers = {false};
    EXPECT_FALSE(form->Connect(true));
    EXPECT_FALSE(form->Access->GetConnected());
    ASSERT_EQ(dialog->messages.size(), 2);
    EXPECT_EQ(dialog->types[1], mtInformation);
    EXPECT_EQ(dialog->messages[1],
              u("Потключение невозможно: база данных ") + path(QStringLiteral("db")) +
                  u("/CLINIC.standin.CLINIC несовместима с форматом DBKernel."));
    // The database file this connect made went again with its work files.
    EXPECT_EQ(QDir(path(QStringLiteral("db"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // A database file that was there before stays when the kernel is declined.
    TSqlServerStandin::Open(path(QStringLiteral("db/CLINIC.standin")))->Connect();
    // The size is taken before the refused connect; an equal size afterwards shows that the file
    // is still there and has not grown.
    const qint64 size = QFileInfo(path(QStringLiteral("db/CLINIC.standin"))).size();
    // The first No is used up, and with an empty queue the kernel would be accepted.
    dialog->answers = {false};
    EXPECT_FALSE(form->Connect(true));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("db/CLINIC.standin"))).size(), size);
}

// A form derived from the dialog keeps texts of its own; the dialog's
// texts 7 to 9 stay the dialog's.
class TfDerivedKernCon : public TfKernCon
{
    ORV_COMPONENT_CLASS(TfDerivedKernCon, TfKernCon)
public:
    // Gives LC2 the numbers 7 to 9 with other wording. If the connect code took its texts from
    // this list, the test would see "Run %s?" instead of the kernel question.
    explicit TfDerivedKernCon(QWidget *parent = nullptr) : TfKernCon(parent), LC2(new TLC(this))
    {
        LC2->SetName(QStringLiteral("LC2"));
        LC2->SetConsts(QStringList{QStringLiteral("7=Run %s?"), QStringLiteral("8=Version %s"),
                                   QStringLiteral("9=Log %s")});
    }
    TLC *LC2;
};

TEST_F(KernCon, DerivedFormKeepsTheConnectionTexts)
{
    // A form of the test's own; the fixture's form stays unused beside it, and both report to the
    // same recording dialog.
    std::unique_ptr<TfDerivedKernCon> derived(CreateForm<TfDerivedKernCon>());
    derived->fDBName->setText(QStringLiteral("CLINIC"));
    derived->fDBPath->setText(path(QStringLiteral("db")));
    derived->fUserName->setText(QStringLiteral("sa"));
    QDir().mkpath(path(QStringLiteral("db")));
    dialog->answers = {false};
    EXPECT_FALSE(derived->Connect(true));
    ASSERT_EQ(dialog->messages.size(), 2);
    EXPECT_TRUE(dialog->messages[0].startsWith(u("Системные таблицы DBKernel")));
    EXPECT_TRUE(dialog->messages[1].startsWith(u("Потключение невозможно")));
    // KernConText returns the text unfilled, with %s still in it; Connect puts the database name
    // there before asking.
    EXPECT_EQ(derived->KernConText(9), u("База данных %s не существует - создать новую ?"));
}

TEST_F(KernCon, MissingStandinDatabaseIsCreatedOnlyWhenAsked)
{
    standinInput(QStringLiteral("NEWBASE"));
    form->Logic().CreateMissingDatabase = true;
    dialog->answers = {false};
    EXPECT_FALSE(form->Connect(true));
    // Declining the new database ends the connect without a further text, unlike declining the
    // kernel, which adds the information message.
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_EQ(dialog->messages[0], u("База данных NEWBASE не существует - создать новую ?"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("db/NEWBASE.standin"))));
    EXPECT_FALSE(form->Access->GetConnected());
}

TEST(KernConStatements, DatabaseNamesAreQuoted)
{
    // The name stands inside a string literal here, so its quote is doubled: O'Brien becomes
    // O''Brien.
    EXPECT_EQ(TKernConnector::DatabaseIdQuery(QStringLiteral("O'Brien")), QStringLiteral("select db_id('O''Brien') ID"));
    // A plain name goes in without brackets, and an empty collation adds no COLLATE clause.
    EXPECT_EQ(TKernConnector::CreateDatabaseStatement(QStringLiteral("CLINIC"), QString()),
              QStringLiteral("create database CLINIC"));
    // Here the name is an identifier: it is put in brackets and its ] is doubled, so the semicolon
    // and the word after it remain part of the name.
    EXPECT_EQ(TKernConnector::CreateDatabaseStatement(QStringLiteral("my]base; drop"), QStringLiteral("Cyrillic_General_CI_AS")),
              QStringLiteral("create database [my]]base; drop] COLLATE Cyrillic_General_CI_AS"));
}

TEST_F(KernCon, ScrollLockOpensTheTranslationEditorOnce)
{
    int opened = 0;
    SetLangStoreEditorProc([&](const QString &) {
        ++opened;
        // Pressed again while the editor is open: not re-entered.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::NoModifier);
        // sendEvent delivers at once, so this key arrives while the outer editor call is still
        // running.
        QCoreApplication::sendEvent(form->fServName, &again);
    });
    QKeyEvent key(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::NoModifier);
    // The key goes to an edit field, not to the form, and still opens the editor.
    QCoreApplication::sendEvent(form->fServName, &key);
    // Removed here because the procedure refers to the local counter.
    SetLangStoreEditorProc(nullptr);
    EXPECT_EQ(opened, 1);
    // Gone with the form.
    form.reset();
    QKeyEvent later(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::NoModifier);
    QWidget other;
    QCoreApplication::sendEvent(&other, &later);
    EXPECT_EQ(opened, 1);
}

TEST_F(KernCon, NamedServerThatCannotBeReachedIsAnError)
{
    standinInput();
    form->fServName->setText(QStringLiteral("127.0.0.1,1"));
    form->Logic().MaxQueryTime = 300;
    form->Access->GetConnectionParams().SetParam(QStringLiteral("ConnectTimeOut"), QStringLiteral("2"));
    // A server that fails raises an exception, whereas bad input or a declined question makes
    // Connect return false.
    EXPECT_ANY_THROW(form->Connect(true));
    EXPECT_FALSE(form->Access->GetConnected());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("db/CLINIC.standin"))));

    // Start shows the server's message; the settings file is not written.
    dialog->messages.clear();
    // Unlike the direct call above, the button lets no exception out: the failure ends as one
    // error message.
    form->bStart->click();
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_EQ(dialog->types[0], mtError);
    EXPECT_FALSE(dialog->messages[0].isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("VX_setup.ini"))));
}

TEST_F(KernCon, Screenshot)
{
    // The picture is taken only on request; an unset and an empty variable both skip the test.
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set ORV_SCREENSHOT_DIR to take the screenshot";
    writeFile(path(QStringLiteral("VX_setup.ini")),
              "[DATABASE]\r\nServer=MSSQL\r\nServerName=CLINIC-SRV\r\nDatabaseName=Tessaronis\r\n"
              "DBPath=\\\\CLINIC-SRV\\Base\r\nUserName=sa\r\n");
    form->LoadSettings(QStringLiteral("DATABASE"));
    // Set by hand, since LoadSettings does not read a password without autodedect_mode.
    form->fPassw->setText(QStringLiteral("password"));
    form->show();
    // Must be queued before ShowModal, which blocks until the dialog ends. The timer fires inside
    // its event loop, saves the picture and presses Cancel, which makes ShowModal return false.
    QTimer::singleShot(300, [&] { form->grab().save(out + QStringLiteral("/kerncon.png")); form->bCancel->click(); });
    EXPECT_FALSE(form->ShowModal());
}

} // namespace test_kerncon_cpp
