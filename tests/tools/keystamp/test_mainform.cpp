// Keystamp's window, offscreen: where its settings come from and the mode
// panel, the run from Start to the end message with the running and idle
// states, Stop with its question, and the password kept out of the INI.
#include "tools/keystamp/ui/mainform.h"
#include "tools/keystamp/ui/copyanimation.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tests/tools/keystamp/keystamp_fixture.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

namespace test_mainform_cpp {

using namespace keystamp_fixture;

using RecordingDialog = test_support::RecordingDialog;

// An ASSERT in a helper returns from the helper alone: if the file cannot be opened, the test is
// marked failed but the caller goes on without the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class MainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitSchemaEngine();
        // The form looks for Keystamp.ini beside the program file, so this name moves its settings
        // into the temporary folder. It has to be set before create().
        SetProgramFileName(path(QStringLiteral("bin/Keystamp")));
        dialog = std::make_shared<RecordingDialog>();
        dialog->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
    }
    // The form goes first, while the dialog and the program name it was made with are still set.
    // The rest is process-wide state, such as the parameter that RunStatesEndMessageAndClearMode
    // adds, and would otherwise reach the next test.
    void TearDown() override
    {
        form.reset();
        TOrvAppComponentFactory::Instance().Reset();
        KrnEnv().CommandLineParams.Clear();
        SetProgramFileName(QString());
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // The database CLINIC in the folder "db" with a table of `rows` rows.
    void database(int rows)
    {
        // This connection is closed again before the form opens its own to the same database.
        TDBAccess a;
        ConnectToFolder(a, path(QStringLiteral("db")), QStringLiteral("CLINIC"));
        CreateKernelTables(a);
        AddTable(a, QStringLiteral("PATIENTS"));
        AddManyRows(a, QStringLiteral("PATIENTS"), rows);
        a.Disconnect(false, false);
    }
    // NULL and the empty string both count as empty, so the result holds for freshly added rows,
    // which have NULL, and for cleared ones, whichever of the two clearing leaves.
    int emptyGuids()
    {
        TDBAccess a;
        ConnectToFolder(a, path(QStringLiteral("db")), QStringLiteral("CLINIC"));
        const int n = Count(a, QStringLiteral("select count(*) from PATIENTS where IsNull(KRN_GUID, '') = ''"));
        a.Disconnect(false, false);
        return n;
    }
    // The text ends inside [DATABASE], so the lines in `extra` become further keys of that
    // section.
    void ownIni(const QByteArray &extra = {}, const QString &bin = QStringLiteral("bin"))
    {
        writeFile(path(bin + QStringLiteral("/Keystamp.ini")),
                  "[DATABASE]\r\nServer=MSSQL\r\nServerName=\r\nDatabaseName=CLINIC\r\nDBPath=" +
                      path(QStringLiteral("db")).toUtf8() + "\r\nUserName=sa\r\n" + extra);
    }
    // The new form is made before reset() deletes the previous one, so for a moment both exist
    // when a test calls this repeatedly.
    void create() { form.reset(CreateForm<TMainForm>()); }

    QTemporaryDir dir;
    std::shared_ptr<RecordingDialog> dialog;
    std::unique_ptr<TMainForm> form;
};

// The own INI asks for the mode panel with KRN_GUID=NULL, but here a version file is found through
// the client's settings (VerFile is set), so the panel stays hidden and Start leaves the INI as it
// was.
TEST_F(MainForm, SettingsFromTheDatabaseFoldersVersionFile)
{
    InitKeystampMainForm();
    // The client's settings file and the version file in other letter case.
    writeFile(path(QStringLiteral("bin/VARNODEX.INI")), "[Database]\r\nServer=" + path(QStringLiteral("db")).toUtf8() + "\r\n");
    writeFile(path(QStringLiteral("db/varnodex.ver")),
              "[DBKERNEL]\r\nServer=SYBASE\r\nServerName=\r\nDatabaseName=CLINIC\r\nProvider=ado\r\n");
    ownIni("KRN_GUID=NULL\r\n");
    create();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Инициализация значений GUID в таблицах БД"));
    EXPECT_FALSE(form->VerFile.isEmpty());
    EXPECT_EQ(form->fServType->currentText(), QStringLiteral("MSSQL"));
    EXPECT_EQ(form->fDBName->text(), QStringLiteral("CLINIC"));
    EXPECT_EQ(form->fUserName->text(), QStringLiteral("sa")); // the default
    // The field may show the folder as a Windows path, so it is turned into a local one before the
    // two are compared.
    EXPECT_EQ(QDir::cleanPath(orvwin::LocalPath(form->fDBPath->text())), QDir::cleanPath(path(QStringLiteral("db"))));
    EXPECT_TRUE(form->Logic().UseADO);
    // The mode choice belongs to the program's own settings only.
    EXPECT_TRUE(form->PanelExecMode->isHidden());

    // Start connects to the folder's stand-in and fills; the own INI is not
    // written.
    database(1500);
    // The lambda closes the file before the run starts. The bytes are compared whole, so even a
    // rewrite with the same values in another order would show.
    const QByteArray before = [&] {
        QFile f(path(QStringLiteral("bin/Keystamp.ini")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    form->show();
    form->bStart->click();
    // The click returns when the run is over, so the result can be checked at once, without an
    // event loop.
    EXPECT_EQ(emptyGuids(), 0);
    QFile f(path(QStringLiteral("bin/Keystamp.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(MainForm, ModePanelOnlyForKrnGuidNullInTheOwnIni)
{
    // The value is compared with its letter case: "NULL" shows the panel, "null" and a missing key
    // do not.
    const struct {
        QByteArray line;
        bool shown;
    } cases[] = {{"KRN_GUID=NULL\r\n", true}, {"KRN_GUID=null\r\n", false}, {"", false}};
    int n = 0;
    for (const auto &c : cases) {
        const QString bin = QStringLiteral("bin%1").arg(++n);
        SetProgramFileName(path(bin + QStringLiteral("/Keystamp")));
        ownIni(c.line, bin);
        create();
        EXPECT_TRUE(form->VerFile.isEmpty());
        // The form is not shown in this test, so isVisible() would be false for its children in
        // any case. isHidden() tells whether the panel itself was hidden.
        EXPECT_EQ(!form->PanelExecMode->isHidden(), c.shown) << c.line.constData();
        EXPECT_EQ(form->fDBName->text(), QStringLiteral("CLINIC"));
        EXPECT_TRUE(form->rbInit->isChecked());
        // The form's height follows the panel: without it the window shrinks by the panel's height
        // and leaves no gap.
        EXPECT_EQ(form->height(), form->pMain->height() + form->pRun->height() +
                                      (c.shown ? form->PanelExecMode->height() : 0));
    }
}

TEST_F(MainForm, RunStatesEndMessageAndClearMode)
{
    database(2500);
    ownIni("KRN_GUID=NULL\r\n");
    KrnEnv().CommandLineParams.Add(QStringLiteral("autodedect_mode"));
    create();
    form->fPassw->setText(QStringLiteral("secret"));
    form->show();
    // The expectations inside the hook count for nothing if it is not called, so this flag is
    // checked after the run.
    bool sawRunning = false;
    form->OnProgressShown = [&] {
        // The first report above zero comes after the first batch of 1000 of the 2500 rows, which
        // is why the label must read 1000. Later reports skip the block.
        if (form->pbRecords->value() > 0 && !sawRunning) {
            sawRunning = true;
            EXPECT_TRUE(form->Running());
            EXPECT_TRUE(form->PanelProgress->isVisible());
            EXPECT_FALSE(form->pMain->isVisible());
            EXPECT_FALSE(form->pRun->isVisible());
            EXPECT_TRUE(form->Animate->Active());
            EXPECT_EQ(form->lTable->text(), QStringLiteral("Обработка таблицы PATIENTS ..."));
            EXPECT_EQ(form->lStep->text(), QStringLiteral("(Инициализация поля KRN_GUID)"));
            EXPECT_EQ(form->lRecords->text(), QStringLiteral("Записей обработано: 1000"));
        }
    };
    form->bStart->click();
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(emptyGuids(), 0);
    ASSERT_FALSE(dialog->messages.isEmpty());
    EXPECT_EQ(dialog->messages.last(), QStringLiteral("Все таблицы в базе данных были успешно обработаны."));
    // Idle again.
    EXPECT_FALSE(form->Running());
    EXPECT_FALSE(form->PanelProgress->isVisible());
    EXPECT_TRUE(form->pMain->isVisible());
    EXPECT_FALSE(form->Animate->Active());
    EXPECT_EQ(form->pbRecords->value(), 0);
    // The settings went back to the own INI, never the password.
    QFile f(path(QStringLiteral("bin/Keystamp.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray ini = f.readAll();
    EXPECT_TRUE(ini.contains("DatabaseName=CLINIC"));
    // Both the key and the typed value are looked for, so a password written under another key is
    // found too.
    EXPECT_FALSE(ini.contains("SysPassword"));
    EXPECT_FALSE(ini.contains("secret"));
    EXPECT_TRUE(ini.contains("KRN_GUID=NULL"));

    // Clear mode.
    form->rbClear->setChecked(true);
    // The hook is still set, but sawRunning is already true, so this run skips its checks. All
    // 2500 rows filled above must be empty again.
    form->bStart->click();
    EXPECT_EQ(emptyGuids(), 2500);
}

TEST_F(MainForm, StopAsksAndEndsTheRunBetweenBatches)
{
    database(3000);
    ownIni();
    create();
    form->show();
    int batches = 0;
    dialog->yes = false;
    form->OnProgressShown = [&] {
        // Counts a batch once, however often it is reported: 1000 > 0 makes `batches` 1, and a
        // further report of 1000 is not above 1 * 1000. A second batch would report 2000 and make
        // it 2.
        if (form->pbRecords->value() > batches * 1000) {
            ++batches;
            if (batches == 1) {
                // Called from inside the run, as a click during it would be. After Yes, Running()
                // is false at once, though the run itself has yet to return to the Start click.
                form->bStopClick(); // answered No: the run goes on
                EXPECT_TRUE(form->Running());
                dialog->yes = true;
                form->bStopClick();
                EXPECT_FALSE(form->Running());
            }
        }
    };
    dialog->messages.clear();
    form->bStart->click();
    EXPECT_EQ(batches, 1);
    // One batch of the 3000 rows was done and is kept: 3000 - 1000 = 2000.
    EXPECT_EQ(emptyGuids(), 2000);
    // The question came twice, for No and for Yes, and a stopped run adds no end message.
    EXPECT_EQ(dialog->messages,
              QStringList(2, QStringLiteral("Вы действительно хотите прервать процесс инициализации?")));
    EXPECT_FALSE(form->PanelProgress->isVisible());
    // A second run finishes.
    form->OnProgressShown = nullptr;
    // The second run picks up the 2000 rows that the stopped one left empty.
    form->bStart->click();
    EXPECT_EQ(emptyGuids(), 0);
}

TEST_F(MainForm, FailedConnectionStaysIdle)
{
    ownIni();
    create();
    // Without a database name the connection fails, and the error must arrive as one message, with
    // no run started.
    form->fDBName->clear();
    form->bStart->click();
    EXPECT_FALSE(form->Running());
    EXPECT_TRUE(form->pMain->isVisible() || !form->isVisible());
    // Ends the test here if nothing was recorded, so that types[0] below exists.
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_EQ(dialog->types[0], mtError);
}

} // namespace test_mainform_cpp
